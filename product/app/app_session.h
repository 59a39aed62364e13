// The application delegate in this host: the session makes the product's
// delegate and runs it through the launch (statistics, preferences, splash,
// the mode controller, then the engine through the product bridge after the
// splash), deactivation and activation (engine, frame timer and media clock
// paused and resumed together), the engine's readiness and early end, and
// the shutdown that saves first and stops the engine thread before the run
// loop goes; beside it the song commands and the trace of a session.
#pragma once

#include "PSLAppDelegate.h"
#include "PSLRuruBridge.h"
#include "TarkeBox.h"
#include "UIAlertView.h"
#include "app_host.h"
#include "run_loop.h"

#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class PSLPrefs;
class UIWindow;

// The play view as the host's scene: the mode controller's frame and touches.
class ControllerScene final : public HostScene {
public:
    void update(float dt) override;
    void render() override;
    void touchEvent(CurrentTouches& touches) override;
};

struct AppOptions {
    bool engine = true;     // false: no engine, no sound
    bool touchMode = false; // a finger on the slide sounds the horn without breath
    std::string song;       // the song file a preview plays, read when the session starts
    std::string tracePath;  // one line per frame and per engine event (empty: none)
};

class AppSession final {
public:
    static constexpr unsigned kSampleRate = 16000; // the engine's, and so the sound files'

    // The engine programs, in the order the engine loads them ("iPhone.rr" follows).
    static const std::vector<std::string>& programs();

    AppSession(AppHost& host, RunLoop& loop, AppOptions options);
    ~AppSession(); // terminates

    // The window the main view goes into (before launch; none: the views
    // are kept but not shown).
    void setWindow(UIWindow* window);
    PSLAppDelegate& delegate() { return *m_delegate; }

    // At launch, with the drawing context current: the controller's
    // initOnLoad, the frame loop, and the engine start just after.
    void launch();
    // Engine, frame timer and media clock stop together and start together.
    void resignActive();
    void becomeActive();
    bool active() const { return m_active; }
    // Stops the engine and waits for its thread; saves the preferences.
    void terminate();

    // Script and key commands: minimize, restore, preview [SONG], practice
    // [SONG], perform [SONG], playback (the last performance), freeplay,
    // touchmode on|off. False for an unknown command or one that failed (no
    // song, no song of that name, no engine, nothing recorded yet), whose
    // reason is on standard error. A named song is read off the main thread
    // and played once read; one that does not read is told then. While a
    // song is being read, the commands that play (the song commands,
    // freeplay, playback) wait for it and then run in order.
    bool command(const std::string& verb, const std::string& argument);

    // Touch mode on for this run only (--touch-mode, or no microphone): the
    // saved preference stays as it was unless the user switches it meanwhile.
    void touchModeForThisRun();
    // No microphone can be heard in this run (none found, none that opens,
    // or no sound device at all): touch mode is on for the run, and
    // choosing to blow keeps it on and says why.
    void noMicrophoneForThisRun();
    bool hearsMicrophone() const { return !m_noMicrophone; }
    // A short notice over the window (TQNoticeView), also in the trace when
    // it shows. One raised before the screens are up waits for them (they
    // would cover it); those that waited show one after another.
    void showNotice(const std::string& text);

    void startAnimation();
    void stopAnimation();

    bool engineReady() const { return m_ready; }
    // The engine ended before it was asked to: the run goes on without
    // sound, the terminal has the reason and the window the alert
    // "Unable to initialize audio" (Continue, or Quit to end the run).
    bool engineFailed() const { return m_engineFailed; }
    UIAlertView* audioAlert() const;
    // Runs once when the engine reports ready (or ends without sound).
    std::function<void()> onReady;
    PSLRuruBridge* bridge() const { return m_delegate->pslBridge(); }
    // The --song song, read when the session started; null without one,
    // while it is still being read, or when it could not be read (the
    // reason was told then).
    const std::shared_ptr<const TarkeBoxSong>& song() const { return m_song; }
    // A song file is being read: the --song file, or the one a song command
    // named.
    bool songBeingRead() const { return m_songReading != nullptr; }
    PSLPrefs& prefs() { return *m_prefs; }

    // After each drawn frame: its trace line.
    void frameDone(int frame);
    // Writes a trace line (with the media time) when tracing.
    void trace(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void traceCommand(const char* verb);
    // How many engine events of a name (as the trace names them: melody,
    // previewEnded, snippetPitch, ...) have reached the application so far.
    int eventCount(const std::string& name) const;
    void countEvent(const char* name);

private:
    class EventTap;
    struct SongReading;
    void startReadingSong(const std::string& verb, const std::string& named, const std::string& path);
    void songRead();
    bool playSong(const std::string& verb, const std::shared_ptr<const TarkeBoxSong>& song);
    void stopReadingSong();
    void engineStarted();
    void engineFinished();
    void checkMicrophone();
    void showWaitingNotice();
    void savePreferences();
    bool playbackLastPerformance();

    AppHost& m_host;
    RunLoop& m_loop;
    AppOptions m_options;
    std::unique_ptr<PSLPrefs> m_prefs;
    std::unique_ptr<PSLAppDelegate> m_delegate;
    std::shared_ptr<const TarkeBoxSong> m_song;
    std::shared_ptr<SongReading> m_songReading; // while a song file is being read
    std::thread m_songReader;
    std::deque<std::pair<std::string, std::string>> m_awaitingSong; // song commands given meanwhile
    std::unique_ptr<EventTap> m_tap;
    std::shared_ptr<UIView> m_mainView;
    UIWindow* m_window = nullptr;
    FILE* m_trace = nullptr;
    int m_savedTouchMode = -1; // the preference to save back; -1: the current one
    bool m_noMicrophone = false;
    std::deque<std::string> m_waitingNotices; // raised before the screens were up
    RunLoop::TimerId m_noticeTimer = 0;
    bool m_launched = false;
    bool m_active = true;
    bool m_ready = false;
    bool m_engineFailed = false;
    bool m_terminated = false;
    std::map<std::string, int> m_eventCounts;
};
