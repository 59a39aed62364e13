// The help pages (paging, disabled ends, a missing image), the info screen
// (welcome and cached text, report issue, links), rich content panels
// (refused content), popups and the main view's messages.
#include "test_dir.h"
#include "wait_until.h"
#include "ui_fixture.h"
#include "widget_fakes.h"

#include "TQImageSequenceController.h"
#include "TQInfoViewControler.h"
#include "TQMainToolbarViews.h"
#include "TQMainView.h"
#include "TQPopupView.h"
#include "TQRichView.h"
#include "TQUIUtils.h"
#include "UIToolbar.h"
#include "user_defaults.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// Binary mode keeps the bytes as given. The stream is a temporary that closes at the end of the
// statement, so the file is complete before anything reads it.
void writeFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Resources in a fresh folder, and an image loader that makes a 4 x 4 image
// of any file that exists (the model has no PNG reader of its own).
struct ResourceFolder {
    // Initialised before the constructor body runs, so the folder exists by the time the
    // environment variable is pointed at it.
    std::string dir = fresh_test_dir("resources");
    std::string previous;
    ResourceFolder()
    {
        // The old value is copied into a string before setenv runs, because the pointer getenv
        // returns need not stay valid once the environment changes.
        if (const char* p = std::getenv("PETAL_RESOURCES"))
            previous = p;
        setenv("PETAL_RESOURCES", dir.c_str(), 1);
        // The loader looks only at whether the file exists, never at its bytes. A missing file
        // gives null, which is what the missing page test depends on, and the full path becomes
        // the image's name, so a test can tell which page is on show.
        UIImage::setLoader([](const std::string& path) -> std::shared_ptr<UIImage> {
            if (!std::filesystem::exists(path))
                return nullptr;
            // The pixel vector must match the size: 4 x 4 at scale 1 is 16 entries.
            return std::make_shared<UIImage>(4, 4, 1, std::vector<uint32_t>(16, 0xff00ff00u), path);
        });
    }
    // The loader and the environment outlive a single test, so both are put back here. An empty
    // saved value is taken to mean that the variable was unset, and it is then removed instead of
    // being set to an empty string.
    ~ResourceFolder()
    {
        UIImage::setLoader(nullptr);
        if (previous.empty())
            unsetenv("PETAL_RESOURCES");
        else
            setenv("PETAL_RESOURCES", previous.c_str(), 1);
    }
    // The three bytes are not a real picture; the loader above needs only the file's presence.
    void add(const std::string& name) const { writeFile(dir + "/" + name, "png"); }
};

// The members are built in this order, so the resource folder and its loader are ready before the
// controller. They go in reverse order, so the controller is destroyed while the delegate it
// points to still exists.
struct HelpRig {
    ResourceFolder resources;
    RecordingDelegate delegate;
    TQImageSequenceController help;
    explicit HelpRig(const std::vector<std::string>& present)
    {
        // Only the listed names get a file, while setImages is told of three pages whatever the
        // list holds. Leaving a name out is how a test makes a gap.
        for (auto& name : present)
            resources.add(name);
        help.msgDelegate = &delegate;
        help.setImages("help", ".png", 3);
        help.viewWillAppear(false);
        // Messages sent while the pages were being set up are dropped, so a test sees only those
        // its own paging causes.
        delegate.messages.clear();
    }
    // The item is looked up again on each call, so the answer reflects the current page. The tag
    // must be one that the help toolbar holds.
    bool enabled(int tag) { return getSubItemWithTag(help.helpToolbar.get(), tag).barItem->enabled; }
};

using HelpAndInfo = UITest;

