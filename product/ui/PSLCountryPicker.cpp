// The country picker's list, check mark and delayed hand-over.
#include "PSLCountryPicker.h"

#include "FlagLoader.h"
#include "PSLScreenArea.h"
#include "PSLScreenColors.h"
#include "PSLTableViewCell.h"
#include "run_loop.h"

#include <cstring>

namespace {

// Fills a table with countries, keeps one row checked and reports a choice through a timer. The
// rows go through m_countryList, whose entries are indices into FlagLoader::flagInfoArray, so a
// row number must be translated before it can name a country. The first selection is made before
// the table exists, which is why the selection code accepts a null table. A tap stores the new
// selection at once, and the delegate is told later from the stored name and code.
constexpr double kDeselectDelay = 0.1;
// Slightly longer than kDeselectDelay, so the row is due to lose its highlight before the delegate
// hears of the choice.
constexpr double kNotifyDelay = 0.11;

// The name label a new picker cell adds last to its content view.
UILabel* nameLabelOf(UITableViewCell& cell)
{
    auto& views = cell.contentView().subviews();
    // Relies on the label being the last subview; if something else is added after it, the cast
    // gives null and the row gets no text.
    return views.empty() ? nullptr : dynamic_cast<UILabel*>(views.back().get());
}

} // namespace

std::shared_ptr<PSLCountryPicker> PSLCountryPicker::make()
{
    auto picker = std::make_shared<PSLCountryPicker>();
    picker->awakeFromNib();
    return picker;
}

PSLCountryPicker::~PSLCountryPicker()
{
    // The table holds plain pointers to this picker and may be kept alive by its superview or
    // another owner, so both are cleared here.
    if (countryTableView) {
        countryTableView->dataSource = nullptr;
        countryTableView->tableDelegate = nullptr;
    }
}

void PSLCountryPicker::awakeFromNib()
{
    // Starting from an empty list lets a second call rebuild the rows instead of doubling them.
    // The extra reserved place is for the repeated country.
    m_countryList.clear();
    m_countryList.reserve(FlagLoader::kCountryCount + 1);
    for (int row = 0; row < FlagLoader::kCountryCount; ++row) {
        // The match is put in front and then also appended by the line after. If it stood at index
        // 2 of the table, the list would become 2, 0, 1, 2, 3 and so on, with rows 0 and 3 both
        // leading to entry 2.
        if (std::strcmp(FlagLoader::flagInfoArray[size_t(row)].name, "United States") == 0)
            m_countryList.insert(m_countryList.begin(), row);
        m_countryList.push_back(row);
    }
    selectCountry(0);
}

void PSLCountryPicker::loadView()
{
    // Under the application's top bar, which carries the title, the way
    // back and Home.
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, 320, kScreenHeightUnderBar));
    root->backgroundColor = kScreenBackground;
    std::weak_ptr<UIViewController> weak = weak_from_this(); // the view may outlive the picker
    navigationItem().rightBarButtonItem = std::make_shared<UIBarButtonItem>(
        "Home", UIBarButtonItemStyle::Bordered, [weak](UIBarButtonItem*) {
            // The weak pointer has the base type but was made from this picker, so the static cast
            // is enough. It needs the picker to be owned by a shared_ptr, as make() arranges.
            if (auto self = std::static_pointer_cast<PSLCountryPicker>(weak.lock()))
                self->home();
        });
    setTitle("Country");
    countryTableView = std::make_shared<UITableView>(root->bounds());
    countryTableView->backgroundColor = UIColor::clearColor();
    countryTableView->rowHeight = kRowHeight;
    countryTableView->dataSource = this;
    countryTableView->tableDelegate = this;
    root->addSubview(countryTableView);
    setView(root);
}

void PSLCountryPicker::viewDidLoad()
{
    countryTableView->separatorColor = UIColor::clearColor();
    countryTableView->reloadData();
}

