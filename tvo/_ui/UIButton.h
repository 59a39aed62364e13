// Buttons: a control with a title, title colour, image and background
// image for each state; the state's own value, else the normal one.
#pragma once

#include "UIControl.h"
#include "UIImage.h"

#include <map>

enum class UIButtonType { Custom = 0, RoundedRect = 1, DetailDisclosure = 2, InfoLight = 3, InfoDark = 4, ContactAdd = 5 };

class UIButton : public UIControl {
public:
    explicit UIButton(CGRect frame = {}, UIButtonType type = UIButtonType::Custom);
    static std::shared_ptr<UIButton> buttonWithType(UIButtonType type) { return std::make_shared<UIButton>(CGRect{}, type); }
    const char* className() const override { return "UIButton"; }

    UIButtonType buttonType() const { return m_type; }

    void setTitle(const std::string& title, uint32_t state);
    void setTitleColor(UIColor color, uint32_t state);
    void setImage(std::shared_ptr<UIImage> image, uint32_t state);
    void setBackgroundImage(std::shared_ptr<UIImage> image, uint32_t state);
    // Null or empty when neither the state nor normal has one.
    std::string titleForState(uint32_t state) const;
    UIColor titleColorForState(uint32_t state) const;
    std::shared_ptr<UIImage> imageForState(uint32_t state) const;
    std::shared_ptr<UIImage> backgroundImageForState(uint32_t state) const;

    std::string currentTitle() const { return titleForState(state()); }
    UIColor currentTitleColor() const { return titleColorForState(state()); }
    std::shared_ptr<UIImage> currentImage() const { return imageForState(state()); }
    std::shared_ptr<UIImage> currentBackgroundImage() const { return backgroundImageForState(state()); }

    UIFont font = UIFont::boldSystemFontOfSize(15);
    bool adjustsImageWhenHighlighted = true;
    bool adjustsImageWhenDisabled = true;
    bool showsTouchWhenHighlighted = false;
    UIEdgeInsets contentEdgeInsets;

    // Where the state's background image, the content and the image are
    // drawn, in the button's points. By default the background fills the
    // bounds, the content is the bounds less contentEdgeInsets, and the
    // image is centred with the title beside it.
    virtual CGRect backgroundRectForBounds(CGRect bounds) const { return bounds; }
    virtual CGRect contentRectForBounds(CGRect bounds) const;
    virtual CGRect imageRectForContentRect(CGRect contentRect) const;

    CGSize sizeThatFits(CGSize size) const override;
    void describe(std::string& out) const override;

private:
    template <class T>
    static T lookup(const std::map<uint32_t, T>& table, uint32_t state, T fallback);

    UIButtonType m_type;
    std::map<uint32_t, std::string> m_titles;
    std::map<uint32_t, UIColor> m_titleColors;
    std::map<uint32_t, std::shared_ptr<UIImage>> m_images;
    std::map<uint32_t, std::shared_ptr<UIImage>> m_backgrounds;
};
