// Notices: the panel, its place and its fading.
#include "TQNoticeView.h"

#include "UIApplication.h"
#include "UITextMeasure.h"
#include "UIWindow.h"
#include "run_loop.h"

#include <cmath>

namespace {

// Puts a text panel in a transparent view over the window, fades it out after a delay and then
// takes it off. show() removes the notice that is still up, sizes and adds the new one, and
// schedules the fade on the main run loop. One static weak reference remembers the latest notice.
// The run loop and animation callbacks hold weak references too, so a notice that was removed
// early is not kept alive by them.
constexpr CGFloat kPanelWidth = 260;
constexpr CGFloat kPadding = 10;
constexpr CGFloat kTop = 64; // below the screens' top bars

std::weak_ptr<TQNoticeView>& shownNotice()
{
    static std::weak_ptr<TQNoticeView> shown;
    return shown;
}

} // namespace

TQNoticeView::TQNoticeView() : UIView(CGRectMake(0, 0, 320, 480))
{
    opaque = false;
    // The view covers far more than its panel, so it must let touches through to the views
    // beneath.
    userInteractionEnabled = false;
    backgroundColor = UIColor::clearColor();
    m_panel = std::make_shared<UIView>();
    m_panel->backgroundColor = UIColor::rgba(0.10, 0.17, 0.35, 0.92);
    m_panel->userInteractionEnabled = false;
    addSubview(m_panel);
    m_label = std::make_shared<UILabel>();
    m_label->font = UIFont::boldSystemFontOfSize(16);
    m_label->textColor = UIColor::whiteColor();
    m_label->textAlignment = UITextAlignment::Center;
    m_label->numberOfLines = 0;
    m_label->backgroundColor = UIColor::clearColor();
    m_label->opaque = false;
    m_panel->addSubview(m_label);
}

std::shared_ptr<TQNoticeView> TQNoticeView::show(UIWindow& window, const std::string& text)
{
    if (auto shown = shownNotice().lock())
        shown->removeFromSuperview();
    // The constructor is private, so std::make_shared could not call it.
    std::shared_ptr<TQNoticeView> notice(new TQNoticeView);
    notice->m_label->text = text;
    UIApplication::sharedApplication().placeOverScreen(*notice, window.bounds());
    // Laid out once text and bounds are set: the panel's height follows from the one, its x from
    // the other.
    notice->layoutSubviews();
    window.addSubview(notice); // under the alert layer, which stays on top
    shownNotice() = notice;
    std::weak_ptr<TQNoticeView> weak = notice;
    RunLoop::main().afterDelay(kShownSeconds, [weak] {
        auto notice = weak.lock();
        // A newer notice may have removed this one during the wait; then there is nothing left to
        // fade.
        if (!notice || !notice->superview())
            return;
        UIView::beginAnimations("TQNoticeView fade");
        UIView::setAnimationDuration(kFadeSeconds);
        UIView::setAnimationDidStop([weak](const std::string&, bool, void*) {
            if (auto faded = weak.lock())
                faded->removeFromSuperview();
        });
        notice->setAlpha(0);
        UIView::commitAnimations();
    });
    return notice;
}

void TQNoticeView::layoutSubviews()
{
    if (!m_panel)
        return;
    const CGFloat inner = kPanelWidth - 2 * kPadding;
    // The text wraps at 260 - 2 * 10 = 240 points. A measured height of 38.4 gives a label 39 high
    // in a panel 59 high, and in an area 320 wide the panel starts at x = 30.
    const CGSize text = sizeWithFont(m_label->text, m_label->font, inner, 0);
    const CGFloat height = std::ceil(text.height) + 2 * kPadding;
    const CGRect area = bounds();
    m_panel->setFrame({{std::round((area.size.width - kPanelWidth) / 2), kTop}, {kPanelWidth, height}});
    m_label->setFrame({{kPadding, kPadding}, {inner, std::ceil(text.height)}});
}
