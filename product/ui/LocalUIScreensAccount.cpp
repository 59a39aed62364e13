// The seven account screens: registration and its progress, signing in,
// the signed-in account settings, the password and the two alert settings.
// Each fills the screen under the top bar, which lies over its first 44
// points, on the screens' background; the controller is the delegate of every field.
#include "LocalUIController.h"
#include "LocalUIScreenKit.h"

#include "UIButton.h"
#include "UIImage.h"

namespace {

// Builds the views of the account screens in advance and leaves the controller holding the fields,
// labels and switches whose state changes later. The controller's text fields are made first,
// because the builders that place them on a screen dereference them. Small helpers give labels,
// captions, fields and buttons one look, and each button's action captures the controller and
// calls one of its methods with the sender. Parts that depend on the account's state are all built
// at once, then hidden or arranged, so a change of state needs no new views.
constexpr CGFloat kWidth = 320;
constexpr CGFloat kHeight = 480;
// The top bar lies over the first 44 points of every screen.
constexpr CGFloat kTop = 44;
constexpr CGFloat kMargin = 20;
constexpr CGFloat kFieldX = 122;
// 320 - 20 - 122 = 178, so a field runs from x 122 to x 300 and leaves the same 20 points on the
// right that a caption leaves on the left.
constexpr CGFloat kFieldWidth = kWidth - kMargin - kFieldX;
constexpr CGFloat kFieldHeight = 31;
constexpr CGFloat kButtonHeight = 44;
const UIColor kNoteColor = UIColor::white(0.75);

// The null build function means the screen adds nothing itself: the builders ask for view() at
// once and add the subviews to it. The screen has to be owned by a shared_ptr, because
// showScreenNamed calls shared_from_this on it.
std::shared_ptr<UIViewController> makeScreen(const std::string& title)
{
    return std::make_shared<LocalUIScreen>(title, nullptr);
}

// The font has no default, so each caller picks a size; color and line count default to one white
// line. The background is clear so the screen behind the text shows through.
std::shared_ptr<UILabel> makeLabel(CGRect frame, const std::string& text, const UIFont& font,
                                   UIColor color = UIColor::whiteColor(), int lines = 1)
{
    auto label = std::make_shared<UILabel>(frame);
    label->text = text;
    label->font = font;
    label->textColor = color;
    label->backgroundColor = UIColor::clearColor();
    label->numberOfLines = lines;
    // A single line that is too long is cut at its end; with a higher line count the text wraps
    // between words, so the frame must be tall enough for the lines asked for.
    label->lineBreakMode = lines == 1 ? UILineBreakMode::TailTruncation : UILineBreakMode::WordWrap;
    return label;
}

// The width is 122 - 20 - 6 = 96, so a caption ends at x 116, 6 points before its field. It is as
// high as a field: give both the same y and they line up.
std::shared_ptr<UILabel> makeCaption(CGFloat y, const std::string& text)
{
    return makeLabel(CGRectMake(kMargin, y, kFieldX - kMargin - 6, kFieldHeight), text,
                     UIFont::boldSystemFontOfSize(16));
}

// Works on a field that already exists, since the controller keeps the fields as members and made
// them without a frame. Keyboard type and secure entry are left to the caller, to be set after
// this call. Every field gets the same delegate, which therefore has to tell them apart by the
// field it is handed.
void setUpField(UITextField& field, CGRect frame, const std::string& placeholder, UITextFieldDelegate* delegate)
{
    field.setFrame(frame);
    field.borderStyle = UITextBorderStyle::RoundedRect;
    field.backgroundColor = UIColor::whiteColor();
    field.font = UIFont::systemFontOfSize(17);
    field.placeholder = placeholder;
    field.returnKeyType = UIReturnKeyType::Done;
    field.delegate = delegate;
}

// Mind the order: the action comes before the target here, while addTarget takes the target first.
// The action runs on touch-up inside, so a finger that slides off the button before lifting does
// not trigger it.
std::shared_ptr<UIButton> makeButton(CGRect frame, const std::string& title, UIControl::Action action,
                                     const void* target)
{
    auto button = std::make_shared<UIButton>(frame, UIButtonType::RoundedRect);
    button->setTitle(title, UIControlStateNormal);
    button->font = UIFont::boldSystemFontOfSize(17);
    button->addTarget(target, std::move(action), UIControlEventTouchUpInside);
    return button;
}

// A screen that waits for the server: a line of text, the spinner and Cancel.
std::shared_ptr<UIViewController> makeWaitingScreen(const std::string& title, const std::string& text,
                                                    std::shared_ptr<UIButton> cancel)
{
    // The Cancel button comes in ready made, because each waiting screen cancels through a
    // different method of the controller.
    auto screen = makeScreen(title);
    UIView& view = *screen->view();
    auto label = makeLabel(CGRectMake(kMargin, kTop + 110, kWidth - 2 * kMargin, 30), text,
                           UIFont::boldSystemFontOfSize(20));
    label->textAlignment = UITextAlignment::Center;
    view.addSubview(label);
    // Centred by hand: 150 plus half of 20 is 160, the middle of the 320 point width. The label
    // above ends at kTop + 140, which leaves 16 points between them.
    auto spinner = std::make_shared<UIActivityIndicatorView>(CGRectMake(150, kTop + 156, 20, 20));
    // The spinner stays visible even when it is not turning, and it is started here once, so
    // showing the screen does not depend on another start call.
    spinner->hidesWhenStopped = false;
    spinner->startAnimating();
    view.addSubview(spinner);
    view.addSubview(std::move(cancel));
    return screen;
}

} // namespace

