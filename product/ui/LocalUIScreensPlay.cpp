// The song lobby, the perform lobby, the submit and upload screens, the
// touch-mode choice and the download screen. The controller's set-up gives
// the song labels their fonts; here they get their places and colours.
#include "LocalUIController.h"
#include "LocalUIScreenKit.h"

#include "LocalUIPlayAlerts.h"

#include "PSLTableViewCell.h"
#include "UIImage.h"
#include "UISwitch.h"

namespace {

// Builds the views of the lobby, submit, touch-mode and download screens in code. buildPlayScreens
// first makes the labels and checkboxes the controller keeps as members, then runs the builders.
// They lay these and some fixed captions into a clear content view, and wrap that view in a screen
// stored in `screens`. Taps come back to the controller's own methods through closures that hold a
// plain `this`, so the controller has to outlive the buttons. The builders need the members to
// exist, so they can't run before that first step.
const UIColor kSoftText = UIColor::rgba(0.72, 0.76, 0.86);

// The screens fill the window; the status bar and the navigation bar lie
// over their top 64 points, so their content starts below.
constexpr CGFloat kContentTop = 64;

// The view is 320 x 416 points (480 - 64) and starts at y 64. Frames given to its subviews count
// from its own top, so a label at y 14 lies at y 78 on the screen. Anything placed below y 416
// falls outside it.
std::shared_ptr<UIView> makeContentView()
{
    auto content = std::make_shared<UIView>(CGRectMake(0, kContentTop, 320, 480 - kContentTop));
    content->backgroundColor = UIColor::clearColor();
    // Not opaque, to match the clear background: what lies behind shows between the controls.
    content->opaque = false;
    return content;
}

std::shared_ptr<UIViewController> makeScreen(const std::string& title, const std::shared_ptr<UIView>& content)
{
    // The closure holds its own reference to the content, which keeps the view alive after the
    // builder that made it returns.
    return std::make_shared<LocalUIScreen>(title, [content](UIView& view) { view.addSubview(content); });
}

// Adds a centred caption whose text stays fixed: the callers here drop the returned label, and the
// root view keeps it. Text meant to change later belongs in a member label instead, as with the
// token count.
std::shared_ptr<UILabel> addLabel(UIView& root, CGRect frame, const std::string& text, UIFont font,
                                  UIColor color = UIColor::whiteColor(), int lines = 1)
{
    auto label = makeWhiteCellLabel(frame, font);
    label->text = text;
    label->textColor = color;
    label->textAlignment = UITextAlignment::Center;
    label->numberOfLines = lines;
    // Only labels of more than one line need word wrapping; a single line keeps the break mode it
    // was made with.
    if (lines != 1)
        label->lineBreakMode = UILineBreakMode::WordWrap;
    root.addSubview(label);
    return label;
}

// A song's name over its creator, centred: the name wraps onto two lines
// and both shrink to fit.
void placeSongLabels(UIView& root, const std::shared_ptr<UILabel>& name, const std::shared_ptr<UILabel>& creator,
                     CGFloat top)
{
    // With top 38 the name covers y 38 to 122 and the creator y 126 to 154, which leaves the
    // lobbies' favorite row at 160 clear. A change to these heights has to be checked against the
    // rows below in each of the three screens that use them.
    name->setFrame(CGRectMake(20, top, 280, 84));
    name->textColor = UIColor::whiteColor();
    name->backgroundColor = UIColor::clearColor();
    name->textAlignment = UITextAlignment::Center;
    name->numberOfLines = 2;
    name->lineBreakMode = UILineBreakMode::WordWrap;
    name->minimumFontSize = 10;
    root.addSubview(name);
    creator->setFrame(CGRectMake(20, top + 88, 280, 28));
    creator->textColor = kSoftText;
    creator->backgroundColor = UIColor::clearColor();
    creator->textAlignment = UITextAlignment::Center;
    creator->minimumFontSize = 10;
    root.addSubview(creator);
}

// Puts the caption to the left of the box and centres both on one line: the caption's middle is at
// 10 + 12 = 22, half of the box's 44 points. The row is 126 points wide in all. The tap action is
// left to the caller.
void placeFavorite(UIView& root, const std::shared_ptr<PSLCheckbox>& checkbox, CGFloat left, CGFloat top)
{
    auto caption = makeWhiteCellLabel(CGRectMake(left, top + 10, 80, 24), UIFont::boldSystemFontOfSize(16));
    caption->text = "Favorite";
    root.addSubview(caption);
    checkbox->setFrame(CGRectMake(left + 82, top, 44, 44));
    checkbox->setImage(UIImage::imageNamed("checkbox_unchecked.png"), UIControlStateNormal);
    // The checked picture belongs to the highlighted state, so it is that state, not the selected
    // one, that shows the tick.
    checkbox->setImage(UIImage::imageNamed("checkbox_checked.png"), UIControlStateHighlighted);
    // A nib loader would make this call itself; a checkbox made in code needs it made by hand. It
    // comes after the images are set, so both are in place when it runs.
    checkbox->awakeFromNib();
    root.addSubview(checkbox);
}

// Centres the spinner across the 320 points (150 + 20 / 2 = 160). It is started as the screen is
// built, so showing the screen later takes no further call.
std::shared_ptr<UIActivityIndicatorView> addSpinner(UIView& root, CGFloat top)
{
    auto spinner = std::make_shared<UIActivityIndicatorView>(CGRectMake(150, top, 20, 20));
    root.addSubview(spinner);
    spinner->startAnimating();
    return spinner;
}

} // namespace

