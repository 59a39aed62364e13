// Navigation controllers: the order of delegate and appearance calls for
// single and chained operations, pops, the back button; tab bars.
#include "ui_fixture.h"

#include "UINavigationController.h"
#include "UITabBarController.h"

#include <string>
#include <vector>

namespace {

// One log shared by the screens and the delegates, so the order of calls between them can be
// compared and not just the order within each.
std::vector<std::string> g_log;

class Screen : public UIViewController {
public:
    // The title is set from the member, because the parameter has been moved from by then.
    explicit Screen(std::string name) : m_name(std::move(name)) { setTitle(m_name); }
    void viewDidLoad() override { g_log.push_back(m_name + ".load"); }
    void viewWillAppear(bool) override { g_log.push_back(m_name + ".willAppear"); }
    void viewDidAppear(bool) override { g_log.push_back(m_name + ".didAppear"); }
    void viewWillDisappear(bool) override { g_log.push_back(m_name + ".willDisappear"); }
    void viewDidDisappear(bool) override { g_log.push_back(m_name + ".didDisappear"); }

private:
    std::string m_name;
};

class Recorder : public UINavigationControllerDelegate {
public:
    void willShowViewController(UINavigationController*, UIViewController* c, bool animated) override
    {
        // The flag is logged only when true, so a missing "animated" in an expected list means
        // false.
        g_log.push_back("willShow " + c->title() + (animated ? " animated" : ""));
    }
    void didShowViewController(UINavigationController*, UIViewController* c, bool animated) override
    {
        g_log.push_back("didShow " + c->title() + (animated ? " animated" : ""));
    }
};

class Navigation : public UITest {
protected:
    Navigation()
    {
        // Drops what an earlier test left in the global log. The second clear below drops the
        // root's own loading and appearing, so each test starts from an empty log with the root on
        // show.
        g_log.clear();
        root = std::make_shared<Screen>("root");
        a = std::make_shared<Screen>("a");
        b = std::make_shared<Screen>("b");
        c = std::make_shared<Screen>("c");
        nav = std::make_shared<UINavigationController>(root);
        nav->delegate = &recorder;
        window.addSubview(nav->view());
        g_log.clear();
    }
    // Returns the log and empties it, so each expectation covers just the calls since the one
    // before.
    std::vector<std::string> take()
    {
        auto out = g_log;
        g_log.clear();
        return out;
    }
    using Log = std::vector<std::string>;

