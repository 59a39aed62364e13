// The start-up content: the four jobs queued once the engine is ready (info
// text, server message, splash image, info add-in) and the server message's
// display and answer. The jobs run on the shared background thread; what
// they show is posted to the main loop without waiting.
#include "TQAppDelegate.h"

#include "TQBackgroundThread.h"
#include "TQHttpPost.h"
#include "TQInfoViewControler.h"
#include "TQLog.h"
#include "TQPlistFile.h"
#include "TQServerPrefs.h"
#include "TQSessionStats.h"
#include "UIApplication.h"
#include "UITextMeasure.h"
#include "atomic_file.h"
#include "user_defaults.h"

#include <plist/plist.h>

#include <chrono>
#include <filesystem>

namespace {

// The maker's affiliation code sent with content requests: none.
constexpr int kAffiliation = 0;

double secondsSince1970()
{
    // Wall-clock time, because the result is saved in the preferences and used again in later
    // runs.
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

UserDefaults& defaults() { return UIApplication::sharedApplication().hooks().userDefaults(); }

// What is shown of a server's text: its first lines and characters, with
// "..." where it was cut. A message is a few lines for a phone's screen; a
// server sending megabytes would otherwise hold the main thread for seconds
// to lay the text out, and again for every frame drawn.
std::string shownPart(const std::string& text, size_t maxChars, size_t maxLines)
{
    // The end of the last line shown: the maxLines-th line break, if any.
    size_t end = std::string::npos;
    // Each pass finds one more line break, so the loop ends with the position of break number
    // maxLines, or npos when the text has fewer. With maxLines 2, "a\nb\nc" gives end 3 and keeps
    // "a\nb"; "a\nb" gives npos and keeps everything.
    for (size_t line = 0, from = 0; line < maxLines; ++line, from = end + 1)
        if ((end = text.find('\n', from)) == std::string::npos)
            break;
    std::string shown = text.substr(0, end);
    // Lines are cut first, so the character count only walks the part that is left, and the cut
    // never falls inside a UTF-8 sequence.
    const size_t cut = utf8Offset(shown, maxChars);
    // Unchanged only if neither limit applied: all characters fit and no line break ended the text
    // early.
    if (cut == shown.size() && end == std::string::npos)
        return text;
    return shown.substr(0, cut) + "...";
}

// The dots come on top of these limits: a 200-character title shows 120 characters and "...", 123
// in all.
constexpr size_t kShownTitleChars = 120, kShownTitleLines = 2;
constexpr size_t kShownBodyChars = 600, kShownBodyLines = 12;
constexpr size_t kShownButtonChars = 40, kShownButtonLines = 1;

} // namespace

// Queues the jobs whose launch point equals `point`. A job is switched off by a launch point that
// is not passed here: without a splash its getter answers 0, so a call with 2 skips it.
void TQAppDelegate::launchBackGroundThreads(int point)
{
    TQBackgroundThread& worker = TQBackgroundThread::sharedBackgroundThread();
    auto queue = [&](void (TQAppDelegate::*job)()) {
        worker.performSelectorInBackground([this, alive = m_alive, job] {
            // The shared flag is tested first because m_terminating is a member and may only be
            // read while the delegate exists. Both are tested when the job starts, not when it is
            // queued.
            if (alive->load() && !m_terminating.load())
                (this->*job)();
        });
    };
    if (getUpdateInfoTextLaunchPoint() == point)
        queue(&TQAppDelegate::updateInfoText);
    if (getCheckForTarvoMessageLaunchPoint() == point)
        queue(&TQAppDelegate::checkForTarvoMessage);
    if (getUpdateSplashScreenImageLaunchPoint() == point)
        queue(&TQAppDelegate::updateSplashScreenImage);
    if (getUpdateInfoAddLaunchPoint() == point)
        queue(&TQAppDelegate::updateInfoAdd);
    // The preferences update and the statistics upload are tied to point 2 itself, whatever launch
    // points a subclass gives the content jobs.
    if (point != 2)
        return;
    if (TQServerPrefs* prefs = getPrefs())
        prefs->launchUpdateThread();
    // The job holds a plain pointer, so the statistics object has to live at least as long as the
    // alive flag stays set.
    if (TQStatsProtocol* stats = getStats())
        worker.performSelectorInBackground([stats, alive = m_alive] {
            if (alive->load())
                stats->upload();
        });
}

void TQAppDelegate::updateInfoText()
{
    if (!isTarvoReachable())
        return;
    std::optional<std::string> text = getInfoText(deviceId(), getAppID(), kAffiliation);
    if (!text)
        return;
    // The text is copied into the call because this function has returned by the time the main
    // loop runs it. infoControler is tested there, on the main thread, since the interface file
    // may leave it null.
    mainLoop().post([this, alive = m_alive, text = *text] {
        if (alive->load() && infoControler)
            infoControler->setInfoMessage(text);
    });
}

void TQAppDelegate::checkForTarvoMessage()
{
    std::unique_ptr<TQServerMessage> message = getServerMessage(deviceId(), getAppID(), kAffiliation);
    // A message without a title counts as no message.
    if (!message || !message->title || message->title->empty())
        return;
    const std::string id = message->id.value_or("");
    TQ_logf("server message: id='%s'; title='%s'; body='%s'; url='%s';\n", id.c_str(), message->title->c_str(),
            message->body.value_or("").c_str(), message->url.value_or("").c_str());
    // Only the id of the last message shown is kept. After "7" and then "8" have been shown,
    // another "8" is ignored but "7" would appear again.
    if (defaults().stringForKey(kTQLastServerMessageIdKey) == id) {
        TQ_logf("ignoring server message; message id '%s' already seen\n", id.c_str());
        return;
    }
    // The shared holder makes the closure copyable while the message keeps a single owner. Moving
    // the message out empties the holder, so the call can deliver it once.
    auto held = std::make_shared<std::unique_ptr<TQServerMessage>>(std::move(message));
    mainLoop().post([this, alive = m_alive, held] {
        if (alive->load())
            showTarvoMessage(std::move(*held));
    });
}

// Runs on the main thread. While another alert is up, it hands the message to a timer and tries
// again a second later, until alertState is kAlertNone.
void TQAppDelegate::showTarvoMessage(std::unique_ptr<TQServerMessage> message)
{
    if (!message)
        return;
    const int wait = getWaitTimeBeforeTarvoMessage();
    if (wait != 0 || alertState != kAlertNone) {
        auto held = std::make_shared<std::unique_ptr<TQServerMessage>>(std::move(message));
        later(wait ? wait : 1, [this, held] { showTarvoMessage(std::move(*held)); });
        return;
    }
    // Taken before anything is shown, so other alerts see the screen as occupied from here on.
    alertState = kAlertServerMessage;
    // Kept in the member because the answer arrives later, in handleServerMessageAlertResult,
    // which needs the address.
    currentServerMessage = std::move(message);
    const TQServerMessage& shown = *currentServerMessage;
    const std::string title = shownPart(shown.title.value_or(""), kShownTitleChars, kShownTitleLines);
    const std::string body = shownPart(shown.body.value_or(""), kShownBodyChars, kShownBodyLines);
    const std::string cancel = shownPart(shown.cancel.value_or(""), kShownButtonChars, kShownButtonLines);
    std::vector<std::string> others;
    // The accepting button exists only when the server names it; otherwise the message can only be
    // dismissed.
    if (shown.ok && !shown.ok->empty())
        others.push_back(shownPart(*shown.ok, kShownButtonChars, kShownButtonLines));
    UIView* mainView = getMainView();
    // The sheet is for portrait with a main view to slide over; every other case gets an alert. A
    // sheet has one text, so title and body are joined by a line break.
    if (mainView && UIApplication::sharedApplication().statusBarOrientation == UIInterfaceOrientationPortrait) {
        auto sheet = std::make_shared<UIActionSheet>(title + "\n" + body, this, cancel, "", others);
        m_panel = sheet;
        sheet->showInView(mainView);
    } else {
        auto alert = std::make_shared<UIAlertView>(title, body, this, cancel, others);
        m_panel = alert;
        alert->show();
    }
    // Recorded on showing, not on the answer, so a message the player declines does not return at
    // the next start.
    defaults().setString(kTQLastServerMessageIdKey, shown.id.value_or(""));
    defaults().synchronize();
}

// The address is the server's; it is opened only as an http or https
// address, handed to the desktop as one argument (never through a shell),
// with this installation's random identifier appended.
void TQAppDelegate::handleServerMessageAlertResult(bool accepted)
{
    // Moving the message out clears the member whatever the answer, so a second answer finds null
    // and opens nothing.
    std::unique_ptr<TQServerMessage> message = std::move(currentServerMessage);
    if (!accepted || !message)
        return;
    // The identifier is joined without a separator, so the server's address has to end where a
    // query parameter can begin, as after "?" or "&".
    const std::string url = message->url.value_or("") + "deviceid=" + deviceId();
    TQ_logf("opening url '%s'\n", url.c_str());
    if (!UIApplication::sharedApplication().openURL(url))
        TQ_logf("not an address to open: '%s'\n", url.c_str());
}

void TQAppDelegate::updateSplashScreenImage()
{
    // The time the last image was stored, sent with the request; 0 when none has been stored yet.
    const double since = defaults().hasKey(kTQSplashScreenDateKey) ? defaults().doubleForKey(kTQSplashScreenDateKey)
                                                                   : 0.0;
    std::optional<std::string> image = getSplashScreen(deviceId(), getAppID(), kAffiliation, since);
    if (!image || image->empty())
        return;
    if (!isUsableSplashImage(*image)) {
        TQ_logf("splash image refused: not a PNG of at most %d x %d pixels\n", kSplashMaxPixelsEachWay,
                kSplashMaxPixelsEachWay);
        return;
    }
    // A failed write leaves flag and date as they were, so the next request goes out with the old
    // date.
    if (!write_file_atomically(splashScreenFilePath(), image->data(), image->size()))
        return;
    defaults().setBool(kTQUseServerSplashScreenKey, true);
    defaults().setDouble(kTQSplashScreenDateKey, secondsSince1970());
    defaults().synchronize();
}

void TQAppDelegate::updateInfoAdd()
{
    updateRichContent("infoAddID", kTQInfoAddDateKey, kTQUseServerInfoAddKey, infoAddFilesPath());
}

void TQAppDelegate::updateRichContent(const std::string& contentName, const std::string& datePrefKey,
                                      const std::string& readyPrefKey, const std::string& filePath)
{
    std::unique_ptr<TQRichContent> content = getRichContent(deviceId(), getAppID(), contentName);
    if (!content)
        return;
    const std::string imagePath = filePath + ".png";
    const std::string textPath = filePath + ".txt";
    std::error_code ignored;
    // Both old files go first, so content that arrives without an image is not shown beside the
    // previous picture. With the error code, a file that does not exist is no failure.
    std::filesystem::remove(imagePath, ignored);
    std::filesystem::remove(textPath, ignored);
    if (content->file)
        write_file_atomically(imagePath, content->file->data(), content->file->size());
    // Three strings in fixed order; an empty text still takes its place, so the others keep their
    // index. The array owns the appended strings, and freeing it frees them too.
    plist_t lines = plist_new_array();
    for (const std::string* line : {&content->text1, &content->text2, &content->text3})
        plist_array_append_item(lines, plist_new_string(line->c_str()));
    TQ_logf("saving rich content to %s\n", textPath.c_str());
    tqWritePlistFile(lines, textPath);
    plist_free(lines);
    defaults().setBool(readyPrefKey, true);
    defaults().setDouble(datePrefKey, secondsSince1970());
    defaults().synchronize();
}
