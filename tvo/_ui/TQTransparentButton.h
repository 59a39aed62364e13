// A button drawn as a translucent rounded rectangle (fill and stroke), with
// its title and image over it. Base of the button picker.
#pragma once

#include "CGContext.h"
#include "UIButton.h"

class TQTransparentButton : public UIButton, public UICustomDrawing {
public:
    explicit TQTransparentButton(CGRect frame = {});
    const char* className() const override { return "TQTransparentButton"; }

    // What loading from an interface file runs: the same defaults as a
    // button made in code.
    virtual void awakeFromNib();

    CGFloat radius = 0;
    CGFloat lineWidth = 0;
    UIColor fillColor;
    UIColor strokeColor;
    CGPathDrawingMode drawMode = CGPathDrawingMode::FillStroke;
    int roundedCorners = 0; // bits: 1 top left, 2 top right, 4 bottom left, 8 bottom right

    void drawRect(CGContext& context, CGRect rect) override;
    void describe(std::string& out) const override;

protected:
    void setDefaultValues();
};
