// The start-up badge on the home screen: the number of server events in
// white bold on a red rounded rectangle with a white border, as wide as
// the number needs (14 points and 8 per digit), 23 high, in a 128 x 64
// area whose top left it fills.
#pragma once

#include "CGContext.h"
#include "UILabel.h"

class PSLServerEventBadge final : public UIView, public UICustomDrawing {
public:
    explicit PSLServerEventBadge(int number);
    const char* className() const override { return "PSLServerEventBadge"; }

    static double widthForNumber(int number);
    int number() const { return m_number; }
    CGRect badgeRect() const { return CGRectMake(0, 0, widthForNumber(m_number), 23); }
    void drawRect(CGContext& context, CGRect rect) override;

private:
    int m_number;
    std::shared_ptr<UILabel> m_label;
};
