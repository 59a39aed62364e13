// The tutorial as a new player meets it: the application as the program
// starts it answers "Yes" to the first launch's question, and the help
// pages show upright with their bar across the top (Back, Done, Next from
// left to right, reading upright); the player pages through them with the
// bar's buttons and Next on the last page ends the tutorial on the start
// screen.
#include "TQImageSequenceController.h"
#include "UIToolbar.h"
#include "app_on_host.h"

namespace {

class FirstLaunchTutorial : public AppOnHost {
protected:
    void answerFirstLaunch() override
    {
        UIModalButtonsView* question = nullptr;
        for (const auto& view : window->subviews())
            if (auto* sheet = dynamic_cast<UIActionSheet*>(view.get()); sheet && sheet->isVisible())
                question = sheet;
        ASSERT_NE(question, nullptr) << "no tutorial question";
        UIButton* yes = buttonTitled(*question, "Yes");
        ASSERT_NE(yes, nullptr);
        tap(middleInWindow(*yes));
    }

    TQImageSequenceController& help() { return *app.session->delegate().helpController; }
    UIToolbar& bar()
    {
        UIView& expanded = *help().helpToolbar->expandedToolBar;
        return dynamic_cast<UIToolbar&>(*expanded.subviews().front());
    }
    // Where the bar shows the item of that title, in window points.
    CGRect itemInWindow(const std::string& title)
    {
        UIToolbar& items = bar();
        const std::vector<CGRect> frames = items.itemFrames();
        for (size_t i = 0; i < items.items().size(); ++i) {
            if (items.items()[i]->title != title)
                continue;
            const CGPoint a = items.convertPointToWindow(frames[i].origin);
            const CGPoint b = items.convertPointToWindow({frames[i].maxX(), frames[i].maxY()});
            return {{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::abs(b.x - a.x), std::abs(b.y - a.y)}};
        }
        ADD_FAILURE() << "no item " << title;
        return {};
    }
    void tapItem(const std::string& title)
    {
        const CGRect item = itemInWindow(title);
        tap({item.midX(), item.midY()});
    }
};

TEST_F(FirstLaunchTutorial, YesShowsTheHelpUprightAndItsBarPagesThroughToTheEnd)
{
    if (ran_in_a_process_of_its_own())
        return;
    UIView& pages = *help().view();
    ASSERT_NE(pages.superview(), nullptr) << "Yes did not open the help";
    EXPECT_EQ(help().currentImageIndex(), 0);

    // The bar is open across the top of the screen and reads upright: its
    // left end on the left, its top at the top.
    ASSERT_TRUE(help().helpToolbar->isExpanded());
    UIToolbar& items = bar();
    EXPECT_FALSE(items.isHidden());
    const CGPoint topLeft = items.convertPointToWindow({0, 0});
    const CGPoint bottomRight = items.convertPointToWindow({items.bounds().maxX(), items.bounds().maxY()});
    EXPECT_EQ(topLeft.x, 0);
    EXPECT_EQ(topLeft.y, 0);
    EXPECT_EQ(bottomRight.x, 320);
    EXPECT_EQ(bottomRight.y, 44);
    const CGRect back = itemInWindow("Back"), done = itemInWindow("Done"), next = itemInWindow("Next");
    EXPECT_LT(back.maxX(), done.minX());
    EXPECT_LT(done.maxX(), next.minX());
    EXPECT_LE(next.maxY(), 44);
    EXPECT_EQ(help().helpToolbar->collapsedButton->alpha(), 0) << "the collapsed Help button shows over the page";

    // Next and Back page through; Next on the last page ends the tutorial.
    for (int page : {1, 2}) {
        tapItem("Next");
        EXPECT_EQ(help().currentImageIndex(), page);
    }
    tapItem("Back");
    EXPECT_EQ(help().currentImageIndex(), 1);
    tapItem("Next");
    tapItem("Next");
    EXPECT_EQ(pages.superview(), nullptr) << "the help is still up";
    EXPECT_EQ(topName(), "home");
}

} // namespace
