// The application end to end, headless: a finger held at three heights on
// the slide while a breath-like noise plays into the microphone, checked in
// the output sound (the pitch the petal state asks for), in the pictures
// (the slide's top follows the finger) and in the session's trace; a song
// preview and its engine events; minimise and restore from a script.
#include "first_launch.h"
#include "run_command.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>
#include "set_up_skip.h"

namespace fs = std::filesystem;

namespace {

// The held heights give whole semitones with the default pitch radius 10:
// y 120 -> state 1, y 260 -> 6, y 400 -> 11 (pitches 61, 66, 71).

const char* kDragScript = R"(# the tutorial question declined, then a finger held at three heights on the slide
0 await alert Would you like to see a tutorial?
0 answer No
0.3 down 1 253 120
1.6 move 1 253 170
1.7 move 1 253 220
1.8 move 1 253 260
3.0 move 1 253 330
3.1 move 1 253 400
4.6 up 1 253 400
)";

// The same heights, each held for 30 frames however slowly the machine
// draws them, and a picture of every frame, so that each height is
// pictured still and moved; the run ends with the script.
const char* kSlideScript = R"(# the tutorial question declined, then a finger held 30 frames at each of three heights
0 await alert Would you like to see a tutorial?
0 answer No
0.3 down 1 253 120
0.3 await frames 30 120
0 move 1 253 170
0.1 move 1 253 220
0.2 move 1 253 260
0.2 await frames 30 120
0 move 1 253 330
0.1 move 1 253 400
0.1 await frames 30 120
0 up 1 253 400
0.4 quit
)";

class PlaySession : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* tmp = std::getenv("RURU_TEST_TMP");
        dir = fs::path(tmp && *tmp ? tmp : "/tmp/ruru-tests") / "play_session" /
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir);
        fs::create_directories(dir / "home");
    }

    // The program on the instrument screen, with its own documents folder
    // (the engine's temporary programs are purged there) and the given
    // arguments. The screens' text loads fontconfig, whose leaks the
    // sanitizer's summary would otherwise list on the output.
    Outcome app(const std::string& args) { return appOn("--screen instrument " + args); }
    // The same from the start screen.
    Outcome appOn(const std::string& args)
    {
        Outcome r = run("cd " + dir.string() + " && LSAN_OPTIONS=print_suppressions=0 PETAL_HOME=" +
                        (dir / "home").string() + " " + HOST_EXE + " --headless " + args);
        if (r.out.find("surfaceless") != std::string::npos || r.out.find("EGL") == 0)
            skipped = true;
        return r;
    }

    Outcome python(const std::string& args)
    {
        return run(std::string("BRIDGE_TEST_DIR=") + BRIDGE_TEST_DIR + " " + PYTHON3 + " " + args);
    }

    Outcome check(const std::string& args) { return python(std::string(SLIDEHORN_TEST_DIR) + "/play_check.py " + args); }

    void write(const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; }

    std::string read(const std::string& name)
    {
        std::ifstream in(dir / name);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Pink noise into the microphone: silence for `lead` seconds, then breath.
    void breathe(const char* lead, const char* seconds)
    {
        Outcome noise = python(std::string(BRIDGE_TEST_DIR) + "/sound_tool.py pink " + (dir / "breath.wav").string() +
                               " " + lead + " " + seconds + " 1.0 0.2");
        ASSERT_EQ(noise.status, 0) << noise.out;
    }

    // Breath from 0.8 s to 4.8 s, then the drag script, 150 frames. A
    // picture every 5 frames: a loaded machine may draw only 5 frames a
    // second, and each height the finger holds still needs its pictures.
    void playTheDrag()
    {
        breathe("0.8", "4.0");
        if (HasFatalFailure())
            return;
        write("drag.txt", kDragScript);
        Outcome r = app("--script drag.txt --audio-in breath.wav --audio-out out.wav --frames 150 "
                        "--png-every 5 shots --trace trace.txt");
        if (skipped)
            SKIP_WITHOUT_SET_UP("offscreen OpenGL ES") << r.out;
        ASSERT_EQ(r.status, 0) << r.out;
        // Nothing on the terminal, the first run's included: no error happened.
        EXPECT_EQ(r.out, "");
    }

    fs::path dir;
    bool skipped = false;
};

