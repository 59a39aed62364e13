// Tables: cells only for visible rows, reuse of cells scrolled out, and
// selection through taps and the delegate.
#include "ui_fixture.h"

#include "UITableView.h"

namespace {

// Checks a table's cell bookkeeping and selection against a data source that counts what it is
// asked. Rows plays both data source and delegate: the table pulls cells and heights from it, and
// reports selections to it. The tests scroll, reload or tap, then compare the counters and
// recorded rows with values worked out from the fixed row heights.
class Rows : public UITableViewDataSource, public UITableViewDelegate {
public:
    int rows = 100;
    int made = 0;
    int asked = 0;
    std::vector<int> selected;
    // -2 lets the tapped row through; any other value is returned in its place, and -1 refuses the
    // selection.
    int redirectTo = -2;
    int numberOfRows(UITableView*) override { return rows; }
    std::shared_ptr<UITableViewCell> cellForRow(UITableView* table, NSIndexPath path) override
    {
        ++asked;
        auto cell = table->dequeueReusableCell("cell");
        if (!cell) {
            ++made;
            cell = std::make_shared<UITableViewCell>(UITableViewCellStyle::Default, "cell");
        }
        // Set on reused cells too, which would otherwise still show the text of their former row.
        cell->textLabel().text = "row " + std::to_string(path.row);
        return cell;
    }
    // Row n from 1 on starts at 60 + 40 * (n - 1), so row 21 starts at 860.
    CGFloat heightForRow(UITableView*, NSIndexPath path) override { return path.row == 0 ? 60 : 40; }
    NSIndexPath willSelectRow(UITableView*, NSIndexPath path) override
    {
        return redirectTo == -2 ? path : NSIndexPath{0, redirectTo};
    }
    void didSelectRow(UITableView*, NSIndexPath path) override { selected.push_back(path.row); }
};

class Table : public UITest {
protected:
    Table()
    {
        table = std::make_shared<UITableView>(CGRectMake(0, 0, 320, 200));
        table->dataSource = &rows;
        table->tableDelegate = &rows;
        window.addSubview(table);
        table->reloadData();
    }
    UIWindow window;
    Rows rows;
    std::shared_ptr<UITableView> table;
};

TEST_F(Table, OnlyVisibleRowsGetCells)
{
    // Heights 60, 40, 40, 40, 40 | 40...: rows 0 to 4 fill 0..220, row 4 partly shown.
    EXPECT_EQ(table->visibleRows(), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(rows.made, 5);
    EXPECT_EQ(table->contentSize().height, 60 + 99 * 40);
    EXPECT_EQ(table->rowAtPoint({10, 59}), 0);
    EXPECT_EQ(table->rowAtPoint({10, 60}), 1);
    // The content ends at 60 + 99 * 40 = 4020, so this point is just past row 99.
    EXPECT_EQ(table->rowAtPoint({10, 4020}), -1);
    EXPECT_EQ(table->cellForRow(50), nullptr);
}

TEST_F(Table, ScrolledOutCellsAreReusedNotMade)
{
    table->setContentOffset({0, 60 + 40 * 20}); // row 21 at the top
    EXPECT_EQ(table->visibleRows(), (std::vector<int>{21, 22, 23, 24, 25}));
    EXPECT_EQ(rows.made, 5);
    // Five cells asked for by the first layout and five for the new rows.
    EXPECT_EQ(rows.asked, 10);
    EXPECT_EQ(table->cellForRow(21)->textLabel().text, "row 21");
    for (int y = 0; y < 4000; y += 7)
        table->setContentOffset({0, double(y)});
    // At an offset between row edges, such as 861, the 200 points show parts of six rows.
    EXPECT_LE(rows.made, 7); // never more than can be in sight at once, plus one
    table->setContentOffset({0, 1e9}); // clamped to the end
    EXPECT_EQ(table->contentOffset().y, 60 + 99 * 40 - 200);
    EXPECT_EQ(table->visibleRows().back(), 99);
}

TEST_F(Table, ReloadWithFewerRowsDropsTheRest)
{
    rows.rows = 2;
    table->reloadData();
    EXPECT_EQ(table->visibleRows(), (std::vector<int>{0, 1}));
    EXPECT_EQ(table->subviews().size(), 2u);
    rows.rows = 0;
    table->reloadData();
    EXPECT_TRUE(table->visibleCells().empty());
}

TEST_F(Table, TapSelectsTheRowAndDragScrollsInstead)
{
    tap(window, {100, 70}); // row 1
    EXPECT_EQ(rows.selected, std::vector<int>{1});
    EXPECT_EQ(table->selectedRow(), 1);
    EXPECT_TRUE(table->cellForRow(1)->isSelected());
    window.sendTouch(1, UITouchPhase::Began, {100, 150});
    window.sendTouch(1, UITouchPhase::Moved, {100, 100});
    window.sendTouch(1, UITouchPhase::Ended, {100, 100});
    EXPECT_EQ(table->contentOffset().y, 50);
    EXPECT_EQ(rows.selected.size(), 1u);
    table->deselectRow(1);
    EXPECT_FALSE(table->cellForRow(1)->isSelected());
    rows.redirectTo = -1; // the delegate refuses the selection
    // The table is still scrolled by 50, so this tap lands at 150 in the content, in row 3 (140 to
    // 180).
    tap(window, {100, 100});
    EXPECT_EQ(rows.selected.size(), 1u);
    EXPECT_EQ(table->selectedRow(), -1);
}

} // namespace
