// The rows the Arena list screens share: a performance cell view in a
// PSLTableViewCell, the stars of a rating, and a chosen row deselected
// 0.1 s after the tap with the choice handed on 0.11 s after it.
#pragma once

#include "PSLPerformanceCellView.h"
#include "PSLScreenColors.h"
#include "TQAutoLoadArray.h"
#include "UITableView.h"
#include "UIViewController.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

inline constexpr CGFloat kArenaRowHeight = 48;
inline constexpr double kArenaDeselectDelay = 0.1;
inline constexpr double kArenaChoiceDelay = 0.11;
inline constexpr const char* kPerformanceCellIdentifier = "PSLPerformanceCellView";
inline constexpr const char* kDetailHeaderCellIdentifier = "PerformanceDetailViewCell";

// A clear table whose rows and taps go to `owner`, saying `emptyText`
// while its list is empty.
template <class Owner>
std::shared_ptr<UITableView> makeArenaTable(Owner* owner, const std::string& emptyText)
{
    auto table = std::make_shared<UITableView>();
    table->setEmptyText(emptyText);
    table->backgroundColor = UIColor::clearColor();
    table->dataSource = owner;
    table->tableDelegate = owner;
    return table;
}
// A tab of the list area `area` (the tab bar's view) holding one table,
// `top` points below the tab's top edge, down to the tab bar.
std::shared_ptr<UIViewController> makeArenaListTab(const std::string& title, const std::shared_ptr<UITableView>& table,
                                                   CGRect area, CGFloat top);

// A pooled performance cell, else a new 320 x 48 one whose view `onNew`
// finishes (a disclosure button, say) once.
std::shared_ptr<UITableViewCell> dequeuePerformanceCell(UITableView& table,
                                                        const std::function<void(PSLPerformanceCellView&)>& onNew = {});
// The performance view of such a cell (the cell's grey bar lies below it).
PSLPerformanceCellView* performanceViewOf(UITableViewCell& cell);
// A pooled header cell, else a new one of that height, not selectable,
// holding `header`.
std::shared_ptr<UITableViewCell> dequeueHeaderCell(UITableView& table, const std::shared_ptr<UIView>& header);

// Stars of a rating: truncated toward zero.
inline int starsForRating(float rating) { return int(rating); }
inline std::string textOf(const std::optional<std::string>& text) { return text.value_or(""); }

// The item at a row of a list, null outside it or for another class.
template <class Item>
std::shared_ptr<Item> listItem(const TQAutoLoadArray* list, int row)
{
    if (!list || row < 0 || size_t(row) >= list->objects.size())
        return nullptr;
    return std::dynamic_pointer_cast<Item>(list->objects[size_t(row)]);
}
inline int listCount(const TQAutoLoadArray* list) { return list ? int(list->objects.size()) : 0; }

// Deselects the row 0.1 s later (the table is kept until then) and runs
// `choice` 0.11 s later, unless the owning screen is gone by then. A null
// choice only deselects.
void scheduleDeselectAndChoice(const std::shared_ptr<UIViewController>& owner, UITableView& table, int row,
                               std::function<void()> choice);
