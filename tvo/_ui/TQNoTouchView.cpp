// The no-touch view's hit test.
#include "TQNoTouchView.h"

#include "TQButtonPicker.h"
#include "TQMainToolbar.h"

UIView* TQNoTouchView::hitTest(CGPoint point, const UIEvent* event)
{
    UIView* hit = UIView::hitTest(point, event);
    if (!hit || dynamic_cast<TQButtonPicker*>(hit))
        return hit; // a point elsewhere never reached this view
    if (msgDelegate)
        msgDelegate->receiveMsg(kTQNoTouchOutsidePicker);
    return hit;
}
