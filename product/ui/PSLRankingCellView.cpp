// The ranking row's layout and medal colours.
#include "PSLRankingCellView.h"

#include "PSLTableViewCell.h"

#include <cstdlib>

// Lays out a ranking row as three labels and colours the rank by its value. The rank is not stored
// apart: setRank writes it as the label's text and rank() reads it back from there.
PSLRankingCellView::PSLRankingCellView(CGRect frame) : UIView(frame)
{
    rankLabel = makeWhiteCellLabel(CGRectMake(0, 5, 32, 50), UIFont::boldSystemFontOfSize(24));
    rankLabel->textAlignment = UITextAlignment::Right;
    topLabel = makeWhiteCellLabel(CGRectMake(42, 7, 224, 23), UIFont::boldSystemFontOfSize(20));
    bottomLabel = makeWhiteCellLabel(CGRectMake(42, 38, 224, 21), UIFont::systemFontOfSize(18));
    addSubview(rankLabel);
    addSubview(topLabel);
    addSubview(bottomLabel);
    backgroundColor = UIColor::clearColor();
    opaque = false;
}

void PSLRankingCellView::setRank(int rank)
{
    switch (rank) {
    case 1:
        rankLabel->textColor = UIColor::rgba(1.0, 0.84, 0.0);
        break;
    case 2:
        rankLabel->textColor = UIColor::white(0.752);
        break;
    case 3:
        rankLabel->textColor = UIColor::rgba(166 / 255.0, 125 / 255.0, 61 / 255.0);
        break;
    default:
        // Sets white again, so a view that showed a medal rank before doesn't keep its colour.
        rankLabel->textColor = UIColor::whiteColor();
        break;
    }
    rankLabel->text = std::to_string(rank);
}

// atoi gives 0 for a text that does not start with a number.
int PSLRankingCellView::rank() const { return std::atoi(rankLabel->text.c_str()); }