TEST_F(HelpAndInfo, HelpPagesRunFromTheFirstImageToTheFinish)
{
    HelpRig rig({"help0.png", "help1.png", "help2.png"});
    EXPECT_EQ(rig.help.imageCount(), 3u);
    EXPECT_EQ(rig.help.currentImageIndex(), 0);
    EXPECT_TRUE(rig.help.helpToolbar->isExpanded());
    EXPECT_EQ(rig.help.helpToolbar->uiLocation(), 1);
    EXPECT_FALSE(rig.enabled(kTQHelpPrevious)); // the first page
    EXPECT_TRUE(rig.enabled(kTQHelpNext));

    // Called directly, past the disabled item, to show that the controller guards its lower end
    // itself: the index stays 0 and no message goes out.
    rig.help.previousImage(); // nothing before the first
    EXPECT_EQ(rig.help.currentImageIndex(), 0);
    EXPECT_TRUE(rig.delegate.messages.empty());

    // Two steps take the index from 0 to 2, and each sends one kTQHelpImageShown, which gives the
    // two messages expected below.
    rig.help.receiveMsg(kTQHelpNext);
    rig.help.receiveMsg(kTQHelpNext);
    EXPECT_EQ(rig.help.currentImageIndex(), 2);
    EXPECT_TRUE(rig.help.isOnLastImage());
    EXPECT_TRUE(rig.enabled(kTQHelpPrevious));
    EXPECT_EQ(rig.help.helpImageView->image->name(), rig.resources.dir + "/help2.png");
    EXPECT_EQ(rig.delegate.messages, (std::vector<int>{kTQHelpImageShown, kTQHelpImageShown}));

    rig.help.receiveMsg(kTQHelpNext); // next on the last page finishes instead
    EXPECT_EQ(rig.help.currentImageIndex(), 2);
    EXPECT_EQ(rig.delegate.messages.back(), kTQHelpFinished);
    // Finishing does not close the sequence: the controller still pages back, from 2 to 1.
    rig.help.receiveMsg(kTQHelpPrevious);
    EXPECT_EQ(rig.help.currentImageIndex(), 1);
    rig.help.receiveMsg(kTQHelpFinish);
    EXPECT_EQ(rig.delegate.messages.back(), kTQHelpFinished);
    rig.help.receiveMsg(4242); // ignored
    EXPECT_EQ(rig.delegate.messages.back(), kTQHelpFinished);
}

TEST_F(HelpAndInfo, HelpToolbarItemsPageThroughTaps)
{
    HelpRig rig({"help0.png", "help1.png", "help2.png"});
    UIWindow window;
    window.addSubview(rig.help.view());
    // The item frames belong to the toolbar nested in the expanded bar, not to the bar. The cast
    // gives null for any other kind of view, and the assertion then stops the test before the
    // pointer is used.
    auto* items = dynamic_cast<UIToolbar*>(rig.help.helpToolbar->expandedToolBar->subviews()[0].get());
    ASSERT_NE(items, nullptr);
    const auto frames = items->itemFrames();
    // The bar is turned a half turn and its items back: they read and take
    // taps upright, "Next" at the right end.
    const CGPoint next = items->convertPointToWindow({frames.back().midX(), frames.back().midY()});
    // The conversion goes through both turns. If the items were not turned back, the last one
    // would land near the left end; past 240 means the right quarter of a 320-point width.
    EXPECT_GT(next.x, 240);
    tap(window, next);
    EXPECT_EQ(rig.help.currentImageIndex(), 1);
}

TEST_F(HelpAndInfo, MissingHelpImageLeavesATransparentPageThatCanBeSkipped)
{
    // The file for page 1 is left out. The count comes from the number passed to setImages, not
    // from the files found, so page 2 keeps its index.
    HelpRig rig({"help0.png", "help2.png"});
    EXPECT_EQ(rig.help.imageCount(), 3u); // the gap keeps its place
    EXPECT_EQ(rig.help.helpImageView->alpha(), 1);
    rig.help.nextImage();
    EXPECT_EQ(rig.help.currentImageIndex(), 1);
    EXPECT_EQ(rig.help.helpImageView->image, nullptr);
    // With no image to draw, the view is made transparent instead of going on showing page 0.
    // Paging stays open both ways, since 1 lies between the ends 0 and 2.
    EXPECT_EQ(rig.help.helpImageView->alpha(), 0);
    EXPECT_TRUE(rig.enabled(kTQHelpNext));
    EXPECT_TRUE(rig.enabled(kTQHelpPrevious));
    rig.help.nextImage();
    // The next page that has a file must bring the alpha back to 1, or the view would stay
    // invisible after a gap.
    EXPECT_EQ(rig.help.helpImageView->alpha(), 1);
}

