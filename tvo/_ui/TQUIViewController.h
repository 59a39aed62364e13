// A light view controller (not a UIViewController): it owns one view built
// as its interface file describes, turns it once for landscape at the first
// access, counts its button presses in the usage statistics under the
// statistics prefix and the button's tag, and passes the tags on as
// messages. The info screen and the maker's settings screen are of this kind.
#pragma once

#include "MessageHandlerDelegate.h"
#include "UIControl.h"

#include <memory>
#include <string>

// Told by a screen switcher before it shows or closes a view.
class MultiViewControllerDelegate {
public:
    virtual ~MultiViewControllerDelegate() = default;
    virtual void aboutToShowView(UIView* view) = 0;
    virtual void aboutToCloseView(UIView* view) = 0;
};

class TQUIViewController : public MessageHandlerDelegate, public MultiViewControllerDelegate {
public:
    TQUIViewController() = default;
    ~TQUIViewController() override = default;
    TQUIViewController(const TQUIViewController&) = delete;
    TQUIViewController& operator=(const TQUIViewController&) = delete;

    MessageHandlerDelegate* msgDelegate = nullptr; // not owned
    std::string nameForStats;

    // The view; the first access turns it a quarter turn about the main
    // screen's middle when the status bar is in landscape.
    const std::shared_ptr<UIView>& view();

    // The action of the screen's buttons: counts "<nameForStats><tag>" when
    // a prefix is set, then passes the tag on.
    void buttonPressed(UIControl* sender);
    // Connects a button's touch-up-inside to buttonPressed.
    void connectButton(UIControl& button);

    void receiveMsg(int msg) override;

    // Hook for subclasses, run when a switcher is about to show this view.
    virtual void willShowView() {}
    void aboutToShowView(UIView* view) override;
    void aboutToCloseView(UIView*) override {}

protected:
    // What the interface file connects: the screen's root view.
    void setView(std::shared_ptr<UIView> view) { m_view = std::move(view); }

private:
    std::shared_ptr<UIView> m_view;
    bool m_checkRotation = true;
};

// The maker's settings screen (message 1007): a plain screen of this kind.
class TQCommonSettingsViewController : public TQUIViewController {};
