// Tables: row geometry, the visible cells and their reuse, selection.
#include "UITableView.h"

#include <algorithm>

// Builds table cells and shows the rows of a data source through as few of them as the visible
// area needs. reloadData reads the row count and heights into m_rowTops, the running sum that the
// geometry methods work from, and setting the content size then leads to layoutRows. That method,
// run again as the content offset changes, moves cells out of sight to m_pool and asks the data
// source for the missing ones. Selection and highlight are kept as row numbers, so they outlast
// the cells. Row data that changes needs another reloadData.
UITableViewCell::UITableViewCell(UITableViewCellStyle style, std::string reuseIdentifier)
    : UIView(CGRectMake(0, 0, 320, 44)), m_style(style), m_reuseIdentifier(std::move(reuseIdentifier))
{
    backgroundColor = UIColor::whiteColor();
    m_content = std::make_shared<UIView>(bounds());
    addSubview(m_content);
    m_image = std::make_shared<UIImageView>();
    m_text = std::make_shared<UILabel>();
    m_text->font = UIFont::boldSystemFontOfSize(style == UITableViewCellStyle::Subtitle ? 18 : 20);
    m_detail = std::make_shared<UILabel>();
    m_detail->font = UIFont::systemFontOfSize(style == UITableViewCellStyle::Subtitle ? 14 : 17);
    m_detail->textColor = style == UITableViewCellStyle::Value1 ? UIColor::rgba(0.22, 0.33, 0.53)
                                                                : UIColor::grayColor();
    if (style == UITableViewCellStyle::Value1)
        m_detail->textAlignment = UITextAlignment::Right;
    m_content->addSubview(m_image);
    m_content->addSubview(m_text);
    m_content->addSubview(m_detail);
    // Gives the subviews frames for the initial 320 by 44 size. Called from a constructor, this
    // runs the version here even when a subclass overrides it.
    layoutSubviews();
}

void UITableViewCell::prepareForReuse()
{
    // Only these two states are reset. Text, image and accessory remain from the cell's former
    // row, so the data source has to set everything that differs between rows.
    setSelected(false);
    setHighlighted(false);
}

void UITableViewCell::layoutSubviews()
{
    const CGSize size = bounds().size;
    if (!m_content)
        return;
    // An accessory type reserves the 30 points at the right even when there is no accessoryView to
    // place there.
    CGFloat accessory = (accessoryType != UITableViewCellAccessoryType::None || accessoryView) ? 30 : 0;
    m_content->setFrame({{0, 0}, {size.width - accessory, size.height}});
    if (accessoryView)
        accessoryView->setFrame({{size.width - accessory, (size.height - accessoryView->bounds().size.height) / 2},
                                 accessoryView->bounds().size});
    // x is where the text starts. In a 320 point cell without accessory it is 10 and the text gets
    // 300 points; a 40 point wide image moves it to 60 and leaves 250.
    CGFloat x = 10;
    const CGFloat width = size.width - accessory;
    if (m_image->image) {
        CGSize s = m_image->image->size();
        m_image->setFrame({{x, (size.height - s.height) / 2}, s});
        x += s.width + 10;
    } else {
        m_image->setFrame({});
    }
    const CGFloat textWidth = std::max<CGFloat>(0, width - x - 10);
    switch (m_style) {
    case UITableViewCellStyle::Subtitle:
        m_text->setFrame({{x, 2}, {textWidth, size.height * 0.55}});
        m_detail->setFrame({{x, size.height * 0.55}, {textWidth, size.height * 0.4}});
        break;
    // The two labels split the text width side by side: 300 points become 165 for the text and 135
    // for the detail.
    case UITableViewCellStyle::Value1:
    case UITableViewCellStyle::Value2:
        m_text->setFrame({{x, 0}, {textWidth * 0.55, size.height}});
        m_detail->setFrame({{x + textWidth * 0.55, 0}, {textWidth * 0.45, size.height}});
        break;
    case UITableViewCellStyle::Default:
    default:
        m_text->setFrame({{x, 0}, {textWidth, size.height}});
        m_detail->setFrame({});
        break;
    }
}

void UITableViewCell::describe(std::string& out) const
{
    out += " text=\"" + m_text->text + "\"";
    if (!m_detail->text.empty())
        out += " detail=\"" + m_detail->text + "\"";
    if (!m_reuseIdentifier.empty())
        out += " reuse=" + m_reuseIdentifier;
    if (m_selected)
        out += " selected";
}

CGFloat UITableViewDelegate::heightForRow(UITableView* table, NSIndexPath) { return table->rowHeight; }

UITableView::UITableView(CGRect frame, UITableViewStyle style) : UIScrollView(frame), m_style(style)
{
    backgroundColor = UIColor::whiteColor();
}

