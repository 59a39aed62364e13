// Drawing of every kind of view of the screen-object model.
#include "UIDrawViews.h"

#include "UIAlertView.h"
#include "UIButton.h"
#include "UICairoContext.h"
#include "UIImageView.h"
#include "UILabel.h"
#include "UINavigationBar.h"
#include "UIRenderText.h"
#include "UIScaledImageCache.h"
#include "UISearchBar.h"
#include "UISwitch.h"
#include "UITabBarController.h"
#include "UITableView.h"
#include "UITextField.h"
#include "UITextView.h"
#include "UIToolbar.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

namespace {

void setColor(cairo_t* cr, const UIColor& c) { cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha); }

// Adds its rectangle to the current path and fills the whole of it, so callers come here with an
// empty path. A clear colour returns before cairo is touched, leaving path and source as they
// were.
void fillRect(cairo_t* cr, CGRect r, const UIColor& c)
{
    if (c.isClear())
        return;
    setColor(cr, c);
    cairo_rectangle(cr, r.origin.x, r.origin.y, r.size.width, r.size.height);
    cairo_fill(cr);
}

// Fills the path the caller has built; r just sets where the two colours lie. The path is gone
// afterwards, so a caller that also wants an outline has to build it again.
void verticalGradient(cairo_t* cr, CGRect r, UIColor top, UIColor bottom)
{
    cairo_pattern_t* p = cairo_pattern_create_linear(0, r.minY(), 0, r.maxY());
    cairo_pattern_add_color_stop_rgba(p, 0, top.red, top.green, top.blue, top.alpha);
    cairo_pattern_add_color_stop_rgba(p, 1, bottom.red, bottom.green, bottom.blue, bottom.alpha);
    cairo_set_source(cr, p);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(p);
    cairo_new_path(cr);
}

