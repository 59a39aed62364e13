// The command state machine of PetalSlidehorn.rr with a four-note song:
// a preview's announcements and sound, a performance recorded as a snippet
// and played back, and a performance interrupted by free play.
#include <cmath>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "PSLSnippetCodec.h"
#include "TQALL.h"
#include "TarvoVCRUploader.h"
#include "sound_fixture.h"
#include "stepped_audio_device.h"

namespace {

class SongSound : public SoundTest {
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        ASSERT_TRUE(bridge.loadSong(std::string(BRIDGE_TEST_DIR) + "/four_notes.json"));
        bridge.setMelodyPreloadTime(1.0);
        bridge.setMusicBoxPreloadTime(1.0);
        bridge.pslDelegate = &events;
        prefs.root = 60;
        prefs.touchMode = 1;
    }

    int count(const std::string& call) const { return static_cast<int>(std::count(events.calls.begin(), events.calls.end(), call)); }

    EventRecorder events;
};

// The voice's state every 4 ms: channel 1 the driver, 2 the pitch, 3 the level.
const char* kVoiceProbe = R"(
    fun void watch() {
        now => time start;
        while (true) {
            (now - start) / second => float t;
            TestProbe.record(1, t, Portal.driver);
            TestProbe.record(2, t, Portal.voicePitch);
            TestProbe.record(3, t, Portal.voiceLevel);
            4::ms => now;
        }
    }
    spork ~ watch();
)";

// What the application hears of the four-note song played from its start
// to its end, with both preloads at 1 s.
const std::vector<std::string> kWholeSongsEvents = {
    "resetMelody",
    "resetMusicBox",
    "melody 0.000000 0 0.000000 0.500000",
    "box 60 0.000000",
    "box 64 0.000000",
    "box 67 0.000000",
    "melody 4.000000 0 0.500000 0.500000",
    "melody 7.000000 0 0.500000 0.500000",
    "melody 12.000000 0 0.500000 1.000000",
    "box 48 2.000000",
    "previewEnded",
};

TEST_F(SongSound, PreviewAnnouncesTheMelodyPlaysItAndEnds)
{
    if (ran_in_a_process_of_its_own()) return;
    run(std::string(kVoiceProbe) + R"(
        100::ms => now;
        TestProbe.command(1);
        10::second => now;
    )", 4.6);
    EXPECT_EQ(events.calls, kWholeSongsEvents);
    EXPECT_TRUE(events.on_main);
    // The song sounds one preload after the command: note 3 (state 7) at
    // 2.1 s, note 4 (state 12) from 2.6 s to 3.6 s (the music box's low
    // note joins at 3.1 s); then silence.
    EXPECT_TRUE(sound("pitch " + out + " 2.2 2.55 67 30"));
    EXPECT_TRUE(sound("pitch " + out + " 2.7 3.05 72 30"));
    EXPECT_TRUE(sound("silent " + out + " 4.3 4.6"));
}

// What the engine writes to standard error while it exists.
class StderrCapture {
public:
    explicit StderrCapture(const std::string& path) : m_path(path)
    {
        std::fflush(stderr);
        m_saved = dup(STDERR_FILENO);
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, STDERR_FILENO);
        close(fd);
    }
    ~StderrCapture() { restore(); }
    std::string text()
    {
        restore();
        std::ifstream in(m_path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

private:
    void restore()
    {
        if (m_saved < 0) return;
        std::fflush(stderr);
        dup2(m_saved, STDERR_FILENO);
        close(m_saved);
        m_saved = -1;
    }
    std::string m_path;
    int m_saved = -1;
};

int occurrences(const std::string& text, const std::string& what)
{
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// A song whose text asks for what no instrument can play (a pitch of 1e12
// semitones, a tempo of 1e-30 beats a minute) plays as the instrument can:
// the pitches held to the instrument's range, the notes of a bounded
// length, so that the preview ends; and the toolkit has nothing to complain
// about.
TEST_F(SongSound, WildSongValuesPlayAsTheInstrumentCan)
{
    if (ran_in_a_process_of_its_own()) return;
    ASSERT_TRUE(bridge.loadSongFromSongData(R"({"header": {"bpm": 1e-30, "root": 60},
        "body": [{"frames": [{"po": 1e12, "to": 0, "d": 0.25}, {"po": -1e12, "to": 0.25, "d": 0.25}]},
                 {"auto": true, "frames": [{"po": 1e12, "to": 0, "d": 0.25}, {"ch": 0, "to": 0, "d": 1e30}]}]})"));
    StderrCapture err(home + "/stderr.txt");
    run(std::string(kVoiceProbe) + R"(
        100::ms => now;
        TestProbe.command(1);
        30::second => now;
    )", 30, "", [&] {
        if (count("previewEnded") == 1) tq_stop_engine();
    });
    const std::string text = err.text();
    EXPECT_EQ(count("previewEnded"), 1) << "the preview never ended";
    // A whole note lasts at most 16 s: the quarter notes 4 s each.
    EXPECT_EQ(count("melody 0.000000 3 0.000000 4.000000"), 1) << "state 36, the highest";
    EXPECT_EQ(count("melody 0.000000 -2 4.000000 4.000000"), 1) << "state -24, the lowest";
    EXPECT_EQ(count("box 96 0.000000"), 1);
    EXPECT_EQ(text.find("via STK"), std::string::npos) << text;
    double highest = 0;
    for (const ProbeSample& p : probe(2)) {
        ASSERT_TRUE(std::isfinite(p.value)) << p.time;
        highest = std::max(highest, p.value);
    }
    EXPECT_NEAR(highest, 96.0, 0.01);
}