void UITableView::reloadData()
{
    // Cells go back to the pool before the layout below, so the data source can dequeue them for
    // the new rows. A cell without a reuse identifier is simply let go.
    for (auto& [row, cell] : m_visible) {
        cell->removeFromSuperview();
        if (!cell->reuseIdentifier().empty())
            m_pool[cell->reuseIdentifier()].push_back(cell);
    }
    m_visible.clear();
    int rows = dataSource ? std::max(0, dataSource->numberOfRows(this)) : 0;
    // Entry r is the top of row r and entry r + 1 its bottom. Heights 44, 60 and 44 give 0, 44,
    // 104, 148. The leading 0 keeps the vector from being empty, so numberOfRows() is 0 for an
    // empty table.
    m_rowTops.assign(1, 0);
    for (int r = 0; r < rows; ++r) {
        CGFloat h = tableDelegate ? tableDelegate->heightForRow(this, {0, r}) : rowHeight;
        m_rowTops.push_back(m_rowTops.back() + std::max<CGFloat>(0, h));
    }
    // The selection stays on the same row number, whatever data that row now has. If the row is
    // gone it is dropped without a delegate call. Both indexes must be settled before the layout
    // below, which applies them to the new cells.
    if (m_selected >= rows)
        m_selected = -1;
    m_highlighted = -1;
    setContentSize({bounds().size.width, m_rowTops.back()}); // lays the rows out
    showEmptyText(rows == 0);
}

void UITableView::setEmptyText(const std::string& text)
{
    m_emptyText = text;
    showEmptyText(numberOfRows() == 0);
}

void UITableView::showEmptyText(bool empty)
{
    // The label is made only when first needed and is hidden afterwards, not removed, so that it
    // can be shown again.
    if (!empty || m_emptyText.empty()) {
        if (m_emptyLabel)
            m_emptyLabel->setHidden(true);
        return;
    }
    if (!m_emptyLabel) {
        m_emptyLabel = std::make_shared<UILabel>();
        m_emptyLabel->font = UIFont::boldSystemFontOfSize(17);
        m_emptyLabel->textColor = UIColor::white(1, 0.6);
        m_emptyLabel->textAlignment = UITextAlignment::Center;
        m_emptyLabel->numberOfLines = 3;
        addSubview(m_emptyLabel);
    }
    m_emptyLabel->setFrame({{20, 40}, {std::max<CGFloat>(0, bounds().size.width - 40), 66}});
    m_emptyLabel->text = m_emptyText;
    m_emptyLabel->setHidden(false);
}

std::shared_ptr<UITableViewCell> UITableView::dequeueReusableCell(const std::string& identifier)
{
    auto found = m_pool.find(identifier);
    if (found == m_pool.end() || found->second.empty())
        return nullptr;
    // The cell leaves the pool as it is handed out, so two rows cannot be given the same one.
    auto cell = found->second.back();
    found->second.pop_back();
    cell->prepareForReuse();
    return cell;
}

CGRect UITableView::rectForRow(int row) const
{
    if (row < 0 || row >= numberOfRows())
        return {};
    return {{0, m_rowTops[size_t(row)]}, {bounds().size.width, m_rowTops[size_t(row) + 1] - m_rowTops[size_t(row)]}};
}

int UITableView::rowAtPoint(CGPoint p) const
{
    if (p.y < 0 || numberOfRows() == 0 || p.y >= m_rowTops.back())
        return -1;
    // Finds the first top beyond the point; the row before it contains the point. With tops 0, 44,
    // 104, 148, y 44 finds 104 at index 2 and gives row 1. Rows of zero height share their top
    // with the next row and are passed over.
    auto after = std::upper_bound(m_rowTops.begin(), m_rowTops.end(), p.y);
    return int(after - m_rowTops.begin()) - 1;
}

UITableViewCell* UITableView::cellForRow(int row) const
{
    auto found = m_visible.find(row);
    return found == m_visible.end() ? nullptr : found->second.get();
}

std::vector<UITableViewCell*> UITableView::visibleCells() const
{
    std::vector<UITableViewCell*> cells;
    for (auto& [row, cell] : m_visible)
        cells.push_back(cell.get());
    return cells;
}

std::vector<int> UITableView::visibleRows() const
{
    std::vector<int> rows;
    for (auto& [row, cell] : m_visible)
        rows.push_back(row);
    return rows;
}

void UITableView::layoutSubviews()
{
    layoutRows();
    if (m_emptyLabel && !m_emptyLabel->isHidden())
        showEmptyText(true); // across the new width
}

