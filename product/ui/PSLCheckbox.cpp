// The checkbox's images and state.
#include "PSLCheckbox.h"

// Keeps a checked and an unchecked image and swaps them between the button's normal and
// highlighted states whenever setChecked really changes the flag.
void PSLCheckbox::awakeFromNib() { doInit(); }

void PSLCheckbox::doInit()
{
    if (!m_uncheckedImage)
        m_uncheckedImage = imageForState(UIControlStateNormal);
    if (!m_checkedImage)
        m_checkedImage = imageForState(UIControlStateHighlighted);
}

void PSLCheckbox::setChecked(bool checked)
{
    if (checked == m_checked)
        return;
    m_checked = checked;
    updateImages();
}

void PSLCheckbox::setImage(std::shared_ptr<UIImage> image, uint32_t state)
{
    if (state == UIControlStateNormal)
        m_uncheckedImage = image;
    else if (state == UIControlStateHighlighted)
        m_checkedImage = image;
    UIButton::setImage(std::move(image), state);
}

void PSLCheckbox::updateImages()
{
    UIButton::setImage(m_checked ? m_checkedImage : m_uncheckedImage, UIControlStateNormal);
    UIButton::setImage(m_checked ? m_uncheckedImage : m_checkedImage, UIControlStateHighlighted);
}

CGRect PSLCheckbox::imageRectForContentRect(CGRect content) const
{
    auto current = currentImage();
    CGSize size = current ? current->size() : CGSize{};
    CGSize unchecked = m_uncheckedImage ? m_uncheckedImage->size() : CGSize{};
    // Both images share the left and bottom edges of the centred unchecked image. In a 40 by 40
    // content at the origin, an unchecked 20 by 20 and a current 20 by 26 image give x = 10 and y
    // = 10 + (20 - 26) = 4, so the bottom stays at 30.
    return {{content.origin.x + (content.size.width - unchecked.width) / 2,
             content.origin.y + (content.size.height - unchecked.height) / 2 + (unchecked.height - size.height)},
            size};
}