// Fills in the account entries of the screens struct. An entry left null would make
// showScreenNamed return false for that name and for every screen reached through it, such as
// countryPicker by way of registerScreen.
void LocalUIController::buildAccountScreens()
{
    // These seven have to exist before the build calls below, since setUpField takes a reference
    // and the builders dereference the pointers without a check.
    registerUsernameTextField = std::make_shared<UITextField>();
    registerCountryTextField = std::make_shared<UITextField>();
    registerPasswordField = std::make_shared<UITextField>();
    createPasswordTextField = std::make_shared<UITextField>();
    asTwiterAccount = std::make_shared<UITextField>();
    asTwiterPassword = std::make_shared<UITextField>();
    asEmailaddress = std::make_shared<UITextField>();
    buildRegisterScreen();

    // Both Cancel buttons start at x 110 and are 100 wide, so they end at 210 and sit centred on
    // 160.
    screens.registerProgress = makeWaitingScreen(
        "Registering", "Contacting the Arena...",
        makeButton(CGRectMake(110, kTop + 220, 100, kButtonHeight), "Cancel",
                   [this](UIControl* sender) { registerCancel(sender); }, this));
    screens.signingInScreen = makeWaitingScreen(
        "Signing In", "Signing in...",
        makeButton(CGRectMake(110, kTop + 220, 100, kButtonHeight), "Cancel",
                   [this](UIControl* sender) { signInCancel(sender); }, this));

    buildAccountSettingsScreens();
    buildAlertSettingsScreen();
}

