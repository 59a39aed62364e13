// The application end to end, headless, against the game's server on
// loopback. A player goes by taps from the start screen to the perform
// lobby, chooses a song the server serves (it downloads), performs it with
// a finger on the slide and a breath in the microphone, submits it,
// registers on the way, and lands on the performer's globe screen; a second
// player, on a second instance with its own documents, started first and
// waiting on its start screen, accepts the Arena's invitation to judge,
// registers, is seated before that performance (with two judges the test
// runs itself) and hears it played. Every step that depends on the network,
// the engine or the song waits for its state (the scripts' await lines),
// never for a fixed time.
#include "app_instances.h"
#include "png_compare.h"

#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <thread>
#include "set_up_skip.h"

namespace {

using namespace app_instances;

// The judge: a first launch's tutorial question declined before any
// performer waits (an invitation that came first would take the question's
// place), then, once the performer waits, the Arena's invitation to judge
// accepted, registered on the way, to the judging screen, where the
// session with the performance plays.
const char* kJudgeScript = R"(# the first launch's tutorial question declined; then a performer waits: the Arena's invitation to judge comes
0 await alert Would you like to see a tutorial?
0.5 answer No
0.5 png declined
0 await alert Judges needed 600
0.5 png invitation
0.7 tap 227 282              # yes: to the Arena's judging; not signed in, so the registration comes
0 await screen registerScreen 30
0.8 tap 210 119
1.0 text jury
1.2 key return
1.4 tap 160 315              # Register
0 await alert Registration Succeeded 60
0.5 tap 160 282              # OK: on to judging
0 await screen arenaInteraction 60
0 await event snippetPitch 90
0.5 png judging
0 await event previewEnded 60
0.5 png judged
0.7 quit
)";

class EndToEnd : public ServerAndInstances {
protected:
    void SetUp() override { startServer({"performer", "judge"}); }

    Outcome check(const std::string& args)
    {
        return run(std::string("BRIDGE_TEST_DIR=") + BRIDGE_TEST_DIR + " " + PYTHON3 + " " + SLIDEHORN_TEST_DIR +
                   "/play_check.py " + args);
    }
};

