// Tab bar controllers: selection, the bar's tabs and taps.
#include "UITabBarController.h"

namespace {

// The controller's view: its bar and the page shown follow its size.
class UITabBarControllerView : public UIView {
public:
    // The controller owns this view, so the view keeps only a weak reference back. Once the
    // controller is gone the lock yields null and layout does nothing.
    UITabBarControllerView(CGRect frame, std::weak_ptr<UIViewController> owner)
        : UIView(frame), m_owner(std::move(owner))
    {
    }
    void layoutSubviews() override
    {
        if (auto owner = std::static_pointer_cast<UITabBarController>(m_owner.lock()))
            owner->layoutTabs();
    }

private:
    std::weak_ptr<UIViewController> m_owner;
};

} // namespace

UITabBarController::UITabBarController() : m_bar(std::make_shared<UITabBar>(this)) {}

UITabBarController::~UITabBarController()
{
    // Children are shared and may outlive the controller, so their raw back pointers are cleared
    // here rather than left dangling.
    for (auto& c : m_children)
        c->m_tabBarController = nullptr;
}

void UITabBarController::loadView()
{
    // weak_from_this() needs the controller to be held by a shared_ptr already. Otherwise the view
    // gets an empty reference and resizing it no longer moves the bar or page.
    setView(std::make_shared<UITabBarControllerView>(CGRectMake(0, 0, 320, 480), weak_from_this()));
    view()->addSubview(m_bar);
    showSelected();
}

void UITabBarController::setViewControllers(std::vector<std::shared_ptr<UIViewController>> controllers)
{
    // Detach the old children before the new list replaces them. A controller present in both
    // lists gets its back pointer again in the loop below.
    for (auto& c : m_children) {
        c->m_tabBarController = nullptr;
        if (c->isViewLoaded())
            c->view()->removeFromSuperview();
    }
    m_children = std::move(controllers);
    for (auto& c : m_children)
        c->m_tabBarController = this;
    // Set directly, because setSelectedIndex(0) would return early when index 0 was already
    // selected and the new first page would not be shown.
    m_selected = m_children.empty() ? -1 : 0;
    showSelected();
}

UIViewController* UITabBarController::selectedViewController() const
{
    return m_selected >= 0 && m_selected < int(m_children.size()) ? m_children[size_t(m_selected)].get() : nullptr;
}

void UITabBarController::setSelectedIndex(int index)
{
    if (index < 0 || index >= int(m_children.size()) || index == m_selected)
        return;
    // The old page has to come out before m_selected changes, since selectedViewController() looks
    // it up through that index.
    if (auto* old = selectedViewController(); old && old->isViewLoaded())
        old->view()->removeFromSuperview();
    m_selected = index;
    showSelected();
}

void UITabBarController::layoutTabs()
{
    if (!isViewLoaded())
        return;
    const CGRect area = view()->bounds();
    // In a 320 by 480 view the bar sits at y 431 and the page gets the 431 points above it.
    m_bar->setFrame({{0, area.size.height - kBarHeight}, {area.size.width, kBarHeight}});
    if (auto* c = selectedViewController())
        c->view()->setFrame({{0, 0}, {area.size.width, area.size.height - kBarHeight}});
}

void UITabBarController::showSelected()
{
    if (!isViewLoaded())
        return;
    layoutTabs();
    if (auto* c = selectedViewController())
        view()->insertSubviewBelow(c->view(), m_bar.get());
}

void UITabBarController::userSelectedTab(int index)
{
    if (index < 0 || index >= int(m_children.size()))
        return;
    UIViewController* c = m_children[size_t(index)].get();
    // The delegate is asked before anything changes. A tap on the current tab still reaches both
    // delegate calls, although setSelectedIndex then does nothing.
    if (delegate && !delegate->shouldSelectViewController(this, c))
        return;
    setSelectedIndex(index);
    if (delegate)
        delegate->didSelectViewController(this, c);
}

CGRect UITabBar::tabFrame(int index) const
{
    int n = int(m_owner->viewControllers().size());
    if (n == 0)
        return {};
    // The tabs share the width equally: with four tabs in 320 points each is 80 wide and tab 2
    // starts at x 160.
    CGFloat w = bounds().size.width / n;
    return {{w * index, 0}, {w, bounds().size.height}};
}

int UITabBar::tabAt(CGPoint p) const
{
    int n = int(m_owner->viewControllers().size());
    for (int i = 0; i < n; ++i)
        if (tabFrame(i).contains(p))
            return i;
    // A point outside the tabs, or a bar without tabs, gives -1, which userSelectedTab discards.
    return -1;
}

void UITabBar::touchesEnded(const UITouchSet& touches, UIEvent&)
{
    if (!touches.empty())
        m_owner->userSelectedTab(tabAt(touches.front()->locationInView(this)));
}

void UITabBar::describe(std::string& out) const
{
    out += " tabs=";
    auto& children = m_owner->viewControllers();
    for (size_t i = 0; i < children.size(); ++i) {
        out += i ? "|" : "";
        out += children[i]->tabBarItem.title;
        if (int(i) == m_owner->selectedIndex())
            out += "*";
    }
}