// One screen serves two cases: choosing a new username, and giving the password of one that is
// taken. It starts in the first case, with the password prompt, the linked-name note and the
// password row hidden.
void LocalUIController::buildRegisterScreen()
{
    screens.registerScreen = makeScreen("Create Account");
    // The country list's back button: the whole title would be cut.
    setBackButtonTitle(*screens.registerScreen, "Account");
    UIView& view = *screens.registerScreen->view();
    // Both prompts use this frame and lie on top of each other, so just one of them may be visible
    // at a time; showing one means hiding the other.
    const CGRect prompt = CGRectMake(kMargin, kTop + 8, kWidth - 2 * kMargin, 44);
    registerStandardPromptLabel = makeLabel(
        prompt, "Choose your username for the Arena: letters and digits, up to 30.", UIFont::systemFontOfSize(15),
        UIColor::whiteColor(), 2);
    view.addSubview(registerStandardPromptLabel);
    registerPasswordPromptLabel = makeLabel(
        prompt, "This username is taken. If it is yours, enter its password below.", UIFont::systemFontOfSize(15),
        UIColor::whiteColor(), 2);
    registerPasswordPromptLabel->setHidden(true);
    view.addSubview(registerPasswordPromptLabel);

    view.addSubview(makeCaption(kTop + 60, "Username"));
    setUpField(*registerUsernameTextField, CGRectMake(kFieldX, kTop + 60, kFieldWidth, kFieldHeight), "username", this);
    registerUsernameTextField->keyboardType = UIKeyboardType::ASCIICapable;
    view.addSubview(registerUsernameTextField);
    // Wider than the field it notes, so it ends where the field ends.
    auto linked = makeLabel(CGRectMake(kMargin, kTop + 93, kWidth - 2 * kMargin, 20),
                            "This device already uses this name.", UIFont::systemFontOfSize(12), kNoteColor);
    // Right alignment brings the end of the text to x 300, where the field ends. The note fills
    // the space from kTop + 93 to kTop + 113, between the username field's end at kTop + 91 and
    // the country row at kTop + 116.
    linked->textAlignment = UITextAlignment::Right;
    linkedHandleMessageView = linked;
    linkedHandleMessageView->setHidden(true);
    view.addSubview(linkedHandleMessageView);

    view.addSubview(makeCaption(kTop + 116, "Country"));
    setUpField(*registerCountryTextField, CGRectMake(kFieldX, kTop + 116, kFieldWidth, kFieldHeight), "country", this);
    view.addSubview(registerCountryTextField);

    // Caption and field share this container so that one setHidden call switches the whole row.
    // Their y of 4 counts from the container, which puts them at kTop + 158. Hiding the row moves
    // nothing: the checkbox below keeps its place at kTop + 202.
    registerPasswordView = std::make_shared<UIView>(CGRectMake(0, kTop + 154, kWidth, 40));
    registerPasswordView->opaque = false;
    registerPasswordView->addSubview(makeCaption(4, "Password"));
    setUpField(*registerPasswordField, CGRectMake(kFieldX, 4, kFieldWidth, kFieldHeight), "password", this);
    registerPasswordField->secureTextEntry = true;
    registerPasswordView->addSubview(registerPasswordField);
    registerPasswordView->setHidden(true);
    view.addSubview(registerPasswordView);

    registerAutoTweetCheckbox = std::make_shared<PSLCheckbox>(CGRectMake(kMargin, kTop + 202, 34, 30));
    registerAutoTweetCheckbox->setImage(UIImage::imageNamed("checkbox_unchecked.png"), UIControlStateNormal);
    // The checked picture belongs to the highlighted state, so showing the tick means highlighting
    // the control, not selecting it.
    registerAutoTweetCheckbox->setImage(UIImage::imageNamed("checkbox_checked.png"), UIControlStateHighlighted);
    registerAutoTweetCheckbox->addTarget(this, [this](UIControl* sender) { autoTweet(sender); },
                                         UIControlEventTouchUpInside);
    view.addSubview(registerAutoTweetCheckbox);
    // The text starts 8 points after the checkbox (20 + 34 + 8 = 62) and ends at 62 + 238 = 300,
    // the right margin.
    view.addSubview(makeLabel(CGRectMake(62, kTop + 202, 238, 30), "Tweet my performances",
                              UIFont::systemFontOfSize(15)));

    view.addSubview(makeButton(CGRectMake(kMargin, kTop + 250, kWidth - 2 * kMargin, kButtonHeight), "Register",
                               [this](UIControl* sender) { registerSubmit(sender); }, this));
    view.addSubview(makeLabel(CGRectMake(kMargin, kTop + 306, kWidth - 2 * kMargin, 60),
                              "Your username shows when you judge and perform on the Arena.",
                              UIFont::systemFontOfSize(13), kNoteColor, 3));
}