TEST_F(HelpAndInfo, NoHelpImagesMeansNothingToPage)
{
    ResourceFolder resources;
    RecordingDelegate delegate;
    TQImageSequenceController help;
    help.msgDelegate = &delegate;
    // With no pages the index is -1, and neither direction moves or sends a message. Next does not
    // even report kTQHelpFinished, as it would on the last of several pages.
    help.setImages("help", ".png", 0);
    EXPECT_EQ(help.currentImageIndex(), -1);
    help.nextImage();
    help.previousImage();
    EXPECT_TRUE(delegate.messages.empty());
    // A name with a parent step is treated like a missing page: it is counted, but the image view
    // stays transparent.
    help.setImages("../help", ".png", 1); // never outside the resources
    EXPECT_EQ(help.imageCount(), 1u);
    EXPECT_EQ(help.helpImageView->alpha(), 0);
}

// The hooks get a pointer to the store, not a copy. What one controller saves can therefore be
// read back by the test or by another controller while this rig lives.
struct InfoRig {
    InstalledHooks hooks;
    UserDefaults defaults{fresh_test_dir() + "/defaults.plist"};
    InfoRig() { hooks.defaults = &defaults; }
};

TEST_F(HelpAndInfo, InfoScreenWelcomesUntilATextArrivesAndThenKeepsIt)
{
    InfoRig rig;
    {
        // The inner scope destroys the first controller, so the one made after it can get the text
        // only from the stored defaults.
        TQInfoViewControler info;
        EXPECT_EQ(info.messageTextView->text(), "Welcome to Petal Slidehorn.");
        info.setInfoMessage("Three new songs this week!");
        EXPECT_EQ(info.messageTextView->text(), "Three new songs this week!");
    }
    EXPECT_EQ(rig.defaults.stringForKey(kTQLastInfoTextCacheKey), "Three new songs this week!");
    TQInfoViewControler next; // the next start shows the kept text
    EXPECT_EQ(next.messageTextView->text(), "Three new songs this week!");
}

TEST_F(HelpAndInfo, ReportIssueAsksBeforeComposingTheMail)
{
    InfoRig rig;
    UIWindow window;
    window.makeKeyAndVisible();
    TQInfoViewControler info;
    window.addSubview(info.view());
    // The press only puts up the alert. No mail is composed until one of its buttons is reported.
    info.reportIssueButtonPressed();
    auto alert = info.reportAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "Report Issue");
    EXPECT_EQ(alert->message(), "Launch Mail to email Tarvo and include debug information?");
    EXPECT_EQ(alert->buttonTitleAtIndex(alert->cancelButtonIndex()), "Cancel");
    EXPECT_EQ(alert->buttonTitleAtIndex(alert->firstOtherButtonIndex()), "Yes");
    // The test makes the alert's delegate call itself. Cancel goes first, so that an empty mail
    // list proves nothing was sent by the press or by the refusal.
    info.clickedButtonAtIndex(alert.get(), alert->cancelButtonIndex());
    EXPECT_TRUE(rig.hooks.feedbackMails.empty());
    info.clickedButtonAtIndex(alert.get(), alert->firstOtherButtonIndex());
    EXPECT_EQ(rig.hooks.feedbackMails, std::vector<int>{0});
}

TEST_F(HelpAndInfo, InfoLinksOpenOnlyWebAddressesFromTheSettings)
{
    InfoRig rig;
    TQInfoViewControler info;
    // Filled in after the controller was made, so the addresses have to be read when a button is
    // pressed. The tutorial address is joined from REDIRECT_URL, APP_SERVER_LOCATION and a fixed
    // "/tutorialvideo".
    rig.hooks.settings = {{"REDIRECT_URL", "https://tarvo.example/redirect"},
                          {"APP_SERVER_LOCATION", "/psl"},
                          {"TARVO_HOMEPAGE_URL", "https://tarvo.example/"}};
    info.videoTutorialButtonPressed();
    info.webLinkPressed();
    EXPECT_EQ(rig.hooks.opened,
              (std::vector<std::string>{"https://tarvo.example/redirect/psl/tutorialvideo", "https://tarvo.example/"}));
    // Second round, with a scheme that is not a web one and a joined address that has lost its
    // host. The count must stay at the two entries of the first round.
    rig.hooks.settings["TARVO_HOMEPAGE_URL"] = "file:///etc/passwd";
    rig.hooks.settings["REDIRECT_URL"] = "";
    info.webLinkPressed();
    info.videoTutorialButtonPressed(); // "/psl/tutorialvideo" is no address
    EXPECT_EQ(rig.hooks.opened.size(), 2u);
}