void drawImage(cairo_t* cr, const UIImage& image, CGRect into, double alpha = 1)
{
    // Also keeps the scale below from dividing by zero, and an empty target from giving cairo a
    // matrix it cannot invert.
    if (image.pixelWidth() == 0 || image.pixelHeight() == 0 || into.isEmpty())
        return;
    cairo_save(cr);
    cairo_translate(cr, into.origin.x, into.origin.y);
    // From here one unit is one image pixel: 64 pixels drawn into 32 points scale by 0.5.
    cairo_scale(cr, into.size.width / image.pixelWidth(), into.size.height / image.pixelHeight());
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    // The matrix includes the caller's own scale, so those 64 pixels in 32 points under a scale of
    // 2 come out at exactly 1. On whole offsets no resampling is needed and the image is painted
    // directly, past the cache.
    const bool pixelForPixel = m.xx == 1 && m.yy == 1 && m.xy == 0 && m.yx == 0 && m.x0 == std::floor(m.x0) &&
                               m.y0 == std::floor(m.y0);
    if (pixelForPixel) {
        cairo_surface_t* s = imageSurface(image);
        cairo_set_source_surface(cr, s, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_paint_with_alpha(cr, alpha);
        // The context's source keeps its own reference, so ours can go once the image is painted.
        cairo_surface_destroy(s);
    } else {
        // Filtered once for this transform, then only composited.
        UIScaledImageCache::forThisThread().paint(cr, image, CAIRO_FILTER_GOOD, alpha);
    }
    cairo_restore(cr);
}

// Where an image of this size lies in the box. The result may stick out of the box, since nothing
// is clipped here; modes without a case of their own stretch the image to the box.
CGRect fitted(CGSize image, CGRect box, UIViewContentMode mode)
{
    if (image.width <= 0 || image.height <= 0)
        return box;
    switch (mode) {
    case UIViewContentMode::ScaleAspectFit:
    case UIViewContentMode::ScaleAspectFill: {
        // A 100 x 50 image in a 200 x 200 box has scales 2 and 4. Fit takes 2 and gives 200 x 100,
        // centred with 50 free above and below; fill takes 4 and gives 400 x 200, with 100 over on
        // each side.
        double sx = box.size.width / image.width, sy = box.size.height / image.height;
        double s = mode == UIViewContentMode::ScaleAspectFit ? std::min(sx, sy) : std::max(sx, sy);
        CGSize sz{image.width * s, image.height * s};
        return {{box.midX() - sz.width / 2, box.midY() - sz.height / 2}, sz};
    }
    case UIViewContentMode::Center:
        return {{box.midX() - image.width / 2, box.midY() - image.height / 2}, image};
    case UIViewContentMode::Left:
        return {{box.minX(), box.midY() - image.height / 2}, image};
    case UIViewContentMode::Right:
        return {{box.maxX() - image.width, box.midY() - image.height / 2}, image};
    default:
        return box;
    }
}

const UIColor kBlue = UIColor::rgba(0.20, 0.42, 0.86);

// Draws the box, then either the image or the title. A disabled item fades all of these to 0.4. A
// Plain item has no box, and since pressing darkens just the box, its pressed state does not show.
void drawBarButton(cairo_t* cr, const UIBarButtonItem& item, CGRect r, bool dark, bool pressed)
{
    if (item.isSpace() || item.customView)
        return;
    double alpha = item.enabled ? 1 : 0.4;
    if (item.style != UIBarButtonItemStyle::Plain) {
        roundedRectPath(cr, r.insetBy(0.5, 0.5), 5);
        UIColor fill = item.style == UIBarButtonItemStyle::Done ? kBlue : (dark ? UIColor::white(0.22) : UIColor::rgba(0.36, 0.46, 0.60));
        if (pressed)
            fill = UIColor::rgba(fill.red * 0.7, fill.green * 0.7, fill.blue * 0.7);
        fill.alpha *= alpha;
        setColor(cr, fill);
        cairo_fill_preserve(cr);
        setColor(cr, UIColor::white(0, 0.5 * alpha));
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    }
    // A title wins over an image when an item has both.
    if (item.image && item.title.empty()) {
        CGSize s = item.image->size();
        drawImage(cr, *item.image, {{r.midX() - s.width / 2, r.midY() - s.height / 2}, s}, alpha);
        return;
    }
    TextStyle style{UIFont::boldSystemFontOfSize(12), UIColor::white(1, alpha), UITextAlignment::Center};
    drawText(cr, item.title, r, style);
}

void drawBarBackground(cairo_t* cr, CGRect b, bool dark)
{
    cairo_rectangle(cr, b.origin.x, b.origin.y, b.size.width, b.size.height);
    if (dark)
        verticalGradient(cr, b, UIColor::white(0.30), UIColor::white(0.06));
    else
        verticalGradient(cr, b, UIColor::rgba(0.69, 0.74, 0.80), UIColor::rgba(0.43, 0.52, 0.63));
    // A half-transparent dark line on the last point row sets the bar off from what lies below it.
    fillRect(cr, {{b.origin.x, b.maxY() - 1}, {b.size.width, 1}}, UIColor::white(0, 0.5));
}

void drawLabel(cairo_t* cr, const UILabel& l, CGRect b)
{
    UIColor color = l.highlighted ? l.highlightedTextColor : l.textColor;
    // Halves the text's own opacity; the shadow below keeps its colour as set.
    if (!l.enabled)
        color.alpha *= 0.5;
    TextStyle style{l.fittedFont(), color, l.textAlignment, l.numberOfLines,
                    l.numberOfLines != 1, l.lineBreakMode != UILineBreakMode::Clip};
    // The shadow goes first so that the text covers it. Its box is moved by the offset but keeps
    // its size, so both copies break into the same lines.
    if (!l.shadowColor.isClear()) {
        TextStyle shadow = style;
        shadow.color = l.shadowColor;
        drawText(cr, l.text, {{b.origin.x + l.shadowOffset.width, b.origin.y + l.shadowOffset.height}, b.size}, shadow);
    }
    drawText(cr, l.text, b, style);
}

// Paints a background, then the image, then the title. A background image replaces both the
// rounded shape and the background colour.
void drawButton(cairo_t* cr, const UIButton& button, CGRect b)
{
    const bool highlighted = button.isHighlighted();
    const bool enabled = button.isEnabled();
    if (auto bg = button.currentBackgroundImage()) {
        // Full strength unless the button is disabled and asks for the change; the image further
        // down follows the same rule.
        drawImage(cr, *bg, button.backgroundRectForBounds(b), enabled || !button.adjustsImageWhenDisabled ? 1 : 0.5);
    } else if (button.buttonType() == UIButtonType::RoundedRect) {
        roundedRectPath(cr, b.insetBy(0.5, 0.5), 9);
        // A background colour of the button's own gives a flat fill, with a blue in its place
        // while highlighted. Without one the highlight is a gradient and the resting state plain
        // white.
        if (!button.backgroundColor.isClear()) {
            UIColor fill = button.backgroundColor;
            if (highlighted)
                fill = UIColor::rgba(0.2, 0.4, 0.9, 0.9);
            setColor(cr, fill);
            cairo_fill_preserve(cr);
        } else if (highlighted) {
            verticalGradient(cr, b, UIColor::rgba(0.30, 0.55, 0.96), UIColor::rgba(0.10, 0.32, 0.80));
            // verticalGradient has dropped the path, so it is built again for the outline below;
            // the other two branches preserve theirs.
            roundedRectPath(cr, b.insetBy(0.5, 0.5), 9);
        } else {
            setColor(cr, UIColor::white(1, enabled ? 1 : 0.6));
            cairo_fill_preserve(cr);
        }
        setColor(cr, button.isSelected() ? kBlue : UIColor::white(0.55, enabled ? 1 : 0.6));
        cairo_set_line_width(cr, button.isSelected() ? 2 : 1);
        cairo_stroke(cr);
    } else {
        fillRect(cr, b, button.backgroundColor);
    }
    CGRect content = button.contentRectForBounds(b);
    std::string title = button.currentTitle();
    if (auto image = button.currentImage()) {
        CGRect at = button.imageRectForContentRect(content);
        CGFloat textWidth = title.empty() ? 0 : measureText(title, button.font, 0, 1).width;
        double alpha = !enabled && button.adjustsImageWhenDisabled ? 0.5 : 1;
        drawImage(cr, *image, at, alpha);
        if (highlighted && button.adjustsImageWhenHighlighted) {
            // The shade covers the image's whole rectangle, its transparent parts too.
            cairo_rectangle(cr, at.origin.x, at.origin.y, at.size.width, at.size.height);
            setColor(cr, UIColor::white(0, 0.3));
            cairo_fill(cr);
        }
        // The title's box becomes exactly as wide as the text and starts at the image's right
        // edge, so the centred text sits against the image. With that edge at 40 and a text 60
        // wide, the box runs from 40 to 100.
        content = {{at.maxX(), content.origin.y}, {textWidth, content.size.height}};
    }
    TextStyle style{button.font, button.currentTitleColor(), UITextAlignment::Center};
    drawText(cr, title, content, style);
}

void drawSwitch(cairo_t* cr, const UISwitch& s, CGRect b)
{
    roundedRectPath(cr, b.insetBy(0.5, 0.5), b.size.height / 2);
    if (s.isOn())
        verticalGradient(cr, b, UIColor::rgba(0.16, 0.44, 0.90), UIColor::rgba(0.30, 0.60, 1.0));
    else
        verticalGradient(cr, b, UIColor::white(0.85), UIColor::white(1));
    // The gradient used up the track's path; this one is for the outline.
    roundedRectPath(cr, b.insetBy(0.5, 0.5), b.size.height / 2);
    setColor(cr, UIColor::white(0.45));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    // The knob leaves one point free around it. For a 94 x 27 switch it is 25 wide and starts at
    // 68 when on, at 1 when off.
    CGFloat knob = b.size.height - 2;
    CGFloat kx = s.isOn() ? b.maxX() - knob - 1 : b.minX() + 1;
    cairo_arc(cr, kx + knob / 2, b.midY(), knob / 2, 0, 2 * M_PI);
    verticalGradient(cr, {{kx, b.minY()}, {knob, knob}}, UIColor::white(1), UIColor::white(0.82));
    cairo_arc(cr, kx + knob / 2, b.midY(), knob / 2, 0, 2 * M_PI);
    setColor(cr, UIColor::white(0.5));
    cairo_stroke(cr);
    // The word is centred in the part the knob leaves free: in that switch, ON between 0 and 69,
    // OFF between 25 and 94.
    CGRect text = s.isOn() ? CGRect{{b.minX(), b.minY()}, {b.size.width - knob, b.size.height}}
                           : CGRect{{b.minX() + knob, b.minY()}, {b.size.width - knob, b.size.height}};
    TextStyle style{UIFont::boldSystemFontOfSize(15), s.isOn() ? UIColor::whiteColor() : UIColor::white(0.4),
                    UITextAlignment::Center};
    drawText(cr, s.isOn() ? "ON" : "OFF", text, style);
}

void drawSegments(cairo_t* cr, const UISegmentedControl& s, CGRect b)
{
    int n = s.numberOfSegments();
    // Without segments there is nothing to draw, and the width below would divide by zero.
    if (n == 0)
        return;
    CGFloat w = b.size.width / n;
    for (int i = 0; i < n; ++i) {
        CGRect seg{{b.origin.x + i * w, b.origin.y}, {w, b.size.height}};
        // The bits follow roundedRectPath: 1 and 4 are the left corners, 2 and 8 the right. The
        // first segment gets 5, the last 10, one in between 0, and a single segment 15, so the row
        // reads as one rounded shape.
        int corners = (i == 0 ? 1 | 4 : 0) | (i == n - 1 ? 2 | 8 : 0);
        roundedRectPath(cr, seg.insetBy(0.5, 0.5), 7, corners);
        if (i == s.selectedSegmentIndex())
            verticalGradient(cr, seg, UIColor::rgba(0.35, 0.55, 0.95), UIColor::rgba(0.13, 0.36, 0.85));
        else
            verticalGradient(cr, seg, UIColor::white(1), UIColor::white(0.88));
        roundedRectPath(cr, seg.insetBy(0.5, 0.5), 7, corners);
        setColor(cr, UIColor::white(0.5));
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        TextStyle style{UIFont::boldSystemFontOfSize(13),
                        i == s.selectedSegmentIndex() ? UIColor::whiteColor() : UIColor::white(0.3),
                        UITextAlignment::Center};
        drawText(cr, s.titleForSegment(i), seg.insetBy(4, 0), style);
    }
}

void drawTextField(cairo_t* cr, const UITextField& f, CGRect b)
{
    // Bordered fields are filled white whatever their background colour; it is used just for a
    // field without a border.
    if (f.borderStyle == UITextBorderStyle::RoundedRect) {
        roundedRectPath(cr, b.insetBy(0.5, 0.5), 7);
        setColor(cr, UIColor::whiteColor());
        cairo_fill_preserve(cr);
        setColor(cr, UIColor::white(0.6));
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    } else if (f.borderStyle != UITextBorderStyle::None) {
        fillRect(cr, b, UIColor::whiteColor());
        cairo_rectangle(cr, b.minX() + 0.5, b.minY() + 0.5, b.size.width - 1, b.size.height - 1);
        setColor(cr, UIColor::white(0.3));
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    } else {
        fillRect(cr, b, f.backgroundColor);
    }
    CGRect inner = b.insetBy(8, 2);
    std::string shown = f.secureTextEntry ? std::string() : f.text();
    // A secure field shows one bullet for each unit utf8Length counts, not for each byte, and its
    // real text is not handed to the drawing call.
    if (f.secureTextEntry)
        for (size_t i = 0; i < utf8Length(f.text()); ++i)
            shown += "\xe2\x80\xa2";
    // Decided on the shown string, so an empty secure field shows its placeholder too.
    bool placeholder = shown.empty();
    TextStyle style{f.font, placeholder ? UIColor::white(0.7) : f.textColor, f.textAlignment};
    drawText(cr, placeholder ? f.placeholder : shown, inner, style);
    if (f.isEditing()) {
        CGFloat x = inner.minX() + (placeholder ? 0 : measureText(shown, f.font, 0, 1).width) + 1;
        if (f.textAlignment != UITextAlignment::Left && placeholder)
            x = inner.midX();
        // Text wider than the field would carry the caret outside, so it stops at the inner right
        // edge. It is centred on the line and 1.2 times the font size tall.
        fillRect(cr, {{std::min(x, inner.maxX()), inner.midY() - f.font.pointSize * 0.6}, {2, f.font.pointSize * 1.2}},
                 kBlue);
    }
}

void drawCell(cairo_t* cr, const UITableViewCell& cell, CGRect b)
{
    // A selection style of None keeps the normal background even while the cell is selected or
    // highlighted.
    bool lit = (cell.isSelected() || cell.isHighlighted()) && cell.selectionStyle != UITableViewCellSelectionStyle::None;
    if (lit) {
        cairo_rectangle(cr, b.origin.x, b.origin.y, b.size.width, b.size.height);
        if (cell.selectionStyle == UITableViewCellSelectionStyle::Gray)
            verticalGradient(cr, b, UIColor::white(0.75), UIColor::white(0.6));
        else
            verticalGradient(cr, b, UIColor::rgba(0.02, 0.55, 0.96), UIColor::rgba(0.0, 0.37, 0.90));
    } else {
        fillRect(cr, b, cell.backgroundColor);
    }
    // The table's separator colour; clear leaves the rows without lines.
    auto* table = dynamic_cast<const UITableView*>(cell.superview());
    // Drawn after the background, on the cell's last point row, so that the fill does not hide it.
    // A cell whose direct superview is not a table gets a light grey line.
    fillRect(cr, {{b.minX(), b.maxY() - 1}, {b.size.width, 1}}, table ? table->separatorColor : UIColor::white(0.88));
}

// The accessory mark, drawn above the cell's subviews so that a background
// view of the cell's own does not cover it.
void drawCellAccessory(cairo_t* cr, const UITableViewCell& cell, CGRect b)
{
    // A view of the cell's own takes the place of the mark.
    if (cell.accessoryView)
        return;
    bool lit = (cell.isSelected() || cell.isHighlighted()) && cell.selectionStyle != UITableViewCellSelectionStyle::None;
    // The mark's centre, 20 points in from the right edge: in a 320 wide cell x is 300, and the
    // disclosure arrow spans 297 to 302.
    CGFloat x = b.maxX() - 20, y = b.midY();
    // A cell with a clear background lies on a picture of its own, usually
    // dark: its marks are drawn white there.
    const bool onPicture = cell.backgroundColor.isClear();
    UIColor mark = lit || onPicture ? UIColor::whiteColor() : UIColor::white(0.5);
    cairo_set_line_width(cr, 2.5);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    switch (cell.accessoryType) {
    case UITableViewCellAccessoryType::DisclosureIndicator:
        cairo_move_to(cr, x - 3, y - 5);
        cairo_line_to(cr, x + 2, y);
        cairo_line_to(cr, x - 3, y + 5);
        setColor(cr, mark);
        cairo_stroke(cr);
        break;
    case UITableViewCellAccessoryType::Checkmark:
        cairo_move_to(cr, x - 6, y);
        cairo_line_to(cr, x - 2, y + 5);
        cairo_line_to(cr, x + 5, y - 6);
        setColor(cr, lit || onPicture ? UIColor::whiteColor() : UIColor::rgba(0.2, 0.32, 0.53));
        cairo_stroke(cr);
        break;
    case UITableViewCellAccessoryType::DetailDisclosureButton:
        // The blue disc is filled first and the white arrow stroked over it; this type ignores the
        // mark colour chosen above.
        cairo_arc(cr, x, y, 10, 0, 2 * M_PI);
        setColor(cr, kBlue);
        cairo_fill(cr);
        cairo_move_to(cr, x - 2, y - 4);
        cairo_line_to(cr, x + 2, y);
        cairo_line_to(cr, x - 2, y + 4);
        setColor(cr, UIColor::whiteColor());
        cairo_stroke(cr);
        break;
    default:
        break;
    }
}

void drawToolbar(cairo_t* cr, const UIToolbar& bar, CGRect b)
{
    bool dark = bar.barStyle != UIBarStyle::Default;
    drawBarBackground(cr, b, dark);
    // Frames are matched to items by index, so itemFrames() must return one for each item, in the
    // same order. The pressed item is found by address.
    auto frames = bar.itemFrames();
    for (size_t i = 0; i < bar.items().size(); ++i)
        drawBarButton(cr, *bar.items()[i], frames[i], dark, bar.pressedItem() == bar.items()[i].get());
}

void drawNavigationBar(cairo_t* cr, const UINavigationBar& bar, CGRect b)
{
    bool dark = bar.barStyle != UIBarStyle::Default;
    // A bar may go without its background; the buttons and the title are still drawn.
    if (bar.drawsBarBackground())
        drawBarBackground(cr, b, dark);
    UINavigationItem* top = bar.topItem();
    if (!top)
        return;
    const UINavigationBar::TextLayout layout = bar.textLayout();
    const CGRect back = layout.backButton;
    // An empty frame means there is no back button.
    if (!back.isEmpty()) {
        // The arrow tip's width, the gap between the button's left edge and its title. With these
        // at 5 and 17 the tip is 12 wide. The outline starts at the point, climbs to the top edge,
        // rounds the two right corners by 5 and returns along the bottom.
        CGFloat arrow = layout.backTitle.minX() - back.minX();
        cairo_move_to(cr, back.minX(), back.midY());
        cairo_line_to(cr, back.minX() + arrow, back.minY());
        cairo_line_to(cr, back.maxX() - 5, back.minY());
        cairo_arc(cr, back.maxX() - 5, back.minY() + 5, 5, -M_PI / 2, 0);
        cairo_line_to(cr, back.maxX(), back.maxY() - 5);
        cairo_arc(cr, back.maxX() - 5, back.maxY() - 5, 5, 0, M_PI / 2);
        cairo_line_to(cr, back.minX() + arrow, back.maxY());
        cairo_close_path(cr);
        UIColor fill = dark ? UIColor::white(0.22) : UIColor::rgba(0.36, 0.46, 0.60);
        if (bar.pressedPart() == UINavigationBar::Part::Back)
            fill = UIColor::rgba(fill.red * 0.7, fill.green * 0.7, fill.blue * 0.7);
        setColor(cr, fill);
        cairo_fill_preserve(cr);
        setColor(cr, UIColor::white(0, 0.5));
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        TextStyle style{layout.backFont, UIColor::whiteColor(), UITextAlignment::Center};
        drawText(cr, bar.backButtonTitle(), layout.backTitle, style);
    }
    if (top->leftBarButtonItem)
        drawBarButton(cr, *top->leftBarButtonItem, bar.leftItemFrame(), dark, bar.pressedPart() == UINavigationBar::Part::Left);
    if (top->rightBarButtonItem)
        drawBarButton(cr, *top->rightBarButtonItem, bar.rightItemFrame(), dark, bar.pressedPart() == UINavigationBar::Part::Right);
    // A title view replaces the text.
    if (!top->titleView) {
        TextStyle style{layout.titleFont, UIColor::whiteColor(), UITextAlignment::Center};
        drawText(cr, top->title, layout.title, style);
    }
}

void drawTabBar(cairo_t* cr, const UITabBar& bar, CGRect b)
{
    fillRect(cr, b, UIColor::white(0.1));
    // The tabs come straight from the owner's controllers, so the bar must have an owner when it
    // is drawn. The index here is the one tabFrame() and selectedIndex() use.
    auto& children = bar.owner()->viewControllers();
    for (size_t i = 0; i < children.size(); ++i) {
        CGRect tab = bar.tabFrame(int(i));
        bool selected = int(i) == bar.owner()->selectedIndex();
        if (selected) {
            roundedRectPath(cr, tab.insetBy(3, 3), 4);
            setColor(cr, UIColor::white(1, 0.15));
            cairo_fill(cr);
        }
        auto& item = children[i]->tabBarItem;
        if (item.image) {
            CGSize s = item.image->size();
            // The image keeps its own size, centred 4 points below the tab's top; a tab that is
            // not selected shows it at half strength. The title takes a strip 14 high near the
            // bottom.
            drawImage(cr, *item.image, {{tab.midX() - s.width / 2, tab.minY() + 4}, s}, selected ? 1 : 0.5);
        }
        TextStyle style{UIFont::boldSystemFontOfSize(10), selected ? UIColor::whiteColor() : UIColor::white(0.6),
                        UITextAlignment::Center};
        drawText(cr, item.title, {{tab.minX(), tab.maxY() - 16}, {tab.size.width, 14}}, style);
    }
}

// Twelve spokes, 30 degrees apart, starting at the right and going clockwise since y grows
// downward. Opacity climbs from 0.25 at the first to 1 at the last, which gives the look of a
// turning tail; the picture itself takes no account of time. In a 20 x 20 box the spokes run from
// 4.5 to 9 points off the centre.
void drawActivity(cairo_t* cr, const UIActivityIndicatorView& v, CGRect b)
{
    CGFloat r = std::min(b.size.width, b.size.height) / 2;
    cairo_set_line_width(cr, r * 0.22);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (int i = 0; i < 12; ++i) {
        double a = i * M_PI / 6;
        cairo_move_to(cr, b.midX() + std::cos(a) * r * 0.45, b.midY() + std::sin(a) * r * 0.45);
        cairo_line_to(cr, b.midX() + std::cos(a) * r * 0.9, b.midY() + std::sin(a) * r * 0.9);
        setColor(cr, UIColor::white(v.whiteStyle ? 1 : 0.3, 0.25 + 0.75 * i / 11.0));
        cairo_stroke(cr);
    }
}

void drawProgress(cairo_t* cr, const UIProgressView& v, CGRect b)
{
    roundedRectPath(cr, b.insetBy(0.5, 0.5), b.size.height / 2);
    setColor(cr, UIColor::white(0.85));
    cairo_fill_preserve(cr);
    setColor(cr, UIColor::white(0.5));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    // At zero just the empty track is drawn.
    if (v.progress() > 0) {
        // The filled part lies one point inside the track: at half progress a 150 wide bar fills
        // 74. For a very short part roundedRectPath shrinks the radius to fit.
        roundedRectPath(cr, {{b.minX() + 1, b.minY() + 1}, {(b.size.width - 2) * v.progress(), b.size.height - 2}},
                        b.size.height / 2 - 1);
        setColor(cr, kBlue);
        cairo_fill(cr);
    }
}

} // namespace