void UITableView::layoutRows()
{
    if (m_rowTops.size() < 2 && m_visible.empty())
        return;
    const CGFloat top = contentOffset().y, bottom = top + bounds().size.height;
    // With no row in sight these values form an empty range: the first loop below then recycles
    // every cell and the second adds none.
    int first = -1, last = -2;
    // Scrolled above the first row or past the last, rowAtPoint gives -1 and the search starts at
    // row 0. With 44 point rows, offset 100 and height 100, rows 2 (88 to 132) to 4 (176 to 220)
    // are in sight; row 5 would start at 220, beyond the bottom at 200.
    for (int r = std::max(0, rowAtPoint({0, top})); r >= 0 && r < numberOfRows(); ++r) {
        if (m_rowTops[size_t(r)] >= bottom)
            break;
        if (m_rowTops[size_t(r) + 1] <= top)
            continue;
        if (first < 0)
            first = r;
        last = r;
    }
    // Recycling comes before filling, so a cell that has just scrolled out can serve a row
    // scrolling in during the same pass.
    for (auto it = m_visible.begin(); it != m_visible.end();) {
        if (it->first >= first && it->first <= last) {
            ++it;
            continue;
        }
        auto cell = it->second;
        cell->removeFromSuperview();
        if (!cell->reuseIdentifier().empty())
            m_pool[cell->reuseIdentifier()].push_back(cell);
        it = m_visible.erase(it);
    }
    for (int r = first; r >= 0 && r <= last; ++r) {
        // A row that already has its cell is not asked for again; scrolling alone does not refresh
        // its contents.
        if (m_visible.count(r) || !dataSource)
            continue;
        auto cell = dataSource->cellForRow(this, {0, r});
        // A null cell leaves the row blank and unrecorded, so the next layout asks for it again.
        if (!cell)
            continue;
        cell->setFrame(rectForRow(r));
        // The cell may come from another row, and this row may have been selected while out of
        // sight, so both states are set from the table's indexes. The delegate comes after them
        // and can still adjust the cell.
        cell->setSelected(r == m_selected);
        cell->setHighlighted(r == m_highlighted);
        if (tableDelegate)
            tableDelegate->willDisplayCell(this, cell.get(), {0, r});
        addSubview(cell);
        m_visible[r] = cell;
    }
}

void UITableView::scrollToRow(int row, bool animated)
{
    if (row >= 0 && row < numberOfRows())
        setContentOffset({0, rectForRow(row).minY()}, animated);
}

void UITableView::selectRow(int row, bool animated)
{
    if (row < 0 || row >= numberOfRows())
        return;
    if (m_selected >= 0 && m_selected != row)
        deselectRow(m_selected, animated);
    m_selected = row;
    // A row out of sight has no cell; m_selected alone records the choice until layoutRows creates
    // one.
    if (auto* cell = cellForRow(row))
        cell->setSelected(true, animated);
}

void UITableView::deselectRow(int row, bool animated)
{
    if (row != m_selected || row < 0)
        return;
    m_selected = -1;
    if (auto* cell = cellForRow(row))
        cell->setSelected(false, animated);
}

void UITableView::unhighlight()
{
    if (auto* cell = cellForRow(m_highlighted))
        cell->setHighlighted(false);
    m_highlighted = -1;
}

void UITableView::touchesBegan(const UITouchSet& touches, UIEvent& event)
{
    UIScrollView::touchesBegan(touches, event);
    if (touches.empty() || !allowsSelection)
        return;
    int row = rowAtPoint(touches.front()->locationInView(this));
    // This only highlights; selecting waits for tappedAt. A cell with style None gets no highlight
    // but can still be selected.
    if (auto* cell = cellForRow(row); cell && cell->selectionStyle != UITableViewCellSelectionStyle::None) {
        m_highlighted = row;
        cell->setHighlighted(true);
    }
}

void UITableView::touchesMoved(const UITouchSet& touches, UIEvent& event)
{
    UIScrollView::touchesMoved(touches, event);
    if (isDragging())
        unhighlight();
}

void UITableView::touchesCancelled(const UITouchSet& touches, UIEvent& event)
{
    UIScrollView::touchesCancelled(touches, event);
    unhighlight();
}

void UITableView::tappedAt(CGPoint p)
{
    unhighlight();
    if (!allowsSelection)
        return;
    int row = rowAtPoint(p);
    if (row < 0)
        return;
    NSIndexPath chosen{0, row};
    if (tableDelegate)
        chosen = tableDelegate->willSelectRow(this, chosen);
    // The delegate may have redirected the tap to another row, so its answer is checked again; row
    // -1 ends here with the old selection intact.
    if (chosen.row < 0 || chosen.row >= numberOfRows())
        return;
    // Remembered because deselectRow resets m_selected. With row 2 selected, a tap on row 5 calls
    // willSelectRow for 5, didDeselectRow for 2, then didSelectRow for 5. Tapping the selected row
    // again skips the middle call only.
    int previous = m_selected;
    if (previous >= 0 && previous != chosen.row) {
        deselectRow(previous);
        if (tableDelegate)
            tableDelegate->didDeselectRow(this, {0, previous});
    }
    selectRow(chosen.row);
    if (tableDelegate)
        tableDelegate->didSelectRow(this, chosen);
}

void UITableView::describe(std::string& out) const
{
    UIScrollView::describe(out);
    out += " rows=" + std::to_string(numberOfRows());
    if (m_selected >= 0)
        out += " selectedRow=" + std::to_string(m_selected);
}
