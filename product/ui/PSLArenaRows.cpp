// Performance cells, header cells and the delayed hand-over of a chosen row.
#include "PSLArenaRows.h"

#include "PSLTableViewCell.h"
#include "run_loop.h"
#include "UITabBarController.h"

// Makes or reuses the rows of the Arena tables, and handles what follows a tap on one. A reused
// performance cell comes back as it was left, without onNew being run, so the caller fills it
// again through performanceViewOf. A tap goes to scheduleDeselectAndChoice, which puts two timed
// steps on the main run loop.
std::shared_ptr<UITableViewCell> dequeuePerformanceCell(UITableView& table,
                                                        const std::function<void(PSLPerformanceCellView&)>& onNew)
{
    if (auto cell = table.dequeueReusableCell(kPerformanceCellIdentifier))
        return cell;
    auto cell = std::make_shared<PSLTableViewCell>(CGRectMake(0, 0, 320, kArenaRowHeight), kPerformanceCellIdentifier);
    auto view = std::make_shared<PSLPerformanceCellView>(cell->contentView().frame());
    if (onNew)
        onNew(*view);
    cell->contentView().addSubview(view);
    return cell;
}

// Looks through the direct subviews of the content view only, and gives null for a cell with no
// performance view. The cell still owns the result.
PSLPerformanceCellView* performanceViewOf(UITableViewCell& cell)
{
    for (const auto& view : cell.contentView().subviews())
        if (auto* row = dynamic_cast<PSLPerformanceCellView*>(view.get()))
            return row;
    return nullptr;
}

// On reuse the `header` argument is ignored: the cell keeps the one it was made with.
std::shared_ptr<UITableViewCell> dequeueHeaderCell(UITableView& table, const std::shared_ptr<UIView>& header)
{
    if (auto cell = table.dequeueReusableCell(kDetailHeaderCellIdentifier))
        return cell;
    auto cell = std::make_shared<UITableViewCell>(UITableViewCellStyle::Default, kDetailHeaderCellIdentifier);
    cell->setFrame(CGRectMake(0, 0, 320, header->frame().size.height));
    cell->selectionStyle = UITableViewCellSelectionStyle::None;
    cell->backgroundColor = UIColor::clearColor();
    cell->contentView().backgroundColor = UIColor::clearColor();
    cell->contentView().addSubview(header);
    return cell;
}

void scheduleDeselectAndChoice(const std::shared_ptr<UIViewController>& owner, UITableView& table, int row,
                               std::function<void()> choice)
{
    std::weak_ptr<UIViewController> weak = owner;
    // The table must already be owned by a shared pointer, or shared_from_this throws.
    auto kept = std::static_pointer_cast<UITableView>(table.shared_from_this());
    // Due 0.01 s before the choice, so the row is cleared before the choice can change the screen.
    RunLoop::main().afterDelay(kArenaDeselectDelay, [kept, row] { kept->deselectRow(row, false); });
    if (!choice)
        return;
    // The screen is held weakly, so a pending choice doesn't keep it alive. A null owner means the
    // choice is never run.
    RunLoop::main().afterDelay(kArenaChoiceDelay, [weak, choice = std::move(choice)] {
        if (weak.lock())
            choice();
    });
}

std::shared_ptr<UIViewController> makeArenaListTab(const std::string& title, const std::shared_ptr<UITableView>& table,
                                                   CGRect area, CGFloat top)
{
    auto tab = std::make_shared<UIViewController>();
    tab->setTitle(title);
    tab->tabBarItem.title = title;
    tab->view()->backgroundColor = kScreenBackground;
    // `top` moves the table down and is also taken off its height, so its lower edge stays at the
    // tab bar.
    table->setFrame(CGRectMake(0, top, area.size.width, area.size.height - UITabBarController::kBarHeight - top));
    tab->view()->addSubview(table);
    return tab;
}