// Builds the signed-in account screen, the password screen, and the alert screen for a player
// without an account. They share the 280 point column width computed first.
void LocalUIController::buildAccountSettingsScreens()
{
    const CGFloat wide = kWidth - 2 * kMargin;

    screens.loggedInAccountSettings = makeScreen("Account");
    UIView& account = *screens.loggedInAccountSettings->view();
    account.addSubview(makeLabel(CGRectMake(kMargin, kTop + 16, wide, 24), "Signed in as", UIFont::systemFontOfSize(15),
                                 kNoteColor));
    // Created empty and kept as a member, so the name can be filled in without rebuilding the
    // screen.
    handleLabel = makeLabel(CGRectMake(kMargin, kTop + 42, wide, 40), "", UIFont::boldSystemFontOfSize(32));
    // A long username is shrunk from 32 points down to 10 at the least to fit the 280 point line;
    // past that, the one-line label cuts its end.
    handleLabel->adjustsFontSizeToFitWidth = true;
    handleLabel->minimumFontSize = 10;
    account.addSubview(handleLabel);
    account.addSubview(makeButton(CGRectMake(kMargin, kTop + 110, wide, kButtonHeight), "Set Password",
                                  [this](UIControl* sender) { createPassword(sender); }, this));
    account.addSubview(makeButton(CGRectMake(kMargin, kTop + 166, wide, kButtonHeight), "Alert Settings",
                                  [this](UIControl* sender) { alertSettings(sender); }, this));
    account.addSubview(makeLabel(CGRectMake(kMargin, kTop + 226, wide, 60),
                                 "With a password you can sign in to your username on another device.",
                                 UIFont::systemFontOfSize(13), kNoteColor, 3));

    screens.createPassword = makeScreen("Password");
    UIView& password = *screens.createPassword->view();
    password.addSubview(makeLabel(CGRectMake(kMargin, kTop + 12, wide, 44), "Choose a password for your username.",
                                  UIFont::systemFontOfSize(15), UIColor::whiteColor(), 2));
    // Uses the full column width instead of kFieldWidth, as there is no caption beside it; the
    // placeholder names the field.
    setUpField(*createPasswordTextField, CGRectMake(kMargin, kTop + 64, wide, kFieldHeight), "password", this);
    createPasswordTextField->secureTextEntry = true;
    password.addSubview(createPasswordTextField);
    password.addSubview(makeButton(CGRectMake(kMargin, kTop + 116, wide, kButtonHeight), "Save Password",
                                   [this](UIControl* sender) { createPasswordSubmit(sender); }, this));

    screens.alertSettingsNoAccount = makeScreen("Alert Settings");
    UIView& noAccount = *screens.alertSettingsNoAccount->view();
    noAccount.addSubview(makeLabel(CGRectMake(kMargin, kTop + 16, wide, 100),
                                   "Alerts tell you when your performances have been judged. They need an Arena "
                                   "username: judge or perform on the Arena, or create one now.",
                                   UIFont::systemFontOfSize(15), UIColor::whiteColor(), 5));
    // Goes through accountSettings, the same method as the Account button of the Arena menu, so a
    // change there affects both ways in.
    noAccount.addSubview(makeButton(CGRectMake(kMargin, kTop + 130, wide, kButtonHeight), "Create Account",
                                    [this](UIControl* sender) { accountSettings(sender); }, this));
}

