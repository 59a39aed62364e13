// A button whose state background images keep their size relative to the
// normal one: a larger pressed image spills over the bounds, centred.
#pragma once

#include "UIButton.h"

class TQUnscaledBackgroundImageButton : public UIButton {
public:
    using UIButton::UIButton;
    const char* className() const override { return "TQUnscaledBackgroundImageButton"; }

    // The bounds scaled by the current background image's size over the
    // normal one's, centred on the bounds. The bounds themselves when
    // either image is missing or empty.
    CGRect backgroundRectForBounds(CGRect bounds) const override;
    void beAwesome() {}
};
