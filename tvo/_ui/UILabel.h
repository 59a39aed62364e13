// Labels: read-only text in a font and colour, aligned, on one or more
// lines, optionally shrinking its font to fit its width.
#pragma once

#include "UITextMeasure.h"
#include "UIView.h"


class UILabel : public UIView {
public:
    explicit UILabel(CGRect frame = {});
    const char* className() const override { return "UILabel"; }

    std::string text;
    UIFont font = UIFont::systemFontOfSize(17);
    UIColor textColor = UIColor::blackColor();
    UIColor highlightedTextColor = UIColor::whiteColor();
    UIColor shadowColor = UIColor::clearColor();
    CGSize shadowOffset{0, -1};
    UITextAlignment textAlignment = UITextAlignment::Left;
    UILineBreakMode lineBreakMode = UILineBreakMode::TailTruncation;
    int numberOfLines = 1; // 0: as many as the text needs
    bool adjustsFontSizeToFitWidth = false;
    double minimumFontSize = 0;
    bool highlighted = false;
    bool enabled = true;

    // The font the text is drawn in: the label's font, or, for a one-line
    // label that shrinks to fit, the largest size down to minimumFontSize
    // (in steps of one point) at which the text fits the width.
    UIFont fittedFont() const;
    CGSize sizeThatFits(CGSize size) const override;
    void describe(std::string& out) const override;
};
