// The light view controller: landscape turn, counted presses, messages.
#include "TQUIViewController.h"

#include "UIApplication.h"

#include <cmath>

// Turns the view for landscape, and sends button presses to the statistics and then to the message
// delegate. setView() must come before the first view() call, since that call spends the single
// rotation check even when there is no view yet.
const std::shared_ptr<UIView>& TQUIViewController::view()
{
    if (m_checkRotation) {
        m_checkRotation = false;
        UIApplication& app = UIApplication::sharedApplication();
        if (m_view && app.statusBarOrientation == UIInterfaceOrientationLandscapeRight) {
            const CGRect screen = app.mainScreenBounds;
            m_view->setCenter({screen.midX(), screen.midY()});
            m_view->setTransform(CGAffineTransform::rotation(M_PI / 2));
        }
    }
    return m_view;
}

void TQUIViewController::buttonPressed(UIControl* sender)
{
    if (!sender)
        return;
    // With the prefix "Info" and tag 3 this counts "Info3".
    if (!nameForStats.empty())
        UIApplication::sharedApplication().hooks().trackStat(nameForStats + std::to_string(sender->tag));
    receiveMsg(sender->tag);
}

void TQUIViewController::connectButton(UIControl& button)
{
    // The handler holds a plain this, so the controller must outlive the button's use.
    button.addTarget(this, [this](UIControl* sender) { buttonPressed(sender); }, UIControlEventTouchUpInside);
}

void TQUIViewController::receiveMsg(int msg)
{
    if (msgDelegate)
        msgDelegate->receiveMsg(msg);
}

void TQUIViewController::aboutToShowView(UIView* view)
{
    // Compares m_view directly, as calling view() here would spend the rotation check.
    if (view && view == m_view.get())
        willShowView();
}
