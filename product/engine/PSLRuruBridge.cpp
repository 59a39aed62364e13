// The product's engine bridge: commands, instrument state, preload times,
// snippet queueing and the delivery of the engine's events to the delegate.
#include "PSLRuruBridge.h"

#include <cmath>
#include <cstring>

#include "PSLPrefs.h"
#include "PSLSnippet.h"
#include "PSLSnippetHandler.h"
#include "TQLog.h"
#include "TQMediaClock.h"
#include "TarkeBox.h"
#include "Tarvo_Integration.h"
#include "run_loop.h"

const std::string PSL_MELODY_PRELOAD_TIME_KEY = "PSL: melody preload time";
const std::string PSL_MUSICBOX_PRELOAD_TIME_KEY = "PSL: musicbox preload time";
const std::string PSL_MUSICBOX_RESET_KEY = "PSL: musicbox reset";

namespace {

constexpr unsigned long kEventCapacity = 256;
constexpr size_t kSnippetPreambleSize = 16;

// Reaches the bridge that exists now (the registry outlives bridges).
void psl_musicBoxReset(void*, const std::string&)
{
    PSLRuruBridge::Event e{};
    e.kind = PSLRuruBridge::EventKind::ResetMusicBox;
    e.time = getCurrentMediaTime();
    if (PSLRuruBridge* bridge = PSLRuruBridge::instance()) bridge->postEvent(e);
}

} // namespace

PSLMelodyPitch psl_melody_pitch(float state, int display_octave)
{
    float s = state;
    int octave = static_cast<int>(std::floor(s * 0.083333336f));
    // The remainder of a state below -12 is negative too: it is brought
    // into [0, 12) whatever the state.
    float pitch = std::fmod(s, 12.0f);
    if (pitch < 0) pitch += 12.0f;
    if (pitch >= 12.0f) pitch = 0.0f;
    pitch += 0.0f; // no negative zero
    if (pitch == 0 && display_octave != 0 && octave >= 0) {
        octave -= 1;
        pitch = 12;
    }
    if (pitch == 0 && octave == 2) {
        pitch = 12;
        octave = 1;
    }
    return {pitch, octave};
}

PSLRuruBridge* PSLRuruBridge::instance() { return dynamic_cast<PSLRuruBridge*>(getRuruBridge()); }

PSLRuruBridge::PSLRuruBridge()
{
    m_events.initialize(kEventCapacity, sizeof(Event));
    // The stored programs are named here so that the link keeps them.
    tqob_stored_programs(nullptr);
    // The snippet and song classes register before these functions.
    PSLSnippet::enable();
    Tarvo_Integration& reg = Tarvo_Integration::instance();
    // The registry keeps the registerer for the process's life; one is
    // added however many bridges the process makes in turn.
    static PSLRuruFunctionsRegisterer registerer;
    static bool added = (reg.add_ruru_function_registerer(&registerer), true);
    (void)added;
    setMelodyPreloadTime(5.0);
    setMusicBoxPreloadTime(5.0);
    __atomic_store_n(&g_psl_activityCount, -1, __ATOMIC_RELAXED); // this bridge's programs have taken up nothing yet
    reg.register_key_callback(PSL_MUSICBOX_RESET_KEY, {psl_musicBoxReset, this});
    sampleRate = 16000;
    bufferSize = 256;
    adaptiveBufferSize = 256;
    channels = 1;
    numberOfBuffers = 6;
}

PSLRuruBridge::~PSLRuruBridge()
{
    shutdownRuru();
    // The registry keeps the registerer's address; it has run, if ever, and
    // never runs again.
}

// --- commands --------------------------------------------------------------------------

// The command, then its count: a program that sees the count change reads
// the command given with it, and a repeated command is a new one.
void PSLRuruBridge::issue(int64_t command)
{
    __atomic_store_n(&g_psl_command, command, __ATOMIC_RELEASE);
    __atomic_add_fetch(&g_psl_commandCount, 1, __ATOMIC_RELEASE);
}

void PSLRuruBridge::enterFreeform() { issue(kPSLCommandFreeform); }
void PSLRuruBridge::previewCurrentSong() { issue(kPSLCommandPreview); }
void PSLRuruBridge::practiceCurrentSong() { issue(kPSLCommandPractice); }

void PSLRuruBridge::performCurrentSong()
{
    __atomic_store_n(&g_psl_vcrWasCancelled, 0, __ATOMIC_RELEASE);
    issue(kPSLCommandPerform);
}

void PSLRuruBridge::playbackCurrentRecording() { issue(kPSLCommandPlayback); }

void PSLRuruBridge::cancelVCR() { __atomic_store_n(&g_psl_vcrWasCancelled, 1, __ATOMIC_RELEASE); }

// --- values ----------------------------------------------------------------------------------

float PSLRuruBridge::blowEnergy() const
{
    double energy;
    __atomic_load(&g_psl_energy, &energy, __ATOMIC_ACQUIRE);
    return static_cast<float>(energy);
}