// The groups are local variables here: afterwards only the scroll view holds them, and their tags
// are what identifies them. Keep the tags distinct, and keep the layout call last, once every
// group has been added.
void LocalUIController::buildAlertSettingsScreen()
{
    screens.alertSettings = makeScreen("Alert Settings");
    UIView& view = *screens.alertSettings->view();
    alertSettingsScroll = std::make_shared<UIScrollView>(CGRectMake(0, 0, kWidth, kHeight));
    // As tall as the scroll view's own frame, so there is nothing to scroll at this size.
    alertSettingsScroll->setContentSize({kWidth, 480});
    view.addSubview(alertSettingsScroll);
    // Both switches get a copy of this one action, so accountSettingChanged has to use the sender
    // to know which one moved.
    const UIControl::Action changed = [this](UIControl* sender) { accountSettingChanged(sender); };

    // Tag 1: the Twitter group, from the top of the screen (its first 44
    // points lie under the bar); the e-mail group takes its last 21 points
    // when both show.
    auto twitter = std::make_shared<UIView>(CGRectMake(0, 0, kWidth, 234));
    // The lowest content, the switch row, ends at 44 + 126 + 27 = 197. That is why the e-mail
    // group can begin at 234 - 21 = 213 without covering a control, with the rule at 206 between
    // them.
    twitter->tag = 1;
    twitter->opaque = false;
    twitter->addSubview(makeLabel(CGRectMake(kMargin, kTop + 12, 280, 24), "Twitter", UIFont::boldSystemFontOfSize(18)));
    twitter->addSubview(makeCaption(kTop + 44, "Account"));
    setUpField(*asTwiterAccount, CGRectMake(kFieldX, kTop + 44, kFieldWidth, kFieldHeight), "name", this);
    twitter->addSubview(asTwiterAccount);
    twitter->addSubview(makeCaption(kTop + 84, "Password"));
    setUpField(*asTwiterPassword, CGRectMake(kFieldX, kTop + 84, kFieldWidth, kFieldHeight), "password", this);
    asTwiterPassword->secureTextEntry = true;
    twitter->addSubview(asTwiterPassword);
    twitter->addSubview(makeLabel(CGRectMake(kMargin, kTop + 126, 180, 27), "Post performances", UIFont::systemFontOfSize(16)));
    asTwitterSwitch = std::make_shared<UISwitch>(CGRectMake(206, kTop + 126, 94, 27));
    asTwitterSwitch->addTarget(this, changed, UIControlEventValueChanged);
    twitter->addSubview(asTwitterSwitch);
    alertSettingsScroll->addSubview(twitter);

    // Tag 2: the rule between the groups, shown only when both show.
    auto rule = std::make_shared<UIView>(CGRectMake(kMargin, 206, kWidth - 2 * kMargin, 1));
    rule->tag = 2;
    rule->backgroundColor = UIColor::white(1, 0.3);
    alertSettingsScroll->addSubview(rule);

    // Tag 3: the e-mail group (its place is set with the groups shown).
    auto email = std::make_shared<UIView>(CGRectMake(0, 44, kWidth, 130));
    // Positions inside this group leave out kTop, because the group itself is moved. At its first
    // y of 44 the heading lands at 44 + 12 = 56, just where the Twitter heading stands.
    email->tag = 3;
    email->opaque = false;
    email->addSubview(makeLabel(CGRectMake(kMargin, 12, 280, 24), "E-mail", UIFont::boldSystemFontOfSize(18)));
    email->addSubview(makeCaption(44, "Address"));
    setUpField(*asEmailaddress, CGRectMake(kFieldX, 44, kFieldWidth, kFieldHeight), "you@example.com", this);
    asEmailaddress->keyboardType = UIKeyboardType::EmailAddress;
    email->addSubview(asEmailaddress);
    email->addSubview(makeLabel(CGRectMake(kMargin, 86, 180, 27), "E-mail me alerts", UIFont::systemFontOfSize(16)));
    asEmailMeSwitch = std::make_shared<UISwitch>(CGRectMake(206, 86, 94, 27));
    asEmailMeSwitch->addTarget(this, changed, UIControlEventValueChanged);
    email->addSubview(asEmailMeSwitch);
    alertSettingsScroll->addSubview(email);

    // Tag 4: shown unless both groups show, to go on with the flow.
    auto next = std::make_shared<UIView>(CGRectMake(0, 260, kWidth, 60));
    // At y 260 it clears either group shown alone: the Twitter group ends at 234, and the e-mail
    // group at 44 + 130 = 174.
    next->tag = 4;
    next->opaque = false;
    next->addSubview(makeButton(CGRectMake(kMargin, 8, kWidth - 2 * kMargin, kButtonHeight), "Continue",
                                [this](UIControl* sender) { twitterContinueButtonPressed(sender); }, this));
    alertSettingsScroll->addSubview(next);
    // As the Arena menu's Alerts shows it until a flow asks for one group.
    layOutAlertSettingsGroups(true, true);
}
