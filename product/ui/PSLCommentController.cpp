// The comment entry: its turned view, the length limit and the hand-over.
#include "PSLCommentController.h"

#include "UIApplication.h"

#include <numbers>

std::shared_ptr<PSLCommentController> PSLCommentController::make(PSLCommentControllerDelegate& delegate)
{
    auto controller = std::make_shared<PSLCommentController>(delegate);
    controller->awakeFromNib();
    return controller;
}

PSLCommentController::~PSLCommentController()
{
    if (comment)
        comment->delegate = nullptr;
}

void PSLCommentController::loadView()
{
    // Laid out in landscape; awakeFromNib turns it upright on the portrait screen.
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, 480, 320));
    root->backgroundColor = UIColor::clearColor();
    root->opaque = false;
    comment = std::make_shared<UITextField>(CGRectMake(10, 8, 460, 31));
    comment->borderStyle = UITextBorderStyle::RoundedRect;
    comment->placeholder = "Your comment";
    comment->returnKeyType = UIReturnKeyType::Done;
    // Every comment is typed afresh: the final one never starts with the
    // last live one.
    comment->clearsOnBeginEditing = true;
    comment->delegate = this;
    root->addSubview(comment);
    setView(root);
}

void PSLCommentController::awakeFromNib()
{
    const CGRect screen = UIApplication::sharedApplication().mainScreenBounds;
    const auto& root = view();
    root->setCenter({screen.origin.x + screen.size.width / 2, screen.origin.y + screen.size.height / 2});
    root->setTransform(CGAffineTransform::identity().concat(CGAffineTransform::rotation(std::numbers::pi / 2)));
    comment->font = UIFont::fontWithName("Helvetica-Bold", 14);
}

void PSLCommentController::showKeyboard()
{
    view();
    comment->becomeFirstResponder();
}

bool PSLCommentController::textFieldShouldChangeCharacters(UITextField* field, NSRange range,
                                                           const std::string& replacement)
{
    if (field != comment.get())
        return true;
    // The length after the change decides, wherever it happens: a paste at
    // the front may not push the text past the limit either. A change that
    // does not lengthen the text (a deletion) is always allowed; a longer
    // one puts in as much of its start as the limit leaves room for.
    const size_t length = utf8Length(field->text());
    const size_t removed = std::min(range.length, length - std::min(range.location, length));
    const size_t after = length - removed + utf8Length(replacement);
    if (after <= kMaxCommentLength || after <= length)
        return true;
    const size_t room = kMaxCommentLength - std::min(kMaxCommentLength, length - removed);
    if (room > 0) {
        std::string text = field->text();
        const size_t from = utf8Offset(text, range.location), to = utf8Offset(text, range.location + removed);
        text.replace(from, to - from, replacement.substr(0, utf8Offset(replacement, room)));
        field->setText(text);
    }
    return false;
}

bool PSLCommentController::textFieldShouldReturn(UITextField* field)
{
    if (field != comment.get())
        return true;
    field->resignFirstResponder();
    return false;
}

void PSLCommentController::textFieldDidEndEditing(UITextField* field)
{
    if (field != comment.get())
        return;
    m_delegate.playerCommentUpdate(field->text().c_str());
    m_delegate.hideCommentKeyboard();
}
