// Toolbars: a bar of items, laid out left to right with flexible spaces
// sharing the width left over; a tap on an enabled item runs its action.
#pragma once

#include "UIBarItem.h"

enum class UIBarStyle { Default = 0, Black = 1, BlackTranslucent = 2 };

class UIToolbar : public UIView {
public:
    explicit UIToolbar(CGRect frame = {}) : UIView(frame) {}
    const char* className() const override { return "UIToolbar"; }

    const std::vector<std::shared_ptr<UIBarButtonItem>>& items() const { return m_items; }
    void setItems(std::vector<std::shared_ptr<UIBarButtonItem>> items, bool animated = false);
    UIBarStyle barStyle = UIBarStyle::Default;
    UIColor tintColor = UIColor::clearColor();

    // Where each item sits, in the toolbar's points (spaces included).
    std::vector<CGRect> itemFrames() const;
    UIBarButtonItem* itemAt(CGPoint local) const;

    void layoutSubviews() override;
    void touchesBegan(const UITouchSet& touches, UIEvent& event) override;
    void touchesEnded(const UITouchSet& touches, UIEvent& event) override;
    void touchesCancelled(const UITouchSet& touches, UIEvent& event) override { m_pressed = nullptr; }
    void describe(std::string& out) const override;
    const UIBarButtonItem* pressedItem() const { return m_pressed; }

private:
    std::vector<std::shared_ptr<UIBarButtonItem>> m_items;
    UIBarButtonItem* m_pressed = nullptr;
};
