// The info screen: its views, the cached info text and its links.
#include "TQInfoViewControler.h"

#include "UIApplication.h"
#include "user_defaults.h"

namespace {

// Lays out the info screen in code and ties its buttons to their actions. The constructor builds
// the views, hands the root to the base class and then fills the text from the user defaults;
// setInfoMessage later replaces that text and stores it under the same key, so the next screen
// built starts with it. The report button goes through an alert whose answer comes back to
// clickedButtonAtIndex, while the link buttons open URLs made from the hooks' settings.
std::shared_ptr<UIButton> linkButton(CGRect frame, const std::string& title)
{
    auto button = std::make_shared<UIButton>(frame, UIButtonType::RoundedRect);
    button->setTitle(title, UIControlStateNormal);
    button->font = UIFont::boldSystemFontOfSize(13);
    return button;
}

} // namespace

TQInfoViewControler::TQInfoViewControler()
{
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, 320, 480));
    root->backgroundColor = UIColor::rgba(0.08, 0.1, 0.16);

    messageTextView = std::make_shared<UITextView>(CGRectMake(10, 10, 300, 180));
    messageTextView->editable = false;
    messageTextView->backgroundColor = UIColor::white(1, 0.08);
    messageTextView->textColor = UIColor::whiteColor();
    messageTextView->font = UIFont::systemFontOfSize(15);
    root->addSubview(messageTextView);

    infoAdd = std::make_shared<TQInfoAddView>(CGRectMake(10, 200, 300, 140));
    infoAdd->imageButton = std::make_shared<UIButton>(CGRectMake(0, 0, 100, 100));
    infoAdd->viewTitle = std::make_shared<UILabel>(CGRectMake(110, 0, 190, 24));
    infoAdd->viewTitle->font = UIFont::boldSystemFontOfSize(15);
    infoAdd->viewTitle->textColor = UIColor::whiteColor();
    infoAdd->viewBody = std::make_shared<UILabel>(CGRectMake(110, 26, 190, 110));
    infoAdd->viewBody->font = UIFont::systemFontOfSize(12);
    infoAdd->viewBody->textColor = UIColor::white(0.85);
    // Zero means no limit on lines, so the body wraps over as many as fit its 110-point height.
    infoAdd->viewBody->numberOfLines = 0;
    infoAdd->viewBody->lineBreakMode = UILineBreakMode::WordWrap;
    infoAdd->imageButton->addTarget(this, [this](UIControl*) { infoAdd->buttonPressed(); }, UIControlEventTouchUpInside);
    infoAdd->addSubview(infoAdd->imageButton);
    infoAdd->addSubview(infoAdd->viewTitle);
    infoAdd->addSubview(infoAdd->viewBody);
    root->addSubview(infoAdd);

    // Two columns of 145 points, 10 to 155 and 165 to 310, leave 10 points between them and at
    // both edges of the 320-point root. The rows start at 352 and 396, 8 points apart.
    auto report = linkButton(CGRectMake(10, 352, 145, 36), "Report Issue");
    report->addTarget(this, [this](UIControl*) { reportIssueButtonPressed(); }, UIControlEventTouchUpInside);
    auto video = linkButton(CGRectMake(165, 352, 145, 36), "Video Tutorial");
    video->addTarget(this, [this](UIControl*) { videoTutorialButtonPressed(); }, UIControlEventTouchUpInside);
    auto web = linkButton(CGRectMake(10, 396, 145, 36), "Tarvo on the Web");
    web->addTarget(this, [this](UIControl*) { webLinkPressed(); }, UIControlEventTouchUpInside);
    auto close = linkButton(CGRectMake(165, 396, 145, 36), "Close");
    // Close has no handler in this class; it carries a tag and is wired by the inherited
    // connectButton, unlike the three buttons above.
    close->tag = 1005;
    connectButton(*close);
    for (auto& b : {report, video, web, close})
        root->addSubview(b);
    setView(root);
    // Comes last because it writes into messageTextView, which must exist by then.
    awakeFromNib();
}

TQInfoViewControler::~TQInfoViewControler()
{
    if (m_alert) {
        // The alert has this screen as its delegate, so the link is cut before the dismissal;
        // otherwise dismissing could call back into an object that is being destroyed.
        m_alert->delegate = nullptr;
        if (m_alert->isVisible())
            m_alert->dismissWithClickedButtonIndex(m_alert->cancelButtonIndex(), false);
    }
}

void TQInfoViewControler::awakeFromNib()
{
    TQUIAppHooks& hooks = UIApplication::sharedApplication().hooks();
    auto cached = hooks.userDefaults().stringForKey(kTQLastInfoTextCacheKey);
    // The + binds tighter than the ?:, so a cached text is shown alone and the whole welcome
    // sentence is the fallback.
    messageTextView->setText(cached ? *cached : "Welcome to " + hooks.productName() + ".");
}

void TQInfoViewControler::setInfoMessage(const std::string& message)
{
    messageTextView->setText(message);
    UIApplication::sharedApplication().hooks().userDefaults().setString(kTQLastInfoTextCacheKey, message);
}

void TQInfoViewControler::loadAdd(const std::string& path, const std::string& readyPrefKey, const std::string& defaultUrl)
{
    infoAdd->defaultUrl = defaultUrl;
    infoAdd->loadRichContent(path, readyPrefKey);
}

void TQInfoViewControler::reportIssueButtonPressed()
{
    // Kept in a member so that the destructor can detach and dismiss an alert that is still up.
    m_alert = std::make_shared<UIAlertView>("Report Issue", "Launch Mail to email Tarvo and include debug information?",
                                            this, "Cancel", std::vector<std::string>{"Yes"});
    m_alert->show();
}

void TQInfoViewControler::clickedButtonAtIndex(UIAlertView* alert, int index)
{
    // Any index but the cancel one counts as a yes, so a further button added to the alert would
    // start the mail too.
    if (alert && index != alert->cancelButtonIndex())
        UIApplication::sharedApplication().hooks().generateFeedbackEmail(0);
}

void TQInfoViewControler::videoTutorialButtonPressed()
{
    TQUIAppHooks& hooks = UIApplication::sharedApplication().hooks();
    // The settings are joined without a separator, so the first has to end where the second can
    // follow directly.
    UIApplication::sharedApplication().openURL(hooks.setting("REDIRECT_URL") + hooks.setting("APP_SERVER_LOCATION") +
                                               "/tutorialvideo");
}

void TQInfoViewControler::webLinkPressed()
{
    UIApplication::sharedApplication().openURL(UIApplication::sharedApplication().hooks().setting("TARVO_HOMEPAGE_URL"));
}
