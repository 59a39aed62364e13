// The list cells' set-up: a clear background view holding the grey bar
// below the content, and the disclosure button.
#include "PSLTableViewCell.h"

#include "UIImageView.h"

namespace {

// A clear view the size of the content view, holding "graybar.png" at
// three-quarter opacity, placed below everything else of the cell.
std::shared_ptr<UIView> installGrayBar(UITableViewCell& cell, CGFloat width, CGFloat barHeight)
{
    cell.backgroundColor = UIColor::clearColor();
    // The background copies the content view's frame as it stands at this moment, so both
    // constructors set the cell's frame and lay it out before they call this.
    auto background = std::make_shared<UIView>(cell.contentView().frame());
    background->userInteractionEnabled = false;
    auto bar = std::make_shared<UIImageView>(UIImage::imageNamed("graybar.png"));
    bar->setFrame(CGRectMake(0, 0, width, barHeight));
    bar->setAlpha(0.75);
    background->addSubview(bar);
    // Index 0 puts the background beneath the subviews the cell already has, so the bar cannot
    // cover the row's content.
    cell.insertSubviewAtIndex(background, 0);
    return background;
}

} // namespace

std::shared_ptr<UIButton> makeDisclosureButton(CGRect frame)
{
    auto button = std::make_shared<UIButton>(frame, UIButtonType::Custom);
    auto normal = UIImage::imageNamed("disclosure.png");
    // Normal, disabled and selected share one image, so the button looks different only while it
    // is pressed.
    button->setImage(normal, UIControlStateNormal);
    button->setImage(normal, UIControlStateDisabled);
    button->setImage(normal, UIControlStateSelected);
    button->setImage(UIImage::imageNamed("disclosure_highlighted.png"), UIControlStateHighlighted);
    // The pressed state has its own image, so UIKit's automatic darkening is turned off and does
    // not tint it as well.
    button->adjustsImageWhenHighlighted = false;
    return button;
}

std::shared_ptr<UILabel> makeWhiteCellLabel(CGRect frame, UIFont font)
{
    auto label = std::make_shared<UILabel>(frame);
    label->font = font;
    label->textColor = UIColor::whiteColor();
    label->backgroundColor = UIColor::clearColor();
    return label;
}

PSLTableViewCell::PSLTableViewCell(CGRect frame, std::string reuseIdentifier)
    : UITableViewCell(UITableViewCellStyle::Default, std::move(reuseIdentifier))
{
    setFrame(frame);
    layoutSubviews();
    // The bar is 48 points high whatever height the frame has; only its width follows the frame.
    // The button below does take its height from the frame.
    m_backgroundView = installGrayBar(*this, frame.size.width, 48);
    m_accessoryControl = makeDisclosureButton(CGRectMake(0, 0, 32, frame.size.height));
}

void PSLTableViewCell::setEnableAccessory(bool)
{
    if (m_enableAccessory && accessoryView) {
        accessoryView->removeFromSuperview();
        accessoryView.reset();
        layoutSubviews();
    }
    m_enableAccessory = false;
}

PSLTableViewCell2::PSLTableViewCell2(CGRect frame, std::string reuseIdentifier)
    : UITableViewCell(UITableViewCellStyle::Default, std::move(reuseIdentifier))
{
    setFrame(frame);
    layoutSubviews();
    m_backgroundView = installGrayBar(*this, frame.size.width, 63);
    // Without a selection style, a tapped row shows no highlight over the bar.
    selectionStyle = UITableViewCellSelectionStyle::None;
}