// Makes a titled button that calls a controller method on release inside it. The method gets the
// button as sender, so buttons that share one method can be told apart by tag.
std::shared_ptr<UIButton> LocalUIController::addPlayButton(UIView& root, CGRect frame, const std::string& title,
                                                           void (LocalUIController::*action)(UIControl*), int tag)
{
    auto button = std::make_shared<UIButton>(frame, UIButtonType::RoundedRect);
    button->setTitle(title, UIControlStateNormal);
    button->tag = tag;
    // The member pointer is captured by value and called on this controller, which lets one helper
    // serve every action with this signature.
    button->addTarget(this, [this, action](UIControl* sender) { (this->*action)(sender); },
                      UIControlEventTouchUpInside);
    root.addSubview(button);
    return button;
}

// Makes the shared views, then the screens that hold them, then the links to screens built
// elsewhere. The home and song browser screens may be absent, and their steps are then skipped. A
// back title already set on the home screen is kept.
void LocalUIController::buildPlayScreens()
{
    // These are new objects on each call, so fonts, texts or pointers given to earlier ones don't
    // carry over. Fonts therefore have to be set after this point.
    selectedSongLabel = std::make_shared<UILabel>();
    selectedSongCreatorLabel = std::make_shared<UILabel>();
    playSongFavoriteCheckbox = std::make_shared<PSLCheckbox>();
    performCurrentSongLabel = std::make_shared<UILabel>();
    performCurrentSongCreatorLabel = std::make_shared<UILabel>();
    performTokenCountLabel = std::make_shared<UILabel>();
    performFavoriteCheckbox = std::make_shared<PSLCheckbox>();
    downloadTitleLabel = std::make_shared<UILabel>();
    downloadSubtitleLabel = std::make_shared<UILabel>();

    buildSongLobby();
    buildPerformLobby();
    buildSubmitScreens();
    buildTouchModeScreen();
    buildDownloadScreen();
    // The song lobby's back button reads "Home" rather than the long title
    // of the start screen.
    if (screens.home && !screens.home->navigationItem().backBarButtonItem)
        setBackButtonTitle(*screens.home, "Home");
    // The song browser's alerts go the way of every other alert.
    if (screens.songBrowser)
        screens.songBrowser->showAlert = [this](const std::string& title, const std::string& message) {
            showPlayAlert({title, message});
        };
}