TEST_F(PlaySession, BreathSoundsThePitchThePetalStateAsksFor)
{
    playTheDrag();
    if (IsSkipped() || HasFatalFailure())
        return;
    for (int frame = 5; frame <= 150; frame += 5) {
        char name[32];
        std::snprintf(name, sizeof name, "shots/frame_%04d.png", frame);
        EXPECT_TRUE(fs::exists(dir / name)) << name;
    }
    EXPECT_FALSE(fs::exists(dir / "shots/frame_0003.png"));
    // The trace: every frame updated, the finger in the record while down.
    std::string trace = read("trace.txt");
    EXPECT_NE(trace.find(" ready\n"), std::string::npos);
    EXPECT_NE(trace.find(" frame 150 update "), std::string::npos);
    EXPECT_NE(trace.find("touches 1 253.0 260.0 "), std::string::npos);
    EXPECT_NE(trace.find(" terminated\n"), std::string::npos);
    Outcome pitch = check("pitch " + (dir / "trace.txt").string() + " " + (dir / "out.wav").string());
    EXPECT_EQ(pitch.status, 0) << pitch.out;
}

TEST_F(PlaySession, TheSlideAndThePetalStateFollowTheFinger)
{
    // Breath for as long as the run may last on a loaded machine.
    breathe("0.8", "300.0");
    if (HasFatalFailure())
        return;
    write("slide.txt", kSlideScript);
    Outcome r = app("--script slide.txt --audio-in breath.wav --frames 100000 --png-every 1 shots --trace trace.txt");
    if (skipped)
        SKIP_WITHOUT_SET_UP("offscreen OpenGL ES") << r.out;
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "");
    Outcome slide = check("slide " + (dir / "trace.txt").string() + " " + (dir / "shots").string());
    EXPECT_EQ(slide.status, 0) << slide.out;
}

TEST_F(PlaySession, SongPreviewAnnouncesItsMelodyAndEnds)
{
    // The run ends itself once the preview has ended, however late "ready"
    // came; the frame count is only a backstop.
    write("preview.txt", std::string(kDeclineTutorial) + "0.2 preview\n0.3 await event previewEnded 60\n0.5 quit\n");
    Outcome r = app(std::string("--script preview.txt --song ") + BRIDGE_TEST_DIR +
                    "/four_notes.json --frames 2400 --png-every 60 shots --trace trace.txt");
    if (skipped)
        SKIP_WITHOUT_SET_UP("offscreen OpenGL ES") << r.out;
    ASSERT_EQ(r.status, 0) << r.out;
    // The four-note song: its melody, the music box's chord and low note,
    // then the end of the preview.
    Outcome events = check("events " + (dir / "trace.txt").string() +
                           " resetMelody=1 resetMusicBox=1 melody=4 box=4 previewEnded=1");
    EXPECT_EQ(events.status, 0) << events.out;
    // The controller passes the end on to the application delegate, and the
    // markers and music box show in the pictures.
    Outcome pictures = check("slide " + (dir / "trace.txt").string() + " " + (dir / "shots").string());
    Outcome delegate = check("events " + (dir / "trace.txt").string() + " songPreviewEnded=1");
    EXPECT_EQ(delegate.status, 0) << delegate.out;
}

