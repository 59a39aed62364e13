// Toolbars: item layout and taps.
#include "UIToolbar.h"

// Places items from left to right and turns touches into item actions. itemFrames works out the
// frames afresh from the items and the bounds, and both layout and hit testing use it, so custom
// views and touch targets stay in step. A touch that begins on an enabled item records it in
// m_pressed, and the action runs only if the touch ends on that same item.
void UIToolbar::setItems(std::vector<std::shared_ptr<UIBarButtonItem>> items, bool)
{
    // Old custom views leave before new ones are added, so a view used in both lists ends up in
    // the toolbar.
    for (auto& old : m_items)
        if (old->customView)
            old->customView->removeFromSuperview();
    m_items = std::move(items);
    // A raw pointer into the old list, whose item may just have been freed.
    m_pressed = nullptr;
    for (auto& item : m_items)
        if (item->customView)
            addSubview(item->customView);
    layoutSubviews();
}

std::vector<CGRect> UIToolbar::itemFrames() const
{
    const CGFloat margin = 6, gap = 8;
    const CGFloat height = bounds().size.height;
    CGFloat fixed = 0;
    int flexible = 0;
    for (auto& item : m_items) {
        if (item->systemItem == UIBarButtonSystemItem::FlexibleSpace)
            ++flexible;
        else
            fixed += item->naturalWidth();
    }
    // Converting the size before subtracting makes an empty list give -1, which is raised to 0,
    // rather than a huge unsigned number.
    fixed += gap * std::max<CGFloat>(0, CGFloat(m_items.size()) - 1);
    // With a width of 320, three 40-point buttons and two flexible spaces, fixed is 120 + 32 =
    // 152, spare is 156 and each space gets 78. Items too wide for the bar leave 0 and run past
    // its right edge.
    CGFloat spare = std::max<CGFloat>(0, bounds().size.width - 2 * margin - fixed);
    CGFloat each = flexible ? spare / flexible : 0;
    std::vector<CGRect> frames;
    CGFloat x = margin;
    for (auto& item : m_items) {
        CGFloat w = item->systemItem == UIBarButtonSystemItem::FlexibleSpace ? each : item->naturalWidth();
        CGFloat h = std::min<CGFloat>(30, height - 8);
        if (item->customView)
            h = std::min(height, item->customView->frame().size.height);
        frames.push_back({{x, (height - h) / 2}, {w, h}});
        x += w + gap;
    }
    return frames;
}

void UIToolbar::layoutSubviews()
{
    auto frames = itemFrames();
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i]->customView)
            m_items[i]->customView->setFrame(frames[i]);
}

UIBarButtonItem* UIToolbar::itemAt(CGPoint local) const
{
    auto frames = itemFrames();
    // The negative inset widens each target by 4 points a side, half the gap, so neighbours meet.
    for (size_t i = 0; i < m_items.size(); ++i)
        if (!m_items[i]->isSpace() && frames[i].insetBy(-4, -8).contains(local))
            return m_items[i].get();
    return nullptr;
}

void UIToolbar::touchesBegan(const UITouchSet& touches, UIEvent&)
{
    m_pressed = nullptr;
    if (touches.empty())
        return;
    UIBarButtonItem* item = itemAt(touches.front()->locationInView(this));
    if (item && item->enabled)
        m_pressed = item;
}

void UIToolbar::touchesEnded(const UITouchSet& touches, UIEvent&)
{
    UIBarButtonItem* pressed = m_pressed;
    m_pressed = nullptr;
    if (!pressed || touches.empty() || itemAt(touches.front()->locationInView(this)) != pressed)
        return;
    // Hold the item: its action may replace the toolbar's items.
    for (auto& item : m_items)
        if (item.get() == pressed) {
            auto keep = item;
            if (keep->action && keep->enabled)
                keep->action(keep.get());
            // The action may have replaced m_items, so the loop must not go on.
            return;
        }
}

void UIToolbar::describe(std::string& out) const
{
    out += " items=";
    for (size_t i = 0; i < m_items.size(); ++i) {
        auto& item = m_items[i];
        out += i ? "|" : "";
        if (item->systemItem == UIBarButtonSystemItem::FlexibleSpace)
            out += "<flex>";
        else if (item->systemItem == UIBarButtonSystemItem::FixedSpace)
            out += "<fixed>";
        else
            out += item->title.empty() ? "<image>" : item->title;
        if (item->tag)
            out += "#" + std::to_string(item->tag);
        if (!item->enabled)
            out += "(off)";
    }
}
