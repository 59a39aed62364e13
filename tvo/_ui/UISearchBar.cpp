// Search bars: the field and cancel button wired to the delegate.
#include "UISearchBar.h"

// Builds the bar from a text field and a cancel button and turns their events into calls on its
// own delegate. Typing and cancelling arrive through control targets, the rest through the field's
// delegate methods. The delegate is looked up at each event, so it may be set or changed after
// construction.
UISearchBar::UISearchBar(CGRect frame) : UIView(frame)
{
    backgroundColor = UIColor::rgba(0.69, 0.74, 0.80);
    m_field = std::make_shared<UITextField>();
    m_field->borderStyle = UITextBorderStyle::RoundedRect;
    m_field->font = UIFont::systemFontOfSize(14);
    m_field->returnKeyType = UIReturnKeyType::Search;
    m_field->delegate = this;
    m_field->addTarget(this, [this](UIControl*) {
        if (delegate)
            delegate->textDidChange(this, m_field->text());
    }, UIControlEventEditingChanged);
    addSubview(m_field);
    m_cancel = std::make_shared<UIButton>(CGRect{}, UIButtonType::RoundedRect);
    m_cancel->setTitle("Cancel", UIControlStateNormal);
    m_cancel->setHidden(true);
    m_cancel->addTarget(this, [this](UIControl*) {
        if (delegate)
            delegate->cancelButtonClicked(this);
    }, UIControlEventTouchUpInside);
    addSubview(m_cancel);
    layoutSubviews();
}

void UISearchBar::setShowsCancelButton(bool shows)
{
    // The button's visibility decides the field's width, so the layout has to follow.
    m_cancel->setHidden(!shows);
    layoutSubviews();
}

void UISearchBar::layoutSubviews()
{
    if (!m_field)
        return;
    const CGSize size = bounds().size;
    CGFloat cancel = m_cancel->isHidden() ? 0 : 70;
    // At 320 by 44 the field is 308 wide and 30 high. With the cancel button it shrinks to 238,
    // and the button runs from 250 to 314, leaving 6 points at the right.
    m_field->setFrame({{6, 7}, {size.width - 12 - cancel, size.height - 14}});
    m_cancel->setFrame({{size.width - cancel, 7}, {cancel - 6, size.height - 14}});
}

bool UISearchBar::textFieldShouldBeginEditing(UITextField*)
{
    // With no delegate, editing is allowed.
    return !delegate || delegate->searchBarShouldBeginEditing(this);
}

void UISearchBar::textFieldDidBeginEditing(UITextField*)
{
    if (delegate)
        delegate->searchBarTextDidBeginEditing(this);
}

void UISearchBar::textFieldDidEndEditing(UITextField*)
{
    if (delegate)
        delegate->searchBarTextDidEndEditing(this);
}

bool UISearchBar::textFieldShouldReturn(UITextField*)
{
    if (delegate)
        delegate->searchButtonClicked(this);
    return true;
}

void UISearchBar::describe(std::string& out) const
{
    out += " text=\"" + m_field->text() + "\"";
    if (showsCancelButton())
        out += " cancel";
}
