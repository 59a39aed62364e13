// The country picker: its list, the check mark, the delayed hand-over of a
// choice, and its picture.
#include "FlagLoader.h"
#include "PSLCountryPicker.h"
#include "png_compare.h"
#include "ui_cells_fixture.h"

#include <cstring>

namespace {

struct Picked {
    std::string country, code;
};

class RecordingDelegate : public PSLCountryPickerDelegate {
public:
    void countryPickerPickedCountry(PSLCountryPicker* picker, const std::string& country,
                                    const std::string& code) override
    {
        EXPECT_NE(picker, nullptr);
        picks.push_back({country, code});
    }
    void homeFromCountryPicker(PSLCountryPicker*) override { ++homes; }
    std::vector<Picked> picks;
    int homes = 0;
};

class CountryPicker : public UICellsTest {
protected:
    CountryPicker()
    {
        picker = PSLCountryPicker::make();
        picker->countryPickerDelegate = &delegate;
        window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
        window->backgroundColor = UIColor::blackColor(); // the top bar's place
        window->makeKeyAndVisible();
        picker->view()->setFrame(CGRectMake(0, 44, 320, 436));
        window->addSubview(picker->view());
    }
    std::string nameAt(int entry) const
    {
        return FlagLoader::flagInfoArray[size_t(picker->countryList()[size_t(entry)])].name;
    }
    int entryNamed(const std::string& name, int from) const
    {
        for (int i = from; i < int(picker->countryList().size()); ++i)
            if (nameAt(i) == name)
                return i;
        return -1;
    }
    RecordingDelegate delegate;
    std::shared_ptr<PSLCountryPicker> picker;
    std::shared_ptr<UIWindow> window;
};

TEST_F(CountryPicker, ListsUnitedStatesFirstAndInItsPlace)
{
    const auto& list = picker->countryList();
    ASSERT_EQ(list.size(), 246u);
    EXPECT_EQ(nameAt(0), "United States");
    const int again = entryNamed("United States", 1);
    ASSERT_GT(again, 0);
    EXPECT_EQ(nameAt(again - 1), "United Kingdom");
    EXPECT_EQ(nameAt(again + 1), "United States Minor Outlying Islands");
    for (int entry = 1; entry < 246; ++entry)
        EXPECT_EQ(list[size_t(entry)], entry - 1) << "every row once, in table order";
    // Made as from its interface file, it starts on "United States".
    EXPECT_EQ(picker->selectedRow(), 0);
    EXPECT_EQ(picker->selectedCountry(), "United States");
    EXPECT_EQ(picker->selectedCountryCode(), "US");
}

// Choosing either "United States" gives the code "US"; the delegate hears
// of it 0.11 s after the tap, the row is deselected after 0.1 s.
TEST_F(CountryPicker, EitherUnitedStatesGivesUS)
{
    const int again = entryNamed("United States", 1);
    for (int entry : {again, 0}) {
        picker->countryTableView->scrollToRow(entry);
        picker->countryTableView->selectRow(entry);
        picker->didSelectRow(picker->countryTableView.get(), {0, entry});
        EXPECT_EQ(picker->selectedRow(), entry);
        EXPECT_TRUE(delegate.picks.empty());
        runFor(0.105);
        EXPECT_EQ(picker->countryTableView->selectedRow(), -1);
        EXPECT_TRUE(delegate.picks.empty());
        runFor(0.01);
        ASSERT_EQ(delegate.picks.size(), 1u);
        EXPECT_EQ(delegate.picks[0].country, "United States");
        EXPECT_EQ(delegate.picks[0].code, "US");
        delegate.picks.clear();
    }
}

TEST_F(CountryPicker, TappingARowChecksItAndTellsTheDelegate)
{
    // Rows start at the view's top (window y 44, under the application's
    // top bar), 48 points each: the third row is entry 2 (Albania; entry 0
    // is the United States).
    tap(*window, {160, 44 + 2 * 48 + 24});
    EXPECT_EQ(picker->selectedRow(), 2);
    EXPECT_EQ(picker->selectedCountryCode(), "AL");
    runFor(0.2);
    ASSERT_EQ(delegate.picks.size(), 1u);
    EXPECT_EQ(delegate.picks[0].country, "Albania");
    EXPECT_EQ(delegate.picks[0].code, "AL");
    auto* table = picker->countryTableView.get();
    EXPECT_EQ(table->cellForRow(2)->accessoryType, UITableViewCellAccessoryType::Checkmark);
    EXPECT_EQ(table->cellForRow(0)->accessoryType, UITableViewCellAccessoryType::None);
    EXPECT_EQ(table->cellForRow(1)->accessoryType, UITableViewCellAccessoryType::None);
}

TEST_F(CountryPicker, CellsShowTheNameWithTheTableRowAsTag)
{
    auto* cell = picker->countryTableView->cellForRow(3);
    ASSERT_NE(cell, nullptr);
    EXPECT_STREQ(cell->className(), "PSLTableViewCell");
    EXPECT_EQ(cell->reuseIdentifier(), "PSLCountryPickerCell");
    auto* label = dynamic_cast<UILabel*>(cell->contentView().subviews().back().get());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text, "Algeria");
    EXPECT_EQ(label->tag, 2); // Algeria's row of the flag table
    EXPECT_EQ(picker->countryTableView->rectForRow(3).size.height, 48);
    EXPECT_TRUE(picker->countryTableView->separatorColor.isClear());
}

TEST_F(CountryPicker, AnEntryOutsideTheListChangesNothing)
{
    picker->selectCountry(5);
    for (int entry : {-1, 246, 1000}) {
        picker->selectCountry(entry);
        EXPECT_EQ(picker->selectedRow(), 5) << entry;
        EXPECT_EQ(picker->selectedCountryCode(), "AD") << entry;
    }
}

// A picker closed between the tap and the hand-over is left alone.
TEST_F(CountryPicker, AClosedPickerTellsNobody)
{
    picker->didSelectRow(picker->countryTableView.get(), {0, 4});
    picker->view()->removeFromSuperview();
    picker.reset();
    runFor(0.5);
    EXPECT_TRUE(delegate.picks.empty());
}

TEST_F(CountryPicker, HomeButtonGoesToTheDelegate)
{
    // Its Home button rides on the application's top bar.
    auto home = picker->navigationItem().rightBarButtonItem;
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->title, "Home");
    home->action(home.get());
    EXPECT_EQ(delegate.homes, 1);
    picker->home();
    EXPECT_EQ(delegate.homes, 2);
}

TEST_F(CountryPicker, PictureMatchesItsGolden)
{
    picker->selectCountry(3);
    EXPECT_TRUE(matchesGolden(golden("country_picker.png"), 320, 480, draw(*window, 320, 480)));
}

} // namespace