// Lays out the selected song, its favorite box and the Preview, Practice and Change Song buttons,
// from top to bottom.
void LocalUIController::buildSongLobby()
{
    auto root = makeContentView();
    addLabel(*root, CGRectMake(20, 14, 280, 20), "Selected Song", UIFont::boldSystemFontOfSize(14), kSoftText);
    placeSongLabels(*root, selectedSongLabel, selectedSongCreatorLabel, 38);
    // The 126-point row runs from x 96 to 222, about the middle of the screen.
    placeFavorite(*root, playSongFavoriteCheckbox, 96, 160);
    // Both lobbies send their checkbox to favoriteSong, which gets the tapped one as sender.
    playSongFavoriteCheckbox->addTarget(this, [this](UIControl* sender) { favoriteSong(sender); },
                                        UIControlEventTouchUpInside);
    // Two 135-point buttons with a 10-point gap fill x 20 to 300, leaving the same 20-point margin
    // on both sides.
    addPlayButton(*root, CGRectMake(20, 226, 135, 48), "Preview", &LocalUIController::preview);
    addPlayButton(*root, CGRectMake(165, 226, 135, 48), "Practice", &LocalUIController::practice);
    addLabel(*root, CGRectMake(20, 280, 280, 40), "Preview: hear the song played.\nPractice: play along, earn Petal Tokens.",
             UIFont::systemFontOfSize(13), kSoftText, 2);
    addPlayButton(*root, CGRectMake(60, 350, 200, 44), "Change Song", &LocalUIController::changeSong);
    screens.playSong = makeScreen("Play a Song", root);
}

// Follows the song lobby's layout, but the favorite row shares its line with a details button, and
// a token count sits above the main button.
void LocalUIController::buildPerformLobby()
{
    auto root = makeContentView();
    addLabel(*root, CGRectMake(20, 14, 280, 20), "Perform on the Arena", UIFont::boldSystemFontOfSize(14), kSoftText);
    placeSongLabels(*root, performCurrentSongLabel, performCurrentSongCreatorLabel, 38);
    // Starting at x 30 the row ends at 156, which leaves room for the details caption at 184.
    placeFavorite(*root, performFavoriteCheckbox, 30, 160);
    performFavoriteCheckbox->addTarget(this, [this](UIControl* sender) { favoriteSong(sender); },
                                       UIControlEventTouchUpInside);
    auto details = makeWhiteCellLabel(CGRectMake(184, 170, 70, 24), UIFont::boldSystemFontOfSize(16));
    details->text = "Details";
    root->addSubview(details);
    // The button's middle is at y 167 + 15 = 182, the same as the caption's (170 + 12) and the
    // checkbox's (160 + 22). Move all three together.
    auto info = std::make_shared<UIButton>(CGRectMake(256, 167, 30, 30), UIButtonType::Custom);
    info->setImage(UIImage::imageNamed("disclosure.png"), UIControlStateNormal);
    info->setImage(UIImage::imageNamed("disclosure_highlighted.png"), UIControlStateHighlighted);
    info->addTarget(this, [this](UIControl* sender) { performSongInfo(sender); }, UIControlEventTouchUpInside);
    root->addSubview(info);

    auto tokens = makeWhiteCellLabel(CGRectMake(70, 216, 120, 30), UIFont::boldSystemFontOfSize(16));
    tokens->text = "Petal Tokens";
    root->addSubview(tokens);
    // Only the look and place are set here, not the number. The frame starts at x 190, where the
    // caption ends, and both are centred on y 231.
    performTokenCountLabel->setFrame(CGRectMake(190, 214, 70, 34));
    performTokenCountLabel->textColor = UIColor::rgba(1.0, 0.82, 0.35);
    performTokenCountLabel->backgroundColor = UIColor::clearColor();
    // Lets a long count shrink to fit its 70 points.
    performTokenCountLabel->minimumFontSize = 10;
    root->addSubview(performTokenCountLabel);

    addPlayButton(*root, CGRectMake(40, 262, 240, 52), "Perform!", &LocalUIController::performGo);
    addLabel(*root, CGRectMake(20, 318, 280, 36), "Performing costs Petal Tokens.\nJudge on the Arena to earn more.",
             UIFont::systemFontOfSize(13), kSoftText, 2);
    // Ends at y 408, 8 points above the bottom of the content view, so there is no room for
    // another row.
    addPlayButton(*root, CGRectMake(60, 364, 200, 44), "Change Song", &LocalUIController::performChangeSong);
    screens.perform = makeScreen("Perform", root);
}

