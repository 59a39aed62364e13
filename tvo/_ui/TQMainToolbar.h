// The application's main menu bar: one collapsed button that expands into
// a bar of buttons. It sits at one of four places around the screen, hides,
// fades, expands and collapses on the messages 100 to 103, counts button
// presses in the usage statistics and passes every other button tag on to
// its message delegate. Built as its interface file describes (see
// TQMainToolbarViews.h), then awakeFromNib.
#pragma once

#include "MessageHandlerDelegate.h"
#include "UIBarItem.h"
#include "UIButton.h"
#include "UIImageView.h"

enum TQMainToolbarMsg {
    kTQMainToolbarHide = 100,
    kTQMainToolbarShow = 101,
    kTQMainToolbarExpand = 102,
    kTQMainToolbarCollapse = 103,
    kTQNoTouchOutsidePicker = 104,
};

// Told when an expansion starts.
class TQMainToolbarListener {
public:
    virtual ~TQMainToolbarListener() = default;
    virtual void mainbarAboutToExpand() = 0;
};

class TQMainToolbar : public UIImageView, public MessageHandlerDelegate {
public:
    explicit TQMainToolbar(CGRect frame = {});
    const char* className() const override { return "TQMainToolbar"; }

    // The interface file's connections.
    std::shared_ptr<UIButton> collapsedButton;
    std::shared_ptr<UIView> expandedToolBar;
    std::shared_ptr<UIView> labels; // optional

    MessageHandlerDelegate* msgDelegate = nullptr; // not owned
    TQMainToolbarListener* listener = nullptr;     // not owned
    std::string nameForStats;
    bool isAnimated = true;
    int expandMode = 0; // 1: the expanded menu covers the whole screen

    void awakeFromNib();

    // A message from outside: processed, and never sent back to the delegate.
    void receiveMsg(int msg) override;
    // The action of every button of the bar: counted, then processed.
    void toolbarButtonPressed(int senderTag);
    void connectButton(UIControl& button);
    void connectBarItem(UIBarButtonItem& item);

    void processMsg(int msg);
    void doHide(bool hide);
    void doExpand(bool expand);
    // 1 top, 2 bottom in portrait; in landscape 2 the left edge turned,
    // 3 the top and 4 the bottom.
    void setUILocation(int location);
    void fadeToolbar(bool fadeOut);
    void saveToolbarState() { m_wasExpanded = m_isExpanded; }
    void restoreToolbarState() { doExpand(m_wasExpanded); }
    void setViewForExpandedToolbar(std::shared_ptr<UIView> view);
    void centerMainButton();

    bool isExpanded() const { return m_isExpanded; }
    bool isReceivingMsg() const { return m_isReceivingMsg; }
    int uiLocation() const { return m_uiLocation; }
    int orientation() const { return m_orientation; }

    void describe(std::string& out) const override;

private:
    bool m_isReceivingMsg = false;
    bool m_isExpanded = false;
    bool m_wasExpanded = false;
    int m_orientation = 1;
    int m_uiLocation = 1;
};
