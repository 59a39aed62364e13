// The performance row: a title (a ranked row's rank before it), a second
// line, a date, the star rating and an optional disclosure button at the
// right edge.
#pragma once

#include "UIButton.h"
#include "UIImageView.h"
#include "UILabel.h"

class PSLPerformanceCellView : public UIView {
public:
    explicit PSLPerformanceCellView(CGRect frame);
    ~PSLPerformanceCellView() override;
    const char* className() const override { return "PSLPerformanceCellView"; }

    // The title as read: "3. name" in a ranked row.
    std::string topText() const;
    void setTopText(const std::string& text) { setRankedTopText(0, text); }
    // The rank (from 1; 0: none) is laid out apart, on the left, so that a
    // title that runs right to left keeps the rank before it.
    void setRankedTopText(int rank, const std::string& text);
    std::string bottomText() const { return bottomLabel->text; }
    void setBottomText(const std::string& text) { bottomLabel->text = text; }
    std::string dateText() const { return dateLabel->text; }
    void setDateText(const std::string& text) { dateLabel->text = text; }

    // Shows min(n, 5) stars for n >= 1, none otherwise; a repeated count
    // changes nothing.
    void setStars(int n);
    int stars() const { return m_stars; }

    // Adds the disclosure button at the right edge, moving the stars left
    // and narrowing the title to make room; NO takes it away again.
    void setEnableDisclosureButton(bool enable);
    bool enableDisclosureButton() const { return m_enableDisclosureButton; }
    const std::shared_ptr<UIButton>& disclosureButton() const { return m_disclosureButton; }

    std::shared_ptr<UILabel> rankLabel;
    std::shared_ptr<UILabel> topLabel;
    std::shared_ptr<UILabel> bottomLabel;
    std::shared_ptr<UILabel> dateLabel;
    std::shared_ptr<UIImageView> starsView;

    static constexpr CGFloat kStarsX = 199;
    static constexpr CGFloat kTopWidth = 320;
    static constexpr CGFloat kBottomWidth = 224;

private:
    // The rank, then the title up to the disclosure button when there is one.
    void layOutTopLine();
    // The second line ends where the stars begin, so a long name shrinks
    // beside them instead of running under them.
    void fitBottomLabelBesideStars();
    int m_stars = 0;
    bool m_enableDisclosureButton = false;
    std::shared_ptr<UIButton> m_disclosureButton;
};