// Only the opening half: content() adds the closing plist tag, so a test body holds just what lies
// between.
const char* const kPlistHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";

// The info rig comes first, so the hooks are in place before the panel exists, and the resource
// folder is there for its image loader.
struct RichRig {
    InfoRig info;
    ResourceFolder images;
    // A path without extension: the panel adds ".txt" for the texts and ".png" for the picture.
    std::string base = fresh_test_dir("content") + "/infoAdd";
    TQInfoAddView panel{CGRectMake(0, 0, 300, 140)};
    RichRig()
    {
        // The rig creates the outlets by hand, since the panel writes into them when content
        // loads.
        panel.imageButton = std::make_shared<UIButton>(CGRectMake(0, 0, 100, 100));
        panel.viewTitle = std::make_shared<UILabel>();
        panel.viewBody = std::make_shared<UILabel>();
        panel.defaultUrl = "https://tarvo.example/";
        // Ready by default, so that a refusal in the malformed cases comes from the content and
        // not from the flag.
        info.defaults.setBool("infoAddReady", true);
    }
    // The picture is written along with the text whatever the text holds, so a refused panel
    // without an image cannot be put down to a missing picture file.
    void content(const std::string& plistBody) const
    {
        writeFile(base + ".txt", std::string(kPlistHead) + plistBody + "</plist>\n");
        writeFile(base + ".png", "png");
    }
};

TEST_F(HelpAndInfo, RichContentFillsThePanelOnceReady)
{
    RichRig rig;
    // Title, body and link are taken by position. The fourth string shows that further entries are
    // ignored and do not cause a refusal.
    rig.content("<array><string>New songs</string><string>Ten folk tunes</string>"
                "<string>https://tarvo.example/songs</string><string>extra</string></array>");
    // Valid content is already on disk, so the flag alone stops the load. A key that was never set
    // counts as not ready, and neither attempt is logged, because the flag is checked first.
    rig.info.defaults.setBool("infoAddReady", false);
    EXPECT_FALSE(rig.panel.loadRichContent(rig.base, "infoAddReady"));
    EXPECT_FALSE(rig.panel.loadRichContent(rig.base, "noSuchKey"));
    EXPECT_TRUE(rig.info.hooks.logged.empty());
    EXPECT_TRUE(rig.panel.richViewTitle.empty());

    rig.info.defaults.setBool("infoAddReady", true);
    ASSERT_TRUE(rig.panel.loadRichContent(rig.base, "infoAddReady"));
    EXPECT_EQ(rig.info.hooks.logged, std::vector<std::string>{"loading rich content from " + rig.base});
    EXPECT_EQ(rig.panel.viewTitle->text, "New songs");
    EXPECT_EQ(rig.panel.viewBody->text, "Ten folk tunes");
    EXPECT_EQ(rig.panel.richViewUrl, "https://tarvo.example/songs");
    ASSERT_NE(rig.panel.imageButton->imageForState(UIControlStateNormal), nullptr);
    EXPECT_EQ(rig.panel.imageButton->imageForState(UIControlStateHighlighted),
              rig.panel.imageButton->imageForState(UIControlStateNormal));

    // The link from the content wins over defaultUrl, which the rig set to a different address.
    rig.panel.buttonPressed();
    EXPECT_EQ(rig.info.hooks.opened, std::vector<std::string>{"https://tarvo.example/songs"});
}

