// The main toolbar: messages, placement, expanding and collapsing, fading.
#include "TQMainToolbar.h"

#include "UIApplication.h"

#include <cmath>

// Runs a menu bar that slides in and out of its own bounds and doubles as a message relay. Outside
// messages enter through receiveMsg and taps through toolbarButtonPressed; both set
// m_isReceivingMsg and then share processMsg, which handles the toolbar's own messages and
// forwards other tags only for taps. doExpand does the layout for the current state and location,
// and setUILocation calls it again after moving the toolbar. The subviews must be connected before
// awakeFromNib, which resets the state and places the toolbar.
TQMainToolbar::TQMainToolbar(CGRect frame) : UIImageView(frame)
{
    // A UIImageView ignores touches by default, and the buttons inside it would then get none.
    userInteractionEnabled = true;
    opaque = false;
}

void TQMainToolbar::awakeFromNib()
{
    // Values given to nameForStats, isAnimated or expandMode before this call are lost, so set
    // them afterwards.
    nameForStats.clear();
    isAnimated = true;
    m_isReceivingMsg = false;
    m_isExpanded = false;
    expandMode = 0;
    // Read just once here; setUILocation goes by this stored value, not by the current status bar.
    m_orientation = UIApplication::sharedApplication().statusBarOrientation;
    if (expandedToolBar)
        setUILocation(2);
}

void TQMainToolbar::receiveMsg(int msg)
{
    // Must be set before processMsg, whose default case reads it. It keeps its value after the
    // call, so a direct call of processMsg follows whichever entry ran last.
    m_isReceivingMsg = true;
    processMsg(msg);
}

void TQMainToolbar::toolbarButtonPressed(int senderTag)
{
    if (!nameForStats.empty())
        UIApplication::sharedApplication().hooks().trackStat(nameForStats + std::to_string(senderTag));
    m_isReceivingMsg = false;
    processMsg(senderTag);
}

void TQMainToolbar::connectButton(UIControl& button)
{
    // The tag is read at the press, not here, so a button may get its tag after being connected.
    // The handler keeps a plain pointer to the toolbar, which must still exist when the button
    // fires.
    button.addTarget(this, [this](UIControl* sender) { toolbarButtonPressed(sender->tag); },
                     UIControlEventTouchUpInside);
}

void TQMainToolbar::connectBarItem(UIBarButtonItem& item)
{
    item.action = [this](UIBarButtonItem* sender) { toolbarButtonPressed(sender->tag); };
}

void TQMainToolbar::processMsg(int msg)
{
    switch (msg) {
    case kTQMainToolbarHide:
        doHide(true);
        break;
    case kTQMainToolbarShow:
        doHide(false);
        break;
    case kTQMainToolbarExpand:
        doExpand(true);
        break;
    case kTQMainToolbarCollapse:
        doExpand(false);
        break;
    default:
        // A message from outside never echoes back to where it came from.
        if (!m_isReceivingMsg && msgDelegate)
            msgDelegate->receiveMsg(msg);
        break;
    }
}

void TQMainToolbar::doHide(bool hide)
{
    setHidden(hide);
    if (hide)
        return;
    if (collapsedButton)
        collapsedButton->setHidden(m_isExpanded);
    if (expandedToolBar)
        expandedToolBar->setHidden(!m_isExpanded);
}

void TQMainToolbar::doExpand(bool expand)
{
    // Told before the state changes, and also when the toolbar is already expanded or hidden.
    if (expand && listener)
        listener->mainbarAboutToExpand();
    m_isExpanded = expand;
    if (isHidden())
        return; // kept for when the toolbar shows again
    // doHide(false) hides the bar of a collapsed toolbar and fadeToolbar(true) leaves it at alpha
    // 0; both are undone before the animation starts, so the bar is visible while it slides.
    if (expand && expandedToolBar) {
        expandedToolBar->setHidden(false);
        expandedToolBar->setAlpha(1);
    }
    // The alpha, frame and centre changes up to commitAnimations are animated together. Both ends
    // test isAnimated, so it must not change in between.
    if (isAnimated) {
        UIView::beginAnimations("kTQMainToolbarExpand");
        UIView::setAnimationDuration(0.25);
        UIView::setAnimationCurve(UIViewAnimationCurve::EaseInOut);
    }
    if (collapsedButton)
        collapsedButton->setAlpha(expand ? 0 : 1);

    const CGSize S = UIApplication::sharedApplication().mainScreenBounds.size;
    const CGSize B = bounds().size;
    const CGFloat Eh = expandedToolBar ? expandedToolBar->bounds().size.height : 0;
    const CGSize C = collapsedButton ? collapsedButton->bounds().size : CGSize{};
    const CGFloat Lh = labels ? labels->bounds().size.height : 0;
    CGFloat d = 0;
    // Moves the bar out by the toolbar's full height, down at locations 2 and 4 and up elsewhere.
    // For the main toolbar (B.height 66, Eh 52) at location 2 the centre goes from y 26 to 92,
    // which puts the bar's top edge at 66, just past the bounds.
    if (!expand)
        d = (m_uiLocation == 2 || m_uiLocation == 4) ? B.height : -B.height;

    CGPoint barCenter{B.width / 2, Eh / 2 + d};
    const CGFloat labelsOverlap = m_uiLocation == 1 ? 0 : 7; // labels overlap the bar's lower edge
    // With Lh 21 at location 2 the expanded centre is 52 - 7 + 10.5 = 55.5, so the labels cover 45
    // to 66.
    const CGPoint labelsCenter{B.width / 2, Eh - labelsOverlap + Lh / 2 + d};
    if (expandMode == 1) {
        if (expand) {
            setFrame({{0, 0}, S});
            barCenter = {S.width / 2, S.height / 2};
        } else {
            // Collapsed, the toolbar shrinks to its button in the screen's bottom left corner: on
            // a 320 x 480 screen a 56 x 30 button gives the frame (0, 450, 56, 30), and the bar's
            // centre goes to x -160.
            setFrame(CGRectMake(0, S.height - C.height, C.width, C.height));
            barCenter = {-S.width / 2, S.height / 2 + d};
        }
    }
    if (expandedToolBar)
        expandedToolBar->setCenter(barCenter);
    if (labels)
        labels->setCenter(labelsCenter);
    if (isAnimated)
        UIView::commitAnimations();
}

