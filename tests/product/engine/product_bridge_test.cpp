// The product bridge: the melody-note conversion, the values engine
// programs read from the application, the events they raise (delivered on
// the main thread in raise order) and the snippet check.
#include "bridge_engine_fixture.h"

#include <cmath>
#include <cstring>

#include "PSLPrefs.h"
#include "Tarvo_Integration.h"

namespace {

// Gives each test one call that runs a program to its end and leaves what it raised already
// delivered, so that registry values and recorded calls can be checked on the next line.
class ProductBridgeTest : public EngineTest {
protected:
    // Runs a program on a fake-time engine (its own thread) with the
    // product's engine classes; the main loop runs meanwhile.
    int run_program(const std::string& text)
    {
        std::string path = home + "/program.rr";
        write_file(path, text);
        // Holds -100 until the engine returns; it is atomic because the engine's thread writes it
        // while this thread polls it.
        std::atomic<int> status{-100};
        std::thread engine([&] { status = tq_run_engine({"ruru", "--silent", path}); });
        run_until([&] { return status.load() != -100; }, 60);
        engine.join();
        // The status can be set while the last events still wait for the main loop, so what is
        // left is delivered here, before the caller looks at its recorder.
        loop.runPending();
        return status;
    }
};

struct MelodyCase {
    float state;
    int display_octave;
    float pitch;
    int octave;
};

TEST(MelodyPitch, ConvertsStatesToPitchAndOctave)
{
    // In each row pitch + 12 * octave gives the state back: -15 is 9 in octave -2, since 9 - 24 =
    // -15. A multiple of twelve can be written in two ways, and display_octave takes part in the
    // choice: state 12 is pitch 12 in octave 0 when it is 1, but pitch 0 in octave 1 when it is 0.
    const MelodyCase cases[] = {
        {24.0f, 0, 12.0f, 1}, {12.0f, 1, 12.0f, 0}, {12.0f, 0, 0.0f, 1},  {7.5f, 0, 7.5f, 0},
        {-3.0f, 0, 9.0f, -1}, {0.0f, 1, 12.0f, -1}, {-15.0f, 0, 9.0f, -2}, {-24.5f, 0, 11.5f, -3},
        {-12.0f, 0, 0.0f, -1},
    };
    for (const MelodyCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << " display_octave " << c.display_octave);
        PSLMelodyPitch m = psl_melody_pitch(c.state, c.display_octave);
        EXPECT_FLOAT_EQ(m.pitch, c.pitch);
        EXPECT_EQ(m.octave, c.octave);
        EXPECT_GE(m.pitch, 0.0f);
        // Negative zero equals 0.0 and so passes the checks above; a remainder of a negative
        // multiple such as -12 can produce it, and only the sign bit shows it.
        EXPECT_FALSE(std::signbit(m.pitch));
    }
}