// Adds a closed rounded rectangle to the current path and leaves filling or stroking to the
// caller. Corners whose bit is missing stay square: 1 is top left, 2 top right, 4 bottom left, 8
// bottom right.
void roundedRectPath(cairo_t* cr, CGRect r, CGFloat radius, int corners)
{
    // Half of the shorter side is the most that fits: radius 9 on an 8 x 8 rectangle becomes 4, a
    // full circle.
    radius = std::min({radius, r.size.width / 2, r.size.height / 2});
    auto corner = [&](int bit) { return (corners & bit) ? radius : 0.0; };
    // Without a new subpath the first arc could be joined by a line to a point left over from
    // earlier drawing.
    cairo_new_sub_path(cr);
    cairo_move_to(cr, r.minX(), r.midY());
    CGFloat tl = corner(1), tr = corner(2), bl = corner(4), br = corner(8);
    // Each arc is joined to the one before by a straight line that cairo adds. With radius 0 the
    // arc shrinks to the corner point itself, so square corners need no case of their own.
    cairo_arc(cr, r.minX() + tl, r.minY() + tl, tl, M_PI, 1.5 * M_PI);
    cairo_arc(cr, r.maxX() - tr, r.minY() + tr, tr, 1.5 * M_PI, 2 * M_PI);
    cairo_arc(cr, r.maxX() - br, r.maxY() - br, br, 0, 0.5 * M_PI);
    cairo_arc(cr, r.minX() + bl, r.maxY() - bl, bl, 0.5 * M_PI, M_PI);
    cairo_close_path(cr);
}

