// The judge's comment entry on the landscape globe screen: a text field
// turned a quarter turn so that it reads in landscape, at most 49
// characters long. The finished text goes to the globe.
#pragma once

#include "GlobeMath.h"
#include "UITextField.h"
#include "UIViewController.h"

#include <memory>

// What the comment entry tells the application: the text for the globe
// (the mode controller's playerCommentUpdate) and that the keyboard is done.
class PSLCommentControllerDelegate {
public:
    virtual ~PSLCommentControllerDelegate() = default;
    virtual void playerCommentUpdate(const char* utf8) = 0;
    virtual void hideCommentKeyboard() = 0;
};

class PSLCommentController : public UIViewController, public UITextFieldDelegate {
public:
    static constexpr size_t kMaxCommentLength = globe_math::kLongestTypedComment; // characters

    // An entry as its interface file makes it: built, then awakeFromNib.
    static std::shared_ptr<PSLCommentController> make(PSLCommentControllerDelegate& delegate);
    explicit PSLCommentController(PSLCommentControllerDelegate& delegate) : m_delegate(delegate) {}
    ~PSLCommentController() override;
    const char* className() const override { return "PSLCommentController"; }

    void awakeFromNib();
    void loadView() override;
    // Brings the keyboard up on the comment field.
    void showKeyboard();

    bool textFieldShouldChangeCharacters(UITextField* field, NSRange range, const std::string& replacement) override;
    void textFieldDidBeginEditing(UITextField*) override {}
    bool textFieldShouldReturn(UITextField* field) override;
    void textFieldDidEndEditing(UITextField* field) override;

    std::shared_ptr<UITextField> comment;

private:
    PSLCommentControllerDelegate& m_delegate;
};
