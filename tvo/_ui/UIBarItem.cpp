// Bar items: their natural width in a bar.
#include "UIBarItem.h"

#include "UITextMeasure.h"

// Picks an item's width in points by priority: explicit width, custom view, space, lone image,
// then title, where text 30.2 wide gives 31 + 20 = 51.
CGFloat UIBarButtonItem::naturalWidth() const
{
    if (width > 0)
        return width;
    if (customView)
        return customView->frame().size.width;
    if (systemItem == UIBarButtonSystemItem::FlexibleSpace || systemItem == UIBarButtonSystemItem::FixedSpace)
        return 0;
    if (image && title.empty())
        return image->size().width + 12;
    return std::ceil(sizeWithFont(title, UIFont::boldSystemFontOfSize(12)).width) + 20;
}
