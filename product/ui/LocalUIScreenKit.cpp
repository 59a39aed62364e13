// The parts of the main controller's screens.
#include "LocalUIScreenKit.h"

#include "PSLScreenColors.h"

#include <algorithm>

// build is stored here and first run in loadView, so whatever it captures must still be alive
// then.
LocalUIScreen::LocalUIScreen(std::string title, std::function<void(UIView&)> build) : m_build(std::move(build))
{
    setTitle(title);
    wantsFullScreenLayout = true; // laid out for the whole 320 x 480, under the top bar
}

// Fills the new view before setView hands it over. m_build is kept afterwards, so a further load
// builds fresh subviews; an empty one leaves the bare background.
void LocalUIScreen::loadView()
{
    auto view = makeScreenView();
    if (m_build)
        m_build(*view);
    setView(view);
}

std::shared_ptr<UIView> makeScreenView(bool clear)
{
    auto view = std::make_shared<UIView>(CGRectMake(0, 0, 320, 480));
    view->backgroundColor = clear ? UIColor::clearColor() : kScreenBackground;
    // A clear view must not claim to be opaque, or what lies behind it might not be drawn.
    view->opaque = !clear;
    return view;
}

std::shared_ptr<UILabel> makeHeading(const std::string& text, CGRect frame, double size)
{
    auto label = std::make_shared<UILabel>(frame);
    label->text = text;
    label->font = UIFont::boldSystemFontOfSize(size);
    label->textColor = UIColor::whiteColor();
    label->backgroundColor = UIColor::clearColor();
    label->textAlignment = UITextAlignment::Center;
    // A text too wide for the frame shrinks from size, down to 10 points at the least.
    label->adjustsFontSizeToFitWidth = true;
    label->minimumFontSize = 10;
    return label;
}

std::shared_ptr<UILabel> makeBodyText(const std::string& text, CGRect frame, double size)
{
    auto label = std::make_shared<UILabel>(frame);
    label->text = text;
    label->font = UIFont::systemFontOfSize(size);
    label->textColor = UIColor::rgba(0.88, 0.90, 0.95);
    label->backgroundColor = UIColor::clearColor();
    // 0 lets the text wrap over as many lines as it needs; like the font, it must be set before
    // sizeThatFits measures.
    label->numberOfLines = 0;
    // Top aligned: the label is as tall as its text, at most the frame.
    const CGSize fitted = label->sizeThatFits(frame.size);
    // In a 200 by 40 frame, text 17 high gives a label 17 high, and text 60 high is held at 40;
    // the width stays 200.
    label->setFrame(CGRectMake(frame.origin.x, frame.origin.y, frame.size.width,
                               std::min(frame.size.height, fitted.height)));
    return label;
}

// The tag lets one action serve several buttons: the products screen passes row + 1, and addbutton
// takes the 1 off again, treating 0 as no row.
std::shared_ptr<UIButton> makeMenuButton(const std::string& title, CGRect frame, std::function<void(UIControl*)> action,
                                         int tag)
{
    auto button = std::make_shared<UIButton>(frame, UIButtonType::RoundedRect);
    button->setTitle(title, UIControlStateNormal);
    button->font = UIFont::boldSystemFontOfSize(17);
    button->tag = tag;
    if (action)
        button->addTarget(button.get(), std::move(action), UIControlEventTouchUpInside);
    return button;
}

// As in UIKit, the item set here labels the back button shown on the screen pushed on top of this
// one, not on this screen itself.
void setBackButtonTitle(UIViewController& screen, const std::string& title)
{
    screen.navigationItem().backBarButtonItem = std::make_shared<UIBarButtonItem>(title, UIBarButtonItemStyle::Bordered);
}
