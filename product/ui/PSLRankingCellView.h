// A ranking row: the rank in a medal colour, a name and a second line.
#pragma once

#include "UILabel.h"

class PSLRankingCellView : public UIView {
public:
    explicit PSLRankingCellView(CGRect frame);
    const char* className() const override { return "PSLRankingCellView"; }

    // Gold, silver and bronze for 1 to 3, white for the others.
    void setRank(int rank);
    // The rank label's text read as an integer.
    int rank() const;
    std::string topText() const { return topLabel->text; }
    void setTopText(const std::string& text) { topLabel->text = text; }
    std::string bottomText() const { return bottomLabel->text; }
    void setBottomText(const std::string& text) { bottomLabel->text = text; }

    std::shared_ptr<UILabel> rankLabel;
    std::shared_ptr<UILabel> topLabel;
    std::shared_ptr<UILabel> bottomLabel;
};
