// The host's application delegate duties: launch, engine start and end,
// activation changes, song commands and the trace of a session.
#include "app_session.h"

#include "CurrentTouches.h"
#include "FlagLoader.h"
#include "PSLAppDelegate.h"
#include "PSLController.h"
#include "PSLMainView.h"
#include "PSLPrefs.h"
#include "TQALL.h"
#include "TQLog.h"
#include "TQMediaClock.h"
#include "TQNoticeView.h"
#include "TQOB_File.h"
#include "TarvoVCRUploader.h"
#include "UIApplication.h"
#include "UIImageView.h"
#include "UIWindow.h"
#include "app_say.h"
#include "atomic_file.h"
#include "documents_dir.h"
#include "file_bytes.h"
#include "leftover_files.h"
#include "resources_dir.h"
#include "song_catalogue.h"
#include "user_defaults.h"

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <filesystem>

namespace {

// A song that a preview can play: it reads, and its melody (the first
// track) has notes. Null with the reason otherwise.
std::shared_ptr<const TarkeBoxSong> readPlayableSong(const std::string& path, std::string& error,
                                                     const std::atomic<bool>* stop = nullptr)
{
    std::shared_ptr<const TarkeBoxSong> song = TarkeBoxSong::fromFile(path, error, stop);
    if (song && (song->tracks.empty() || song->tracks[0].frames.empty())) {
        error = "no melody: the first track of \"body\" has no frame with a pitch, an onset and a length";
        song.reset();
    }
    return song;
}

// Whether the kept splash file is one the splash may show (an older run may
// have kept anything the server sent).
bool keptSplashIsUsable(const std::string& path)
{
    std::string header;
    return read_file_bytes(path, header, 24) && isUsableSplashImage(header);
}

// The splash: the image the server sent for this start when there is one,
// else the black of the first frame.
std::shared_ptr<UIView> makeSplashView()
{
    auto splash = std::make_shared<UIImageView>(CGRectMake(0, 0, 320, 480));
    splash->backgroundColor = UIColor::clearColor();
    UserDefaults& defaults = UIApplication::sharedApplication().hooks().userDefaults();
    if (defaults.boolForKey(kTQUseServerSplashScreenKey)) {
        const std::string path = splashScreenFilePath();
        if (keptSplashIsUsable(path)) {
            splash->image = UIImage::imageWithContentsOfFile(path);
        } else {
            TQ_logf("launch: the kept splash image is not one to show; it is dropped\n");
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
            defaults.setBool(kTQUseServerSplashScreenKey, false);
            defaults.removeObjectForKey(kTQSplashScreenDateKey);
        }
    }
    return splash;
}

// What a run killed outright left: deciphered engine programs and
// half-written files (in the documents folder and its own folders). A run
// ended by signals removes its own on the way out; these are older than
// anything a running process of the same folder is still writing.
void removeLeftoversOfEarlierRuns()
{
    constexpr std::chrono::seconds kAge{60};
    const std::string documents = documents_dir();
    if (documents.empty())
        return;
    const std::string programs = TQOB_tmp_dir();
    if (!programs.empty())
        remove_leftover_files(programs, kAge, [](const std::string&) { return true; });
    remove_leftover_files(documents, kAge, is_atomic_write_temporary);
    std::error_code ec;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(documents, ec))
        if (entry.is_directory(ec) && !entry.is_symlink(ec) && entry.path() != programs)
            remove_leftover_files(entry.path().string(), kAge, is_atomic_write_temporary);
}

} // namespace

void ControllerScene::update(float dt) { PSLController::getInstance().update(dt); }
void ControllerScene::render() { PSLController::getInstance().render(); }
void ControllerScene::touchEvent(CurrentTouches& touches) { PSLController::getInstance().touchEvent(touches); }

// Sits between the product bridge and the controller's delegate and writes
// every engine event to the trace, and counts it, before passing it on.
class AppSession::EventTap final : public PSLRuruBridgeDelegate {
public:
    EventTap(AppSession& session, PSLRuruBridgeDelegate* inner) : m_session(session), m_inner(inner) {}

