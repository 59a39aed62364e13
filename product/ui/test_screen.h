// The host's test screen: one of every kind of view the screens use
// (labels at several sizes, buttons in their states, a switch, segments, a
// text field, a five-row table, a toolbar, a turned view and an alert), so
// the model, the renderer and the hosts can be checked on one picture.
#pragma once

#include "UIAlertView.h"
#include "UIButton.h"
#include "UILabel.h"
#include "UISwitch.h"
#include "UITableView.h"
#include "UITextField.h"
#include "UIToolbar.h"
#include "UIWindow.h"

#include <memory>

class TestScreen : public UITableViewDataSource, public UIAlertViewDelegate {
public:
    // Builds the screen in a new 320 x 480 window and makes it the key window.
    TestScreen();
    ~TestScreen() override;

    // Shows the alert now, or after a delay on the main run loop.
    void showAlert();
    void showAlertAfter(double seconds);

    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UITableView> table;
    std::shared_ptr<UITextField> field;
    std::shared_ptr<UIAlertView> alert;
    std::shared_ptr<UIView> turned;
    std::vector<std::shared_ptr<UIButton>> buttons;
    int lastClickedButton = -1;
    int tableCellsMade = 0;

    int numberOfRows(UITableView*) override { return 5; }
    std::shared_ptr<UITableViewCell> cellForRow(UITableView* table, NSIndexPath indexPath) override;
    void clickedButtonAtIndex(UIAlertView*, int index) override { lastClickedButton = index; }

private:
    uint64_t m_alertTimer = 0;
};