// The preview's voice takes each note of a melody as its time comes, and
// where a long note outlasts the ones after it, the long one again.
TEST_F(SongSound, ThePreviewVoicePlaysEachNoteAsItsTimeComes)
{
    if (ran_in_a_process_of_its_own()) return;
    // 48 notes of 31.25 ms (an eighth at 960 beats a minute), then note 48
    // held 250 ms under a short note 49, and silence.
    std::string frames;
    for (int i = 0; i < 48; ++i)
        frames += R"({"po": )" + std::to_string(i % 12) + R"(, "to": )" + (i ? "0.125" : "0") + R"(, "d": 0.125},)";
    frames += R"({"po": 20, "to": 0.125, "d": 1.0}, {"po": 3, "to": 0.125, "d": 0.125})";
    ASSERT_TRUE(bridge.loadSongFromSongData(R"({"header": {"bpm": 960}, "body": [{"frames": [)" + frames + "]}]}"));
    run(R"(
        fun void watch() {
            now => time start;
            while (true) {
                TestProbe.record(4, (now - start) / second, Portal.driver * 1000 + Portal.drivenPitch);
                1::ms => now;
            }
        }
        spork ~ watch();
        100::ms => now;
        TestProbe.command(1);
        4::second => now;
    )", 4.0);
    const std::vector<ProbeSample> driven = probe(4);
    auto at = [&](double t) {
        for (const ProbeSample& p : driven)
            if (p.time >= t) return p.value - 1000; // driven by the song: 1000 + pitch
        return -1.0;
    };
    const double start = 1.1; // the command, then the 1 s preload
    for (int i = 0; i < 48; ++i)
        EXPECT_DOUBLE_EQ(at(start + (i + 0.5) * 0.03125), 60 + i % 12) << "note " << i;
    EXPECT_DOUBLE_EQ(at(start + 48 * 0.03125 + 0.01), 80) << "the long note";
    EXPECT_DOUBLE_EQ(at(start + 49 * 0.03125 + 0.01), 63) << "the short note over it";
    EXPECT_DOUBLE_EQ(at(start + 50 * 0.03125 + 0.05), 80) << "the long note again";
}

// A program that sets the same unusable value every control step on the
// audio thread gets the toolkit's complaint once, not a thousand times.
TEST_F(SongSound, AToolkitMessageRepeatedOnTheAudioThreadIsPrintedOnce)
{
    if (ran_in_a_process_of_its_own()) return;
    StderrCapture err(home + "/stderr.txt");
    run(R"(
        BlitSaw s => blackhole;
        1::ms => now; // from here on, on the audio thread
        for (0 => int i; i < 500; i++) {
            0.0 => s.freq;
            1::ms => now;
        }
    )", 1.0);
    EXPECT_EQ(occurrences(err.text(), "[ruru](via STK): BlitSaw: setFrequency parameter is less than or equal to zero!"),
              1);
}

