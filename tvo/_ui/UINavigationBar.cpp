// Navigation bars: the item stack, part layout and taps.
#include "UINavigationBar.h"

#include "UITextMeasure.h"

void UINavigationBar::setItems(std::vector<std::shared_ptr<UINavigationItem>> items, bool)
{
    m_items = std::move(items);
}

void UINavigationBar::pushNavigationItem(std::shared_ptr<UINavigationItem> item, bool)
{
    if (!item)
        return;
    if (delegate && !delegate->navigationBarShouldPushItem(this, item.get()))
        return;
    m_items.push_back(item);
    if (delegate)
        delegate->navigationBarDidPushItem(this, item.get());
}

std::shared_ptr<UINavigationItem> UINavigationBar::popNavigationItem(bool)
{
    if (m_items.empty())
        return nullptr;
    auto item = m_items.back();
    m_items.pop_back();
    if (delegate)
        delegate->navigationBarDidPopItem(this, item.get());
    return item;
}

bool UINavigationBar::pressBackButton()
{
    if (backButtonTitle().empty())
        return false;
    auto keep = weak_from_this().lock();
    if (!delegate || delegate->navigationBarShouldPopItem(this, topItem()))
        popNavigationItem(true);
    return true;
}

std::string UINavigationBar::backButtonTitle() const
{
    UINavigationItem* top = topItem();
    UINavigationItem* back = backItem();
    if (!top || !back || top->hidesBackButton || top->leftBarButtonItem)
        return "";
    if (back->backBarButtonItem)
        return back->backBarButtonItem->title;
    return back->title.empty() ? "Back" : back->title;
}

UINavigationBar::TextLayout UINavigationBar::textLayout() const
{
    TextLayout layout;
    layout.backFont = UIFont::boldSystemFontOfSize(12);
    const std::string back = backButtonTitle();
    if (!back.empty()) {
        const CGFloat w = std::min<CGFloat>(110, std::ceil(sizeWithFont(back, layout.backFont).width) + 24);
        layout.backButton = {{5, 7}, {w, 30}};
        constexpr CGFloat kArrow = 10;
        layout.backTitle = {{5 + kArrow, 7}, {w - kArrow - 2, 30}};
    }
    UINavigationItem* top = topItem();
    if (!top || top->titleView)
        return layout;
    // The title keeps clear of the widest side; an absent part takes no room.
    const CGSize b = bounds().size;
    const CGRect right = rightItemFrame();
    CGFloat side =
        std::max({layout.backButton.maxX(), leftItemFrame().maxX(), right.isEmpty() ? 0 : b.width - right.minX()});
    side = std::min<CGFloat>(side + 4, b.width / 2 - 20);
    // A long title is set smaller rather than cut.
    const CGFloat width = b.width - 2 * side;
    layout.titleFont = fontToFitWidth(top->title, UIFont::boldSystemFontOfSize(20), width, kSmallestTitleSize);
    layout.title = {{side, 0}, {width, b.height}};
    return layout;
}

CGRect UINavigationBar::leftItemFrame() const
{
    UINavigationItem* top = topItem();
    if (!top || !top->leftBarButtonItem)
        return {};
    return {{5, 7}, {top->leftBarButtonItem->naturalWidth(), 30}};
}

CGRect UINavigationBar::rightItemFrame() const
{
    UINavigationItem* top = topItem();
    if (!top || !top->rightBarButtonItem)
        return {};
    CGFloat w = top->rightBarButtonItem->naturalWidth();
    return {{bounds().size.width - 5 - w, 7}, {w, 30}};
}

UINavigationBar::Part UINavigationBar::partAt(CGPoint p) const
{
    auto hit = [&](CGRect r) { return !r.isEmpty() && r.insetBy(-4, -7).contains(p); };
    UINavigationItem* top = topItem();
    if (hit(backButtonFrame()))
        return Part::Back;
    if (hit(leftItemFrame()) && top->leftBarButtonItem->enabled)
        return Part::Left;
    if (hit(rightItemFrame()) && top->rightBarButtonItem->enabled)
        return Part::Right;
    return Part::None;
}

void UINavigationBar::touchesBegan(const UITouchSet& touches, UIEvent&)
{
    m_pressed = touches.empty() ? Part::None : partAt(touches.front()->locationInView(this));
}

void UINavigationBar::touchesEnded(const UITouchSet& touches, UIEvent&)
{
    Part pressed = m_pressed;
    m_pressed = Part::None;
    if (pressed == Part::None || touches.empty() || partAt(touches.front()->locationInView(this)) != pressed)
        return;
    auto keep = weak_from_this().lock();
    UINavigationItem* top = topItem();
    switch (pressed) {
    case Part::Back:
        pressBackButton();
        break;
    case Part::Left:
        if (auto item = top->leftBarButtonItem; item->action)
            item->action(item.get());
        break;
    case Part::Right:
        if (auto item = top->rightBarButtonItem; item->action)
            item->action(item.get());
        break;
    case Part::None:
        break;
    }
}

void UINavigationBar::describe(std::string& out) const
{
    UINavigationItem* top = topItem();
    out += " title=\"" + (top ? top->title : std::string()) + "\"";
    std::string back = backButtonTitle();
    if (!back.empty())
        out += " back=\"" + back + "\"";
    if (top && top->leftBarButtonItem)
        out += " left=\"" + top->leftBarButtonItem->title + "\"";
    if (top && top->rightBarButtonItem)
        out += " right=\"" + top->rightBarButtonItem->title + "\"";
}
