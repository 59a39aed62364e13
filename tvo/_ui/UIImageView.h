// Image views: show an image (or its highlighted variant) in their bounds.
#pragma once

#include "UIImage.h"
#include "UIView.h"

// Holds a normal and a highlighted image and picks which one is current; touches are off from
// construction.
class UIImageView : public UIView {
public:
    explicit UIImageView(CGRect frame = {}) : UIView(frame) { userInteractionEnabled = false; }
    // The base is built before the image member, so the size is read before the pointer is moved
    // away.
    explicit UIImageView(std::shared_ptr<UIImage> img)
        : UIView(CGRect{{0, 0}, img ? img->size() : CGSize{}}), image(std::move(img))
    {
        userInteractionEnabled = false;
    }
    const char* className() const override { return "UIImageView"; }

    std::shared_ptr<UIImage> image;
    std::shared_ptr<UIImage> highlightedImage;
    bool highlighted = false;

    const UIImage* currentImage() const
    {
        // Without a highlighted image, a highlighted view keeps its normal one.
        return highlighted && highlightedImage ? highlightedImage.get() : image.get();
    }
    CGSize sizeThatFits(CGSize) const override { return image ? image->size() : CGSize{}; }
    void describe(std::string& out) const override
    {
        if (auto* img = currentImage())
            out += " image=\"" + img->name() + "\"";
    }
};
