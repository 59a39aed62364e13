// Drawing the start-up badge.
#include "PSLServerEventBadge.h"

#include "TQUIUtils.h"

#include <string>

PSLServerEventBadge::PSLServerEventBadge(int number) : UIView(CGRectMake(0, 0, 128, 64)), m_number(number)
{
    // The badge covers only the top left of its area, so the rest must let the home screen show
    // through.
    opaque = false;
    // Touches on the badge area are left to the views below it.
    userInteractionEnabled = false;
    // Starts 7 in and ends at the badge's right edge: for 12 the badge is 30 wide and the label
    // 23.
    m_label = std::make_shared<UILabel>(CGRectMake(7, 2, widthForNumber(number) - 7, 19));
    m_label->text = std::to_string(number);
    m_label->textColor = UIColor::whiteColor();
    m_label->font = UIFont::fontWithName("Helvetica-Bold", 14);
    m_label->backgroundColor = UIColor::clearColor();
    addSubview(m_label);
}

// Only the digits count, not a sign: 5 gives 14 + 8 = 22, and 120 gives 14 + 24 = 38.
double PSLServerEventBadge::widthForNumber(int number)
{
    const std::string digits = std::to_string(number < 0 ? -number : number);
    return 14 + 8 * double(digits.size());
}

void PSLServerEventBadge::drawRect(CGContext& context, CGRect)
{
    // Paired with the restore below, so the colours set here do not carry over into later drawing.
    context.saveGState();
    context.setFillColor(UIColor::rgba(1, 0, 0, 1));
    context.setStrokeColor(UIColor::whiteColor());
    drawRoundedRect(context, badgeRect(), 8, 2, CGPathDrawingMode::FillStroke,
                    kTQCornerTopLeft | kTQCornerTopRight | kTQCornerBottomLeft | kTQCornerBottomRight);
    context.restoreGState();
}
