// The renderer: the test screen matches its golden pictures, and animated,
// faded and turned views are drawn where and how the model says.
#include "UIApplication.h"
#include "UIKeyboard.h"
#include "UIRenderer.h"
#include "png_compare.h"
#include "test_screen.h"

#include "run_loop.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

class Render : public ::testing::Test {
protected:
    Render()
    {
        installRendererServices(); // layout measures text as it will be drawn
        RunLoop::setMain(&loop);
    }
    ~Render() override { RunLoop::setMain(nullptr); }
    static std::string golden(const std::string& name) { return std::string(RENDER_GOLDEN_DIR) + "/" + name; }
    ManualClock clock;
    RunLoop loop{clock};
};

std::vector<uint8_t> draw(UIView& root, double scale, double now = 0)
{
    UIRenderer renderer(320, 480, scale);
    renderer.render(root, now);
    std::vector<uint8_t> rgba;
    renderer.copyRGBA(rgba);
    return rgba;
}

const uint8_t* pixel(const std::vector<uint8_t>& rgba, int width, int x, int y)
{
    return &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
}

TEST_F(Render, TestScreenMatchesItsGolden)
{
    TestScreen screen;
    EXPECT_TRUE(matchesGolden(golden("test_screen.png"), 320, 480, draw(*screen.window, 1)));
}

TEST_F(Render, TestScreenWithAlertMatchesItsGolden)
{
    TestScreen screen;
    screen.showAlert();
    EXPECT_TRUE(matchesGolden(golden("test_screen_alert.png"), 320, 480, draw(*screen.window, 1)));
}

// An alert over a screen laid out in landscape is drawn turned with it: its
// panel reads upright when the window is turned to landscape.
TEST_F(Render, AlertOverALandscapeScreenIsTurnedWithIt)
{
    TestScreen screen;
    UIApplication::sharedApplication().statusBarOrientation = UIInterfaceOrientationLandscapeRight;
    screen.showAlert();
    UIApplication::sharedApplication().statusBarOrientation = UIInterfaceOrientationPortrait;
    EXPECT_TRUE(matchesGolden(golden("test_screen_alert_landscape.png"), 320, 480, draw(*screen.window, 1)));
}

// With the text field in focus the keyboard stands over the screen's lower part.
TEST_F(Render, TestScreenAtDoubleScaleMatchesItsGolden)
{
    TestScreen screen;
    screen.field->becomeFirstResponder();
    screen.field->setText("petal");
    EXPECT_TRUE(matchesGolden(golden("test_screen_2x.png"), 640, 960, draw(*screen.window, 2)));
    screen.field->resignFirstResponder();
}

// The keyboard is up under an alert: the alert's panel is drawn over it as
// it is drawn over the screen alone (only the panel's slight translucency
// lets what is under it through), while the keyboard beside the panel
// still shows under the alert's dimming.
TEST_F(Render, AlertIsDrawnAboveTheKeyboard)
{
    TestScreen screen;
    screen.showAlert();
    const auto withoutKeyboard = draw(*screen.window, 1);
    screen.field->becomeFirstResponder();
    const auto withKeyboard = draw(*screen.window, 1);
    screen.field->resignFirstResponder();
    const CGRect panel = screen.alert->subviews().front()->frame();
    const int keyboardTop = 480 - int(UIKeyboard::kHeight);
    ASSERT_GT(panel.origin.y + panel.size.height, keyboardTop + 20); // the panel reaches into the keyboard
    int worst = 0; // inside the panel's rounded corners
    for (int y = keyboardTop; y < int(panel.origin.y + panel.size.height) - 10; ++y)
        for (int x = int(panel.origin.x) + 10; x < int(panel.origin.x + panel.size.width) - 10; ++x)
            for (int c = 0; c < 3; ++c)
                worst = std::max(worst, std::abs(pixel(withKeyboard, 320, x, y)[c] - pixel(withoutKeyboard, 320, x, y)[c]));
    EXPECT_LE(worst, 24);
    // Below the panel, the keyboard's space bar (near white, dimmed) against
    // the screen's own drawing there.
    const int spaceX = 160, spaceY = 480 - 24;
    EXPECT_GT(pixel(withKeyboard, 320, spaceX, spaceY)[0], 120);
    EXPECT_NE(pixel(withKeyboard, 320, spaceX, spaceY)[0], pixel(withoutKeyboard, 320, spaceX, spaceY)[0]);
}

TEST_F(Render, TurnedViewIsDrawnWhereItIsHit)
{
    UIWindow window;
    auto bar = std::make_shared<UIView>(CGRectMake(0, 0, 100, 20));
    bar->backgroundColor = UIColor::redColor();
    bar->setCenter({160, 240});
    bar->setTransform(CGAffineTransform::rotation(M_PI / 2));
    window.addSubview(bar);
    auto rgba = draw(window, 1);
    EXPECT_EQ(pixel(rgba, 320, 160, 200)[0], 255); // inside the turned bar
    EXPECT_EQ(pixel(rgba, 320, 160, 200)[3], 255);
    EXPECT_EQ(pixel(rgba, 320, 200, 240)[3], 0); // where the unturned bar would reach
    EXPECT_EQ(window.hitTest({160, 200}), bar.get());
    EXPECT_NE(window.hitTest({200, 240}), bar.get());
}

TEST_F(Render, AlphaAndAnimationsAreDrawnAsPresented)
{
    UIWindow window;
    auto faded = std::make_shared<UIView>(CGRectMake(0, 0, 50, 50));
    faded->backgroundColor = UIColor::whiteColor();
    faded->setAlpha(0.5);
    auto moving = std::make_shared<UIView>(CGRectMake(0, 100, 20, 20));
    moving->backgroundColor = UIColor::blueColor();
    window.addSubview(faded);
    window.addSubview(moving);
    UIView::beginAnimations("slide");
    UIView::setAnimationDuration(1);
    UIView::setAnimationCurve(UIViewAnimationCurve::Linear);
    moving->setCenter({210, 110}); // from x 10 to 210
    UIView::commitAnimations();
    auto halfway = draw(window, 1, 0.5);
    EXPECT_NEAR(pixel(halfway, 320, 25, 25)[3], 128, 1);
    EXPECT_EQ(pixel(halfway, 320, 110, 110)[2], 255); // the box at x 100..120
    EXPECT_EQ(pixel(halfway, 320, 10, 110)[3], 0);
    auto after = draw(window, 1, 2);
    EXPECT_EQ(pixel(after, 320, 210, 110)[2], 255);
}

TEST_F(Render, ImagesLoadFromPngThroughTheModel)
{
    installRendererServices();
    const char* tmp = std::getenv("RURU_TEST_TMP");
    std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/green.png";
    std::vector<uint8_t> green(4 * 4 * 4);
    for (size_t i = 0; i < green.size(); i += 4)
        green[i + 1] = 255, green[i + 3] = 255;
    ASSERT_TRUE(writePNG(path, 4, 4, green));
    auto image = UIImage::imageWithContentsOfFile(path);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->size(), CGSizeMake(4, 4));
    EXPECT_EQ(image->pixels()[0], 0xff00ff00u);
    EXPECT_EQ(UIImage::imageWithContentsOfFile(path + ".missing"), nullptr);
}

} // namespace
