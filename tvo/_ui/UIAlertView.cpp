// Alerts and action sheets: layout, presentation and the delegate order.
#include "UIAlertView.h"

#include "UIApplication.h"
#include "UITextMeasure.h"
#include "UIWindow.h"
#include "run_loop.h"

namespace {

// Builds modal panels with buttons and runs them from showing to dismissal. The constructors fill
// the shared m_buttons list, whose positions are the indexes the delegates receive; present()
// places the view over the key window, and a tap or a dismiss call takes it off again. m_visible
// guards these steps against running twice. The alert and the sheet add their own layout and pass
// the notify hooks to their delegates. Both must be owned by a shared_ptr, because presenting and
// dismissing call shared_from_this().
constexpr CGFloat kPanelWidth = 284;
constexpr CGFloat kButtonHeight = 43;

} // namespace

UIModalButtonsView::UIModalButtonsView() : UIView(CGRectMake(0, 0, 320, 480))
{
    // Dims the screen beneath while leaving it visible.
    backgroundColor = UIColor::white(0, 0.4);
    opaque = false;
    m_panel = std::make_shared<UIAlertPanel>();
    m_panel->backgroundColor = UIColor::rgba(0.10, 0.17, 0.35, 0.92);
    addSubview(m_panel);
    m_title = std::make_shared<UILabel>();
    m_title->font = UIFont::boldSystemFontOfSize(18);
    m_title->textColor = UIColor::whiteColor();
    m_title->textAlignment = UITextAlignment::Center;
    m_title->numberOfLines = 0;
    m_message = std::make_shared<UILabel>();
    m_message->font = UIFont::systemFontOfSize(16);
    m_message->textColor = UIColor::whiteColor();
    m_message->textAlignment = UITextAlignment::Center;
    m_message->numberOfLines = 0;
    m_panel->addSubview(m_title);
    m_panel->addSubview(m_message);
}

std::string UIModalButtonsView::buttonTitleAtIndex(int index) const
{
    // An index outside the list gives an empty title, so callers need not check it first.
    return index >= 0 && index < numberOfButtons() ? m_buttons[size_t(index)]->titleForState(UIControlStateNormal) : "";
}

std::shared_ptr<UIButton> UIModalButtonsView::makeButton(const std::string& title, int index)
{
    auto b = std::make_shared<UIButton>(CGRect{}, UIButtonType::RoundedRect);
    b->setTitle(title, UIControlStateNormal);
    b->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
    b->backgroundColor = UIColor::white(1, 0.18);
    b->tag = index;
    // The index is fixed here for good, so the button must be stored at that very position in
    // m_buttons and the list must not be reordered. The plain this avoids an ownership cycle,
    // since the view owns the button through its panel.
    b->addTarget(this, [this, index](UIControl*) { buttonTapped(index); }, UIControlEventTouchUpInside);
    m_panel->addSubview(b);
    return b;
}

void UIModalButtonsView::present()
{
    // Without a key window nothing is shown and m_visible stays false.
    UIWindow* window = UIWindow::keyWindow();
    if (!window)
        return;
    // Upright as the screen under it is: turned with a landscape screen.
    UIApplication::sharedApplication().placeOverScreen(*this, window->bounds());
    // After the placing, because the layout reads the bounds.
    layoutSubviews();
    // Ends touches still under way in the views beneath, which the new view is about to cover.
    window->cancelAllTouches();
    window->addAlertView(shared_from_this());
    m_visible = true;
}


void UIModalButtonsView::buttonTapped(int index)
{
    if (!m_visible)
        return;
    // The window may hold the last reference; without this one, the removal could destroy the view
    // before the final notification.
    auto keep = shared_from_this();
    // The delegate hears of the click while the view is still up, so it may dismiss it from there.
    // In that case didDismiss has already been sent, and the test below keeps it from being sent
    // twice.
    notifyClicked(index);
    if (!m_visible) // the delegate dismissed it already
        return;
    notifyWillDismiss(index);
    // Cleared before didDismiss, so the delegate can show the same view again from that call.
    m_visible = false;
    removeFromSuperview();
    notifyDidDismiss(index);
}

