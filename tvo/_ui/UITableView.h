// Tables: one section of rows in a scroll view. Only the rows in sight have
// cells; a cell that scrolls out goes to a pool by its reuse identifier, and
// the data source takes cells from that pool before making new ones.
#pragma once

#include "UIImageView.h"
#include "UILabel.h"
#include "UIScrollView.h"

#include <map>

enum class UITableViewCellStyle { Default = 0, Value1 = 1, Value2 = 2, Subtitle = 3 };
enum class UITableViewCellAccessoryType { None = 0, DisclosureIndicator, DetailDisclosureButton, Checkmark };
enum class UITableViewCellSelectionStyle { None = 0, Blue, Gray };

class UITableViewCell : public UIView {
public:
    explicit UITableViewCell(UITableViewCellStyle style = UITableViewCellStyle::Default, std::string reuseIdentifier = "");
    const char* className() const override { return "UITableViewCell"; }

    const std::string& reuseIdentifier() const { return m_reuseIdentifier; }
    UITableViewCellStyle style() const { return m_style; }
    UIView& contentView() { return *m_content; }
    UILabel& textLabel() { return *m_text; }
    UILabel& detailTextLabel() { return *m_detail; }
    UIImageView& imageView() { return *m_image; }
    const UILabel& textLabel() const { return *m_text; }
    const UILabel& detailTextLabel() const { return *m_detail; }
    const UIImageView& imageView() const { return *m_image; }

    UITableViewCellAccessoryType accessoryType = UITableViewCellAccessoryType::None;
    std::shared_ptr<UIView> accessoryView;
    UITableViewCellSelectionStyle selectionStyle = UITableViewCellSelectionStyle::Blue;
    bool isSelected() const { return m_selected; }
    virtual void setSelected(bool selected, bool animated = false) { m_selected = selected; }
    bool isHighlighted() const { return m_highlighted; }
    virtual void setHighlighted(bool highlighted, bool animated = false) { m_highlighted = highlighted; }

    // Before the cell is handed out again from the reuse pool.
    virtual void prepareForReuse();
    void layoutSubviews() override;
    void describe(std::string& out) const override;

private:
    UITableViewCellStyle m_style;
    std::string m_reuseIdentifier;
    std::shared_ptr<UIView> m_content;
    std::shared_ptr<UILabel> m_text;
    std::shared_ptr<UILabel> m_detail;
    std::shared_ptr<UIImageView> m_image;
    bool m_selected = false;
    bool m_highlighted = false;
};

class UITableView;

class UITableViewDataSource {
public:
    virtual ~UITableViewDataSource() = default;
    virtual int numberOfRows(UITableView* table) = 0;
    virtual std::shared_ptr<UITableViewCell> cellForRow(UITableView* table, NSIndexPath indexPath) = 0;
};

class UITableViewDelegate : public UIScrollViewDelegate {
public:
    virtual CGFloat heightForRow(UITableView* table, NSIndexPath indexPath);
    // The row to select instead, or row -1 to select nothing.
    virtual NSIndexPath willSelectRow(UITableView*, NSIndexPath indexPath) { return indexPath; }
    virtual void didSelectRow(UITableView*, NSIndexPath) {}
    virtual void didDeselectRow(UITableView*, NSIndexPath) {}
    virtual void willDisplayCell(UITableView*, UITableViewCell*, NSIndexPath) {}
};

enum class UITableViewStyle { Plain = 0, Grouped = 1 };

class UITableView : public UIScrollView {
public:
    explicit UITableView(CGRect frame = {}, UITableViewStyle style = UITableViewStyle::Plain);
    const char* className() const override { return "UITableView"; }

    UITableViewDataSource* dataSource = nullptr;
    UITableViewDelegate* tableDelegate = nullptr;
    CGFloat rowHeight = 44;
    UIColor separatorColor = UIColor::white(0.88);
    bool allowsSelection = true;
    // Shown in the table while it has no rows (nothing when empty), so that
    // an empty list reads as one rather than as a blank screen.
    void setEmptyText(const std::string& text);
    const std::string& emptyText() const { return m_emptyText; }
    UITableViewStyle tableStyle() const { return m_style; }

    // Asks the data source again: row count, heights and the visible cells.
    void reloadData();
    // A cell from the pool for the identifier, or null (the caller makes one).
    std::shared_ptr<UITableViewCell> dequeueReusableCell(const std::string& identifier);

    int numberOfRows() const { return int(m_rowTops.size()) - 1; }
    CGRect rectForRow(int row) const;
    // Row under a point of the content, -1 when none.
    int rowAtPoint(CGPoint contentPoint) const;
    // The cell of a visible row; null for rows out of sight.
    UITableViewCell* cellForRow(int row) const;
    std::vector<UITableViewCell*> visibleCells() const;
    std::vector<int> visibleRows() const;
    void scrollToRow(int row, bool animated = false);

    // Programmatic selection tells the delegate nothing.
    void selectRow(int row, bool animated = false);
    void deselectRow(int row, bool animated = false);
    int selectedRow() const { return m_selected; }

    void layoutSubviews() override;
    void touchesBegan(const UITouchSet& touches, UIEvent& event) override;
    void touchesMoved(const UITouchSet& touches, UIEvent& event) override;
    void touchesCancelled(const UITouchSet& touches, UIEvent& event) override;
    void describe(std::string& out) const override;

protected:
    void contentOffsetChanged() override { layoutRows(); }
    void tappedAt(CGPoint contentPoint) override;

private:
    void layoutRows();
    void unhighlight();
    void showEmptyText(bool empty);
    std::string m_emptyText;
    std::shared_ptr<UILabel> m_emptyLabel;
    UITableViewStyle m_style;
    std::vector<CGFloat> m_rowTops{0}; // rows + 1 entries
    std::map<int, std::shared_ptr<UITableViewCell>> m_visible;
    std::map<std::string, std::vector<std::shared_ptr<UITableViewCell>>> m_pool;
    int m_selected = -1;
    int m_highlighted = -1;
};