// The keys that hold the octave valves, as a mouse player has no second
// finger: with a finger on the slide, A held sounds an octave down and Z
// an octave up, in the sound as the valves under a finger do.
TEST_F(PlaySession, ValveKeysHoldTheOctaves)
{
    Outcome noise = python(std::string(BRIDGE_TEST_DIR) + "/sound_tool.py pink " + (dir / "breath.wav").string() +
                           " 0.2 8.0 1.0 0.2");
    ASSERT_EQ(noise.status, 0) << noise.out;
    write("keys.txt", std::string(kDeclineTutorial) +
                          "0.3 down 1 253 260\n2.0 keydown a\n2.1 keydown a\n3.6 keyup a\n5.0 keydown z\n"
                          "6.5 keyup z\n7.6 up 1 253 260\n8.0 quit\n");
    Outcome r = app("--script keys.txt --audio-in breath.wav --audio-out out.wav --frames 900 --trace trace.txt");
    if (skipped)
        SKIP_WITHOUT_SET_UP("offscreen OpenGL ES") << r.out;
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string trace = read("trace.txt");
    // The key's finger on the upper valve, beside the finger on the slide.
    EXPECT_NE(trace.find("touches 2 253.0 260.0 petal 6.0000 valve -1 "), std::string::npos) << trace;
    EXPECT_NE(trace.find("touches 2 253.0 260.0 petal 6.0000 valve 1 "), std::string::npos) << trace;
    EXPECT_NE(trace.find("touches 0 "), std::string::npos) << "the keys' fingers lift: " << trace;
    Outcome pitch = check("pitch " + (dir / "trace.txt").string() + " " + (dir / "out.wav").string());
    EXPECT_EQ(pitch.status, 0) << pitch.out;
    EXPECT_NE(pitch.out.find("asks 54.00"), std::string::npos) << pitch.out;
    EXPECT_NE(pitch.out.find("asks 66.00"), std::string::npos) << pitch.out;
    EXPECT_NE(pitch.out.find("asks 78.00"), std::string::npos) << pitch.out;
}

// Free play sounds after every song: after a preview stopped by free play
// (whose end the engine reports afterwards) and after one that ended by
// itself, the breath sounds the pitch of the finger held on the slide.
TEST_F(PlaySession, FreePlaySoundsAfterASongStoppedOrEnded)
{
    breathe("0.3", "40.0");
    if (HasFatalFailure())
        return;
    write("songs.txt", std::string(kDeclineTutorial) +
                           "0.5 preview\n"
                           "0.6 await event melody 30\n"
                           "0.5 freeplay\n"
                           "1.0 down 1 253 120\n"
                           "3.0 up 1 253 120\n"
                           "3.2 preview\n"
                           "3.3 await event previewEnded 60\n"
                           "0.5 down 1 253 260\n"
                           "2.5 up 1 253 260\n"
                           "2.7 quit\n");
    Outcome r = app(std::string("--script songs.txt --song ") + BRIDGE_TEST_DIR +
                    "/four_notes.json --audio-in breath.wav --audio-out out.wav --frames 2400 --trace trace.txt");
    if (skipped)
        SKIP_WITHOUT_SET_UP("offscreen OpenGL ES") << r.out;
    ASSERT_EQ(r.status, 0) << r.out;
    Outcome events = check("events " + (dir / "trace.txt").string() + " previewEnded=2");
    EXPECT_EQ(events.status, 0) << events.out;
    Outcome pitch = check("pitch " + (dir / "trace.txt").string() + " " + (dir / "out.wav").string());
    EXPECT_EQ(pitch.status, 0) << pitch.out;
    // Both fingers were heard: semitone 1 after the stop, 6 after the end.
    EXPECT_NE(pitch.out.find("asks 61.00"), std::string::npos) << pitch.out;
    EXPECT_NE(pitch.out.find("asks 66.00"), std::string::npos) << pitch.out;
}

