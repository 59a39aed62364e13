// The host's application delegate duties: launch, engine start and end,
// activation changes, song commands and the trace of a session.
#include "app_session.h"

#include "CurrentTouches.h"
#include "FlagLoader.h"
#include "PSLAppDelegate.h"
#include "PSLController.h"
#include "PSLPrefs.h"
#include "TQALL.h"
#include "TQLog.h"
#include "TQMediaClock.h"
#include "TarvoVCRUploader.h"
#include "resources_dir.h"
#include "song_catalogue.h"

#include <cstdarg>

namespace {

// A song that a preview can play: it reads, and its melody (the first
// track) has notes. Null with the reason otherwise.
std::shared_ptr<const TarkeBoxSong> readPlayableSong(const std::string& path, std::string& error)
{
    std::shared_ptr<const TarkeBoxSong> song = TarkeBoxSong::fromFile(path, error);
    if (song && (song->tracks.empty() || song->tracks[0].frames.empty())) {
        error = "no melody: the first track of \"body\" has no frame with a pitch, an onset and a length";
        song.reset();
    }
    return song;
}

} // namespace

void ControllerScene::update(float dt) { PSLController::getInstance().update(dt); }
void ControllerScene::render() { PSLController::getInstance().render(); }
void ControllerScene::touchEvent(CurrentTouches& touches) { PSLController::getInstance().touchEvent(touches); }

// Sits between the product bridge and the controller's delegate and writes
// every engine event to the trace before passing it on.
class AppSession::EventTap final : public PSLRuruBridgeDelegate {
public:
    EventTap(AppSession& session, PSLRuruBridgeDelegate* inner) : m_session(session), m_inner(inner) {}

    void newMusicBoxNoteWithPitch(unsigned pitch, float onset, double now) override
    {
        m_session.trace("event box %u %.3f", pitch, onset);
        if (m_inner)
            m_inner->newMusicBoxNoteWithPitch(pitch, onset, now);
    }
    void newMelodyNoteWithPitch(float pitch, int octave, float onset, float duration) override
    {
        m_session.trace("event melody %.3f %d %.3f %.3f", pitch, octave, onset, duration);
        if (m_inner)
            m_inner->newMelodyNoteWithPitch(pitch, octave, onset, duration);
    }
    void resetMelody(double time) override
    {
        m_session.trace("event resetMelody");
        if (m_inner)
            m_inner->resetMelody(time);
    }
    void resetMusicBox(double time) override
    {
        m_session.trace("event resetMusicBox");
        if (m_inner)
            m_inner->resetMusicBox(time);
    }
    void previewEnded() override
    {
        m_session.trace("event previewEnded");
        if (m_inner)
            m_inner->previewEnded();
    }
    void snippetNotePitch(float pitch) override
    {
        m_session.trace("event snippetPitch %.3f", pitch);
        if (m_inner)
            m_inner->snippetNotePitch(pitch);
    }
    void snippetNoteOff() override
    {
        m_session.trace("event snippetOff");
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
            std::fprintf(stderr, "petal-slidehorn: cannot write %s\n", m_options.tracePath.c_str());
        else
            std::setvbuf(m_trace, nullptr, _IOLBF, 0); // whole lines reach the file as they are written
    }
    if (!m_options.song.empty()) {
        std::string error;
        m_song = readPlayableSong(m_options.song, error);
        if (!m_song)
            std::fprintf(stderr, "petal-slidehorn: --song %s: %s; free play only\n", m_options.song.c_str(),
                         error.c_str());
    }
    // Through the preferences' own load: it moves old passwords to the
    // credential store and sets an unreadable file aside.
    m_prefs->load();
    m_prefs->prefsLoaded();
    if (m_options.touchMode)
        touchModeForThisRun();
    PSLAppDelegate* delegate = getAppDelegate();
    delegate->appPrefs = m_prefs.get();
    delegate->onSongPreviewEnded = [this] { trace("delegate songPreviewEnded"); };
}

AppSession::~AppSession()
{
    terminate();
    if (m_audioAlert) {
        m_audioAlert->delegate = nullptr;
        m_audioAlert->dismissWithClickedButtonIndex(0, false);
    }
    PSLAppDelegate* delegate = getAppDelegate();
    delegate->onSongPreviewEnded = nullptr;
    delegate->appPrefs = nullptr;
    delegate->animating = false;
    if (m_trace)
        std::fclose(m_trace);
}