    void newMusicBoxNoteWithPitch(unsigned pitch, float onset, double now) override
    {
        m_session.trace("event box %u %.3f", pitch, onset);
        m_session.countEvent("box");
        if (m_inner)
            m_inner->newMusicBoxNoteWithPitch(pitch, onset, now);
    }
    void newMelodyNoteWithPitch(float pitch, int octave, float onset, float duration) override
    {
        m_session.trace("event melody %.3f %d %.3f %.3f", pitch, octave, onset, duration);
        m_session.countEvent("melody");
        if (m_inner)
            m_inner->newMelodyNoteWithPitch(pitch, octave, onset, duration);
    }
    void resetMelody(double time) override
    {
        m_session.trace("event resetMelody");
        m_session.countEvent("resetMelody");
        if (m_inner)
            m_inner->resetMelody(time);
    }
    void resetMusicBox(double time) override
    {
        m_session.trace("event resetMusicBox");
        m_session.countEvent("resetMusicBox");
        if (m_inner)
            m_inner->resetMusicBox(time);
    }
    void previewEnded() override
    {
        m_session.trace("event previewEnded");
        m_session.countEvent("previewEnded");
        if (m_inner)
            m_inner->previewEnded();
    }
    void snippetNotePitch(float pitch) override
    {
        m_session.trace("event snippetPitch %.3f", pitch);
        m_session.countEvent("snippetPitch");
        if (m_inner)
            m_inner->snippetNotePitch(pitch);
    }
    void snippetNoteOff() override
    {
        m_session.trace("event snippetOff");
        m_session.countEvent("snippetOff");
        if (m_inner)
            m_inner->snippetNoteOff();
    }

private:
    AppSession& m_session;
    PSLRuruBridgeDelegate* m_inner;
};

const std::vector<std::string>& AppSession::programs()
{
    static const std::vector<std::string> names = {"Portal.rr", "PetalSlidehorn.rr", "slidehorn.rr"};
    return names;
}

AppSession::AppSession(AppHost& host, RunLoop& loop, AppOptions options)
    : m_host(host), m_loop(loop), m_options(std::move(options)), m_prefs(std::make_unique<PSLPrefs>())
{
    if (!m_options.tracePath.empty()) {
        m_trace = std::fopen(m_options.tracePath.c_str(), "w");
        if (!m_trace)
            app_say("cannot write %s", m_options.tracePath.c_str());
        else
            std::setvbuf(m_trace, nullptr, _IOLBF, 0); // whole lines reach the file as they are written
    }
    removeLeftoversOfEarlierRuns();
    if (!m_options.song.empty())
        startReadingSong("", m_options.song, m_options.song);
    // Through the preferences' own load: it moves old passwords to the
    // credential store and sets an unreadable file aside.
    const bool read = m_prefs->load();
    // From the first start on the file exists: a run ended at once, before
    // its shutdown saved, keeps the preferences it started with.
    std::error_code ec;
    if (!read && !std::filesystem::exists(documents_file_path(documents_dir(), APP_PREFS_FILENAME), ec))
        m_prefs->save();
    if (m_options.touchMode)
        touchModeForThisRun();
    m_delegate = std::make_unique<PSLAppDelegate>(m_loop);
    PSLAppDelegate& delegate = *m_delegate;
    delegate.host = &m_host;
    delegate.appPrefs = m_prefs.get();
    delegate.preferencesRead = read;
    delegate.withEngine = m_options.engine;
    m_mainView = std::make_shared<PSLMainView>(CGRectMake(0, 0, 320, 480));
    delegate.glView = m_mainView;
    delegate.splashView = makeSplashView();
    delegate.onSavePreferences = [this] { savePreferences(); };
    delegate.onEngineStarted = [this] { engineStarted(); };
    delegate.onEngineFinished = [this] { engineFinished(); };
    delegate.onReady = [this] {
        m_ready = true;
        trace("ready");
        showWaitingNotice(); // the screens are up
        if (m_options.engine)
            checkMicrophone(); // without sound nothing listens
        if (onReady)
            onReady();
    };
    delegate.hearsMicrophone = [this] { return hearsMicrophone(); };
    delegate.onNotice = [this](const std::string& text) { showNotice(text); };
    delegate.onSongPreviewEnded = [this] { trace("delegate songPreviewEnded"); };
}

