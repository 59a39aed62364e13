// The process's application delegate: the screens' requests go to the
// hooks the host set.
#include "PSLAppDelegate.h"

#include "UIAlertView.h"

PSLAppDelegate* getAppDelegate()
{
    static PSLAppDelegate delegate;
    return &delegate;
}

void PSLAppDelegate::drawView()
{
    if (onDrawView)
        onDrawView();
}

void PSLAppDelegate::startAnimation()
{
    animating = true;
    if (onAnimation)
        onAnimation(true);
}

void PSLAppDelegate::stopAnimation()
{
    animating = false;
    if (onAnimation)
        onAnimation(false);
}

void PSLAppDelegate::showAlert(std::shared_ptr<UIAlertView> alert)
{
    if (!alert)
        return;
    if (onShowAlert)
        onShowAlert(std::move(alert));
    else
        alert->show();
}

void PSLAppDelegate::alertNetworkRequired() {}