TEST_F(HelpAndInfo, MalformedRichContentIsRefusedAndChangesNothing)
{
    // In order: too few entries, none at all, a number where the body belongs, a dictionary where
    // the link belongs, a dictionary and a plain string as the root, and XML that breaks off.
    const char* bodies[] = {
        "<array><string>Only a title</string><string>and a body</string></array>",
        "<array></array>",
        "<array><string>Title</string><integer>7</integer><string>https://tarvo.example/</string></array>",
        "<array><string>Title</string><string>Body</string><dict/></array>",
        "<dict><key>a</key><string>b</string></dict>",
        "<string>not a list</string>",
        "<array><string>unterminated",
    };
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        // A new rig for each body, so no title, link or image can be left over from the one
        // before.
        RichRig rig;
        rig.content(body);
        EXPECT_FALSE(rig.panel.loadRichContent(rig.base, "infoAddReady"));
        EXPECT_EQ(rig.info.hooks.logged.back(), "loading rich content failed");
        // From here on the checks cover both the stored values and the outlets: a refusal must
        // leave no half-filled panel, such as a title without its link.
        EXPECT_EQ(rig.panel.richViewImage, nullptr);
        EXPECT_TRUE(rig.panel.richViewTitle.empty());
        EXPECT_TRUE(rig.panel.richViewUrl.empty());
        EXPECT_TRUE(rig.panel.viewTitle->text.empty());
        EXPECT_EQ(rig.panel.imageButton->imageForState(UIControlStateNormal), nullptr);
    }
    // content() is never called here, while the flag is set, so the load is tried and fails on the
    // absent file.
    RichRig missing; // no text file at all
    EXPECT_FALSE(missing.panel.loadRichContent(missing.base, "infoAddReady"));
    EXPECT_EQ(missing.info.hooks.logged.back(), "loading rich content failed");
}