// Draws the view's own content, without its subviews, in the bounds b. The type tests run in order
// and the first match decides.
void drawViewContent(cairo_t* cr, UIView& view, CGRect b)
{
    if (auto* custom = dynamic_cast<UICustomDrawing*>(&view)) {
        // The save keeps a line width, colour or antialiasing set in drawRect from reaching what
        // is drawn next. There is no return after it, so the view still goes through the tests
        // below.
        cairo_save(cr);
        UICairoContext context(cr);
        custom->drawRect(context, b);
        cairo_restore(cr);
    }
    // Cells, buttons and alert panels return before the common fill further down: their background
    // depends on their state or has rounded corners, and a plain rectangle would show around it.
    if (auto* cell = dynamic_cast<UITableViewCell*>(&view))
        return drawCell(cr, *cell, b);
    if (auto* button = dynamic_cast<UIButton*>(&view))
        return drawButton(cr, *button, b);
    if (auto* panel = dynamic_cast<UIAlertPanel*>(&view)) {
        roundedRectPath(cr, b.insetBy(1, 1), 10);
        setColor(cr, panel->backgroundColor);
        cairo_fill_preserve(cr);
        setColor(cr, UIColor::white(1, 0.85));
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
        return;
    }
    if (dynamic_cast<UITableView*>(&view)) {
        fillRect(cr, b, view.backgroundColor);
        return;
    }
    fillRect(cr, b, view.backgroundColor);
    if (auto* label = dynamic_cast<UILabel*>(&view))
        drawLabel(cr, *label, b);
    else if (auto* image = dynamic_cast<UIImageView*>(&view)) {
        // An image view without an image shows its background alone.
        if (auto* img = image->currentImage())
            drawImage(cr, *img, fitted(img->size(), b, image->contentMode));
    } else if (auto* s = dynamic_cast<UISwitch*>(&view))
        drawSwitch(cr, *s, b);
    else if (auto* seg = dynamic_cast<UISegmentedControl*>(&view))
        drawSegments(cr, *seg, b);
    else if (auto* field = dynamic_cast<UITextField*>(&view))
        drawTextField(cr, *field, b);
    else if (auto* text = dynamic_cast<UITextView*>(&view)) {
        TextStyle style{text->font, text->textColor, text->textAlignment, 0, true, false, false};
        // The top is a fixed 8, not taken from b: when the view scrolls, b's origin moves and the
        // text stays put in the content. With b starting at 100, the text begins 92 points above
        // the visible top. The huge height keeps the box from limiting the text.
        drawText(cr, text->text(), {{b.minX() + 8, 8}, {b.size.width - 16, 1e6}}, style);
    } else if (auto* toolbar = dynamic_cast<UIToolbar*>(&view))
        drawToolbar(cr, *toolbar, b);
    else if (auto* nav = dynamic_cast<UINavigationBar*>(&view))
        drawNavigationBar(cr, *nav, b);
    else if (auto* tabs = dynamic_cast<UITabBar*>(&view))
        drawTabBar(cr, *tabs, b);
    else if (auto* activity = dynamic_cast<UIActivityIndicatorView*>(&view))
        drawActivity(cr, *activity, b);
    else if (auto* progress = dynamic_cast<UIProgressView*>(&view))
        drawProgress(cr, *progress, b);
}

