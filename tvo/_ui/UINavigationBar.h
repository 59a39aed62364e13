// Navigation bars: a stack of navigation items; the top item's title in the
// middle, its left and right buttons, and a back button named after the
// item below (unless hidden or replaced by a left button). Tapping back asks
// the delegate whether to pop.
#pragma once

#include "UIToolbar.h"

class UINavigationBar;

class UINavigationBarDelegate {
public:
    virtual ~UINavigationBarDelegate() = default;
    virtual bool navigationBarShouldPushItem(UINavigationBar*, UINavigationItem*) { return true; }
    virtual void navigationBarDidPushItem(UINavigationBar*, UINavigationItem*) {}
    virtual bool navigationBarShouldPopItem(UINavigationBar*, UINavigationItem*) { return true; }
    virtual void navigationBarDidPopItem(UINavigationBar*, UINavigationItem*) {}
};

class UINavigationBar : public UIView {
public:
    explicit UINavigationBar(CGRect frame = CGRectMake(0, 0, 320, 44)) : UIView(frame) {}
    const char* className() const override { return "UINavigationBar"; }

    // A long title is set smaller rather than cut: in the middle of the bar
    // down to the first size, between the buttons down to the second.
    static constexpr double kSmallestCentredTitleSize = 14;
    static constexpr double kSmallestTitleSize = 12;

    UIBarStyle barStyle = UIBarStyle::Default;
    UIColor tintColor = UIColor::clearColor();
    UINavigationBarDelegate* delegate = nullptr;

    const std::vector<std::shared_ptr<UINavigationItem>>& items() const { return m_items; }
    void setItems(std::vector<std::shared_ptr<UINavigationItem>> items, bool animated = false);
    UINavigationItem* topItem() const { return m_items.empty() ? nullptr : m_items.back().get(); }
    UINavigationItem* backItem() const { return m_items.size() < 2 ? nullptr : m_items[m_items.size() - 2].get(); }
    void pushNavigationItem(std::shared_ptr<UINavigationItem> item, bool animated);
    std::shared_ptr<UINavigationItem> popNavigationItem(bool animated);

    // Whether the renderer draws the bar's background below its items.
    virtual bool drawsBarBackground() const { return true; }

    // What a tap on the back button does (the delegate asked, then the top
    // item popped); false when no back button shows.
    bool pressBackButton();

    // Text of the back button; empty when none shows.
    std::string backButtonTitle() const;
    // Where the bar shows its texts, in the bar's points, and in what fonts:
    // the back button and its title inside it (empty when none shows), and
    // the top item's title (empty when it has a title view).
    struct TextLayout {
        CGRect backButton;
        CGRect backTitle;
        UIFont backFont;
        CGRect title;
        UIFont titleFont;
    };
    TextLayout textLayout() const;
    // Frames of the parts in the bar's points (empty rect when absent).
    CGRect backButtonFrame() const { return textLayout().backButton; }
    CGRect leftItemFrame() const;
    CGRect rightItemFrame() const;

    void touchesBegan(const UITouchSet& touches, UIEvent& event) override;
    void touchesEnded(const UITouchSet& touches, UIEvent& event) override;
    void touchesCancelled(const UITouchSet&, UIEvent&) override { m_pressed = Part::None; }
    void describe(std::string& out) const override;

    enum class Part { None, Back, Left, Right };
    Part pressedPart() const { return m_pressed; }

private:
    Part partAt(CGPoint local) const;
    std::vector<std::shared_ptr<UINavigationItem>> m_items;
    Part m_pressed = Part::None;
};