double PSLRuruBridge::melodyPreloadTime() const
{
    return Tarvo_Integration::instance().get_float(PSL_MELODY_PRELOAD_TIME_KEY);
}

void PSLRuruBridge::setMelodyPreloadTime(double seconds)
{
    Tarvo_Integration::instance().set_float(PSL_MELODY_PRELOAD_TIME_KEY, seconds);
}

double PSLRuruBridge::musicBoxPreloadTime() const
{
    return Tarvo_Integration::instance().get_float(PSL_MUSICBOX_PRELOAD_TIME_KEY);
}

void PSLRuruBridge::setMusicBoxPreloadTime(double seconds)
{
    Tarvo_Integration::instance().set_float(PSL_MUSICBOX_PRELOAD_TIME_KEY, seconds);
}

unsigned PSLRuruBridge::root() const
{
    const PSLPrefs* prefs = m_prefs.load();
    return prefs ? prefs->root : 60;
}

unsigned PSLRuruBridge::touchMode() const
{
    const PSLPrefs* prefs = m_prefs.load();
    return prefs ? prefs->touchMode : 0;
}

// --- snippets ------------------------------------------------------------------------------

void PSLRuruBridge::loadSnippet(const std::vector<uint8_t>& data)
{
    if (data.size() < kSnippetPreambleSize) {
        // Too short to hold even the preamble: playback would only refuse it.
        TQ_logf("error: [PSLRuruBridge loadSnippet:]: snippet too small\n");
        return;
    }
    float duration;
    std::memcpy(&duration, data.data() + 12, sizeof duration);
    m_snippetDuration = duration;
    // The recorder checks the rest when playback starts.
    PSLSnippetHandler::enqueueForPlayback(data);
}

// --- songs -----------------------------------------------------------------------------------

bool PSLRuruBridge::loadSong(const std::string& path)
{
    std::shared_ptr<const TarkeBoxSong> song = TarkeBoxSong::fromFile(path);
    if (!song) {
        TQ_logf("error parsing song from %s\n", path.c_str());
        return false;
    }
    TarkeBox::instance().setActiveSong(song);
    return true;
}

bool PSLRuruBridge::loadSongFromSongData(const std::string& text)
{
    std::shared_ptr<const TarkeBoxSong> song = TarkeBoxSong::fromText(text);
    if (!song) {
        TQ_logf("error parsing song from data\n");
        return false;
    }
    TarkeBox::instance().setActiveSong(song);
    return true;
}

// --- events --------------------------------------------------------------------------------

void PSLRuruBridge::postEvent(const Event& event)
{
    if (!pslDelegate.load()) return; // nobody to tell
    Event marked = event;
    marked.activity = static_cast<int32_t>(__atomic_load_n(&g_psl_activityCount, __ATOMIC_RELAXED)); // -1 or a count
    if (!m_events.put(&marked, 1)) {
        m_droppedEvents.fetch_add(1);
        return;
    }
    // One delivery call at a time on the main loop.
    if (!m_deliveryPosted.exchange(true)) RunLoop::main().post([this] { deliverEvents(); });
}

// An activity that a later command replaced: the application has moved on.
bool PSLRuruBridge::replaced(int32_t count)
{
    if (count < 0) return false;
    const int64_t latest = __atomic_load_n(&g_psl_commandCount, __ATOMIC_ACQUIRE);
    return count != int32_t(latest & 0x7fffffff);
}

// The end of an activity that a later song or playback command replaced:
// that one must not look ended. The end of one that free play stopped is
// passed on.
bool PSLRuruBridge::supersededEnd(int32_t count)
{
    return replaced(count) && __atomic_load_n(&g_psl_command, __ATOMIC_ACQUIRE) != kPSLCommandFreeform;
}

void PSLRuruBridge::deliverEvents()
{
    m_deliveryPosted = false;
    Event e;
    while (m_events.get(&e, 1)) {
        PSLRuruBridgeDelegate* d = pslDelegate.load();
        if (!d) continue;
        if (e.kind != EventKind::PreviewEnded && replaced(e.activity)) continue;
        switch (e.kind) {
        case EventKind::MusicBoxNote: d->newMusicBoxNoteWithPitch(static_cast<unsigned>(e.i), e.a, e.time); break;
        case EventKind::ResetMelody: d->resetMelody(e.time); break;
        case EventKind::MelodyNote: d->newMelodyNoteWithPitch(e.a, e.i, e.b, e.c); break;
        case EventKind::PreviewEnded:
            if (!supersededEnd(e.i)) d->previewEnded();
            break;
        case EventKind::SnippetNotePitch: d->snippetNotePitch(e.a); break;
        case EventKind::SnippetNoteOff: d->snippetNoteOff(); break;
        case EventKind::ResetMusicBox: d->resetMusicBox(e.time); break;
        }
    }
}
