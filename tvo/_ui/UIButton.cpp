// Buttons: per-state values with their fallbacks, and sizing.
#include "UIButton.h"

#include "UITextMeasure.h"

// Keeps one table per kind of value, keyed by state bits, and resolves each request through a
// shared lookup, so a button needs entries only for states that differ from normal. The
// constructor seeds the title colours, which later setters overwrite by key. Geometry, sizing and
// the description read the current state's values, so their results can change when the control is
// highlighted, disabled or selected.
UIButton::UIButton(CGRect frame, UIButtonType type) : UIControl(frame), m_type(type)
{
    opaque = false;
    if (type == UIButtonType::RoundedRect) {
        m_titleColors[UIControlStateNormal] = UIColor::rgba(0.196, 0.310, 0.522);
        m_titleColors[UIControlStateHighlighted] = UIColor::whiteColor();
    } else {
        m_titleColors[UIControlStateNormal] = UIColor::whiteColor();
    }
    m_titleColors[UIControlStateDisabled] = UIColor::white(0.5, 0.8);
}

// The exact state first; then disabled, highlighted or selected alone, in
// that order of weight; then normal.
template <class T>
T UIButton::lookup(const std::map<uint32_t, T>& table, uint32_t state, T fallback)
{
    const uint32_t candidates[] = {state, state & UIControlStateDisabled, state & UIControlStateHighlighted,
                                   state & UIControlStateSelected};
    for (uint32_t candidate : candidates) {
        // A bit missing from the state masks to 0, which is also the key for normal. Skipping it
        // keeps normal from winning early: selected and highlighted (5) tries 5, then 1, then 4,
        // and only then 0.
        if (candidate == UIControlStateNormal)
            continue;
        // Presence of the key decides, not its value: an empty title or null image stored for a
        // state is returned as it is and hides the normal one.
        if (auto found = table.find(candidate); found != table.end())
            return found->second;
    }
    if (auto found = table.find(UIControlStateNormal); found != table.end())
        return found->second;
    return fallback;
}

void UIButton::setTitle(const std::string& title, uint32_t state) { m_titles[state] = title; }
void UIButton::setTitleColor(UIColor color, uint32_t state) { m_titleColors[state] = color; }
void UIButton::setImage(std::shared_ptr<UIImage> image, uint32_t state) { m_images[state] = std::move(image); }
void UIButton::setBackgroundImage(std::shared_ptr<UIImage> image, uint32_t state)
{
    m_backgrounds[state] = std::move(image);
}

std::string UIButton::titleForState(uint32_t state) const { return lookup(m_titles, state, std::string()); }
UIColor UIButton::titleColorForState(uint32_t state) const { return lookup(m_titleColors, state, UIColor::whiteColor()); }
std::shared_ptr<UIImage> UIButton::imageForState(uint32_t state) const
{
    return lookup(m_images, state, std::shared_ptr<UIImage>());
}
std::shared_ptr<UIImage> UIButton::backgroundImageForState(uint32_t state) const
{
    return lookup(m_backgrounds, state, std::shared_ptr<UIImage>());
}

CGRect UIButton::contentRectForBounds(CGRect b) const
{
    return {{b.origin.x + contentEdgeInsets.left, b.origin.y + contentEdgeInsets.top},
            {b.size.width - contentEdgeInsets.left - contentEdgeInsets.right,
             b.size.height - contentEdgeInsets.top - contentEdgeInsets.bottom}};
}

CGRect UIButton::imageRectForContentRect(CGRect content) const
{
    auto image = currentImage();
    if (!image)
        return {};
    CGSize s = image->size();
    std::string title = currentTitle();
    CGFloat textWidth = title.empty() ? 0 : sizeWithFont(title, font, 0, 1).width;
    // Image and title are centred as one run with the image on the left. With content 100 wide
    // from x 0, a 20 wide image and 40 of text, the image starts at 50 - 30 = 20.
    return {{content.midX() - (s.width + textWidth) / 2, content.midY() - s.height / 2}, s};
}

CGSize UIButton::sizeThatFits(CGSize) const
{
    CGSize text = sizeWithFont(currentTitle(), font);
    CGSize image = currentImage() ? currentImage()->size() : CGSize{};
    CGFloat w = text.width + image.width + contentEdgeInsets.left + contentEdgeInsets.right;
    CGFloat h = std::max(text.height, image.height) + contentEdgeInsets.top + contentEdgeInsets.bottom;
    // The background is a minimum size, not an addition: content 70 wide under a 100 wide
    // background gives 100, while content 120 wide stays 120. The insets are already counted in
    // the content.
    if (auto bg = currentBackgroundImage()) {
        w = std::max(w, bg->size().width);
        h = std::max(h, bg->size().height);
    }
    return {std::ceil(w), std::ceil(h)};
}

void UIButton::describe(std::string& out) const
{
    std::string title = currentTitle();
    if (!title.empty())
        out += " title=\"" + title + "\"";
    if (auto img = currentImage())
        out += " image=\"" + img->name() + "\"";
    UIControl::describe(out);
}
