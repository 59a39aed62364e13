// A popup with an image or a text that fades in and out and reports taps.
// It turns invisible as it is added to a superview, so it shows only when
// faded in.
#pragma once

#include "UIImage.h"
#include "UILabel.h"
#include "UIView.h"

class TQPopupView;

class TQPopupViewDelegate {
public:
    virtual ~TQPopupViewDelegate() = default;
    virtual void popupViewTapped(TQPopupView* popup) = 0;
};

class TQPopupView : public UIView {
public:
    // A popup of the image's size at the origin.
    static std::shared_ptr<TQPopupView> initWithImage(std::shared_ptr<UIImage> image);
    // The text on a transparent background, sized to fit.
    static std::shared_ptr<TQPopupView> initWithText(const std::string& text);
    // The text on a green background, sized to fit (the image is not shown).
    static std::shared_ptr<TQPopupView> initWithText(const std::string& text, std::shared_ptr<UIImage> backgroundImage);

    explicit TQPopupView(CGRect frame = {});
    const char* className() const override { return "TQPopupView"; }

    TQPopupViewDelegate* delegate = nullptr; // not owned

    void fadeIn(double seconds);
    void fadeOut(double seconds, bool removeFromSuperview);

    void touchesBegan(const UITouchSet&, UIEvent&) override {}
    void touchesMoved(const UITouchSet&, UIEvent&) override {}
    void touchesEnded(const UITouchSet& touches, UIEvent& event) override;
    void touchesCancelled(const UITouchSet&, UIEvent&) override {}

protected:
    void didMoveToSuperview() override;

private:
    static std::shared_ptr<TQPopupView> holdingLabel(const std::string& text, UIColor background);
};
