// A checkbox made from a button: the normal image shows the current state
// and the highlighted image the state a press will give.
#pragma once

#include "UIButton.h"

class PSLCheckbox : public UIButton {
public:
    explicit PSLCheckbox(CGRect frame = {}) : UIButton(frame, UIButtonType::Custom) {}
    const char* className() const override { return "PSLCheckbox"; }

    // After loading from an interface file: the normal image becomes the
    // unchecked one and the highlighted image the checked one, unless set.
    void awakeFromNib();

    bool checked() const { return m_checked; }
    void setChecked(bool checked);
    // The normal image is also kept as the unchecked image, the highlighted
    // one as the checked image.
    void setImage(std::shared_ptr<UIImage> image, uint32_t state);
    void updateImages();
    const std::shared_ptr<UIImage>& checkedImage() const { return m_checkedImage; }
    const std::shared_ptr<UIImage>& uncheckedImage() const { return m_uncheckedImage; }

    // The current image, centred on the unchecked image's place and
    // standing on its bottom edge, so a taller checked image grows upward.
    CGRect imageRectForContentRect(CGRect contentRect) const override;

protected:
    // A tap toggles the state once, before the touch-up actions run, so
    // every receiver reads the new state.
    void tappedInside(CGPoint) override { setChecked(!m_checked); }

private:
    void doInit();
    bool m_checked = false;
    std::shared_ptr<UIImage> m_checkedImage;
    std::shared_ptr<UIImage> m_uncheckedImage;
};
