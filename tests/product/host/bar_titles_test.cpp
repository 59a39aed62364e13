// The top bar's texts as the application shows them: on every screen, and
// on the registration form reached from Submit Performance (every first
// performer passes there) and from the alert settings, the title and the
// back button's title show whole, at a smaller size where needed, and
// neither runs into the other or into the right button.
#include "UINavigationBar.h"
#include "UINavigationController.h"
#include "UITextMeasure.h"
#include "app_on_host.h"

namespace {

class BarTitles : public AppOnHost {
protected:
    ::testing::AssertionResult barShowsItsTitlesWhole()
    {
        if (controller().nav->isNavigationBarHidden())
            return ::testing::AssertionSuccess() << "no bar";
        const UINavigationBar& bar = controller().nav->navigationBar();
        const UINavigationBar::TextLayout layout = bar.textLayout();
        const std::string back = bar.backButtonTitle();
        const UINavigationItem* top = bar.topItem();
        if (!top)
            return ::testing::AssertionFailure() << "no item on the bar";
        if (!back.empty()) {
            const CGFloat width = sizeWithFont(back, layout.backFont).width;
            if (width > layout.backTitle.size.width)
                return ::testing::AssertionFailure() << "the back title \"" << back << "\" is cut: " << width
                                                     << " points in " << layout.backTitle.size.width;
        }
        if (top->titleView || top->title.empty())
            return ::testing::AssertionSuccess();
        const CGFloat width = sizeWithFont(top->title, layout.titleFont).width;
        if (width > layout.title.size.width)
            return ::testing::AssertionFailure()
                   << "the title \"" << top->title << "\" is cut: " << width << " points in " << layout.title.size.width
                   << " at " << layout.titleFont.pointSize;
        // The title is drawn in the middle of its place.
        const CGFloat left = layout.title.midX() - width / 2, right = layout.title.midX() + width / 2;
        const CGFloat leftPart = std::max(layout.backButton.maxX(), bar.leftItemFrame().maxX());
        const CGRect rightItem = bar.rightItemFrame();
        if (left < leftPart || (!rightItem.isEmpty() && right > rightItem.minX()))
            return ::testing::AssertionFailure() << "the title \"" << top->title << "\" runs into a button";
        return ::testing::AssertionSuccess();
    }
    // The registration form, reached by Create Account's button from the
    // screen of that name.
    void registerFrom(const std::string& screen, const std::string& button)
    {
        ASSERT_TRUE(controller().showScreenNamed(screen));
        settle();
        ASSERT_TRUE(tapButton(button)) << screen;
        ASSERT_EQ(topName(), "registerScreen");
    }
};

TEST_F(BarTitles, EveryScreenShowsItsBarTitlesWhole)
{
    if (ran_in_a_process_of_its_own())
        return;
    for (const std::string& name : LocalUIController::screenNames()) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(controller().showScreenNamed(name));
        loop.runFor(0.1);
        EXPECT_TRUE(barShowsItsTitlesWhole());
    }
}

TEST_F(BarTitles, TheRegistrationFormFromSubmitPerformanceAndFromTheAlertsShowsItsBarTitlesWhole)
{
    if (ran_in_a_process_of_its_own())
        return;
    registerFrom("performSubmit", "Submit");
    EXPECT_EQ(controller().nav->navigationBar().backButtonTitle(), "Submit Performance");
    EXPECT_TRUE(barShowsItsTitlesWhole());

    registerFrom("alertSettingsNoAccount", "Create Account");
    EXPECT_EQ(controller().nav->navigationBar().backButtonTitle(), "Alert Settings");
    EXPECT_TRUE(barShowsItsTitlesWhole());
}

} // namespace