TEST_F(EndToEnd, APerformanceGoesFromTheStartScreenToAJudgeWhoHearsIt)
{
    const fs::path performer = dir / "performer", judge = dir / "judge";
    // Breath from the start for as long as the run can last: when the
    // performance comes depends on the network and the machine.
    Outcome noise = makeBreath(performer / "breath.wav");
    ASSERT_EQ(noise.status, 0) << noise.out;
    write(performer / "script.txt", kPerformerScript);
    write(judge / "script.txt", kJudgeScript);

    // Two judges of the test's own wait for a seat from the start; the
    // second instance is the third. It starts first and has declined its
    // tutorial question before the performer starts. The performer plays
    // on, waiting on the globe screen, until the judge is done; then it is
    // ended as a closed window ends it.
    Background judges(std::string("env GAME_SERVER_DIR=") + GAME_SERVER_DIR + " " + PYTHON3 + " " +
                          SLIDEHORN_TEST_DIR + "/arena_judges.py " + std::to_string(server->port()) + " " +
                          std::to_string(server->judgingPort()) + " 2",
                      dir / "judges.pid");
    Background second(instance("judge", "--audio-out " + (judge / "judge.wav").string() + " --frames 100000"),
                      judge / "pid");
    const bool declined =
        wait_until([&] { return second.done() || fs::exists(judge / "shots" / "declined.png"); }, 240);
    ASSERT_TRUE(declined && !second.done()) << second.wait().out << read(judge / "trace.txt");
    Background first(instance("performer", "--audio-in " + (performer / "breath.wav").string() + " --audio-out " +
                                               (performer / "performance.wav").string() + " --frames 9000"),
                     performer / "pid");
    const bool onGlobe = wait_until(
        [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100)); // the trace grows by a line a frame
            return first.done() || read(performer / "trace.txt").find(" screen performerObserveInteraction\n") !=
                                       std::string::npos;
        },
        240);
    if (first.done() && first.wait().out.find("surfaceless") != std::string::npos)
        SKIP_WITHOUT_SET_UP("offscreen OpenGL ES") << first.wait().out;
    ASSERT_TRUE(onGlobe && !first.done()) << first.wait().out << read(performer / "trace.txt");
    const Outcome& two = second.wait();
    first.terminate();
    judges.terminate();
    const Outcome& one = first.wait();
    const Outcome& others = judges.wait();
    EXPECT_EQ(others.status, 0) << others.out;
    EXPECT_NE(others.out.find("seated "), std::string::npos) << others.out;

    // Both runs went as scripted: no await timed out, nothing failed.
    EXPECT_EQ(one.status, 128 + SIGTERM) << one.out;
    EXPECT_EQ(one.out, "");
    EXPECT_EQ(two.status, 0) << two.out;
    EXPECT_EQ(two.out, "");

    // The performer's screens, in the order the taps and answers brought them.
    EXPECT_TRUE(inOrder(screens(performer / "trace.txt"),
                        {"home", "arena", "perform", "songBrowser", "downloader", "perform", "windOrTouch",
                         "instrument", "performSubmit", "registerScreen", "registerProgress",
                         "performSubmitProgress", "performerObserveInteraction"}))
        << read(performer / "trace.txt");
    EXPECT_TRUE(inOrder(screens(judge / "trace.txt"), {"home", "arena", "registerScreen", "arenaInteraction"}))
        << read(judge / "trace.txt");
    for (const char* shot : {"home", "arena", "lobby", "songs", "chosen", "windOrTouch", "countdown",
                             "performing", "submit", "register", "registered", "upload", "performerGlobe"})
        EXPECT_TRUE(fs::exists(performer / "shots" / (std::string(shot) + ".png"))) << shot;
    for (const char* shot : {"declined", "invitation", "judging", "judged"})
        EXPECT_TRUE(fs::exists(judge / "shots" / (std::string(shot) + ".png"))) << shot;
    // Screens that hold still look as they always do.
    for (const auto& [shot, golden] : std::vector<std::pair<const char*, const char*>>{
             {"home", "home"}, {"windOrTouch", "windOrTouch"}, {"submit", "performSubmit"}}) {
        int w = 0, h = 0;
        std::vector<uint8_t> rgba;
        ASSERT_TRUE(readPNG((performer / "shots" / (std::string(shot) + ".png")).string(), w, h, rgba)) << shot;
        EXPECT_TRUE(matchesGolden(std::string(HOST_GOLDEN_DIR) + "/screens/" + golden + ".png", w, h, rgba, 16))
            << shot;
    }

    // The server keeps the performance, of the song, by the performer who
    // registered; the judge received that one and played it.
    const auto stored = server->rows("SELECT p.id, p.song_id, u.handle FROM performances p JOIN users u ON u.id = p.user_id");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0][1], kSongId);
    EXPECT_EQ(stored[0][2], "piper");
    const int performance = stored[0][0];
    const std::string judgeTrace = read(judge / "trace.txt");
    EXPECT_NE(judgeTrace.find(" event snippetPitch "), std::string::npos) << judgeTrace;
    const std::string judgeLog = log("judge");
    EXPECT_NE(judgeLog.find("done getperformance " + std::to_string(performance) + ", http code: 200"),
              std::string::npos)
        << judgeLog;
    EXPECT_NE(read(performer / "home/appPrefs.plist").find("piper"), std::string::npos)
        << "the registered handle is kept";

    // The sound: the performer's horn followed the finger on the slide, the
    // recording uploaded holds those notes, and the judge heard the
    // recording, in order and for as long.
    Outcome pitch = check("pitch " + (performer / "trace.txt").string() + " " +
                          (performer / "performance.wav").string() + " instrument");
    EXPECT_EQ(pitch.status, 0) << pitch.out;
    const auto recording =
        server->rows("SELECT hex(data) FROM snippets WHERE performance_id = " + std::to_string(performance));
    ASSERT_EQ(recording.size(), 1u);
    const std::string hex = recording[0][0];
    std::string bytes;
    for (size_t at = 0; at + 1 < hex.size(); at += 2)
        bytes += char(std::stoi(hex.substr(at, 2), nullptr, 16));
    write(dir / "performance.snippet", bytes);
    Outcome heard = check("playback " + (performer / "trace.txt").string() + " " +
                          (performer / "performance.wav").string() + " " + (judge / "trace.txt").string() + " " +
                          (judge / "judge.wav").string() + " " + (dir / "performance.snippet").string());
    EXPECT_EQ(heard.status, 0) << heard.out;
}

} // namespace