    UIWindow window;
    // Declared before the navigation controller and so destroyed after it: the controller's
    // delegate pointer stays good for its whole life.
    Recorder recorder;
    std::shared_ptr<Screen> root, a, b, c;
    std::shared_ptr<UINavigationController> nav;
};

TEST_F(Navigation, AnimatedPushShowsAtOnceAndFinishesAfterTheTransition)
{
    nav->pushViewController(a, true);
    // The view is loaded before willShow is sent, and the old screen is told before the new one.
    EXPECT_EQ(take(), (Log{"a.load", "willShow a animated", "root.willDisappear", "a.willAppear"}));
    EXPECT_EQ(nav->topViewController(), a.get());
    EXPECT_EQ(a->view()->superview(), nav->view().get()); // model changed at once
    // Together with the next wait this pins the length of the transition: nothing has finished at
    // 0.34 s, all of it has at 0.36 s.
    runFor(0.34);
    EXPECT_EQ(take(), Log{});
    runFor(0.02);
    EXPECT_EQ(take(), (Log{"root.didDisappear", "a.didAppear", "didShow a animated"}));
    EXPECT_EQ(nav->navigationBar().topItem()->title, "a");
    EXPECT_EQ(nav->navigationBar().backButtonTitle(), "root");
}

TEST_F(Navigation, NonAnimatedPushFinishesOnTheNextRunLoopPass)
{
    // Even without animation the closing calls are not made inside the push; they wait for the run
    // loop.
    nav->pushViewController(a, false);
    EXPECT_EQ(take(), (Log{"a.load", "willShow a", "root.willDisappear", "a.willAppear"}));
    loop.runPending();
    EXPECT_EQ(take(), (Log{"root.didDisappear", "a.didAppear", "didShow a"}));
}

TEST_F(Navigation, ChainedOperationsMergeIntoOneTransitionEndingOnTheFinalTop)
{
    // Each operation sends its "will" calls at once, but the closing calls come once for the whole
    // chain: root, on top before it, disappears and b, on top after it, appears. Screens a and c
    // were only passed through and get none.
    nav->pushViewController(a, true);
    nav->pushViewController(b, false);
    nav->pushViewController(c, true);
    nav->popViewController(false);
    EXPECT_EQ(take(), (Log{"a.load", "willShow a animated", "root.willDisappear", "a.willAppear",
                           "b.load", "willShow b", "a.willDisappear", "b.willAppear",
                           "c.load", "willShow c animated", "b.willDisappear", "c.willAppear",
                           "willShow b", "c.willDisappear", "b.willAppear"}));
    // A later step without animation does not cut the running ones short; the chain ends with the
    // longest of them.
    runFor(0.2);
    EXPECT_EQ(take(), Log{}); // the animated steps are still running
    runFor(0.2);
    // The flag in didShow is that of the last operation, the pop without animation, although the
    // chain held animated pushes.
    EXPECT_EQ(take(), (Log{"root.didDisappear", "b.didAppear", "didShow b"}));
    EXPECT_EQ(nav->viewControllers().size(), 3u);
}

TEST_F(Navigation, PopToRootAndPopToReturnThePoppedScreens)
{
    // Puts four screens on the stack but loads only the top one, which is why a.load turns up
    // later, when popping first brings a into view.
    nav->setViewControllers({root, a, b, c}, false);
    loop.runPending();
    take();
    // The popped screens come back in stack order, lowest first.
    auto popped = nav->popToViewController(a.get(), true);
    ASSERT_EQ(popped.size(), 2u);
    EXPECT_EQ(popped[0], b);
    EXPECT_EQ(popped[1], c);
    // A target that is not on the stack changes nothing: the result is empty and the log below has
    // no trace of the call.
    EXPECT_EQ(nav->popToViewController(c.get(), false).size(), 0u); // not on the stack
    auto rest = nav->popToRootViewController(false);
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0], a);
    EXPECT_EQ(a->navigationController(), nullptr);
    EXPECT_EQ(take(), (Log{"a.load", "willShow a animated", "c.willDisappear", "a.willAppear", "willShow root",
                           "a.willDisappear", "root.willAppear"}));
    runFor(0.5);
    // The two pops merged into one transition: c goes and root comes, and a, on top only in
    // between, gets no closing calls.
    EXPECT_EQ(take(), (Log{"c.didDisappear", "root.didAppear", "didShow root"}));
    EXPECT_EQ(nav->popViewController(true), nullptr); // the root stays
    EXPECT_EQ(take(), Log{});
}

TEST_F(Navigation, BackButtonPopsTheScreen)
{
    nav->pushViewController(a, false);
    loop.runPending();
    take();
    // The frame is in the bar's own coordinates, hence the conversion before the tap. An empty
    // frame would mean there is no back button to hit.
    CGRect back = nav->navigationBar().backButtonFrame();
    ASSERT_FALSE(back.isEmpty());
    tap(window, nav->navigationBar().convertPointToWindow({back.midX(), back.midY()}));
    EXPECT_EQ(nav->topViewController(), root.get());
    // The bar's items follow the stack at once, before the transition has run.
    EXPECT_EQ(nav->navigationBar().items().size(), 1u);
    runFor(0.4);
    EXPECT_EQ(take(), (Log{"willShow root animated", "a.willDisappear", "root.willAppear", "a.didDisappear",
                           "root.didAppear", "didShow root animated"}));
}

// Refuses by default and counts the questions, so a refusal can be told from a bar that never
// asked.
class PopGuard : public UINavigationBarDelegate {
public:
    bool allow = false;
    int asked = 0;
    bool navigationBarShouldPopItem(UINavigationBar*, UINavigationItem*) override
    {
        ++asked;
        return allow;
    }
};

