// The achievement row: badge at the left, title and description beside
// it; the whole row faded while the achievement is not completed.
#pragma once

#include "UIImageView.h"
#include "UILabel.h"

#include <array>

// The badge images by badge id (0 to 8), loaded by the first achievement
// cell view.
using PSLBadgeImageArray = std::array<std::shared_ptr<UIImage>, 9>;
const PSLBadgeImageArray& badgeImagesOn();
// The badge image file of a badge id; empty when there is none.
std::string badgeImageName(int badgeId);

class PSLAchievementCellView : public UIView {
public:
    explicit PSLAchievementCellView(CGRect frame);
    const char* className() const override { return "PSLAchievementCellView"; }

    // Sets both texts and the completed flag; a badge id the table does not
    // hold leaves the badge and the fading as they were.
    void setValuesTitle(const std::string& title, const std::string& description, bool completed, int badgeId);
    bool completed() const { return m_completed; }

    std::shared_ptr<UILabel> topLabel;
    std::shared_ptr<UILabel> bottomLabel;
    std::shared_ptr<UIImageView> badgeView;

private:
    bool m_completed = false;
};
