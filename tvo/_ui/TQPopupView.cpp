// Popups: their three forms, fading and taps.
#include "TQPopupView.h"

#include "UIImageView.h"

// Wraps an image view or a label in a view of the same size and animates that view's alpha. The
// factories build the popup, adding it to a superview makes it invisible, and fadeIn() must follow
// before it can be seen. fadeOut() can also take it off its superview at the end.
TQPopupView::TQPopupView(CGRect frame) : UIView(frame) {}

std::shared_ptr<TQPopupView> TQPopupView::initWithImage(std::shared_ptr<UIImage> image)
{
    // Without an image the popup has an empty size.
    const CGSize size = image ? image->size() : CGSize{};
    auto popup = std::make_shared<TQPopupView>(CGRect{{0, 0}, size});
    auto imageView = std::make_shared<UIImageView>(std::move(image));
    imageView->opaque = false;
    popup->addSubview(imageView);
    popup->opaque = false;
    popup->userInteractionEnabled = true;
    popup->exclusiveTouch = true;
    return popup;
}

std::shared_ptr<TQPopupView> TQPopupView::holdingLabel(const std::string& text, UIColor background)
{
    auto label = std::make_shared<UILabel>();
    label->text = text;
    label->backgroundColor = background;
    label->opaque = false;
    // Must come before the popup is made, which takes its frame from the fitted label.
    label->sizeToFit();
    auto popup = std::make_shared<TQPopupView>(label->frame());
    popup->addSubview(label);
    popup->exclusiveTouch = true;
    return popup;
}

std::shared_ptr<TQPopupView> TQPopupView::initWithText(const std::string& text)
{
    auto popup = holdingLabel(text, UIColor::white(0, 0));
    popup->opaque = false;
    return popup;
}

std::shared_ptr<TQPopupView> TQPopupView::initWithText(const std::string& text, std::shared_ptr<UIImage>)
{
    return holdingLabel(text, UIColor::greenColor());
}

void TQPopupView::didMoveToSuperview()
{
    // Without a superview, as after a removal, the alpha stays as it is.
    if (superview())
        setAlpha(0);
}

void TQPopupView::fadeIn(double seconds)
{
    // Set outside the animation block, so the fade starts from 0 even when the popup was visible.
    setAlpha(0);
    UIView::beginAnimations("kTQPopupViewAnimation");
    UIView::setAnimationCurve(UIViewAnimationCurve::EaseInOut);
    UIView::setAnimationDuration(seconds);
    setAlpha(1);
    UIView::commitAnimations();
}

void TQPopupView::fadeOut(double seconds, bool removeFromSuperview)
{
    UIView::beginAnimations("kTQPopupViewAnimation");
    UIView::setAnimationCurve(UIViewAnimationCurve::EaseInOut);
    UIView::setAnimationDuration(seconds);
    if (removeFromSuperview) {
        // A weak reference, so a running fade does not keep the popup alive; if it is gone by the
        // end, the handler does nothing.
        std::weak_ptr<UIView> self = weak_from_this();
        UIView::setAnimationDidStop([self](const std::string&, bool, void*) {
            if (auto popup = self.lock())
                popup->removeFromSuperview();
        });
    }
    setAlpha(0);
    UIView::commitAnimations();
}

void TQPopupView::touchesEnded(const UITouchSet& touches, UIEvent&)
{
    // Only the first touch of the set counts, and one with a tap count of 0 is not reported.
    if (!touches.empty() && touches.front()->tapCount != 0 && delegate)
        delegate->popupViewTapped(this);
}