// Builds two screens: the question whether to submit, and the progress shown while sending. Their
// Cancel buttons have the same frame but call different methods, performCancel before the upload
// and uploadCancel during it, so the two must not be swapped.
void LocalUIController::buildSubmitScreens()
{
    auto submit = makeContentView();
    addLabel(*submit, CGRectMake(20, 40, 280, 36), "Well played!", UIFont::boldSystemFontOfSize(28));
    addLabel(*submit, CGRectMake(30, 96, 260, 66),
             "Submit your performance to the Arena, where judges around the world will listen and rate it.",
             UIFont::systemFontOfSize(16), kSoftText, 3);
    addPlayButton(*submit, CGRectMake(40, 200, 240, 52), "Submit", &LocalUIController::performSubmit);
    addPlayButton(*submit, CGRectMake(80, 276, 160, 44), "Cancel", &LocalUIController::performCancel);
    addLabel(*submit, CGRectMake(30, 330, 260, 40), "Cancelling throws this recording away.",
             UIFont::systemFontOfSize(13), kSoftText, 2);
    screens.performSubmit = makeScreen("Submit Performance", submit);

    auto progress = makeContentView();
    addLabel(*progress, CGRectMake(20, 80, 280, 30), "Sending to the Arena", UIFont::boldSystemFontOfSize(22));
    // Covers y 136 to 156, between the heading that ends at 110 and the note that starts at 176.
    addSpinner(*progress, 136);
    addLabel(*progress, CGRectMake(30, 176, 260, 40), "This takes a few seconds on a good connection.",
             UIFont::systemFontOfSize(14), kSoftText, 2);
    addPlayButton(*progress, CGRectMake(80, 276, 160, 44), "Cancel", &LocalUIController::uploadCancel);
    screens.performSubmitProgress = makeScreen("Uploading", progress);
}

// Both choices call altSettingsContinue, and only the tag tells them apart: 0 for Blow, 1 for
// Touch. The tags must stay in step with what that method reads.
void LocalUIController::buildTouchModeScreen()
{
    auto root = makeContentView();
    addLabel(*root, CGRectMake(20, 24, 280, 30), "How will you play?", UIFont::boldSystemFontOfSize(22));
    addPlayButton(*root, CGRectMake(40, 80, 240, 52), "Blow", &LocalUIController::altSettingsContinue, 0);
    addLabel(*root, CGRectMake(30, 138, 260, 40), "Blow into the microphone while your finger slides.",
             UIFont::systemFontOfSize(14), kSoftText, 2);
    addPlayButton(*root, CGRectMake(40, 200, 240, 52), "Touch", &LocalUIController::altSettingsContinue, 1);
    addLabel(*root, CGRectMake(30, 258, 260, 40), "The horn sounds while your finger is on the slide.",
             UIFont::systemFontOfSize(14), kSoftText, 2);
    addLabel(*root, CGRectMake(30, 330, 260, 40), "You can change this later in Settings.",
             UIFont::systemFontOfSize(13), kSoftText, 2);
    screens.windOrTouch = makeScreen("Wind or Touch", root);
    screens.windOrTouch->navigationItem().hidesBackButton = true; // the choice is the way on
}

// Uses the song label layout with the download's own title and subtitle labels; the spinner at y
// 176 clears the subtitle, which ends at 154.
void LocalUIController::buildDownloadScreen()
{
    auto root = makeContentView();
    addLabel(*root, CGRectMake(20, 14, 280, 20), "Downloading Song", UIFont::boldSystemFontOfSize(14), kSoftText);
    placeSongLabels(*root, downloadTitleLabel, downloadSubtitleLabel, 38);
    addSpinner(*root, 176);
    addPlayButton(*root, CGRectMake(80, 276, 160, 44), "Cancel", &LocalUIController::downloadCancel);
    screens.downloader = makeScreen("Downloading", root);
    // Cancel is the only way back, so that a late answer is always dropped.
    screens.downloader->navigationItem().hidesBackButton = true;
}
