// The performance row's layout, stars and disclosure button.
#include "PSLPerformanceCellView.h"

#include "PSLStarImages.h"
#include "PSLTableViewCell.h"

#include <algorithm>

// Lays out one performance row from fixed positions and three things that change: the rank, the
// star image and the disclosure button. The constructor creates every part, but the button joins
// the subviews only when it is enabled. Changes to the title or the button go through
// layOutTopLine, and changes to the stars or the button through fitBottomLabelBesideStars. Both
// helpers work out widths afresh from the constants, so repeated calls do not add up. They measure
// the current text, image and frames, so those must be set before the helper is called.
PSLPerformanceCellView::PSLPerformanceCellView(CGRect frame) : UIView(frame)
{
    // setStars indexes starImages(), so the images are prepared before any count can be set.
    InitStarImagesIfNeeded();
    rankLabel = makeWhiteCellLabel(CGRectMake(4, 4, 0, 19), UIFont::boldSystemFontOfSize(16));
    rankLabel->setHidden(true);
    topLabel = makeWhiteCellLabel(CGRectMake(4, 4, kTopWidth, 19), UIFont::boldSystemFontOfSize(16));
    topLabel->adjustsFontSizeToFitWidth = true;
    topLabel->minimumFontSize = 10;
    bottomLabel = makeWhiteCellLabel(CGRectMake(4, 24, kBottomWidth, 18), UIFont::systemFontOfSize(14));
    bottomLabel->adjustsFontSizeToFitWidth = true;
    bottomLabel->minimumFontSize = 10;
    dateLabel = makeWhiteCellLabel(CGRectMake(210, 24, 100, 18), UIFont::systemFontOfSize(14));
    dateLabel->textAlignment = UITextAlignment::Right;
    starsView = std::make_shared<UIImageView>(CGRectMake(kStarsX, 20, 121, 22));
    // Images narrower than the view sit against its right edge, which fitBottomLabelBesideStars
    // relies on to find where the stars begin.
    starsView->contentMode = UIViewContentMode::Right;
    starsView->setAlpha(0.75);
    m_disclosureButton = makeDisclosureButton(CGRectMake(290, 0, 30, frame.size.height));
    addSubview(rankLabel);
    addSubview(topLabel);
    addSubview(bottomLabel);
    addSubview(dateLabel);
    addSubview(starsView);
    backgroundColor = UIColor::clearColor();
    opaque = false;
}

PSLPerformanceCellView::~PSLPerformanceCellView() = default;

std::string PSLPerformanceCellView::topText() const
{
    return rankLabel->text.empty() ? topLabel->text : rankLabel->text + " " + topLabel->text;
}

void PSLPerformanceCellView::setRankedTopText(int rank, const std::string& text)
{
    // Rank 3 becomes "3."; zero or less leaves the label empty and hidden, which also makes its
    // width 0 in the layout.
    rankLabel->text = rank > 0 ? std::to_string(rank) + "." : "";
    rankLabel->setHidden(rank <= 0);
    topLabel->text = text;
    layOutTopLine();
}

void PSLPerformanceCellView::layOutTopLine()
{
    // The title begins where it would after the rank and a space in one line.
    const CGFloat rankWidth = rankLabel->text.empty() ? 0 : sizeWithFont(rankLabel->text + " ", rankLabel->font).width;
    const CGFloat buttonWidth = m_enableDisclosureButton ? m_disclosureButton->frame().size.width : 0;
    CGRect rank = rankLabel->frame();
    rank.size.width = rankWidth;
    rankLabel->setFrame(rank);
    CGRect top = topLabel->frame();
    // If "3. " measures 20, the title starts at 4 + 20 = 24 and is 320 - 20 = 300 wide, or 270
    // with the 30-point button.
    top.origin.x = rank.origin.x + rankWidth;
    top.size.width = kTopWidth - buttonWidth - rankWidth;
    topLabel->setFrame(top);
}

void PSLPerformanceCellView::setStars(int n)
{
    if (n == m_stars)
        return;
    // The stored count is capped, so 7 is kept as 5 and a following 5 changes nothing. The image
    // for n stars is at index n - 1.
    m_stars = std::min(n, 5);
    starsView->image = n >= 1 ? starImages()[size_t(std::min(n, 5) - 1)] : nullptr;
    fitBottomLabelBesideStars();
}

void PSLPerformanceCellView::fitBottomLabelBesideStars()
{
    constexpr CGFloat kGap = 4;
    CGRect bottom = bottomLabel->frame();
    bottom.size.width = kBottomWidth;
    if (starsView->image) {
        // The view's frame is wider than a short row of stars, so their left edge is taken from
        // the image. For a 121-point image without the button this is 320 - 121 = 199, and the
        // second line gets 199 - 4 - 4 = 191; a narrow image leaves it the full 224.
        const CGFloat starsLeft = starsView->frame().maxX() - starsView->image->size().width;
        bottom.size.width = std::min(kBottomWidth, starsLeft - kGap - bottom.origin.x);
    }
    bottomLabel->setFrame(bottom);
}

void PSLPerformanceCellView::setEnableDisclosureButton(bool enable)
{
    if (enable == m_enableDisclosureButton)
        return;
    // Set before the layout below, because layOutTopLine reads it to decide whether to leave room
    // for the button.
    m_enableDisclosureButton = enable;
    const CGFloat buttonWidth = enable ? m_disclosureButton->frame().size.width : 0;
    CGRect stars = starsView->frame();
    stars.origin.x = kStarsX - buttonWidth;
    // The stars move before the second line is fitted, since its width is measured from their
    // frame: 199 becomes 169 with the button and returns to 199 without it.
    starsView->setFrame(stars);
    layOutTopLine();
    fitBottomLabelBesideStars();
    if (enable)
        addSubview(m_disclosureButton);
    else
        m_disclosureButton->removeFromSuperview();
}