// The horn rests on screens without the instrument from the start: breath
// on the start screen makes no sound, and the instrument, once shown, plays.
TEST_F(PlaySession, TheHornIsSilentUntilTheInstrumentShows)
{
    breathe("0.3", "8.0");
    if (HasFatalFailure())
        return;
    write("later.txt", "4.0 screen instrument\n7.5 quit\n");
    Outcome r = appOn("--script later.txt --audio-in breath.wav --audio-out out.wav --frames 3600 --trace trace.txt");
    if (skipped)
        SKIP_WITHOUT_SET_UP("offscreen OpenGL ES") << r.out;
    ASSERT_EQ(r.status, 0) << r.out;
    Outcome silent = python(std::string(BRIDGE_TEST_DIR) + "/sound_tool.py silent " + (dir / "out.wav").string() +
                            " 0.0 3.9");
    EXPECT_EQ(silent.status, 0) << silent.out;
    Outcome pitch = check("pitch " + (dir / "trace.txt").string() + " " + (dir / "out.wav").string() + " instrument");
    EXPECT_EQ(pitch.status, 0) << pitch.out;
}

TEST_F(PlaySession, ScriptedMinimiseStopsFramesAndTheClock)
{
    write("pause.txt", "1.0 minimize\n3.0 restore\n");
    Outcome r = app("--no-sound --script pause.txt --frames 60 --trace trace.txt");
    if (skipped)
        SKIP_WITHOUT_SET_UP("offscreen OpenGL ES") << r.out;
    ASSERT_EQ(r.status, 0) << r.out;
    std::istringstream lines(read("trace.txt"));
    std::string line;
    double paused = -1, resumed = -1, lastBefore = -1, firstAfter = -1;
    while (std::getline(lines, line)) {
        double t = std::atof(line.c_str());
        if (line.find(" pause") != std::string::npos)
            paused = t;
        else if (line.find(" resume") != std::string::npos)
            resumed = t;
        else if (line.find(" frame ") != std::string::npos && paused < 0)
            lastBefore = t;
        else if (line.find(" frame ") != std::string::npos && firstAfter < 0)
            firstAfter = t;
    }
    ASSERT_GT(paused, 0) << read("trace.txt");
    EXPECT_DOUBLE_EQ(resumed, paused); // the clock stood still for the 2 s
    EXPECT_GE(paused - lastBefore, 0.0);
    EXPECT_LE(paused - lastBefore, 1.0 / 30 + 1e-3);
    EXPECT_NEAR(firstAfter - resumed, 1.0 / 30, 1e-3); // the timer starts afresh
}

// A 16-bit mono WAV of silence; `keep` bytes of it (all when 0).
void writeWav(const fs::path& path, unsigned rate, unsigned frames, size_t keep = 0)
{
    auto le = [](std::string& out, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out += char((v >> (8 * i)) & 0xff);
    };
    std::string wav = "RIFF";
    le(wav, 36 + 2 * frames, 4);
    wav += "WAVEfmt ";
    le(wav, 16, 4);
    le(wav, 1, 2);        // PCM
    le(wav, 1, 2);        // mono
    le(wav, rate, 4);
    le(wav, rate * 2, 4); // bytes a second
    le(wav, 2, 2);        // bytes a frame
    le(wav, 16, 2);
    wav += "data";
    le(wav, 2 * frames, 4);
    wav += std::string(2 * frames, '\0');
    std::ofstream(path, std::ios::binary) << (keep ? wav.substr(0, keep) : wav);
}

// Sound files and a trace the run cannot use end it at once, with the
// reason, before anything starts.
TEST_F(PlaySession, FilesTheRunCannotUseAreRefusedWithTheReason)
{
    writeWav(dir / "mic44k.wav", 44100, 4410);
    writeWav(dir / "cut.wav", 16000, 1600, 30);
    write("text.wav", "not a sound");
    const struct {
        const char* args;
        const char* reason;
    } cases[] = {
        {"--audio-in missing.wav", "--audio-in: cannot open '"},
        {"--audio-in mic44k.wav", "mic44k.wav' has 44100 Hz; the microphone runs at 16000 Hz"},
        {"--audio-in text.wav", "text.wav': not a RIFF/WAVE file"},
        {"--audio-in cut.wav", "cut.wav': truncated fmt chunk"},
        {"--audio-out nofolder/out.wav", "--audio-out: cannot create '"},
        {"--trace nofolder/trace.txt", "--trace: cannot write '"},
    };
    for (const auto& c : cases) {
        Outcome r = app(std::string(c.args) + " --frames 30");
        EXPECT_EQ(r.status, 2) << c.args << ": " << r.out;
        EXPECT_NE(r.out.find(c.reason), std::string::npos) << c.args << ": " << r.out;
        EXPECT_EQ(r.out.find("[ruru]"), std::string::npos) << c.args << ": " << r.out;
    }
    // The same files, usable, play.
    writeWav(dir / "mic.wav", 16000, 16000);
    Outcome r = app("--audio-in mic.wav --audio-out out.wav --frames 30");
    EXPECT_EQ(r.status, 0) << r.out;
}