TEST_F(Navigation, StandaloneBarAsksItsDelegateBeforePopping)
{
    auto bar = std::make_shared<UINavigationBar>(CGRectMake(0, 436, 320, 44));
    window.addSubview(bar);
    PopGuard guard;
    bar->delegate = &guard;
    bar->pushNavigationItem(std::make_shared<UINavigationItem>("first"), false);
    // The second item is needed for a back button, which leads to the first.
    bar->pushNavigationItem(std::make_shared<UINavigationItem>("second"), false);
    CGRect back = bar->backButtonFrame();
    CGPoint at = bar->convertPointToWindow({back.midX(), back.midY()});
    tap(window, at);
    EXPECT_EQ(guard.asked, 1);
    EXPECT_EQ(bar->items().size(), 2u);
    // The refused tap left the bar as it was, so the same point still hits the button.
    guard.allow = true;
    tap(window, at);
    EXPECT_EQ(bar->items().size(), 1u);
}

class TabRecorder : public UITabBarControllerDelegate {
public:
    // Index of the one child that may not be selected; a negative value allows all of them.
    int refuse = -1;
    bool shouldSelectViewController(UITabBarController* t, UIViewController* c) override
    {
        g_log.push_back("should " + c->title());
        // The negative case is tested first, so the index is never converted to size_t while it is
        // below zero.
        return refuse < 0 || t->viewControllers()[size_t(refuse)].get() != c;
    }
    void didSelectViewController(UITabBarController*, UIViewController* c) override
    {
        g_log.push_back("did " + c->title());
    }
};

TEST_F(Navigation, TabBarSwitchesChildrenWithoutAppearanceCalls)
{
    auto tabs = std::make_shared<UITabBarController>();
    TabRecorder recorderTabs;
    tabs->delegate = &recorderTabs;
    a->tabBarItem.title = "A";
    b->tabBarItem.title = "B";
    c->tabBarItem.title = "C";
    tabs->setViewControllers({a, b, c});
    window.addSubview(tabs->view());
    // Drops the loading of the first tab, leaving only what the switches cause.
    g_log.clear();
    EXPECT_EQ(tabs->selectedIndex(), 0);
    // Selecting from code loads and shows the child but does not ask the delegate: there is no
    // "should c" in the log.
    tabs->setSelectedIndex(2);
    EXPECT_EQ(c->view()->superview(), tabs->view().get());
    EXPECT_EQ(a->view()->superview(), nullptr);
    // Refuses b. The tap on its tab is asked about and leaves the selection at 2; the tap on the
    // first tab then goes through.
    recorderTabs.refuse = 1;
    CGRect second = tabs->tabBar().tabFrame(1);
    tap(window, tabs->tabBar().convertPointToWindow({second.midX(), second.midY()}));
    CGRect first = tabs->tabBar().tabFrame(0);
    tap(window, tabs->tabBar().convertPointToWindow({first.midX(), first.midY()}));
    // Gives any delayed appearance calls time to arrive, so their absence from the log means
    // something.
    runFor(1);
    EXPECT_EQ(tabs->selectedIndex(), 0);
    // Only the loads and the delegate: no willAppear or didAppear for any child.
    EXPECT_EQ(take(), (Log{"c.load", "should b", "should a", "did a"}));
}

// The bar stays along the bottom of the tab bar controller's view, and the
// page shown fills the rest, at whatever size the view is given after its
// children were set.
TEST_F(Navigation, TabBarFollowsTheSizeOfItsView)
{
    auto tabs = std::make_shared<UITabBarController>();
    tabs->setViewControllers({a, b});
    window.addSubview(tabs->view());
    // Resized only after the children were set, so both the bar and the page on show have to be
    // laid out again.
    tabs->view()->setFrame(CGRectMake(0, 44, 320, 436));
    EXPECT_EQ(tabs->tabBar().frame(), CGRectMake(0, 436 - UITabBarController::kBarHeight, 320, UITabBarController::kBarHeight));
    EXPECT_EQ(a->view()->frame(), CGRectMake(0, 0, 320, 436 - UITabBarController::kBarHeight));
    // The bar's lower edge in the window: 44 + 436 = 480, the bottom of the screen.
    EXPECT_EQ(tabs->tabBar().convertPointToWindow({0, UITabBarController::kBarHeight}).y, 480);
    // The second page was not on show during the resize, so it has to take the current size when
    // it is selected.
    tabs->setSelectedIndex(1);
    EXPECT_EQ(b->view()->frame(), CGRectMake(0, 0, 320, 436 - UITabBarController::kBarHeight));
}

} // namespace