// A command given again starts its activity afresh, whether the one before
// has ended or still runs. The application gives the commands as it hears
// the engine's events: the second once the first activity has ended, the
// third as soon as it hears the second start. Once a later command has
// replaced an activity, nothing of it reaches the application: neither its
// end nor a note it raised before the engine took the new command up; what
// comes after the third command is the third activity, whole. The test
// sets the engine's pace: the engine runs at most half a second of audio
// past what the test's thread has looked at, so that a thread held up on a
// busy machine holds the song up too, and the third command comes while
// the second activity runs.
class RepeatedCommand : public SongSound, public ::testing::WithParamInterface<int> {};

TEST_P(RepeatedCommand, StartsTheActivityAgain)
{
    if (ran_in_a_process_of_its_own()) return;
    auto command = [&] {
        if (GetParam() == kPSLCommandPreview)
            bridge.previewCurrentSong();
        else
            bridge.practiceCurrentSong();
    };
    const uint64_t rate = static_cast<uint64_t>(bridge.sampleRate);
    auto allowance = std::make_shared<AudioAllowance>();
    ASSERT_TRUE(TQALL::useDevice(std::make_unique<SteppedAudioDevice>(allowance, 60 * rate)));
    int phase = 0;
    size_t heardBeforeTheThird = 0;
    run("60::second => now;\n", 60, "", [&] {
        allowance->allowAhead(rate / 2);
        if (phase == 0) {
            command();
            phase = 1;
        } else if (phase == 1 && count("previewEnded") == 1) {
            command(); // after the first has ended
            phase = 2;
        } else if (phase == 2 && count("resetMelody") == 2) {
            heardBeforeTheThird = events.calls.size();
            command(); // while the second runs
            phase = 3;
        } else if (phase == 3 && count("previewEnded") == 2) {
            tq_stop_engine();
            phase = 4;
        }
    });
    EXPECT_EQ(phase, 4) << "the repeated command started nothing";
    EXPECT_EQ(count("resetMelody"), 3);
    EXPECT_EQ(count("melody 0.000000 0 0.000000 0.500000"), 3);
    EXPECT_EQ(count("previewEnded"), 2) << "the end of the replaced second activity reached the application";
    const std::vector<std::string> afterTheThird(events.calls.begin() + std::ptrdiff_t(heardBeforeTheThird),
                                                 events.calls.end());
    EXPECT_EQ(afterTheThird, kWholeSongsEvents);
}

INSTANTIATE_TEST_SUITE_P(PreviewAndPractice, RepeatedCommand,
                         ::testing::Values(int(kPSLCommandPreview), int(kPSLCommandPractice)),
                         [](const auto& info) { return info.param == kPSLCommandPreview ? "Preview" : "Practice"; });

// The Petal's script during the performance: state 0, then 5, then 9, each
// from a song time on, with a finger on the slide (touch mode).
const char* kPerformScript = R"(
    100::ms => now;
    TestProbe.command(3);
    1::second => now;              // the preload: the song starts now
    TestProbe.petal(0.0);
    TestProbe.touch(1);
    600::ms => now;
    TestProbe.petal(5.0);
    600::ms => now;
    TestProbe.petal(9.0);
    1300::ms => now;
    TestProbe.touch(0);
    60::second => now;
)";

struct Frame {
    double t, breath, pitch;
};

std::vector<Frame> decode(const std::vector<uint8_t>& snippet)
{
    std::vector<Frame> frames;
    if (snippet.size() < psl_snippet::kHeaderSize) return frames;
    for (size_t at = psl_snippet::kHeaderSize; at + psl_snippet::kFrameSize <= snippet.size();
         at += psl_snippet::kFrameSize) {
        psl_snippet::FrameValues v = psl_snippet::decode_frame(snippet.data() + at);
        frames.push_back({v.timeOffset, v.breath, v.pitch});
    }
    return frames;
}