void AppSession::launch()
{
    if (m_launched)
        return;
    m_launched = true;
    FlagLoader::getInstance().loadFlagMap();
    PSLController::getInstance().initOnLoad();
    startAnimation();
    // The engine starts once the first frame (the splash) is up.
    m_splashTimer = m_loop.afterDelay(0.001, [this] {
        m_splashTimer = 0;
        afterSplashInit();
    });
}

void AppSession::afterSplashInit()
{
    if (m_options.engine) {
        m_bridge = std::make_unique<PSLRuruBridge>();
        m_bridge->adaptiveBufferSize = 256;
        m_bridge->bufferSize = 256;
        m_bridge->sampleRate = kSampleRate;
        m_bridge->channels = 1;
        m_bridge->setPreferences(m_prefs.get());
        m_bridge->delegate = this;
        m_bridge->startRuruWithFiles(programs());
    }
    PSLController::getInstance().afterSplashScreen();
    if (m_bridge && m_trace) {
        m_tap = std::make_unique<EventTap>(*this, m_bridge->pslDelegate.load());
        m_bridge->pslDelegate = m_tap.get();
    }
}

void AppSession::touchModeForThisRun()
{
    if (m_savedTouchMode < 0)
        m_savedTouchMode = int(m_prefs->touchMode);
    m_prefs->touchMode = 1;
}

void AppSession::startAnimation()
{
    getAppDelegate()->animating = true;
    m_host.startAnimation();
}

void AppSession::stopAnimation()
{
    m_host.stopAnimation();
    getAppDelegate()->animating = false;
}

void AppSession::resignActive()
{
    if (!m_active)
        return;
    m_active = false;
    if (m_bridge)
        m_bridge->pauseRuru();
    stopAnimation();
    pauseCurrentMediaTime();
    trace("pause");
}

void AppSession::becomeActive()
{
    if (m_active)
        return;
    m_active = true;
    if (m_bridge)
        m_bridge->resumeRuru();
    unpauseCurrentMediaTime();
    trace("resume");
    startAnimation();
}

void AppSession::terminate()
{
    if (m_terminated)
        return;
    m_terminated = true;
    if (m_splashTimer)
        m_loop.invalidate(m_splashTimer);
    stopAnimation();
    TQ_logf("application will terminate\n");
    if (m_bridge) {
        // Nothing the engine raises may reach the delegates from here on, and
        // the engine thread has ended before the run loop it posts to goes.
        m_bridge->pslDelegate = nullptr;
        m_bridge->delegate = nullptr;
        m_bridge->shutdownRuru();
        m_bridge.reset();
    }
    if (m_savedTouchMode >= 0) {
        const uint32_t playing = m_prefs->touchMode;
        m_prefs->touchMode = uint32_t(m_savedTouchMode);
        m_prefs->save();
        m_prefs->touchMode = playing;
    } else {
        m_prefs->save();
    }
    trace("terminated");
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
        m_prefs->touchMode = argument == "on" ? 1 : 0;
        m_savedTouchMode = -1; // the user's choice is kept
        return true;
    }
    PSLController& controller = PSLController::getInstance();
    if (verb == "freeplay") {
        if (m_bridge)
            m_bridge->enterFreeform();
        controller.enterFreePlay();
        traceCommand("freeplay");
        return true;
    }
    if (verb == "playback")
        return playbackLastPerformance();
    if (verb == "preview" || verb == "practice" || verb == "perform") {
        std::shared_ptr<const TarkeBoxSong> song = m_song;
        std::string path, error;
        if (!argument.empty()) {
            song = resolveSongArgument(argument, resources_dir(), path, error) ? readPlayableSong(path, error)
                                                                                 : nullptr;
            if (!song) {
                std::fprintf(stderr, "petal-slidehorn: %s %s: %s\n", verb.c_str(), argument.c_str(), error.c_str());
                return false;
            }
        } else if (!song) {
            std::fprintf(stderr, "petal-slidehorn: %s: no song (%s)\n", verb.c_str(),
                         m_options.song.empty() ? "start with --song FILE or NAME" : "the --song file did not read");
            return false;
        }
        if (!m_bridge) {
            std::fprintf(stderr, "petal-slidehorn: %s: the sound engine is not running\n", verb.c_str());
            return false;
        }
        TarkeBox::instance().setActiveSong(song);
        if (verb == "preview") {
            m_bridge->previewCurrentSong();
            controller.previewCurrentSong();
        } else if (verb == "practice") {
            m_bridge->practiceCurrentSong();
            controller.practiceCurrentSong();
        } else {
            m_bridge->performCurrentSong();
            controller.performCurrentSong();
        }
        traceCommand(verb.c_str());
        return true;
    }
    return false;
}

