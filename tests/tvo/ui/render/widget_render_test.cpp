// The widgets as drawn: the button picker open, and the main toolbar
// expanded and collapsed with the generated art, against golden pictures.
#include "UIRenderer.h"
#include "png_compare.h"

#include "TQButtonPicker.h"
#include "TQMainToolbarViews.h"
#include "UILabel.h"
#include "UIWindow.h"
#include "run_loop.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Draws whole widgets into an off-screen 320 x 480 picture at scale 1 and compares the pixels with
// stored goldens. The fixture points the resource directory at the test art for the length of one
// test and gives the process a main run loop. A test puts a widget in the window from screen(),
// drives it through its own calls, then hands the pixels from draw() to the comparison.
class WidgetRender : public ::testing::Test {
protected:
    WidgetRender()
    {
        installRendererServices();
        RunLoop::setMain(&loop);
        // Copied into a string before setenv, which may invalidate the pointer getenv returned. If
        // the variable was unset, m_previous stays empty and the destructor unsets it again.
        if (const char* p = std::getenv("PETAL_RESOURCES"))
            m_previous = p;
        setenv("PETAL_RESOURCES", PETAL_ART_DIR, 1);
        UIImage::clearCache();
    }
    ~WidgetRender() override
    {
        if (m_previous.empty())
            unsetenv("PETAL_RESOURCES");
        else
            setenv("PETAL_RESOURCES", m_previous.c_str(), 1);
        // Cleared after the directory is put back, so art cached by this test is not handed to a
        // later one.
        UIImage::clearCache();
        RunLoop::setMain(nullptr);
    }
    static std::string golden(const std::string& name) { return std::string(RENDER_GOLDEN_DIR) + "/" + name; }
    std::vector<uint8_t> draw(UIView& root)
    {
        UIRenderer renderer(320, 480, 1);
        renderer.render(root, loop.now() + 5); // every animation has ended
        std::vector<uint8_t> rgba;
        renderer.copyRGBA(rgba);
        return rgba;
    }
    std::shared_ptr<UIWindow> screen()
    {
        auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
        window->backgroundColor = UIColor::rgba(0.16, 0.22, 0.34);
        return window;
    }
    ManualClock clock;
    // Built from clock, so it must be declared after it.
    RunLoop loop{clock};

private:
    std::string m_previous;
};

TEST_F(WidgetRender, OpenButtonPickerMatchesItsGolden)
{
    auto window = screen();
    auto caption = std::make_shared<UILabel>(CGRectMake(20, 60, 280, 24));
    caption->text = "Root note";
    caption->font = UIFont::boldSystemFontOfSize(17);
    caption->textColor = UIColor::whiteColor();
    window->addSubview(caption);
    auto picker = std::make_shared<TQButtonPicker>(CGRectMake(20, 90, 280, 44));
    window->addSubview(picker);
    picker->setList({std::string("C"), std::string("C#"), std::string("D"), std::string("D#"), std::string("E")});
    picker->selectItem(2);
    picker->enableItem(3, false);
    picker->showList(true);
    ASSERT_TRUE(picker->isListShown());
    EXPECT_TRUE(matchesGolden(golden("button_picker_open.png"), 320, 480, draw(*window)));
}

TEST_F(WidgetRender, MainToolbarExpandedAndCollapsedMatchTheirGoldens)
{
    auto window = screen();
    auto toolbar = makeMainToolbar();
    window->addSubview(toolbar);
    toolbar->setUILocation(2);
    ASSERT_NE(toolbar->expandedToolBar, nullptr);
    toolbar->receiveMsg(kTQMainToolbarExpand);
    EXPECT_TRUE(matchesGolden(golden("main_toolbar_expanded.png"), 320, 480, draw(*window)));
    // Collapses the same toolbar just drawn expanded, so the second golden also covers the way
    // back.
    toolbar->receiveMsg(kTQMainToolbarCollapse);
    EXPECT_TRUE(matchesGolden(golden("main_toolbar_collapsed.png"), 320, 480, draw(*window)));
}

} // namespace
