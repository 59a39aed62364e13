// The list cells and cell views: stars, badges, the disclosure button, the
// grey bar, the ranking colours, the text prefixes, and a performance list's
// picture.
#include "PSLAchievementCellView.h"
#include "PSLPerformanceCellView.h"
#include "PSLRankingCellView.h"
#include "PSLStarImages.h"
#include "PSLTableViewCell.h"
#include "PSLUIUtilities.h"
#include "png_compare.h"
#include "ui_cells_fixture.h"

namespace {

using Cells = UICellsTest;

// A null image reads as "(none)", so a table row can name either a picture or its absence, and one
// string comparison covers both.
std::string imageName(const UIImage* image) { return image ? image->name() : "(none)"; }

TEST_F(Cells, StarImageForEveryRating)
{
    struct Case {
        int rating;
        const char* image;
    };
    // The ratings fall in four groups: below -1 gives the one-star picture, -1 and 0 give no
    // picture, 1 to 5 give their own, and anything higher is held at five. So -2 shows a star
    // although -1 shows none.
    const Case cases[] = {
        {-7, "newstars1.png"}, {-2, "newstars1.png"}, {-1, "(none)"},       {0, "(none)"},
        {1, "newstars1.png"},  {3, "newstars3.png"},  {5, "newstars5.png"}, {6, "newstars5.png"},
        {100, "newstars5.png"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(imageName(getStarsImage(c.rating).get()), c.image) << c.rating;
    // ASSERT ends the test at the first null entry in the shared set of star pictures.
    for (const auto& image : starImages())
        ASSERT_NE(image, nullptr) << "the generator made every star image";
}

TEST_F(Cells, SetStarsShowsWhatItWasLastGiven)
{
    PSLPerformanceCellView view(CGRectMake(0, 0, 320, 48));
    // A view that was never given a rating records 0 and has no picture, the same state that
    // setStars(0) gives later on.
    EXPECT_EQ(view.stars(), 0);
    EXPECT_EQ(view.starsView->image, nullptr);
    struct Step {
        int stars;
        int recorded;
        const char* image;
    };
    // One view takes the steps in this order, so each starts from what the last one left. The
    // second 3 must bring the picture back after -1 cleared it, and 5 after 9 finds the same
    // rating and picture already in place.
    const Step steps[] = {
        {3, 3, "newstars3.png"}, {-1, -1, "(none)"}, {3, 3, "newstars3.png"},
        {9, 5, "newstars5.png"}, {5, 5, "newstars5.png"}, {0, 0, "(none)"}, {1, 1, "newstars1.png"},
    };
    for (const Step& s : steps) {
        view.setStars(s.stars);
        // The recorded value is held at five but not raised at the low end: 9 reads back as 5,
        // while -1 reads back as -1 rather than 0.
        EXPECT_EQ(view.stars(), s.recorded) << s.stars;
        EXPECT_EQ(imageName(view.starsView->image.get()), s.image) << s.stars;
    }
}

TEST_F(Cells, PerformanceCellLayout)
{
    PSLPerformanceCellView view(CGRectMake(0, 0, 320, 48));
    // These frames are the resting places that later tests build on. The second line ends at 4 +
    // 224 = 228, past the left edges of both the stars (199) and the date (210), which is why the
    // line has to shrink when stars are drawn. The stars' frame and the button's both end at 320.
    EXPECT_EQ(view.topLabel->frame(), CGRectMake(4, 4, 320, 19));
    EXPECT_EQ(view.bottomLabel->frame(), CGRectMake(4, 24, 224, 18));
    EXPECT_EQ(view.dateLabel->frame(), CGRectMake(210, 24, 100, 18));
    EXPECT_EQ(view.starsView->frame(), CGRectMake(199, 20, 121, 22));
    EXPECT_EQ(view.disclosureButton()->frame(), CGRectMake(290, 0, 30, 48));
    EXPECT_TRUE(view.topLabel->adjustsFontSizeToFitWidth);
    EXPECT_FALSE(view.dateLabel->adjustsFontSizeToFitWidth);
    EXPECT_EQ(view.dateLabel->textAlignment, UITextAlignment::Right);
    // The button exists and has its frame from the start, but it joins the view when it is
    // enabled, so it has no superview yet.
    EXPECT_EQ(view.disclosureButton()->superview(), nullptr);
    view.setTopText("Ode to Joy");
    view.setBottomText("Performed by petal");
    view.setDateText("12/01/10");
    EXPECT_EQ(view.topLabel->text, "Ode to Joy");
    EXPECT_EQ(view.bottomText(), "Performed by petal");
    EXPECT_EQ(view.dateText(), "12/01/10");
}

// Enabling moves the stars left and narrows the title by the button's
// width; repeating a value changes nothing; disabling puts both back.
TEST_F(Cells, DisclosureButtonMakesRoomAndGivesItBack)
{
    PSLPerformanceCellView view(CGRectMake(0, 0, 320, 48));
    struct Step {
        bool enable;
        CGFloat starsX, topWidth;
        bool shown;
    };
    // The button is 30 wide, so enabling takes the stars from 199 to 169 and the title from 320 to
    // 290. The repeated rows catch a shift applied on every call: a second true would then give
    // 139 and 260, and a second false 229 and 350.
    const Step steps[] = {
        {true, 169, 290, true}, {true, 169, 290, true}, {false, 199, 320, false}, {false, 199, 320, false},
        {true, 169, 290, true},
    };
    for (const Step& s : steps) {
        view.setEnableDisclosureButton(s.enable);
        EXPECT_EQ(view.enableDisclosureButton(), s.enable);
        EXPECT_EQ(view.starsView->frame().origin.x, s.starsX);
        EXPECT_EQ(view.topLabel->frame().size.width, s.topWidth);
        EXPECT_EQ(view.disclosureButton()->superview(), s.shown ? &view : nullptr);
    }
    // The button has been enabled in two separate spells, with a repeat in the first. It must be
    // among the subviews once at the end, not once for each call.
    EXPECT_EQ(std::count(view.subviews().begin(), view.subviews().end(), view.disclosureButton()), 1);
    auto button = view.disclosureButton();
    EXPECT_EQ(imageName(button->imageForState(UIControlStateNormal).get()), "disclosure.png");
    EXPECT_EQ(imageName(button->imageForState(UIControlStateHighlighted).get()), "disclosure_highlighted.png");
    // The selected state shows the same picture as the normal one; the highlighted state is the
    // one that differs.
    EXPECT_EQ(imageName(button->imageForState(UIControlStateSelected).get()), "disclosure.png");
}

TEST_F(Cells, BadgeForEachIdAndTheFadeOfUnfinishedOnes)
{
    PSLAchievementCellView view(CGRectMake(0, 0, 320, 60));
    // The position in this array is the badge id, so the order of the names is part of what is
    // tested.
    const char* files[] = {"prevprac_on.png",       "performed_10.png",       "performed_100.png",
                           "judged_10.png",         "judged_100.png",         "composedplayed_10.png",
                           "composedplayed_100.png", "above8_on.png",          "perfect_on.png"};
    for (int id = 0; id < 9; ++id) {
        // Alternating the flag makes the fade change at every step: id 0 is opaque, id 1 drops to
        // 0.4, id 2 must come back to 1.0. The loop ends on id 8, finished, and leaves
        // "perfect_on.png" at full alpha for the checks after it.
        const bool completed = id % 2 == 0;
        view.setValuesTitle("Title", "Description", completed, id);
        EXPECT_EQ(imageName(view.badgeView->image.get()), files[id]) << id;
        EXPECT_EQ(view.alpha(), completed ? 1.0 : 0.4) << id;
    }
    // A badge id the table does not hold sets the texts and the flag but
    // keeps the previous badge and fade (ids below 0 included: no read
    // outside the table).
    for (int id : {9, 42, -1}) {
        // The row is passed as unfinished, which would fade a known badge to 0.4. The alpha
        // staying at 1.0 therefore shows that an unknown id leaves the fade alone, although
        // completed() does take the new value.
        view.setValuesTitle("Other", "Other text", false, id);
        EXPECT_EQ(view.topLabel->text, "Other");
        EXPECT_EQ(view.bottomLabel->text, "Other text");
        EXPECT_FALSE(view.completed());
        EXPECT_EQ(imageName(view.badgeView->image.get()), "perfect_on.png") << id;
        EXPECT_EQ(view.alpha(), 1.0) << id;
    }
}

TEST_F(Cells, GrayBarBehindTheRows)
{
    PSLTableViewCell cell(CGRectMake(0, 0, 320, 48), "row");
    ASSERT_FALSE(cell.subviews().empty());
    // The background view has to be the first subview, because later subviews are drawn over
    // earlier ones; anywhere else the bar would cover content.
    EXPECT_EQ(cell.subviews().front().get(), &cell.backgroundView());
    // at(0) throws if the background view is empty, and the cast gives null if its first child is
    // not an image view, so the ASSERT must come before the bar is used.
    auto* bar = dynamic_cast<UIImageView*>(cell.backgroundView().subviews().at(0).get());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(imageName(bar->image.get()), "graybar.png");
    EXPECT_EQ(bar->frame(), CGRectMake(0, 0, 320, 48));
    EXPECT_EQ(bar->alpha(), 0.75);
    EXPECT_EQ(cell.accessoryControl()->frame(), CGRectMake(0, 0, 32, 48));
    EXPECT_EQ(cell.accessoryControl()->superview(), nullptr);
    EXPECT_FALSE(cell.enableAccessory());

    // The second cell type is made 63 high instead of 48 to show that its bar takes the height of
    // the cell.
    PSLTableViewCell2 cell2(CGRectMake(0, 0, 320, 63));
    auto* bar2 = dynamic_cast<UIImageView*>(cell2.backgroundView().subviews().at(0).get());
    ASSERT_NE(bar2, nullptr);
    EXPECT_EQ(bar2->frame(), CGRectMake(0, 0, 320, 63));
    EXPECT_EQ(cell2.selectionStyle, UITableViewCellSelectionStyle::None);
}

TEST_F(Cells, EnableAccessoryOnlyEverClearsIt)
{
    PSLTableViewCell cell(CGRectMake(0, 0, 320, 48));
    // The control is put in place directly, without going through the flag, so that a removal by
    // setEnableAccessory would show. Passing true neither sets the flag nor touches the view.
    cell.accessoryView = cell.accessoryControl();
    cell.setEnableAccessory(true);
    EXPECT_FALSE(cell.enableAccessory());
    EXPECT_EQ(cell.accessoryView, cell.accessoryControl()) << "the flag was clear: nothing removed";
}

TEST_F(Cells, RankingColoursAndText)
{
    PSLRankingCellView view(CGRectMake(0, 0, 320, 60));
    struct Case {
        int rank;
        UIColor colour;
    };
    // Ranks 1 to 3 have colours of their own and the rest are white. A single view goes through
    // the rows in order, so rank 4 must also undo the colour that rank 3 left on the label.
    const Case cases[] = {
        {1, UIColor::rgba(1.0, 0.84, 0.0)},
        {2, UIColor::white(0.752)},
        {3, UIColor::rgba(166 / 255.0, 125 / 255.0, 61 / 255.0)},
        {4, UIColor::whiteColor()},
        {120, UIColor::whiteColor()},
    };
    for (const Case& c : cases) {
        view.setRank(c.rank);
        EXPECT_EQ(view.rank(), c.rank);
        EXPECT_EQ(view.rankLabel->text, std::to_string(c.rank));
        EXPECT_EQ(view.rankLabel->textColor, c.colour) << c.rank;
    }
}

TEST(TextPrefixes, JoinWithAHandle)
{
    // Each prefix carries its own trailing space or colon and space, so callers append the handle
    // directly. The creator and composer prefixes differ: "Creator: " against "Created by ".
    EXPECT_EQ(PSLUIUtilities::creatorTextPrefix() + "petal", "Creator: petal");
    EXPECT_EQ(PSLUIUtilities::composerTextPrefix() + "petal", "Created by petal");
    EXPECT_EQ(PSLUIUtilities::performerTextPrefix() + "petal", "Performed by petal");
}

// Three performance rows as the list screens build them: on the grey bar,
// with stars (one with its disclosure button) or a date; the stars and the
// date share the right end of the second line, so a row shows one of them.
// A long name on the second line shrinks beside the stars drawn at the
// right instead of running under them, with the button or without; with
// no stars it keeps its whole width.
TEST_F(Cells, TheSecondLineStopsWhereTheStarsBegin)
{
    for (bool disclosure : {false, true}) {
        // Here -1 stands for a row without stars. Each rating gets a new view, so no width carries
        // over from one rating to the next.
        for (int stars : {5, 3, 1, -1, 5}) {
            PSLPerformanceCellView view(CGRectMake(0, 0, 320, 48));
            view.setBottomText("Performer: Maximiliana Theodora Featherstonehaugh");
            view.setEnableDisclosureButton(disclosure);
            view.setStars(stars);
            const CGRect bottom = view.bottomLabel->frame();
            if (stars < 1) {
                // 228 is the right end of the untouched label, 4 + 224. It holds with the button
                // enabled too, since the button moves the stars and not this line.
                EXPECT_EQ(bottom.maxX(), 228) << disclosure;
                continue;
            }
            // The picture is narrower than its frame when there are few stars and is drawn at the
            // frame's right end, so its left edge is counted back from there. A picture 70 wide
            // would begin at 250, or at 220 with the button. The label could then keep its 228 in
            // the first case, but would have to end between 210 and 220 in the second.
            const CGFloat starsLeft = view.starsView->frame().maxX() - view.starsView->image->size().width;
            EXPECT_LE(bottom.maxX(), starsLeft) << stars << " stars, button " << disclosure;
            // ... and no narrower than it must be.
            EXPECT_GE(bottom.maxX(), std::min<CGFloat>(228, starsLeft - 10)) << stars << " stars, button " << disclosure;
        }
    }
}

TEST_F(Cells, PerformanceRowsMatchTheirGolden)
{
    UIView root(CGRectMake(0, 0, 320, 144));
    root.backgroundColor = UIColor::rgba(0.10, 0.13, 0.21);
    struct Row {
        const char* top;
        const char* bottom;
        const char* date;
        int stars;
        bool disclosure;
    };
    // The rows cover stars alone, stars with the button beside a name too long for the line, and a
    // date with no stars. Rows with stars have an empty date because both use the same place.
    const Row rows[] = {
        {"Ode to Joy", "Performed by petalfan", "", 5, false},
        {"Scarborough Fair", "Performed by Maximiliana Theodora Featherstonehaugh", "", 3, true},
        {"Greensleeves", "Created by tarvo", "12/01/10", -1, false},
    };
    std::vector<std::shared_ptr<PSLTableViewCell>> cells;
    for (int i = 0; i < 3; ++i) {
        auto cell = std::make_shared<PSLTableViewCell>(CGRectMake(0, 48.0 * i, 320, 48));
        auto view = std::make_shared<PSLPerformanceCellView>(CGRectMake(0, 0, 320, 48));
        view->setTopText(rows[i].top);
        view->setBottomText(rows[i].bottom);
        view->setDateText(rows[i].date);
        // The stars are set before the button here, the reverse of the order in the test above, so
        // the layout has to come out right whichever call is made first.
        view->setStars(rows[i].stars);
        view->setEnableDisclosureButton(rows[i].disclosure);
        cell->contentView().addSubview(view);
        root.addSubview(cell);
        cells.push_back(cell);
    }
    // The drawing size is that of the root view: three rows of 48 make 144. It must change along
    // with the number or height of the rows.
    EXPECT_TRUE(matchesGolden(golden("performance_rows.png"), 320, 144, draw(root, 320, 144)));
}

} // namespace