void AppSession::setWindow(UIWindow* window)
{
    m_window = window;
    if (window)
        window->addSubview(m_mainView);
}

void AppSession::showNotice(const std::string& text)
{
    if (!m_ready) {
        m_waitingNotices.push_back(text);
        return;
    }
    trace("notice %s", text.c_str());
    if (m_window)
        TQNoticeView::show(*m_window, text);
}

void AppSession::showWaitingNotice()
{
    m_noticeTimer = 0;
    if (m_waitingNotices.empty())
        return;
    const std::string text = std::move(m_waitingNotices.front());
    m_waitingNotices.pop_front();
    showNotice(text);
    if (!m_waitingNotices.empty())
        m_noticeTimer = m_loop.afterDelay(TQNoticeView::kShownSeconds + TQNoticeView::kFadeSeconds,
                                          [this] { showWaitingNotice(); });
}

// A microphone that SDL lists but cannot open leaves the horn mute unless
// touch mode is on: it is switched on for this run, and the player told
// (unless touch mode was on already).
void AppSession::checkMicrophone()
{
    if (TQALL::deviceHasInput())
        return;
    const bool touchModeWasOn = m_prefs->touchMode != 0;
    noMicrophoneForThisRun();
    if (touchModeWasOn)
        return;
    app_say("the microphone could not be opened: touch mode is on (a finger on the "
            "slide sounds the horn)");
    showNotice("No microphone: Touch Mode is on. A finger on the strip sounds the horn.");
}

// Song files are read on a thread of their own, one at a time: a long song
// holds up neither the frames nor the end of the run. The commands that
// play given meanwhile wait for it, in order.
struct AppSession::SongReading {
    std::atomic<bool> stop{false};
    std::string verb;                         // the command that plays the song once read; empty for the --song file
    std::string named;                        // the song as the command named it
    std::shared_ptr<const TarkeBoxSong> song; // written before the reader posts its end
    std::string error;
    AppSession* session = nullptr; // main thread only: null once the session stopped waiting
};

void AppSession::startReadingSong(const std::string& verb, const std::string& named, const std::string& path)
{
    auto reading = std::make_shared<SongReading>();
    reading->verb = verb;
    reading->named = named;
    reading->session = this;
    m_songReading = reading;
    // The reader before this one has told its end but may still be giving
    // its memory back as it exits (a third of a second after a long song):
    // the new reader waits for it, not the main thread.
    m_songReader = std::thread([previous = std::move(m_songReader), reading, &loop = m_loop, path]() mutable {
        if (previous.joinable())
            previous.join();
        reading->song = readPlayableSong(path, reading->error, &reading->stop);
        loop.post([reading] {
            if (reading->session)
                reading->session->songRead();
        });
    });
}

// Main thread: the song has been read (or has not); its command runs, then
// the commands given meanwhile, until one starts another reading.
void AppSession::songRead()
{
    const std::shared_ptr<SongReading> reading = std::move(m_songReading);
    if (reading->verb.empty()) {
        m_song = reading->song;
        if (!m_song)
            app_say("--song %s: %s; free play only", reading->named.c_str(), reading->error.c_str());
    } else if (!reading->song) {
        app_say("%s %s: %s", reading->verb.c_str(), reading->named.c_str(), reading->error.c_str());
    } else {
        playSong(reading->verb, reading->song);
    }
    while (!m_songReading && !m_awaitingSong.empty()) {
        const auto [verb, argument] = std::move(m_awaitingSong.front());
        m_awaitingSong.pop_front();
        command(verb, argument);
    }
}

void AppSession::stopReadingSong()
{
    const std::shared_ptr<SongReading> reading = std::move(m_songReading);
    if (reading) {
        reading->stop = true;
        reading->session = nullptr;
    }
    if (m_songReader.joinable())
        m_songReader.join();
    if (reading && !reading->song)
        trace("song reading stopped %s", reading->named.c_str());
}

AppSession::~AppSession()
{
    if (m_noticeTimer)
        m_loop.invalidate(m_noticeTimer);
    stopReadingSong();
    terminate();
    if (UIAlertView* alert = audioAlert()) {
        alert->delegate = nullptr;
        alert->dismissWithClickedButtonIndex(0, false);
    }
    m_mainView->removeFromSuperview();
    m_delegate.reset();
    if (m_trace)
        std::fclose(m_trace);
}