// What lies above the view's subviews: a cell's accessory or a scroll view's position mark.
void drawViewOverlay(cairo_t* cr, UIView& view, CGRect b)
{
    if (auto* cell = dynamic_cast<UITableViewCell*>(&view))
        return drawCellAccessory(cr, *cell, b);
    // A scroll view's content taller than the view shows where it is.
    auto* scroll = dynamic_cast<UIScrollView*>(&view);
    // The mark appears just while a finger drags the content.
    if (!scroll || !scroll->showsVerticalScrollIndicator || !scroll->isDragging())
        return;
    CGSize content = scroll->contentSize();
    if (content.height <= b.size.height)
        return;
    // The mark's length is the view's share of the content, at least 20 so that it stays visible:
    // a 400 high view on 1600 of content gives 100.
    CGFloat h = std::max<CGFloat>(20, b.size.height * b.size.height / content.height);
    // b.minY() is the scroll offset, and adding it keeps the mark in the visible part. In that
    // example, offset 600 of 1200 puts it halfway along the 300 left, at 750. The return above
    // keeps the divisor above zero.
    CGFloat y = b.minY() + (b.size.height - h) * (b.minY() / (content.height - b.size.height));
    roundedRectPath(cr, {{b.maxX() - 6, y}, {4, h}}, 2);
    setColor(cr, UIColor::white(0, 0.5));
    cairo_fill(cr);
}

// Whether drawViewContent would leave no mark for this view; subviews, hiding and opacity are not
// looked at. False is the answer whenever that is not certain.
bool drawsNothing(const UIView& view, CGRect b)
{
    // typeid asks for the exact class, where dynamic_cast would also accept subclasses; a subclass
    // may draw something of its own and so must give false.
    const bool plainView = typeid(view) == typeid(UIView);
    const auto* imageView = typeid(view) == typeid(UIImageView) ? static_cast<const UIImageView*>(&view) : nullptr;
    if (!plainView && !imageView)
        return false;
    if (!view.backgroundColor.isClear() && !b.isEmpty())
        return false;
    if (!imageView)
        return true;
    const UIImage* img = imageView->currentImage();
    // These are the cases in which drawImage returns early, applied to the same fitted rectangle;
    // a change to one has to be made in the other, or a visible image could be reported as
    // nothing.
    return !img || img->pixelWidth() == 0 || img->pixelHeight() == 0 ||
           fitted(img->size(), b, imageView->contentMode).isEmpty();
}