// The documents folder: one that cannot be made or written ends the run
// with the reason; it is made with its missing parents (as in
// PETAL_HOME=~/petal/performer), never a missing home; a relative one is
// taken from where the application started, and the sound works there.
TEST_F(PlaySession, TheDocumentsFolderIsCheckedAndResolvedAtStart)
{
    write("afile", "");
    Outcome r = run("cd " + dir.string() + " && PETAL_HOME=afile/home " + HOST_EXE + " --headless --no-sound");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("petal-slidehorn: cannot make the documents folder " + (dir / "afile/home").string()),
              std::string::npos)
        << r.out;
    r = run("cd " + dir.string() + " && env -u PETAL_HOME -u XDG_DATA_HOME HOME=" + (dir / "nohome").string() + " " +
            HOST_EXE + " --headless --no-sound");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_FALSE(fs::exists(dir / "nohome")) << "a missing home is not made";
    // A folder the user may not write in is told as such (as the superuser
    // writes anywhere, the run is then another user's).
    fs::create_directories(dir / "locked");
    fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    const std::string asUser = geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    r = run("cd " + dir.string() + " && PETAL_HOME=" + (dir / "locked").string() + " " + asUser + HOST_EXE +
            " --headless --no-sound");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("petal-slidehorn: cannot write in the documents folder " + (dir / "locked").string() +
                         ": Permission denied"),
              std::string::npos)
        << r.out;

    // The start screen's text loads fontconfig, whose leaks the sanitizer's
    // summary would list.
    r = run("cd " + dir.string() + " && LSAN_OPTIONS=print_suppressions=0 PETAL_HOME=players/performer " + HOST_EXE + " --headless --frames 45 --trace trace.txt");
    if (r.out.find("surfaceless") != std::string::npos)
        SKIP_WITHOUT_SET_UP("offscreen OpenGL ES") << r.out;
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "");
    const std::string trace = read("trace.txt");
    EXPECT_NE(trace.find(" ready\n"), std::string::npos) << trace;
    EXPECT_EQ(trace.find(" finished\n"), std::string::npos) << "the engine stopped: " << trace;
    EXPECT_TRUE(fs::exists(dir / "players/performer/log/current.log"));
    EXPECT_TRUE(fs::exists(dir / "players/performer/appPrefs.plist"));
    EXPECT_TRUE(fs::is_empty(dir / "players/performer/tmp")) << "the engine's programs are removed from where they were written";
}

