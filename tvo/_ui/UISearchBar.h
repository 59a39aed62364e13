// Search bars: a text field for search terms with an optional cancel
// button; the field's events reach the search bar's delegate.
#pragma once

#include "UIButton.h"
#include "UITextField.h"
#include "UIToolbar.h"

// Declares a view around a text field and a cancel button, and the interface through which it
// reports to its owner. Text, placeholder and cancel state are read straight from the two
// subviews, so the bar holds no copies that could drift apart.
class UISearchBar;

// Each callback has a default body, so an implementation overrides only what it needs; by default
// editing may begin.
class UISearchBarDelegate {
public:
    virtual ~UISearchBarDelegate() = default;
    virtual bool searchBarShouldBeginEditing(UISearchBar*) { return true; }
    virtual void searchBarTextDidBeginEditing(UISearchBar*) {}
    virtual void searchBarTextDidEndEditing(UISearchBar*) {}
    virtual void textDidChange(UISearchBar*, const std::string& text) {}
    virtual void searchButtonClicked(UISearchBar*) {}
    virtual void cancelButtonClicked(UISearchBar*) {}
};

class UISearchBar : public UIView, private UITextFieldDelegate {
public:
    explicit UISearchBar(CGRect frame = CGRectMake(0, 0, 320, 44));
    const char* className() const override { return "UISearchBar"; }

    std::string text() const { return m_field->text(); }
    void setText(const std::string& text) { m_field->setText(text); }
    std::string placeholder() const { return m_field->placeholder; }
    void setPlaceholder(const std::string& p) { m_field->placeholder = p; }
    bool showsCancelButton() const { return !m_cancel->isHidden(); }
    void setShowsCancelButton(bool shows);
    UIBarStyle barStyle = UIBarStyle::Default;
    // Not owned: it has to outlive the bar or be reset to null first.
    UISearchBarDelegate* delegate = nullptr;
    // The bar is this field's delegate. Replacing that cuts off the editing and search calls,
    // while textDidChange still arrives through the control target.
    UITextField& textField() { return *m_field; }
    UIButton& cancelButton() { return *m_cancel; }

    void layoutSubviews() override;
    void describe(std::string& out) const override;

private:
    bool textFieldShouldBeginEditing(UITextField*) override;
    void textFieldDidBeginEditing(UITextField*) override;
    void textFieldDidEndEditing(UITextField*) override;
    bool textFieldShouldReturn(UITextField*) override;

    std::shared_ptr<UITextField> m_field;
    std::shared_ptr<UIButton> m_cancel;
};
