// A short notice over the window's views (under its alerts), upright in the
// status bar's orientation: one line or two of text that takes no touches
// and fades away after a few seconds. A new notice replaces the one shown.
#pragma once

#include "UILabel.h"

#include <string>

class UIWindow;

class TQNoticeView : public UIView {
public:
    static constexpr double kShownSeconds = 3.0;
    static constexpr double kFadeSeconds = 0.5;

    // Shows the text over the window; the view, kept by the window until
    // it has faded.
    static std::shared_ptr<TQNoticeView> show(UIWindow& window, const std::string& text);

    const char* className() const override { return "TQNoticeView"; }
    const std::string& text() const { return m_label->text; }

private:
    TQNoticeView();
    void layoutSubviews() override;

    std::shared_ptr<UIView> m_panel;
    std::shared_ptr<UILabel> m_label;
};
