// A drop-down list button: pressing it opens a list of item buttons hanging
// directly under it in the window; choosing one sets the selected index,
// shows the item as the title and fires a value-changed event.
#pragma once

#include "TQTransparentButton.h"

#include <memory>
#include <string>
#include <variant>
#include <vector>

// An item that knows its display name (the system's list records).
class TQNamedItem {
public:
    virtual ~TQNamedItem() = default;
    virtual std::string getName() const = 0;
};

// A picker item: a plain string or a named item.
using TQPickerItem = std::variant<std::string, std::shared_ptr<const TQNamedItem>>;

class TQButtonPicker : public TQTransparentButton {
public:
    explicit TQButtonPicker(CGRect frame = {});
    ~TQButtonPicker() override;
    const char* className() const override { return "TQButtonPicker"; }

    void awakeFromNib() override;

    double backGroundAlpha = 1.0;
    bool autosetTitle = true;

    void setList(std::vector<TQPickerItem> items);
    void iWasPressed() { showList(!m_listShown); }
    void showList(bool open);
    void listButtonWasPressed(UIButton* itemButton);
    // Selects by index; an index outside the list clears the title.
    void selectItem(int index);
    int getSelectedIndex() const { return m_selectedItemIndex; }
    void enableItem(int index, bool enable);
    void setAlphaValue(double alpha);
    void setButtonTitle(const std::string& title);

    bool isListShown() const { return m_listShown; }
    const std::shared_ptr<UIView>& listView() const { return m_listView; }
    const std::vector<TQPickerItem>& itemsList() const { return m_itemsList; }

    void drawRect(CGContext& context, CGRect rect) override;
    void describe(std::string& out) const override;

private:
    static std::string nameOf(const TQPickerItem& item);
    void closeListView();

    std::shared_ptr<UIView> m_listView;
    std::shared_ptr<UIView> m_listBackground;
    std::vector<TQPickerItem> m_itemsList;
    bool m_listShown = false;
    int m_selectedItemIndex = -1;
};
