// The achievement row's layout and badge.
#include "PSLAchievementCellView.h"

#include <mutex>

namespace {

// Lays out an achievement row and picks its badge by id. A badge id is a position in this table,
// so the order of the names matters. The first cell view built loads the images into one shared
// array, which setValuesTitle then reads for each row; until then its entries are null.
const char* const kBadgeFiles[] = {
    "prevprac_on.png",       "performed_10.png",       "performed_100.png", "judged_10.png", "judged_100.png",
    "composedplayed_10.png", "composedplayed_100.png", "above8_on.png",     "perfect_on.png",
};
// Stops the build if a file is added or removed here without changing the array's size in the
// header.
static_assert(std::size(kBadgeFiles) == std::tuple_size_v<PSLBadgeImageArray>);

PSLBadgeImageArray g_badges;
std::once_flag g_badgesLoaded;

void loadBadgeImagesIfNeeded()
{
    // Runs the loading once even if several threads build cells together; the others wait until it
    // is done.
    std::call_once(g_badgesLoaded, [] {
        for (size_t i = 0; i < g_badges.size(); ++i)
            g_badges[i] = UIImage::imageNamed(kBadgeFiles[i]);
    });
}

} // namespace

const PSLBadgeImageArray& badgeImagesOn() { return g_badges; }

std::string badgeImageName(int badgeId)
{
    // The sign is tested before the cast, since -1 as size_t would be a huge number. Id 8 gives
    // the last name, 9 an empty string.
    return badgeId >= 0 && size_t(badgeId) < std::size(kBadgeFiles) ? kBadgeFiles[badgeId] : "";
}

PSLAchievementCellView::PSLAchievementCellView(CGRect frame) : UIView(frame)
{
    loadBadgeImagesIfNeeded();
    // The texts start 6 points right of the 57-point badge.
    topLabel = std::make_shared<UILabel>(CGRectMake(63, 5, 257, 19));
    topLabel->font = UIFont::boldSystemFontOfSize(16);
    topLabel->minimumFontSize = 12;
    bottomLabel = std::make_shared<UILabel>(CGRectMake(63, 28, 224, 26));
    bottomLabel->font = UIFont::systemFontOfSize(12);
    bottomLabel->numberOfLines = 2;
    bottomLabel->lineBreakMode = UILineBreakMode::WordWrap;
    for (auto* label : {topLabel.get(), bottomLabel.get()}) {
        label->textColor = UIColor::whiteColor();
        label->backgroundColor = UIColor::clearColor();
    }
    badgeView = std::make_shared<UIImageView>(CGRectMake(0, 0, 57, 57));
    // Keeps the badge at its own size against the left edge instead of stretching it.
    badgeView->contentMode = UIViewContentMode::Left;
    addSubview(topLabel);
    addSubview(bottomLabel);
    addSubview(badgeView);
    backgroundColor = UIColor::clearColor();
    opaque = false;
}

void PSLAchievementCellView::setValuesTitle(const std::string& title, const std::string& description, bool completed,
                                       int badgeId)
{
    topLabel->text = title;
    bottomLabel->text = description;
    m_completed = completed;
    if (badgeId < 0 || size_t(badgeId) >= g_badges.size())
        return;
    badgeView->image = g_badges[size_t(badgeId)];
    setAlpha(completed ? 1.0 : 0.4);
}