TEST_F(SongSound, PerformanceIsRecordedAndItsPlaybackReproducesIt)
{
    if (ran_in_a_process_of_its_own()) return;
    std::vector<uint8_t> snippet;
    int phase = 0;
    run(std::string(kVoiceProbe) + kPerformScript, 120, "", [&] {
        if (phase == 0 && count("previewEnded") == 1) {
            TarvoVCRUploader::defaultInstance().waitUntilIdle();
            snippet = TarvoVCRUploader::defaultInstance().preparedSnippet();
            bridge.loadSnippet(snippet);
            bridge.playbackCurrentRecording();
            phase = 1;
        } else if (phase == 1 && count("previewEnded") == 2) {
            tq_stop_engine();
            phase = 2;
        }
    });
    ASSERT_EQ(phase, 2) << "the performance or its playback did not end";

    // The snippet: the preamble, then one frame per 16 ms of the song (2.5 s
    // and the 0.3 s tail).
    ASSERT_GE(snippet.size(), 22u);
    EXPECT_EQ(snippet[0], 0x0D);
    EXPECT_EQ(snippet[1], 0xF0);
    EXPECT_EQ((snippet.size() - 22) % 7, 0u);
    float duration;
    std::memcpy(&duration, snippet.data() + 12, 4);
    EXPECT_NEAR(duration, 2.8, 0.05);
    std::vector<Frame> frames = decode(snippet);
    EXPECT_NEAR(static_cast<double>(frames.size()), 2.8 / 0.016, 3);
    // The pitch curve the script played, settled after each change.
    struct Span {
        double from, to, pitch;
    };
    const Span spans[] = {{0.25, 0.58, 60}, {0.85, 1.18, 65}, {1.45, 2.45, 69}};
    for (const Span& span : spans) {
        int seen = 0;
        for (const Frame& f : frames) {
            if (f.t < span.from || f.t > span.to) continue;
            seen++;
            EXPECT_NEAR(f.pitch, span.pitch, 0.05) << "at " << f.t;
            EXPECT_NEAR(f.breath, 0.7, 0.02) << "at " << f.t;
        }
        EXPECT_GT(seen, 15);
    }
    for (size_t i = 1; i < frames.size(); i++) EXPECT_NEAR(frames[i].t - frames[i - 1].t, 0.016, 0.0011);

    // The playback: the voice follows the frames from the moment the
    // snippet drives it.
    std::vector<ProbeSample> driver = probe(1), pitch = probe(2), level = probe(3);
    double start = -1;
    for (const ProbeSample& s : driver)
        if (s.value == 2) {
            start = s.time;
            break;
        }
    ASSERT_GT(start, 3.0) << "the snippet never drove the voice";
    int compared = 0;
    for (size_t i = 0; i < pitch.size(); i++) {
        double t = pitch[i].time - start;
        if (t < 0.05 || t > 2.7 || driver[i].value != 2) continue;
        // The frame pair around t, interpolated as the player does.
        for (size_t k = 1; k < frames.size(); k++) {
            if (frames[k].t < t) continue;
            double x = (t - frames[k - 1].t) / (frames[k].t - frames[k - 1].t);
            double want = frames[k - 1].pitch + std::clamp(x, 0.0, 1.0) * (frames[k].pitch - frames[k - 1].pitch);
            EXPECT_NEAR(pitch[i].value, want, 0.25) << "at " << t;
            double lvl = frames[k - 1].breath + std::clamp(x, 0.0, 1.0) * (frames[k].breath - frames[k - 1].breath);
            EXPECT_NEAR(level[i].value, lvl, 0.06) << "at " << t;
            compared++;
            break;
        }
    }
    EXPECT_GT(compared, 500);
    char range[64];
    std::snprintf(range, sizeof range, " %.3f %.3f ", start + 0.3, start + 0.55);
    EXPECT_TRUE(sound("pitch " + out + range + "60 30"));
    std::snprintf(range, sizeof range, " %.3f %.3f ", start + 1.5, start + 2.4);
    EXPECT_TRUE(sound("pitch " + out + range + "69 30"));
    EXPECT_GE(count("off"), 1);
}

TEST_F(SongSound, FreePlayDuringAPerformanceUploadsNothingAndStillEndsIt)
{
    if (ran_in_a_process_of_its_own()) return;
    run(R"(
        100::ms => now;
        TestProbe.command(3);
        1::second => now;
        TestProbe.touch(1);
        500::ms => now;
        TestProbe.command(0);
        1::second => now;
    )", 3.0);
    EXPECT_EQ(count("previewEnded"), 1);
    TarvoVCRUploader::defaultInstance().waitUntilIdle();
    EXPECT_TRUE(TarvoVCRUploader::defaultInstance().preparedSnippet().empty());
    // Free play: the player's touch still sounds after the interruption.
    EXPECT_TRUE(sound("pitch " + out + " 1.9 2.5 60 30"));
}

} // namespace