void UIModalButtonsView::dismissWithClickedButtonIndex(int index, bool)
{
    if (!m_visible)
        return;
    // Needed as in buttonTapped(). On this path the delegate gets didDismiss alone, with neither
    // the click nor willDismiss before it.
    auto keep = shared_from_this();
    m_visible = false;
    removeFromSuperview();
    notifyDidDismiss(index);
}

void UIModalButtonsView::describe(std::string& out) const
{
    out += " title=\"" + m_title->text + "\" buttons=";
    for (int i = 0; i < numberOfButtons(); ++i)
        out += (i ? "|" : "") + buttonTitleAtIndex(i);
}

UIAlertView::UIAlertView(std::string title, std::string message, UIAlertViewDelegate* delegate,
                         const std::string& cancelButtonTitle, const std::vector<std::string>& others)
    : delegate(delegate)
{
    m_title->text = std::move(title);
    m_message->text = std::move(message);
    // Added first, so a cancel button has index 0 and the others follow from 1; an empty title
    // adds no button.
    if (!cancelButtonTitle.empty())
        m_cancelIndex = addButtonWithTitle(cancelButtonTitle);
    for (auto& other : others)
        addButtonWithTitle(other);
}

int UIAlertView::addButtonWithTitle(const std::string& title)
{
    int index = numberOfButtons();
    m_buttons.push_back(makeButton(title, index));
    return index;
}

int UIAlertView::firstOtherButtonIndex() const
{
    // With cancel at 0 and at least one more button this gives 1; with cancel alone, -1.
    for (int i = 0; i < numberOfButtons(); ++i)
        if (i != m_cancelIndex)
            return i;
    return -1;
}

// Two buttons sit side by side (cancel on the left); otherwise they stack
// in index order, with the cancel button moved to the bottom.
void UIAlertView::layoutSubviews()
{
    if (!m_panel)
        return;
    const CGFloat inner = kPanelWidth - 24;
    CGFloat y = 16;
    CGSize t = sizeWithFont(m_title->text, m_title->font, inner, 0);
    m_title->setFrame({{12, y}, {inner, std::ceil(t.height)}});
    // The gap of 8 is left out when there is no title, so the message moves up.
    y += std::ceil(t.height) + (m_title->text.empty() ? 0 : 8);
    CGSize m = sizeWithFont(m_message->text, m_message->font, inner, 0);
    m_message->setFrame({{12, y}, {inner, std::ceil(m.height)}});
    y += std::ceil(m.height) + 14;
    if (m_buttons.size() == 2) {
        // The inner width is 284 - 24 = 260, so each button is (260 - 8) / 2 = 126 wide. They
        // start at x = 12 and x = 146, and the second ends at 272, which leaves 12 on the right as
        // well.
        CGFloat w = (inner - 8) / 2;
        for (size_t i = 0; i < 2; ++i)
            m_buttons[i]->setFrame({{12 + i * (w + 8), y}, {w, kButtonHeight}});
        y += kButtonHeight + 12;
    } else {
        // Only the order on screen changes; m_buttons and the indexes stay as they are.
        std::vector<std::shared_ptr<UIButton>> order;
        for (int i = 0; i < numberOfButtons(); ++i)
            if (i != m_cancelIndex)
                order.push_back(m_buttons[size_t(i)]);
        if (m_cancelIndex >= 0)
            order.push_back(m_buttons[size_t(m_cancelIndex)]);
        for (auto& b : order) {
            b->setFrame({{12, y}, {inner, kButtonHeight}});
            y += kButtonHeight + 8;
        }
        // The last row already left 8 below it; 4 more give the same bottom margin of 12 as with
        // two buttons.
        y += 4;
    }
    const CGRect area = bounds();
    // By now y is the full height of the panel: 100 in an area 480 high puts its top at 190.
    m_panel->setFrame({{std::round((area.size.width - kPanelWidth) / 2), std::round((area.size.height - y) / 2)},
                       {kPanelWidth, y}});
}