// A --song file is read at start: one that does not read is reported then,
// with its own error, and the instrument plays free play; a song command
// says why it cannot play.
TEST_F(PlaySession, SongsAreReadAtStartAndTheirErrorsTold)
{
    write("broken.json", "{\"header\": {\"bpm\": 120},\n \"body\": [\n  {\"frames\": [}\n]}\n");
    write("silent.json", "{\"header\": {\"bpm\": 120}, \"body\": []}\n");
    // The script's times count from "ready", which comes late on a loaded
    // machine: the script ends the run, the frame count is only a backstop.
    write("script.txt", "0.1 preview\n0.2 preview no-such-song\n0.3 quit\n");
    const struct {
        const char* song;
        const char* reason;
    } cases[] = {
        {"broken.json", "broken.json: line 3, column 15: syntax error"},
        {"silent.json", "silent.json: no melody: the first track of \"body\" has no frame"},
    };
    for (const auto& c : cases) {
        Outcome r = app(std::string("--song ") + c.song + " --script script.txt --frames 1800 --trace trace.txt");
        if (skipped)
            SKIP_WITHOUT_SET_UP("offscreen OpenGL ES") << r.out;
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_NE(r.out.find(c.reason), std::string::npos) << c.song << ": " << r.out;
        EXPECT_LT(r.out.find(c.reason), r.out.find("preview")) << "told at start: " << r.out;
        EXPECT_NE(r.out.find("petal-slidehorn: preview: no song (the --song file did not read)"), std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find("petal-slidehorn: preview no-such-song: no song file or catalogue song named"),
                  std::string::npos)
            << r.out;
        const std::string trace = read("trace.txt");
        EXPECT_NE(trace.find(" ready\n"), std::string::npos) << trace;
        EXPECT_EQ(trace.find(" finished\n"), std::string::npos) << "the engine plays on: " << trace;
    }
}

// A song the script names is read off the main thread: frames go on while
// a long one is read, P pressed meanwhile says the song is still being
// read, and the commands given meanwhile run once it has been, in order.
TEST_F(PlaySession, ALongSongIsReadWhileFramesGoOnAndPSaysSo)
{
    {
        std::ofstream song(dir / "long.json");
        song << R"({"header": {"bpm": 120, "root": 60}, "body": [{"frames": [)";
        for (int i = 0; i < 60000; ++i)
            song << (i ? "," : "") << R"({"po": )" << i % 12 << R"(, "to": 0.03125, "d": 0.03125})";
        song << "]}]}";
    }
    write("script.txt", std::string(kDeclineTutorial) + "0.2 preview " + (dir / "long.json").string() +
                            "\n0.2 key p\n0.3 await event previewEnded 120\n0.3 quit\n");
    Outcome r = app(std::string("--script script.txt --song ") + BRIDGE_TEST_DIR +
                    "/four_notes.json --frames 9000 --trace trace.txt");
    if (skipped)
        SKIP_WITHOUT_SET_UP("offscreen OpenGL ES") << r.out;
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "");
    const std::string trace = read("trace.txt");
    const size_t told = trace.find(" notice The song is still being read");
    ASSERT_NE(told, std::string::npos) << "P said nothing: " << trace.substr(0, 4000);
    const size_t longPreview = trace.find(" command preview ", told);
    ASSERT_NE(longPreview, std::string::npos) << trace.substr(told, 4000);
    EXPECT_NE(trace.substr(told, longPreview - told).find(" frame "), std::string::npos)
        << "no frame while the song was read";
    // Then P's preview, of the --song song.
    EXPECT_NE(trace.find(" command preview ", longPreview + 1), std::string::npos) << trace.substr(longPreview, 4000);
}

// The engine leaves the process's working folder alone: a song the script
// names by a relative path is found from where the run started.
TEST_F(PlaySession, ASongNamedByARelativePathIsFoundFromWhereTheRunStarted)
{
    fs::copy_file(fs::path(BRIDGE_TEST_DIR) / "four_notes.json", dir / "short.json");
    write("script.txt", std::string(kDeclineTutorial) + "0.2 preview short.json\n0 await event previewEnded 60\n"
                                                        "0.3 quit\n");
    Outcome r = app("--script script.txt --frames 3600 --trace trace.txt");
    if (skipped)
        SKIP_WITHOUT_SET_UP("offscreen OpenGL ES") << r.out;
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(read("trace.txt").find(" command preview "), std::string::npos) << r.out;
}