void PSLCountryPicker::setCheckmark(int row, bool on)
{
    if (!countryTableView)
        return;
    // A row with no cell at the moment is skipped; it gets its mark from m_selectedRow when
    // cellForRow builds it.
    if (auto* cell = countryTableView->cellForRow(row))
        cell->accessoryType = on ? UITableViewCellAccessoryType::Checkmark : UITableViewCellAccessoryType::None;
}

void PSLCountryPicker::selectCountry(int index)
{
    if (index < 0 || size_t(index) >= m_countryList.size())
        return;
    // The old mark has to go while m_selectedRow still names the old row. On the first call that
    // is -1, which stands for no row.
    setCheckmark(m_selectedRow, false);
    m_selectedRow = index;
    setCheckmark(m_selectedRow, true);
    const FlagInfo& info = FlagLoader::flagInfoArray[size_t(m_countryList[size_t(index)])];
    m_selectedCountry = info.name;
    m_selectedCountryCode = info.code;
    if (countryTableView)
        countryTableView->reloadData();
}

std::shared_ptr<UITableViewCell> PSLCountryPicker::cellForRow(UITableView* table, NSIndexPath indexPath)
{
    auto cell = table->dequeueReusableCell(kCellIdentifier);
    // Only what is the same for all rows is set on a new cell. Text, tag and check mark are set
    // below for new and reused cells alike.
    if (!cell) {
        cell = std::make_shared<PSLTableViewCell>(CGRectMake(0, 0, 320, kRowHeight), kCellIdentifier);
        auto label = std::make_shared<UILabel>(CGRectMake(10, 0, 270, kRowHeight));
        label->font = UIFont::boldSystemFontOfSize(24);
        label->adjustsFontSizeToFitWidth = true;
        label->minimumFontSize = 10;
        label->textColor = UIColor::whiteColor();
        label->backgroundColor = UIColor::clearColor();
        cell->contentView().addSubview(label);
    }
    const int row = indexPath.row;
    if (UILabel* label = nameLabelOf(*cell); label && row >= 0 && size_t(row) < m_countryList.size()) {
        const int tableRow = m_countryList[size_t(row)];
        label->text = FlagLoader::flagInfoArray[size_t(tableRow)].name;
        // The tag is the index in the flag table, not the row, so both rows of the repeated
        // country carry the same tag.
        label->tag = tableRow;
    }
    // Compared by row and not by country, so only one of the two "United States" rows is checked.
    // The None case clears a mark left on a reused cell.
    cell->accessoryType = row == m_selectedRow ? UITableViewCellAccessoryType::Checkmark
                                               : UITableViewCellAccessoryType::None;
    return cell;
}

void PSLCountryPicker::didSelectRow(UITableView* table, NSIndexPath indexPath)
{
    // Timers hold the picker weakly: one closed before they fire is left alone.
    std::weak_ptr<UIViewController> weak = weak_from_this();
    // The table is captured as a plain pointer and is used only after the living picker is found
    // to still own that same table.
    RunLoop::main().afterDelay(kDeselectDelay, [weak, table, row = indexPath.row] {
        if (auto self = std::static_pointer_cast<PSLCountryPicker>(weak.lock()); self && self->countryTableView.get() == table)
            table->deselectRow(row, false);
    });
    selectCountry(indexPath.row);
    // The country is read when the timer fires, not when it is set. With taps at 0 and 0.05
    // seconds, the first timer at 0.11 already reports the second choice, and the second timer
    // reports it again.
    RunLoop::main().afterDelay(kNotifyDelay, [weak] {
        if (auto self = std::static_pointer_cast<PSLCountryPicker>(weak.lock()))
            self->doNotify();
    });
}

void PSLCountryPicker::doNotify()
{
    if (countryPickerDelegate)
        countryPickerDelegate->countryPickerPickedCountry(this, m_selectedCountry, m_selectedCountryCode);
}

void PSLCountryPicker::home()
{
    if (countryPickerDelegate)
        countryPickerDelegate->homeFromCountryPicker(this);
}
