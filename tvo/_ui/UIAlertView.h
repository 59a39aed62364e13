// Alerts and action sheets: modal panels of buttons over the key window, in
// its alert layer (above every screen and the keyboard), upright in the
// status bar's orientation when they show.
// A tapped button tells the delegate clickedButtonAtIndex, then
// willDismiss, then didDismiss; a dismissal by the program tells it only
// didDismiss. Button indexes: an alert's cancel button is 0 and the others
// follow in order; a sheet's destructive button comes first, then the
// others, then cancel.
#pragma once

#include "UIButton.h"
#include "UILabel.h"

class UIAlertView;
class UIActionSheet;

class UIAlertViewDelegate {
public:
    virtual ~UIAlertViewDelegate() = default;
    virtual void clickedButtonAtIndex(UIAlertView*, int index) {}
    virtual void alertViewCancel(UIAlertView*) {}
    virtual void willPresentAlertView(UIAlertView*) {}
    virtual void didPresentAlertView(UIAlertView*) {}
    virtual void willDismissWithButtonIndex(UIAlertView*, int index) {}
    virtual void didDismissWithButtonIndex(UIAlertView*, int index) {}
};

class UIActionSheetDelegate {
public:
    virtual ~UIActionSheetDelegate() = default;
    virtual void clickedButtonAtIndex(UIActionSheet*, int index) {}
    virtual void willDismissWithButtonIndex(UIActionSheet*, int index) {}
    virtual void didDismissWithButtonIndex(UIActionSheet*, int index) {}
};

// The panel that holds an alert's or a sheet's texts and buttons.
class UIAlertPanel : public UIView {
public:
    using UIView::UIView;
    const char* className() const override { return "UIAlertPanel"; }
};

// Shared body: the dimmed cover, the panel and the buttons.
class UIModalButtonsView : public UIView {
public:
    int numberOfButtons() const { return int(m_buttons.size()); }
    std::string buttonTitleAtIndex(int index) const;
    bool isVisible() const { return m_visible; }

    void dismissWithClickedButtonIndex(int index, bool animated);
    void describe(std::string& out) const override;

protected:
    UIModalButtonsView();
    void present();
    std::shared_ptr<UIButton> makeButton(const std::string& title, int index);
    void buttonTapped(int index);
    // The delegate's calls, which differ between alerts and sheets.
    virtual void notifyClicked(int index) = 0;
    virtual void notifyWillDismiss(int index) = 0;
    virtual void notifyDidDismiss(int index) = 0;

    std::shared_ptr<UIAlertPanel> m_panel;
    std::shared_ptr<UILabel> m_title;
    std::shared_ptr<UILabel> m_message;
    std::vector<std::shared_ptr<UIButton>> m_buttons;
    bool m_visible = false;
};

class UIAlertView : public UIModalButtonsView {
public:
    // Empty cancel title: no cancel button.
    UIAlertView(std::string title, std::string message, UIAlertViewDelegate* delegate,
                const std::string& cancelButtonTitle, const std::vector<std::string>& otherButtonTitles = {});
    const char* className() const override { return "UIAlertView"; }

    std::string title() const { return m_title->text; }
    std::string message() const { return m_message->text; }
    UIAlertViewDelegate* delegate;
    int addButtonWithTitle(const std::string& title);
    int cancelButtonIndex() const { return m_cancelIndex; }
    int firstOtherButtonIndex() const;

    // Adds the alert over the key window's views; nothing without a key window.
    void show();
    void layoutSubviews() override;

protected:
    void notifyClicked(int index) override;
    void notifyWillDismiss(int index) override;
    void notifyDidDismiss(int index) override;

private:
    int m_cancelIndex = -1;
};

class UIActionSheet : public UIModalButtonsView {
public:
    UIActionSheet(std::string title, UIActionSheetDelegate* delegate, const std::string& cancelButtonTitle,
                  const std::string& destructiveButtonTitle, const std::vector<std::string>& otherButtonTitles = {});
    const char* className() const override { return "UIActionSheet"; }

    std::string title() const { return m_title->text; }
    UIActionSheetDelegate* delegate;
    int cancelButtonIndex() const { return m_cancelIndex; }
    int destructiveButtonIndex() const { return m_destructiveIndex; }

    // Shown over the given view's window.
    void showInView(UIView* view);
    void layoutSubviews() override;

protected:
    void notifyClicked(int index) override;
    void notifyWillDismiss(int index) override;
    void notifyDidDismiss(int index) override;

private:
    int m_cancelIndex = -1;
    int m_destructiveIndex = -1;
};
