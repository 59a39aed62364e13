// The product's engine bridge: the maker's bridge plus what the instrument
// needs: the command that tells the engine programs what to do, the
// instrument state they read (Petal pitch state, valves, touch, root, touch
// mode), the preload times, the snippet to play back, and the engine class
// PetalSlidehornPortal through which the programs report notes and melody
// events, delivered to the delegate on the main thread in the order raised.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "TQRuruBridge.h"
#include "Tarvo_Integration.h"
#include "record_ring.h"

class PSLPrefs;
class PSLRuruFunctionsRegisterer;

extern const std::string PSL_MELODY_PRELOAD_TIME_KEY;   // "PSL: melody preload time"
extern const std::string PSL_MUSICBOX_PRELOAD_TIME_KEY; // "PSL: musicbox preload time"
extern const std::string PSL_MUSICBOX_RESET_KEY;        // "PSL: musicbox reset"

// The engine's note events, on the main thread.
class PSLRuruBridgeDelegate
{
public:
    virtual ~PSLRuruBridgeDelegate() = default;
    virtual void newMusicBoxNoteWithPitch(unsigned pitch, float onset, double now) { (void)pitch, (void)onset, (void)now; }
    virtual void newMelodyNoteWithPitch(float pitch, int octave, float onset, float duration)
    {
        (void)pitch, (void)octave, (void)onset, (void)duration;
    }
    virtual void resetMelody(double time) { (void)time; }
    virtual void resetMusicBox(double time) { (void)time; }
    virtual void previewEnded() {}
    virtual void snippetNotePitch(float pitch) { (void)pitch; }
    virtual void snippetNoteOff() {}
};

// What the commands mean to the engine programs.
enum PSLCommand : int64_t {
    kPSLCommandNone = -1,
    kPSLCommandFreeform = 0,
    kPSLCommandPreview = 1,
    kPSLCommandPractice = 2,
    kPSLCommandPerform = 3,
    kPSLCommandPlayback = 4,
};

// The melody note the delegate receives for an engine state (semitones
// above the root) and display octave: pitch in [0, 12], with 12 standing for
// the top of the octave below.
struct PSLMelodyPitch {
    float pitch;
    int octave;
};
PSLMelodyPitch psl_melody_pitch(float state, int display_octave);

class PSLRuruBridge : public TQRuruBridge
{
public:
    // Adds the product's engine classes to the registry and sets the
    // preload times to 5 s.
    PSLRuruBridge();
    ~PSLRuruBridge() override;

    // The process's product bridge, or null.
    static PSLRuruBridge* instance();

    // Parses a song file or song text and makes it the active song; false,
    // with a log line, when it does not parse (the active song stays).
    bool loadSong(const std::string& path);
    bool loadSongFromSongData(const std::string& text);

    // Queues a snippet for the next playback; a snippet shorter than its
    // 16-byte preamble is logged and refused.
    void loadSnippet(const std::vector<uint8_t>& data);
    float currentSnippetDuration() const { return m_snippetDuration.load(); }

    void enterFreeform();
    void previewCurrentSong();
    void practiceCurrentSong();
    void performCurrentSong();
    void playbackCurrentRecording();
    void cancelVCR();

    // The breath energy the engine programs report.
    float blowEnergy() const;
    double melodyPreloadTime() const;
    void setMelodyPreloadTime(double seconds);
    double musicBoxPreloadTime() const;
    void setMusicBoxPreloadTime(double seconds);

    // The preferences the engine reads root and touch mode from (not
    // owned); without them, root 60 and touch mode 0.
    void setPreferences(const PSLPrefs* prefs) { m_prefs.store(prefs); }
    unsigned root() const;
    unsigned touchMode() const;

    // Told on the main thread; events raised while none is set are dropped.
    std::atomic<PSLRuruBridgeDelegate*> pslDelegate{nullptr};
    std::atomic<float> currentPetalState{0.0f};
    std::atomic<int> topValveState{0};
    std::atomic<int> bottomValveState{0};
    std::atomic<bool> touchOn{false};
    void setCurrentPetalState(float state) { currentPetalState.store(state); }
    void setTopValveState(int state) { topValveState.store(state); }
    void setTouchOn(bool on) { touchOn.store(on); }

    // --- engine side (the audio render thread) ---------------------------------------
    enum class EventKind : int32_t {
        MusicBoxNote,
        ResetMelody,
        MelodyNote,
        PreviewEnded,
        SnippetNotePitch,
        SnippetNoteOff,
        ResetMusicBox,
    };
    struct Event {
        EventKind kind;
        int32_t i;
        float a, b, c;
        double time;
        int32_t activity; // the activity that raised it (postEvent sets it)
    };
    // Queues an event for the delegate without waiting or allocating,
    // marked with the activity the programs run now (g_psl_activityCount).
    // An activity belongs to the command that started it: once a later
    // command has been given, nothing of it reaches the delegate, but the
    // end of one that free play stopped. A PreviewEnded event carries in
    // `i` the command count of the activity that ended (-1: unknown).
    void postEvent(const Event& event);
    // Delivers the queued events (main thread).
    void deliverEvents();

private:
    static void issue(int64_t command);
    static bool replaced(int32_t count);
    static bool supersededEnd(int32_t count);

    std::atomic<const PSLPrefs*> m_prefs{nullptr};
    std::atomic<float> m_snippetDuration{0.0f};
    platform::RecordRing m_events;
    std::atomic<bool> m_deliveryPosted{false};
    std::atomic<unsigned long> m_droppedEvents{0};
};

// The engine's shared variables (static variables of PetalSlidehornPortal).
extern int64_t g_psl_command;          // -1 until the first command
extern int64_t g_psl_commandCount;     // commands given so far: each one, repeated or not, is new
extern int64_t g_psl_activityCount;    // the count of the command the programs took up last; -1 before
extern int64_t g_psl_vcrWasCancelled;  // 1 after cancelVCR, 0 when a performance starts
extern double g_psl_energy;            // written by the engine programs

// Adds TQIgn.getPetalState and the class PetalSlidehornPortal.
class PSLRuruFunctionsRegisterer : public ITQRuruFunctionsRegisterer
{
public:
    bool addRuruFunctions(Ruru_Env* env) override;
};

// Every stored engine program's record (defined by the generated units).
class TQOB_File;
size_t tqob_stored_programs(const TQOB_File* const** records);