TEST_F(ProductBridgeTest, ProgramsReadTheApplicationsValues)
{
    if (ran_in_a_process_of_its_own()) return;
    PSLRuruBridge bridge;
    PSLPrefs prefs;
    prefs.root = 63;
    prefs.touchMode = 1;
    bridge.setPreferences(&prefs);
    // The bottom valve is left untouched, so the program must read 0 for it and -1 for this one.
    bridge.topValveState = -1;
    bridge.touchOn = true;
    bridge.currentPetalState = 4.5f;
    EXPECT_EQ(run_program(R"(
        TQIgn.setInt("test: command", PetalSlidehornPortal.command);
        TQIgn.setInt("test: valve", PetalSlidehornPortal.topValveState());
        TQIgn.setInt("test: bottom", PetalSlidehornPortal.bottomValveState());
        TQIgn.setInt("test: touch", PetalSlidehornPortal.touchOn());
        TQIgn.setInt("test: mode", PetalSlidehornPortal.touchMode());
        TQIgn.setFloat("test: root", PetalSlidehornPortal.root());
        TQIgn.setFloat("test: petal", TQIgn.getPetalState());
        TQIgn.setFloat("test: melody preload", TQIgn.getFloat("PSL: melody preload time"));
        0.625 => PetalSlidehornPortal.energy;
    )"), 0);
    // The registry is one instance for the process, so what the program set is still there after
    // its engine has ended.
    Tarvo_Integration& reg = Tarvo_Integration::instance();
    // No command yet.
    EXPECT_EQ(reg.get_int("test: command"), -1);
    EXPECT_EQ(reg.get_int("test: valve"), -1);
    EXPECT_EQ(reg.get_int("test: bottom"), 0);
    EXPECT_EQ(reg.get_int("test: touch"), 1);
    EXPECT_EQ(reg.get_int("test: mode"), 1);
    EXPECT_DOUBLE_EQ(reg.get_float("test: root"), 63.0);
    // 4.5 is exact in both float and double, so the value passes through the bridge's float and
    // still compares as a double.
    EXPECT_DOUBLE_EQ(reg.get_float("test: petal"), 4.5);
    // The test never sets this time; 5.0 is what a program finds by default.
    EXPECT_DOUBLE_EQ(reg.get_float("test: melody preload"), 5.0);
    // The one value that goes the other way: the program writes the energy and the application
    // reads it.
    EXPECT_FLOAT_EQ(bridge.blowEnergy(), 0.625f);
}

TEST_F(ProductBridgeTest, CommandsReachThePrograms)
{
    if (ran_in_a_process_of_its_own()) return;
    PSLRuruBridge bridge;
    struct Step {
        std::function<void()> action;
        int command;
        int cancelled;
    };
    // The order matters, as each step starts from the state the one before left. Cancelling keeps
    // command 2 and only raises the flag; the performance after it must bring the flag back to 0.
    const Step steps[] = {
        {[&] { bridge.enterFreeform(); }, 0, 0},
        {[&] { bridge.previewCurrentSong(); }, 1, 0},
        {[&] { bridge.practiceCurrentSong(); }, 2, 0},
        {[&] { bridge.cancelVCR(); }, 2, 1},
        {[&] { bridge.performCurrentSong(); }, 3, 0},
        {[&] { bridge.playbackCurrentRecording(); }, 4, 0},
    };
    for (const Step& s : steps) {
        s.action();
        EXPECT_EQ(g_psl_command, s.command);
        EXPECT_EQ(g_psl_vcrWasCancelled, s.cancelled);
    }
    // The table ends with command 4 and no cancellation, so the flag is raised again to give the
    // next command something to clear before a program reads both values.
    bridge.cancelVCR();
    bridge.performCurrentSong(); // clears the cancellation first
    EXPECT_EQ(run_program(R"(
        TQIgn.setInt("test: command", PetalSlidehornPortal.command);
        TQIgn.setInt("test: cancelled", PetalSlidehornPortal.vcrWasCancelled);
    )"), 0);
    EXPECT_EQ(Tarvo_Integration::instance().get_int("test: command"), 3);
    EXPECT_EQ(Tarvo_Integration::instance().get_int("test: cancelled"), 0);
}

TEST_F(ProductBridgeTest, EventsReachTheDelegateOnTheMainThreadInRaiseOrder)
{
    if (ran_in_a_process_of_its_own()) return;
    PSLRuruBridge bridge;
    EventRecorder rec;
    bridge.pslDelegate = &rec;
    EXPECT_EQ(run_program(R"(
        PetalSlidehornPortal.resetMelody();
        PetalSlidehornPortal.newMelodyNote(12.0, 0.5, 0.25, 1);
        1::ms => now;
        PetalSlidehornPortal.newMusicBoxNote(67, 1.5);
        TQIgn.callExternal("PSL: musicbox reset");
        PetalSlidehornPortal.newMelodyNote(-15.0, 0.0, 1.0, 0);
        PetalSlidehornPortal.playbackNotePitch(61.5);
        PetalSlidehornPortal.playbackNoteOff();
        PetalSlidehornPortal.previewEnded();
    )"), 0);
    // Melody notes arrive converted: state 12 with display octave 1 is heard as pitch 12 in octave
    // 0, and state -15 with 0 as pitch 9 in octave -2. The reset raised through callExternal keeps
    // its place among the portal's own calls.
    EXPECT_EQ(rec.calls, (std::vector<std::string>{
                             "resetMelody",
                             "melody 12.000000 0 0.500000 0.250000",
                             "box 67 1.500000",
                             "resetMusicBox",
                             "melody 9.000000 -2 0.000000 1.000000",
                             "pitch 61.500000",
                             "off",
                             "previewEnded",
                         }));
    EXPECT_TRUE(rec.on_main);
}

// An activity belongs to the command that started it: what it raised and
// the application has not yet heard when a later command is given never
// reaches the delegate; the end of one that free play stopped still does.
struct LaterCommand {
    // Also becomes the last part of the test's name, so it may hold only letters, digits and
    // underscores.
    const char* name;
    std::function<void(PSLRuruBridge&)> give;
    // The complete list of calls expected, in order; empty means that the delegate hears nothing.
    std::vector<std::string> heard;
};

// GoogleTest finds this by the type's namespace; without it a parameter would be printed as raw
// bytes.
void PrintTo(const LaterCommand& command, std::ostream* out) { *out << command.name; }

class ActivityEvents : public ProductBridgeTest, public ::testing::WithParamInterface<LaterCommand> {};

TEST_P(ActivityEvents, NothingOfAnActivityReachesTheDelegateOnceALaterCommandIsGiven)
{
    if (ran_in_a_process_of_its_own()) return;
    PSLRuruBridge bridge;
    EventRecorder rec;
    bridge.pslDelegate = &rec;
    // Gives the command whose count the program below reads and passes along with its activity's
    // start and end.
    bridge.previewCurrentSong();
    const std::string path = home + "/activity.rr";
    write_file(path, R"(
        PetalSlidehornPortal.commandCount => int count;
        PetalSlidehornPortal.activityStarted(count);
        PetalSlidehornPortal.resetMelody();
        PetalSlidehornPortal.newMelodyNote(12.0, 0.5, 0.25, 1);
        PetalSlidehornPortal.newMusicBoxNote(67, 1.5);
        PetalSlidehornPortal.activityEnded(count);
    )");
    // The program runs to its end; its events wait for the main loop.
    int status = -100;
    // run_program would not do here: it runs the main loop, which would deliver the events before
    // the later command is given. The join also makes the plain int status fit to read.
    std::thread engine([&] { status = tq_run_engine({"ruru", "--silent", path}); });
    engine.join();
    ASSERT_EQ(status, 0);
    // The command falls between raising and delivery: the events are already queued, and the
    // delegate has heard none of them.
    GetParam().give(bridge);
    loop.runPending();
    EXPECT_EQ(rec.calls, GetParam().heard);
}

// The activity's end is heard as previewEnded, while its start makes no call of its own.
const std::vector<std::string> kEveryEventOfTheActivity = {"resetMelody", "melody 12.000000 0 0.500000 0.250000",
                                                           "box 67 1.500000", "previewEnded"};

// Giving the same command again counts as a later command too, so the repeated preview silences
// the first just as playback does.
INSTANTIATE_TEST_SUITE_P(
    Commands, ActivityEvents,
    ::testing::Values(LaterCommand{"None", [](PSLRuruBridge&) {}, kEveryEventOfTheActivity},
                      LaterCommand{"TheSameAgain", [](PSLRuruBridge& b) { b.previewCurrentSong(); }, {}},
                      LaterCommand{"Playback", [](PSLRuruBridge& b) { b.playbackCurrentRecording(); }, {}},
                      LaterCommand{"FreePlay", [](PSLRuruBridge& b) { b.enterFreeform(); }, {"previewEnded"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProductBridgeTest, EventsWithoutADelegateAreDropped)
{
    if (ran_in_a_process_of_its_own()) return;
    PSLRuruBridge bridge;
    EXPECT_EQ(run_program("PetalSlidehornPortal.previewEnded();\n"), 0);
    EventRecorder rec;
    bridge.pslDelegate = &rec;
    // The delegate was set only after the event had been raised and the loop had run; a second
    // pass shows that nothing was kept for it.
    loop.runPending();
    EXPECT_TRUE(rec.calls.empty());
}

TEST_F(ProductBridgeTest, ASnippetShorterThanItsPreambleIsLoggedAndNotQueued)
{
    if (ran_in_a_process_of_its_own()) return;
    PSLRuruBridge bridge;
    // Sixteen bytes are just enough to hold the duration, a four-byte float at offset 12.
    std::vector<uint8_t> snippet(16, 0);
    float duration = 2.5f;
    std::memcpy(snippet.data() + 12, &duration, 4);
    bridge.loadSnippet(snippet);
    EXPECT_FLOAT_EQ(bridge.currentSnippetDuration(), 2.5f);
    // Ten bytes end before the duration's offset. The refusal must also leave the earlier
    // snippet's 2.5 in place, which the last check confirms.
    bridge.loadSnippet(std::vector<uint8_t>(10, 0xAB));
    EXPECT_TRUE(log_has("error: [PSLRuruBridge loadSnippet:]: snippet too small"));
    EXPECT_FLOAT_EQ(bridge.currentSnippetDuration(), 2.5f);
}

TEST_F(ProductBridgeTest, PreloadTimesLiveInTheRegistry)
{
    if (ran_in_a_process_of_its_own()) return;
    PSLRuruBridge bridge;
    EXPECT_DOUBLE_EQ(bridge.melodyPreloadTime(), 5.0);
    EXPECT_DOUBLE_EQ(bridge.musicBoxPreloadTime(), 5.0);
    bridge.setMusicBoxPreloadTime(3.5);
    // Reading by key rather than through the bridge's getter shows that the setter wrote to the
    // registry, where programs look such times up.
    EXPECT_DOUBLE_EQ(Tarvo_Integration::instance().get_float("PSL: musicbox preload time"), 3.5);
}

} // namespace
