// View controllers: own one view, made on first use (loadView, then
// viewDidLoad), and are told when it appears and disappears.
#pragma once

#include "UIBarItem.h"
#include "UIView.h"

class UINavigationController;
class UITabBarController;

struct UITabBarItem {
    std::string title;
    std::shared_ptr<UIImage> image;
    std::string badgeValue;
    int tag = 0;
};

class UIViewController : public UIResponder, public std::enable_shared_from_this<UIViewController> {
public:
    UIViewController() = default;
    ~UIViewController() override;
    UIViewController(const UIViewController&) = delete;
    UIViewController& operator=(const UIViewController&) = delete;
    virtual const char* className() const { return "UIViewController"; }

    // Loads the view on first access.
    const std::shared_ptr<UIView>& view();
    bool isViewLoaded() const { return m_view != nullptr; }
    void setView(std::shared_ptr<UIView> view);

    std::string title() const { return m_title; }
    // Also the navigation item's title.
    void setTitle(const std::string& title);
    UINavigationItem& navigationItem();
    std::shared_ptr<UINavigationItem> navigationItemPtr();
    UITabBarItem tabBarItem;
    bool hidesBottomBarWhenPushed = false;
    // In a navigation controller: the view starts at the top of the screen,
    // under the bar, instead of below the bar.
    bool wantsFullScreenLayout = false;

    UINavigationController* navigationController() const { return m_navigationController; }
    UITabBarController* tabBarController() const { return m_tabBarController; }

    // Hooks.
    virtual void loadView(); // a plain 320 x 460 view
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool animated) {}
    virtual void viewDidAppear(bool animated) {}
    virtual void viewWillDisappear(bool animated) {}
    virtual void viewDidDisappear(bool animated) {}
    virtual bool shouldAutorotateToInterfaceOrientation(int orientation) { return orientation == 1; }

    UIResponder* nextResponder() const override;

private:
    friend class UIView;
    friend class UINavigationController;
    friend class UITabBarController;
    std::shared_ptr<UIView> m_view;
    std::string m_title;
    std::shared_ptr<UINavigationItem> m_navigationItem;
    UINavigationController* m_navigationController = nullptr;
    UITabBarController* m_tabBarController = nullptr;
    bool m_loading = false;
};
