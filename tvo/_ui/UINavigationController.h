// Navigation controllers: a stack of screens under a navigation bar.
// Every push or pop tells the delegate willShow at once; didShow comes on
// the run loop when the transition ends (0.35 s when animated, the next pass
// when not), and only for the screen on top at that moment: operations
// chained before a transition ends merge into one transition.
#pragma once

#include "UINavigationBar.h"
#include "UIViewController.h"

#include <cstdint>

class UINavigationController;

class UINavigationControllerDelegate {
public:
    virtual ~UINavigationControllerDelegate() = default;
    virtual void willShowViewController(UINavigationController*, UIViewController*, bool animated) {}
    virtual void didShowViewController(UINavigationController*, UIViewController*, bool animated) {}
};

class UINavigationController : public UIViewController, private UINavigationBarDelegate {
public:
    explicit UINavigationController(std::shared_ptr<UIViewController> root = nullptr);
    ~UINavigationController() override;
    const char* className() const override { return "UINavigationController"; }

    static constexpr double kTransitionDuration = 0.35;
    static constexpr CGFloat kBarHeight = 44;

    void pushViewController(std::shared_ptr<UIViewController> controller, bool animated);
    std::shared_ptr<UIViewController> popViewController(bool animated);
    std::vector<std::shared_ptr<UIViewController>> popToRootViewController(bool animated);
    // Nothing (empty result) when the controller is not on the stack.
    std::vector<std::shared_ptr<UIViewController>> popToViewController(UIViewController* controller, bool animated);
    void setViewControllers(std::vector<std::shared_ptr<UIViewController>> controllers, bool animated);

    const std::vector<std::shared_ptr<UIViewController>>& viewControllers() const { return m_stack; }
    UIViewController* topViewController() const { return m_stack.empty() ? nullptr : m_stack.back().get(); }
    UIViewController* visibleViewController() const { return topViewController(); }
    bool isInTransition() const { return m_transitionTimer != 0; }

    UINavigationBar& navigationBar();
    std::shared_ptr<UINavigationBar> navigationBarPtr();
    // A bar of the application's own class in place of the plain one; it
    // takes over the items of the stack.
    void setNavigationBar(std::shared_ptr<UINavigationBar> bar);
    // Set: the bar keeps the frame it was given instead of being laid out
    // along the top of the view at every change of screen.
    bool keepsBarFrame = false;
    bool isNavigationBarHidden() const { return m_barHidden; }
    void setNavigationBarHidden(bool hidden, bool animated = false);

    UINavigationControllerDelegate* delegate = nullptr;

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

private:
    bool navigationBarShouldPopItem(UINavigationBar*, UINavigationItem*) override;
    void showTop(UIViewController* previous, bool animated);
    void finishTransition();
    void layoutContent();
    void release(const std::shared_ptr<UIViewController>& controller);

    std::vector<std::shared_ptr<UIViewController>> m_stack;
    std::shared_ptr<UINavigationBar> m_bar;
    bool m_barHidden = false;
    bool m_syncingBar = false;
    uint64_t m_transitionTimer = 0;
    std::weak_ptr<UIViewController> m_transitionFrom;
    bool m_transitionAnimated = false;
    double m_transitionEnd = 0;
};
