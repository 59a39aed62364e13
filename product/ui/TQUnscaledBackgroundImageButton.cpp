// The unscaled button's background rectangle.
#include "TQUnscaledBackgroundImageButton.h"

// Sizes a button's current background image against its normal-state image.
CGRect TQUnscaledBackgroundImageButton::backgroundRectForBounds(CGRect bounds) const
{
    auto normal = backgroundImageForState(UIControlStateNormal);
    auto current = currentBackgroundImage();
    if (!normal || !current)
        return bounds;
    const CGSize n = normal->size(), c = current->size();
    if (n.width <= 0 || n.height <= 0)
        return bounds;
    // With bounds 100 wide at x 0, a normal image 50 wide and a current one 60, the width is 120
    // and x becomes -10.
    const CGFloat width = bounds.size.width * c.width / n.width;
    const CGFloat height = bounds.size.height * c.height / n.height;
    return {{bounds.origin.x - (width - bounds.size.width) / 2, bounds.origin.y - (height - bounds.size.height) / 2},
            {width, height}};
}