UIAlertView* AppSession::audioAlert() const
{
    return m_delegate->audioAlert().get();
}

void AppSession::launch()
{
    if (m_launched)
        return;
    m_launched = true;
    // The engine starts 0.001 s later, once the first frame (the splash) is up.
    m_delegate->applicationDidFinishLaunching();
    startAnimation();
}

void AppSession::engineStarted()
{
    // A run without sound has no engine to report ready: it is ready once
    // its views are up, so the start-up downloads, the account check and a
    // first launch's tutorial question come as with sound.
    if (!m_options.engine) {
        m_delegate->ruruReady();
        return;
    }
    PSLRuruBridge* bridge = this->bridge();
    if (bridge && m_trace) {
        m_tap = std::make_unique<EventTap>(*this, bridge->pslDelegate.load());
        bridge->pslDelegate = m_tap.get();
    }
}

void AppSession::touchModeForThisRun()
{
    if (m_savedTouchMode < 0)
        m_savedTouchMode = int(m_prefs->touchMode);
    m_prefs->touchMode = 1;
}

void AppSession::noMicrophoneForThisRun()
{
    touchModeForThisRun();
    m_noMicrophone = true;
}

void AppSession::startAnimation() { m_delegate->startAnimation(); }

void AppSession::stopAnimation() { m_delegate->stopAnimation(); }

void AppSession::resignActive()
{
    if (!m_active)
        return;
    m_active = false;
    m_delegate->applicationWillResignActive();
    trace("pause");
}

void AppSession::becomeActive()
{
    if (m_active)
        return;
    m_active = true;
    trace("resume");
    m_delegate->applicationDidBecomeActive();
}

void AppSession::terminate()
{
    if (m_terminated)
        return;
    m_terminated = true;
    if (PSLRuruBridge* bridge = this->bridge())
        bridge->pslDelegate = nullptr; // no engine event reaches the trace's tap from here on
    m_delegate->applicationWillTerminate();
    trace("terminated");
}

// The touch mode switched on for this run only goes back before the save.
void AppSession::savePreferences()
{
    if (m_savedTouchMode >= 0) {
        const uint32_t playing = m_prefs->touchMode;
        m_prefs->touchMode = uint32_t(m_savedTouchMode);
        m_prefs->save();
        m_prefs->touchMode = playing;
    } else {
        m_prefs->save();
    }
}

bool AppSession::command(const std::string& verb, const std::string& argument)
{
    if (verb == "minimize") {
        resignActive();
        return true;
    }
    if (verb == "restore") {
        becomeActive();
        return true;
    }
    if (verb == "touchmode") {
        if (argument != "on" && argument != "off")
            return false;
        if (argument == "off" && m_noMicrophone) {
            // Nothing would hear the player: touch mode stays on for the run.
            showNotice(kTouchModeStaysWithoutMicrophone);
            return true;
        }
        m_prefs->touchMode = argument == "on" ? 1 : 0;
        m_savedTouchMode = -1; // the user's choice is kept
        return true;
    }
    // What plays waits, in order, for the song being read.
    const bool song = verb == "preview" || verb == "practice" || verb == "perform";
    if (m_songReading && (song || verb == "freeplay" || verb == "playback")) {
        m_awaitingSong.emplace_back(verb, argument);
        return true;
    }
    PSLController& controller = PSLController::getInstance();
    if (verb == "freeplay") {
        if (bridge()) {
            bridge()->softResumeRuru();
            bridge()->enterFreeform();
        }
        controller.enterFreePlay();
        traceCommand("freeplay");
        return true;
    }
    if (verb == "playback")
        return playbackLastPerformance();
    if (song) {
        if (!argument.empty()) {
            std::string path, error;
            if (!resolveSongArgument(argument, resources_dir(), path, error)) {
                app_say("%s %s: %s", verb.c_str(), argument.c_str(), error.c_str());
                return false;
            }
            startReadingSong(verb, argument, path);
            return true;
        }
        if (!m_song) {
            app_say("%s: no song (%s)", verb.c_str(),
                    m_options.song.empty() ? "start with --song FILE or NAME" : "the --song file did not read");
            return false;
        }
        return playSong(verb, m_song);
    }
    return false;
}