void UIAlertView::show()
{
    // The window is tested here as well as in present(), so that willPresent is not sent for an
    // alert that cannot appear.
    if (m_visible || !UIWindow::keyWindow())
        return;
    // Keeps the alert alive while the delegate runs, even if it drops its own reference.
    auto self = std::static_pointer_cast<UIAlertView>(shared_from_this());
    if (delegate)
        delegate->willPresentAlertView(this);
    present();
    std::weak_ptr<UIAlertView> weak = self;
    // Put off to the run loop, so didPresent comes after show() has returned. An alert dismissed
    // or destroyed by then sends nothing.
    RunLoop::main().afterDelay(0, [weak] {
        if (auto alert = weak.lock(); alert && alert->m_visible && alert->delegate)
            alert->delegate->didPresentAlertView(alert.get());
    });
}




void UIAlertView::notifyClicked(int index)
{
    if (delegate)
        delegate->clickedButtonAtIndex(this, index);
}

void UIAlertView::notifyWillDismiss(int index)
{
    if (delegate)
        delegate->willDismissWithButtonIndex(this, index);
}

void UIAlertView::notifyDidDismiss(int index)
{
    if (delegate)
        delegate->didDismissWithButtonIndex(this, index);
}

UIActionSheet::UIActionSheet(std::string title, UIActionSheetDelegate* delegate, const std::string& cancel,
                             const std::string& destructive, const std::vector<std::string>& others)
    : delegate(delegate)
{
    m_title->text = std::move(title);
    // Replaces the larger bold font that the base constructor set.
    m_title->font = UIFont::systemFontOfSize(13);
    m_panel->backgroundColor = UIColor::rgba(0.12, 0.12, 0.14, 0.94);
    if (!destructive.empty()) {
        // Indexes follow the order of adding: destructive, others, cancel. With two others these
        // are 0, 1 and 2, and 3; without a destructive button the others start at 0.
        m_destructiveIndex = numberOfButtons();
        m_buttons.push_back(makeButton(destructive, m_destructiveIndex));
        m_buttons.back()->backgroundColor = UIColor::rgba(0.8, 0.1, 0.1, 0.9);
    }
    for (auto& other : others)
        m_buttons.push_back(makeButton(other, numberOfButtons()));
    if (!cancel.empty()) {
        m_cancelIndex = numberOfButtons();
        m_buttons.push_back(makeButton(cancel, m_cancelIndex));
        m_buttons.back()->backgroundColor = UIColor::white(0.3, 0.9);
    }
}

void UIActionSheet::layoutSubviews()
{
    if (!m_panel)
        return;
    const CGRect area = bounds();
    const CGFloat inner = area.size.width - 40;
    CGFloat y = 12;
    CGSize t = sizeWithFont(m_title->text, m_title->font, inner, 0);
    m_title->setFrame({{20, y}, {inner, std::ceil(t.height)}});
    y += std::ceil(t.height) + (m_title->text.empty() ? 0 : 10);
    for (auto& b : m_buttons) {
        // Buttons are 45 high and 53 apart, which leaves gaps of 8.
        b->setFrame({{20, y}, {inner, kButtonHeight + 2}});
        y += kButtonHeight + 10;
    }
    y += 6;
    // The sheet spans the full width and rests on the bottom edge, so its top is the area's height
    // less its own height y.
    m_panel->setFrame({{0, area.size.height - y}, {area.size.width, y}});
}

void UIActionSheet::showInView(UIView*)
{
    // The view passed in is not used: the sheet goes over the key window, and a second call while
    // it is up does nothing.
    if (!m_visible)
        present();
}




void UIActionSheet::notifyClicked(int index)
{
    // Runs before the sheet is taken off, so the delegate may dismiss it here.
    if (delegate)
        delegate->clickedButtonAtIndex(this, index);
}

void UIActionSheet::notifyWillDismiss(int index)
{
    if (delegate)
        delegate->willDismissWithButtonIndex(this, index);
}

void UIActionSheet::notifyDidDismiss(int index)
{
    // The sheet is already off and no longer marked visible, so the delegate may show it again
    // from here.
    if (delegate)
        delegate->didDismissWithButtonIndex(this, index);
}