TEST_F(HelpAndInfo, PanelLinksFallBackToTheDefaultAndOpenOnlyWebAddresses)
{
    struct Case {
        const char* link;
        const char* defaultUrl;
        const char* opened; // null: nothing opened
    };
    // The default replaces only an empty link, never a refused one: the file link opens nothing
    // although its default is a good address. In the last row it is the trailing newline that
    // matters, since the opener test further down passes a link with similar shell characters
    // through.
    const Case cases[] = {
        {"", "https://tarvo.example/", "https://tarvo.example/"},
        {"http://tarvo.example/a", "https://tarvo.example/", "http://tarvo.example/a"},
        {"", "", nullptr},
        {"file:///etc/passwd", "https://tarvo.example/", nullptr},
        {"javascript:alert(1)", "", nullptr},
        {"https://tarvo.example/$(reboot)\n", "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        RichRig rig;
        rig.panel.richViewUrl = c.link;
        rig.panel.defaultUrl = c.defaultUrl;
        rig.panel.buttonPressed();
        if (c.opened)
            EXPECT_EQ(rig.info.hooks.opened, std::vector<std::string>{c.opened});
        else
            EXPECT_TRUE(rig.info.hooks.opened.empty());
    }
}

// A stand-in for the desktop's opener, first on PATH: it records how many
// arguments it got and the first.
struct FakeDesktopOpener {
    std::string dir = fresh_test_dir("bin");
    std::string record = dir + "/args.txt";
    // Read before the constructor body changes PATH. The check keeps a null pointer from reaching
    // the string.
    std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    FakeDesktopOpener()
    {
        // The shell's printf repeats its format for each argument, so the count lands on line one
        // and the first argument on line two. Writing to a side file and renaming it makes the
        // record appear whole, never half written.
        std::ofstream(dir + "/xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" << record << ".part'\n"
                                         << "mv '" << record << ".part' '" << record << "'\n";
        std::filesystem::permissions(dir + "/xdg-open", std::filesystem::perms::owner_all);
        // Putting the folder first makes a lookup by name find this script before an installed
        // one. The old entries stay because the script itself needs mv.
        setenv("PATH", (dir + ":" + oldPath).c_str(), 1);
    }
    ~FakeDesktopOpener() { setenv("PATH", oldPath.c_str(), 1); }
    std::vector<std::string> lines() const
    {
        // The opener runs as a process of its own, so the record may turn up later than the press.
        // If it has not appeared when the wait ends, the list comes back empty and the comparison
        // fails.
        wait_until([&] { return std::filesystem::exists(record); }, 10);
        std::ifstream in(record);
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    }
};

TEST_F(HelpAndInfo, PanelLinkReachesTheDesktopOpenerAsOneArgumentWithoutAShell)
{
    FakeDesktopOpener opener;
    TQInfoAddView panel;
    // Holds an ampersand, a semicolon, a pipe, a command substitution and backquotes. A shell
    // would split or run these, so getting the link back unchanged, with a count of 1, shows that
    // none was in between.
    const std::string link = "https://tarvo.example/a?b=1&c=$(touch${IFS}pwned);d=`id`|e";
    panel.richViewUrl = link;
    panel.buttonPressed(); // the default hooks: the platform's opener
    EXPECT_EQ(opener.lines(), (std::vector<std::string>{"1", link}));
}

struct TapCounter : TQPopupViewDelegate {
    std::vector<TQPopupView*> taps;
    void popupViewTapped(TQPopupView* popup) override { taps.push_back(popup); }
};

TEST_F(HelpAndInfo, PopupsStayInvisibleUntilFadedInAndReportTaps)
{
    UIWindow window;
    auto image = UIImage::filled(60, 40, 0xffff0000u);
    auto popup = TQPopupView::initWithImage(image);
    EXPECT_EQ(popup->frame(), CGRectMake(0, 0, 60, 40));
    EXPECT_TRUE(popup->exclusiveTouch);
    EXPECT_FALSE(popup->opaque);
    window.addSubview(popup);
    EXPECT_EQ(popup->alpha(), 0);
    popup->fadeIn(1);
    EXPECT_EQ(popup->alpha(), 1);
    // The model's alpha jumps to 1 at once while the shown value is interpolated: half a second
    // into a one-second fade gives 0.5.
    EXPECT_NEAR(popup->presentation(loop.now() + 0.5).alpha, 0.5, 1e-9);
    runFor(1.1);

    TapCounter counter;
    popup->delegate = &counter;
    // The middle of the 60 x 40 popup, which lies at the window's origin.
    tap(window, {30, 20});
    EXPECT_EQ(counter.taps, std::vector<TQPopupView*>{popup.get()});

    // The second argument asks for removal once the fade ends. The popup is still attached
    // straight after the call and gone 0.6 s later, past the 0.5 s fade.
    popup->fadeOut(0.5, true);
    EXPECT_EQ(popup->superview(), &window);
    runFor(0.6);
    EXPECT_EQ(popup->superview(), nullptr);

    auto text = TQPopupView::initWithText("Nice!");
    ASSERT_EQ(text->subviews().size(), 1u);
    auto* label = dynamic_cast<UILabel*>(text->subviews()[0].get());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->backgroundColor, UIColor::white(0, 0));
    EXPECT_EQ(text->frame(), label->frame());
    EXPECT_GT(text->frame().size.width, 0);
    // Passing an image along with the text changes the label's background from clear to green.
    auto green = TQPopupView::initWithText("Nice!", image);
    EXPECT_EQ(dynamic_cast<UILabel*>(green->subviews()[0].get())->backgroundColor, UIColor::greenColor());
}

TEST_F(HelpAndInfo, MainViewPassesToolbarTagsToItsDelegate)
{
    RecordingDelegate appDelegate;
    auto mainView = std::make_shared<TQMainView>(CGRectMake(0, 0, 320, 480));
    mainView->msgDelegate = &appDelegate;
    auto toolbar = makeMainToolbar();
    mainView->addSubview(toolbar);
    // The main view is the toolbar's delegate and has one of its own, so a tag travels from
    // toolbar to main view to appDelegate. The expand tag stops at the toolbar, leaving one
    // message.
    toolbar->msgDelegate = mainView.get();
    toolbar->toolbarButtonPressed(kTQTagSettings);
    toolbar->toolbarButtonPressed(kTQMainToolbarExpand); // the toolbar's own
    EXPECT_EQ(appDelegate.messages, std::vector<int>{kTQTagSettings});
}

} // namespace
