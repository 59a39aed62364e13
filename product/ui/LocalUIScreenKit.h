// The parts the main controller's screens are made of: a full-screen view on
// the screens' background (or clear, over the OpenGL drawing), headings,
// wrapped body text, and the menu buttons that send an action to the
// controller.
#pragma once

#include "UIButton.h"
#include "UILabel.h"
#include "UIViewController.h"

#include <functional>
#include <memory>
#include <string>

// The top of a screen's content under the top bar (the bar lies over the
// first 44 points of every screen but the start screen).
inline constexpr CGFloat kScreenContentTop = 56;

// A view controller whose view is made on first use by `build`.
class LocalUIScreen : public UIViewController {
public:
    LocalUIScreen(std::string title, std::function<void(UIView&)> build);
    void loadView() override;

private:
    std::function<void(UIView&)> m_build;
};

// A 320 x 480 view; clear when it lies over the OpenGL drawing.
std::shared_ptr<UIView> makeScreenView(bool clear = false);
std::shared_ptr<UILabel> makeHeading(const std::string& text, CGRect frame, double size);
// Wrapped text, as many lines as it needs within the frame.
std::shared_ptr<UILabel> makeBodyText(const std::string& text, CGRect frame, double size = 15);
// A rounded button whose touch-up inside runs the action.
std::shared_ptr<UIButton> makeMenuButton(const std::string& title, CGRect frame, std::function<void(UIControl*)> action,
                                         int tag = 0);
// The title of the back button on the screens pushed above `screen`.
void setBackButtonTitle(UIViewController& screen, const std::string& title);
