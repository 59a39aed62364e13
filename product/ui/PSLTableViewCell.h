// The list screens' cells: a grey bar behind the row, and for
// PSLTableViewCell a disclosure button kept as the accessory control.
#pragma once

#include "UIButton.h"
#include "UILabel.h"
#include "UITableView.h"

// The disclosure button of the cells and the performance cell view:
// "disclosure.png", "disclosure_highlighted.png" while pressed.
std::shared_ptr<UIButton> makeDisclosureButton(CGRect frame);

// A label of the cell views: white text on a clear ground.
std::shared_ptr<UILabel> makeWhiteCellLabel(CGRect frame, UIFont font);

class PSLTableViewCell : public UITableViewCell {
public:
    explicit PSLTableViewCell(CGRect frame, std::string reuseIdentifier = "");
    const char* className() const override { return "PSLTableViewCell"; }

    bool enableAccessory() const { return m_enableAccessory; }
    // Only ever takes the accessory away: removes the accessory view when the
    // flag is set, and clears the flag.
    void setEnableAccessory(bool enable);
    // The disclosure button made at set-up; not installed in the cell.
    const std::shared_ptr<UIButton>& accessoryControl() const { return m_accessoryControl; }
    UIView& backgroundView() { return *m_backgroundView; }

private:
    bool m_enableAccessory = false;
    std::shared_ptr<UIButton> m_accessoryControl;
    std::shared_ptr<UIView> m_backgroundView;
};

class PSLTableViewCell2 : public UITableViewCell {
public:
    explicit PSLTableViewCell2(CGRect frame, std::string reuseIdentifier = "");
    const char* className() const override { return "PSLTableViewCell2"; }
    UIView& backgroundView() { return *m_backgroundView; }

private:
    std::shared_ptr<UIView> m_backgroundView;
};
