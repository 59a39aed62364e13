// View controllers: the lazily loaded view and the navigation item.
#include "UIViewController.h"

// Creates a controller's view on first use and keeps the two pointing at each other. view() runs
// loadView, falls back to a plain view if none was set, then calls viewDidLoad. The view's pointer
// back is cleared here because the view may outlive its controller.
UIViewController::~UIViewController()
{
    if (m_view && m_view->m_viewController == this)
        m_view->m_viewController = nullptr;
}

const std::shared_ptr<UIView>& UIViewController::view()
{
    // A call to view() from within loadView returns the current pointer, possibly null, instead of
    // recursing.
    if (!m_view && !m_loading) {
        m_loading = true;
        loadView();
        if (!m_view)
            setView(std::make_shared<UIView>(CGRectMake(0, 0, 320, 460)));
        m_loading = false;
        viewDidLoad();
    }
    return m_view;
}

void UIViewController::setView(std::shared_ptr<UIView> view)
{
    // Leaves the link alone if another controller has since taken the view.
    if (m_view && m_view->m_viewController == this)
        m_view->m_viewController = nullptr;
    m_view = std::move(view);
    if (m_view)
        m_view->m_viewController = this;
}

void UIViewController::loadView()
{
    auto v = std::make_shared<UIView>(CGRectMake(0, 0, 320, 460));
    v->backgroundColor = UIColor::whiteColor();
    setView(v);
}

void UIViewController::setTitle(const std::string& title)
{
    m_title = title;
    navigationItem().title = title;
}

std::shared_ptr<UINavigationItem> UIViewController::navigationItemPtr()
{
    if (!m_navigationItem)
        m_navigationItem = std::make_shared<UINavigationItem>(m_title);
    return m_navigationItem;
}

UINavigationItem& UIViewController::navigationItem() { return *navigationItemPtr(); }

UIResponder* UIViewController::nextResponder() const
{
    return m_view ? m_view->superview() : nullptr;
}