bool AppSession::playSong(const std::string& verb, const std::shared_ptr<const TarkeBoxSong>& song)
{
    if (!bridge()) {
        app_say("%s: the sound engine is not running", verb.c_str());
        return false;
    }
    TarkeBox::instance().setActiveSong(song);
    // The commands play the instrument whatever the screens last did to
    // the sound (a song's end pauses it until the next use).
    bridge()->softResumeRuru();
    PSLController& controller = PSLController::getInstance();
    if (verb == "preview") {
        bridge()->previewCurrentSong();
        controller.previewCurrentSong();
    } else if (verb == "practice") {
        bridge()->practiceCurrentSong();
        controller.practiceCurrentSong();
    } else {
        bridge()->performCurrentSong();
        controller.performCurrentSong();
    }
    traceCommand(verb.c_str());
    return true;
}

// The engine hands a finished performance to the uploader, which keeps it
// (this host sends nothing): that recording is the one played.
bool AppSession::playbackLastPerformance()
{
    if (!bridge()) {
        app_say("playback: the sound engine is not running");
        return false;
    }
    TarvoVCRUploader& uploader = TarvoVCRUploader::defaultInstance();
    uploader.waitUntilIdle(); // a performance just ended may still be on its way
    const std::vector<uint8_t> recording = uploader.preparedSnippet();
    if (recording.empty()) {
        app_say("playback: no performance recorded yet (perform records one)");
        return false;
    }
    PSLController::getInstance().enterFreePlay();
    bridge()->softResumeRuru();
    bridge()->loadSnippet(recording);
    bridge()->playbackCurrentRecording();
    traceCommand("playback");
    return true;
}

// The engine ended before it was asked to: the terminal has the reason;
// the delegate shows the alert and goes on without sound.
void AppSession::engineFinished()
{
    m_engineFailed = true;
    const std::string reason = TQALL::lastDeviceError();
    app_say("the sound engine stopped (%s); playing on without sound",
            reason.empty() ? "see log/current.log in the documents folder" : reason.c_str());
    trace("finished");
}

void AppSession::frameDone(int frame)
{
    if (!m_trace)
        return;
    const CurrentTouches& t = m_host.touches();
    const bool updated = getAppDelegate()->isAnimating();
    float petal = 0, energy = 0;
    int valve = 0, touchOn = 0;
    double audio = -1; // seconds of sound the file device has made (-1: none)
    if (bridge()) {
        const long long rendered = TQALL::deviceFramesRendered();
        if (rendered >= 0)
            audio = double(rendered) / bridge()->sampleRate;
        petal = bridge()->currentPetalState.load();
        valve = bridge()->topValveState.load();
        touchOn = bridge()->touchOn.load() ? 1 : 0;
        energy = bridge()->blowEnergy();
    }
    trace("frame %d %s touches %d %.1f %.1f petal %.4f valve %d touchOn %d energy %.4f audio %.4f", frame,
          updated ? "update" : "still", t.count, t.count ? t.touches[0].x : -1.0f, t.count ? t.touches[0].y : -1.0f,
          petal, valve, touchOn, energy, audio);
}

// With the seconds of sound made when it was given, where the file device
// makes them, and how late the loop ran a script's command.
void AppSession::countEvent(const char* name)
{
    ++m_eventCounts[name];
}

int AppSession::eventCount(const std::string& name) const
{
    auto found = m_eventCounts.find(name);
    return found == m_eventCounts.end() ? 0 : found->second;
}

void AppSession::traceCommand(const char* verb)
{
    const long long made = bridge() ? TQALL::deviceFramesRendered() : -1;
    trace("command %s audio %.4f late %.4f", verb, made >= 0 ? double(made) / kSampleRate : -1.0,
          m_host.scriptLateness());
}

void AppSession::trace(const char* format, ...)
{
    if (!m_trace)
        return;
    // One write per line: the engine's thread traces its events too, and
    // separate writes for the time, the text and the line end interleave.
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::fprintf(m_trace, "%.4f %s\n", getCurrentMediaTime(), text);
}
