// Tab bar controllers: one child screen shown at a time, chosen by a bar of
// tabs at the bottom, which stays at the bottom of the controller's view
// whatever size it is given. Switching tabs swaps the views and sends the
// children no appearance calls.
#pragma once

#include "UIViewController.h"

class UITabBarController;

class UITabBarControllerDelegate {
public:
    virtual ~UITabBarControllerDelegate() = default;
    virtual bool shouldSelectViewController(UITabBarController*, UIViewController*) { return true; }
    virtual void didSelectViewController(UITabBarController*, UIViewController*) {}
};

class UITabBar : public UIView {
public:
    explicit UITabBar(UITabBarController* owner) : UIView(CGRectMake(0, 431, 320, 49)), m_owner(owner) {}
    const char* className() const override { return "UITabBar"; }
    int tabAt(CGPoint local) const;
    CGRect tabFrame(int index) const;
    void touchesEnded(const UITouchSet& touches, UIEvent& event) override;
    void describe(std::string& out) const override;
    UITabBarController* owner() const { return m_owner; }

private:
    UITabBarController* m_owner;
};

class UITabBarController : public UIViewController {
public:
    UITabBarController();
    ~UITabBarController() override;
    const char* className() const override { return "UITabBarController"; }
    static constexpr CGFloat kBarHeight = 49;

    const std::vector<std::shared_ptr<UIViewController>>& viewControllers() const { return m_children; }
    void setViewControllers(std::vector<std::shared_ptr<UIViewController>> controllers);
    int selectedIndex() const { return m_selected; }
    void setSelectedIndex(int index);
    UIViewController* selectedViewController() const;
    UITabBar& tabBar() { return *m_bar; }
    UITabBarControllerDelegate* delegate = nullptr;

    // A tap on a tab: asks the delegate, selects, tells the delegate.
    void userSelectedTab(int index);
    void loadView() override;
    // The bar along the bottom of the view and the page shown above it, at
    // the view's size (again whenever it changes).
    void layoutTabs();

private:
    void showSelected();
    std::vector<std::shared_ptr<UIViewController>> m_children;
    std::shared_ptr<UITabBar> m_bar;
    int m_selected = -1;
};