void TQMainToolbar::setUILocation(int location)
{
    m_uiLocation = location;
    const CGSize S = superview() ? superview()->bounds().size : UIApplication::sharedApplication().mainScreenBounds.size;
    const CGSize B = bounds().size;
    if (m_orientation == UIInterfaceOrientationLandscapeRight) {
        switch (location) {
        case 2:
            // The quarter turn swaps the sides on screen, so half the height is the distance from
            // the left edge: a 66-point-high toolbar gets x 33.
            setCenter({B.height / 2, S.height / 2});
            setTransform(CGAffineTransform::rotation(M_PI / 2).concat(transform()));
            break;
        case 3:
            if (expandedToolBar)
                expandedToolBar->setTransform(CGAffineTransform::rotation(M_PI));
            setTransform(CGAffineTransform::identity());
            if (collapsedButton)
                collapsedButton->setTransform(CGAffineTransform::rotation(M_PI / 2));
            setCenter({B.width / 2, B.height / 2});
            break;
        case 4:
            if (expandedToolBar)
                expandedToolBar->setTransform(CGAffineTransform::identity());
            setTransform(CGAffineTransform::identity());
            if (collapsedButton)
                collapsedButton->setTransform(CGAffineTransform::rotation(M_PI / 2));
            setCenter({B.width / 2, S.height - B.height / 2});
            break;
        default:
            break;
        }
    } else {
        if (location == 1 && expandedToolBar)
            expandedToolBar->setTransform(CGAffineTransform::rotation(M_PI));
        if (location == 2)
            setCenter({S.width / 2, S.height - B.height / 2});
        else
            setCenter({S.width / 2, B.height / 2});
    }
    // Lay the bar out for the new place at once, without telling anyone.
    const bool animated = isAnimated;
    // doExpand would report an already expanded bar as a new expansion, so the listener is taken
    // away during the layout and put back after it.
    TQMainToolbarListener* savedListener = listener;
    isAnimated = false;
    listener = nullptr;
    doExpand(m_isExpanded);
    isAnimated = animated;
    listener = savedListener;
}

void TQMainToolbar::fadeToolbar(bool fadeOut)
{
    if (!expandedToolBar)
        return;
    const double target = fadeOut ? 0 : 1;
    // Skips the log line and the animation when there is nothing to change. Fading touches the
    // alpha alone and leaves m_isExpanded as it was.
    if (expandedToolBar->alpha() == target)
        return;
    UIApplication::sharedApplication().hooks().logLine("fadeToolbar: " + std::to_string(fadeOut ? 1 : 0));
    UIView::beginAnimations("kTQMainToolbarFading");
    UIView::setAnimationCurve(UIViewAnimationCurve::EaseInOut);
    UIView::setAnimationDuration(0.5);
    expandedToolBar->setAlpha(target);
    UIView::commitAnimations();
}

void TQMainToolbar::setViewForExpandedToolbar(std::shared_ptr<UIView> view)
{
    if (expandedToolBar)
        expandedToolBar->removeFromSuperview();
    // The by-value parameter holds its own reference, so passing the current bar again is fine: it
    // is removed above but not destroyed.
    expandedToolBar = std::move(view);
    if (!expandedToolBar)
        return;
    // The bar goes under the collapsed button, which would otherwise be covered by it.
    if (collapsedButton && collapsedButton->superview() == this)
        insertSubviewBelow(expandedToolBar, collapsedButton.get());
    else
        addSubview(expandedToolBar);
    setUILocation(m_uiLocation);
}

void TQMainToolbar::centerMainButton()
{
    // A subview's centre is in the parent's bounds coordinates, hence bounds and not frame; a 320
    // x 44 toolbar gives (160, 22).
    if (collapsedButton)
        collapsedButton->setCenter({bounds().midX(), bounds().midY()});
}

void TQMainToolbar::describe(std::string& out) const
{
    out += m_isExpanded ? " expanded" : " collapsed";
    out += " location=" + std::to_string(m_uiLocation);
    UIImageView::describe(out);
}