// The script's perform shows what the play view shows in a performance:
// the countdown, then the song's markers and the music box until it ends;
// playback then plays that recording, and before any it says why not.
TEST_F(PlaySession, PerformShowsTheCountdownAndMarkersAndPlaybackPlaysItBack)
{
    // A picture every 3 frames: the countdown lasts 2.4 s, and a loaded
    // machine may draw only 5 frames a second.
    write("perform.txt", std::string(kDeclineTutorial) + "0.3 playback\n2.0 perform\n2.1 await event previewEnded 60\n0.5 playback\n"
                        "0.6 await event previewEnded 60\n0.5 quit\n");
    Outcome r = app(std::string("--script perform.txt --song ") + BRIDGE_TEST_DIR +
                    "/four_notes.json --frames 4800 --png-every 3 shots --trace trace.txt");
    if (skipped)
        SKIP_WITHOUT_SET_UP("offscreen OpenGL ES") << r.out;
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("petal-slidehorn: playback: no performance recorded yet (perform records one)"),
              std::string::npos)
        << r.out;
    Outcome pictures = check("perform " + (dir / "trace.txt").string() + " " + (dir / "shots").string());
    EXPECT_EQ(pictures.status, 0) << pictures.out;
    // The performance ends, then its playback.
    Outcome events = check("events " + (dir / "trace.txt").string() + " melody=4 previewEnded=2");
    EXPECT_EQ(events.status, 0) << events.out;
    const std::string trace = read("trace.txt");
    EXPECT_LT(trace.find(" event previewEnded\n"), trace.find(" command playback ")) << trace;
}

// The script's times and the --audio-out file both count from "ready": a
// preview at 0.5 s is given no earlier than 0.5 s into the file, and its
// music box plucks the first chord once the 5 s melody preload has passed,
// 5 s after where it was given, within a block.
TEST_F(PlaySession, ScriptTimesAndTheOutputFileAgree)
{
    write("preview.txt", "0.5 preview\n7.0 quit\n");
    Outcome r = app(std::string("--script preview.txt --song ") + BRIDGE_TEST_DIR +
                    "/four_notes.json --audio-out out.wav --frames 2400 --png-every 30 shots --trace trace.txt");
    if (skipped)
        SKIP_WITHOUT_SET_UP("offscreen OpenGL ES") << r.out;
    ASSERT_EQ(r.status, 0) << r.out;
    Outcome onset = check("onset " + (dir / "trace.txt").string() + " " + (dir / "out.wav").string() + " preview 5 0.5");
    EXPECT_EQ(onset.status, 0) << onset.out;
}

// With its terminal gone (standard output and error a pipe nobody reads),
// the application still plays its run to the end: a line it writes then
// does not end it.
TEST_F(PlaySession, AClosedTerminalPipeDoesNotEndTheRun)
{
    write("script.txt", "1.0 preview no-such-song\n");
    Outcome r = run("cd " + dir.string() + " && (PETAL_HOME=" + (dir / "home").string() + " " + HOST_EXE +
                    " --headless --script script.txt --frames 60 --trace trace.txt 2>&1; echo $? > status.txt) | true");
    const std::string trace = read("trace.txt");
    if (trace.find(" ready\n") == std::string::npos && r.out.find("surfaceless") != std::string::npos)
        SKIP_WITHOUT_SET_UP("offscreen OpenGL ES") << r.out;
    ASSERT_NE(trace.find(" ready\n"), std::string::npos) << "the run did not start: " << r.out;
    EXPECT_EQ(read("status.txt"), "0\n");
    EXPECT_NE(trace.find(" frame 60 "), std::string::npos);
    EXPECT_NE(trace.find(" terminated\n"), std::string::npos);
}

TEST_F(PlaySession, BadFlagsAreRefused)
{
    for (const char* args : {"--audio-in", "--song", "--trace", "--script x.txt --frames 1"}) {
        if (std::string(args).find("x.txt") != std::string::npos)
            write("x.txt", "1.0 touchmode sideways\n");
        Outcome r = app(args);
        EXPECT_EQ(r.status, 2) << args << ": " << r.out;
    }
}

} // namespace