// The engine hands a finished performance to the uploader, which keeps it
// (this host sends nothing): that recording is the one played.
bool AppSession::playbackLastPerformance()
{
    if (!m_bridge) {
        std::fprintf(stderr, "petal-slidehorn: playback: the sound engine is not running\n");
        return false;
    }
    TarvoVCRUploader& uploader = TarvoVCRUploader::defaultInstance();
    uploader.waitUntilIdle(); // a performance just ended may still be on its way
    const std::vector<uint8_t> recording = uploader.preparedSnippet();
    if (recording.empty()) {
        std::fprintf(stderr, "petal-slidehorn: playback: no performance recorded yet (perform records one)\n");
        return false;
    }
    PSLController::getInstance().enterFreePlay();
    m_bridge->loadSnippet(recording);
    m_bridge->playbackCurrentRecording();
    traceCommand("playback");
    return true;
}

void AppSession::ruruReady()
{
    if (m_ready)
        return;
    m_ready = true;
    TQ_logf("ruru ready...\n");
    trace("ready");
    if (onReady)
        onReady();
}

void AppSession::ruruFinished()
{
    if (!m_bridge || !m_bridge->finishedUnexpectedly())
        return;
    TQ_logf("ruru finished prematurely\n");
    m_engineFailed = true;
    const std::string reason = TQALL::lastDeviceError();
    std::fprintf(stderr, "petal-slidehorn: the sound engine stopped (%s); playing on without sound\n",
                 reason.empty() ? "see log/current.log in the documents folder" : reason.c_str());
    trace("finished");
    showAudioAlert();
    // The application goes on without sound, as if the engine were ready.
    ruruReady();
}

void AppSession::showAudioAlert()
{
    static const std::string product = "Petal Slidehorn";
    m_audioAlert = std::make_shared<UIAlertView>(
        "Unable to initialize audio",
        product + " is unable to work correctly while music is playing or a phone call is active. Please restart " +
            product + " after pausing the current track or finishing the current phone call. ",
        static_cast<UIAlertViewDelegate*>(this), "Continue", std::vector<std::string>{"Quit"});
    m_audioAlert->show();
}

// Continue leaves the run as it is; Quit ends it as a closed window does.
void AppSession::clickedButtonAtIndex(UIAlertView*, int index)
{
    if (index == 1) {
        trace("alert quit");
        m_loop.stop();
    }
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
    if (m_bridge) {
        const long long rendered = TQALL::deviceFramesRendered();
        if (rendered >= 0)
            audio = double(rendered) / m_bridge->sampleRate;
        petal = m_bridge->currentPetalState.load();
        valve = m_bridge->topValveState.load();
        touchOn = m_bridge->touchOn.load() ? 1 : 0;
        energy = m_bridge->blowEnergy();
    }
    trace("frame %d %s touches %d %.1f %.1f petal %.4f valve %d touchOn %d energy %.4f audio %.4f", frame,
          updated ? "update" : "still", t.count, t.count ? t.touches[0].x : -1.0f, t.count ? t.touches[0].y : -1.0f,
          petal, valve, touchOn, energy, audio);
}

// With the seconds of sound made when it was given, where the file device
// makes them, and how late the loop ran a script's command.
void AppSession::traceCommand(const char* verb)
{
    const long long made = m_bridge ? TQALL::deviceFramesRendered() : -1;
    trace("command %s audio %.4f late %.4f", verb, made >= 0 ? double(made) / kSampleRate : -1.0,
          m_host.scriptLateness());
}

void AppSession::trace(const char* format, ...)
{
    if (!m_trace)
        return;
    std::fprintf(m_trace, "%.4f ", getCurrentMediaTime());
    va_list args;
    va_start(args, format);
    std::vfprintf(m_trace, format, args);
    va_end(args);
    std::fputc('\n', m_trace);
}
