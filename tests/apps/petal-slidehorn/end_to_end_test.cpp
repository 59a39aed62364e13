// The application end to end, headless, against the game's server on
// loopback. A player goes by taps from the start screen to the perform
// lobby, chooses a song the server serves (it downloads), performs it with
// a finger on the slide and a breath in the microphone, submits it,
// registers on the way, and lands on the performer's globe screen; a second
// player, on a second instance with its own documents, accepts the Arena's
// invitation to judge, registers, is seated before that performance (with
// two judges the test runs itself) and hears it played. Every step that
// depends on the network, the engine or the song waits for its state (the
// scripts' await lines), never for a fixed time.
#include "game_server.h"
#include "png_compare.h"
#include "run_command.h"
#include "wait_until.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

constexpr const char* kAppSecret = "0123456789abcdef0123456789abcdef01234567";
constexpr const char* kTarvoSecret = "fedcba9876543210fedcba9876543210fedcba98";
// The server's songs and content: one short song, which the application
// does not ship, and no message of the day (whose alert could come before
// or after the Arena's invitation to judge).
const std::string kServerFiles = std::string(SLIDEHORN_TEST_DIR) + "/end_to_end_server";
constexpr int kSongId = 101;

// The performer: through the Arena to the perform lobby, the song chosen in
// the song browser, then the performance. The song starts about 5.1 s after
// the instrument comes (the countdown, then the song's lead-in) and plays
// three notes, a second each; the finger holds them as the markers ask
// (y 120, 260 and 400: the petal states 1, 6 and 11 over the root 60), the
// first from the countdown on. The breath file blows throughout.
const char* kPerformerScript = R"(# from the start screen, the first launch's tutorial question declined
0 await screen home
0 await alert Would you like to see a tutorial?
0.5 answer No
1.0 png home
1.2 tap 160 306              # Arena
0 await screen arena
0.8 png arena
1.0 tap 88 299               # Perform
0 await screen perform
0.8 png lobby
1.0 tap 160 450              # Change Song
0 await screen songBrowser
0 await text 1. Three Steps 60
0.8 png songs
1.0 tap 100 66               # the song: it downloads, then the lobby shows it
0 await screen downloader 30
0 await screen perform 60
0 await text Three Steps
0.8 png chosen
1.0 tap 160 351              # Perform!
0 await screen windOrTouch 30
0.8 png windOrTouch
1.0 tap 160 170              # Blow
0 await screen instrument 30
0.5 png countdown
1.0 down 1 253 120
6.0 move 1 253 170
6.05 move 1 253 220
6.1 move 1 253 260
6.6 png performing
7.0 move 1 253 330
7.1 move 1 253 400
8.0 up 1 253 400
0 await screen performSubmit 60
0.8 png submit
1.0 tap 160 289              # Submit: not signed in, so the registration comes
0 await screen registerScreen 30
0.8 tap 210 119
1.0 text piper
1.2 key return
1.7 png register
1.9 tap 160 315              # Register
0 await alert Registration Succeeded 60
0.5 png registered
0.7 tap 160 282              # OK: the upload goes on
0 await screen performSubmitProgress 30
0.3 png upload
0 await screen performerObserveInteraction 60
1.0 png performerGlobe
)";

// The judge: the Arena's invitation to judge (a performer waits) accepted,
// registered on the way, to the judging screen, where the session with the
// performance plays.
const char* kJudgeScript = R"(# the first launch's tutorial question declined; a performer waits: the Arena's invitation to judge comes
0 await alert Would you like to see a tutorial?
0.5 answer No
0 await alert Judges needed 60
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

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* tmp = std::getenv("RURU_TEST_TMP");
        dir = fs::path(tmp && *tmp ? tmp : "/tmp/ruru-tests") / "end_to_end" /
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir);
        for (const char* folder : {"performer", "judge", "server"})
            fs::create_directories(dir / folder);
        server = std::make_unique<GameServer>(
            (dir / "server").string(), kAppSecret, kTarvoSecret,
            std::vector<std::string>{"--catalogue", kServerFiles + "/catalogue", "--content", kServerFiles + "/content"});
        ASSERT_GT(server->port(), 0) << "the game's server did not start";
    }

    // The command that runs an instance on its folder (its documents in
    // home/ there, its script, trace and pictures there too) against the
    // server, with these arguments. The leak checker stays off: its tracer
    // now and then fails on a busy machine, and these runs are about the
    // flows (other tests look for leaks).
    std::string instance(const std::string& who, const std::string& args)
    {
        const fs::path folder = dir / who;
        return "env ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" PETAL_HOME=" +
               (folder / "home").string() + " PETAL_APP_URL=" + server->baseURL() +
               " PETAL_JUDGING_URL=" + server->judgingURL() + " PETAL_SHA_HASH_SECRET=" + kAppSecret +
               " PETAL_TARVO_SHA_HASH_SECRET=" + kTarvoSecret + " PETAL_DEVICE_ID=" + who + " " + HOST_EXE +
               " --headless --script " + (folder / "script.txt").string() + " --png-dir " +
               (folder / "shots").string() + " --trace " + (folder / "trace.txt").string() + " " + args;
    }

    void write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

    std::string read(const fs::path& path)
    {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    Outcome check(const std::string& args)
    {
        return run(std::string("BRIDGE_TEST_DIR=") + BRIDGE_TEST_DIR + " " + PYTHON3 + " " + SLIDEHORN_TEST_DIR +
                   "/play_check.py " + args);
    }

    // The trace's screen lines, in order.
    std::vector<std::string> screens(const fs::path& trace)
    {
        std::vector<std::string> names;
        std::istringstream lines(read(trace));
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            std::string time, kind, name;
            if (words >> time >> kind >> name && kind == "screen")
                names.push_back(name);
        }
        return names;
    }

    fs::path dir;
    std::unique_ptr<GameServer> server;
};

// Whether `want` appears in `all` in this order (other items between).
bool inOrder(const std::vector<std::string>& all, const std::vector<std::string>& want)
{
    size_t next = 0;
    for (const std::string& item : all)
        if (next < want.size() && item == want[next])
            ++next;
    return next == want.size();
}

// A program run on a thread of its own, which writes its process id to
// `pidFile` first; its outcome once it has ended.
class Background {
public:
    Background(const std::string& command, fs::path pidFile)
        : m_pidFile(std::move(pidFile)), m_thread([this, command] {
              m_outcome = run_once("echo $$ > " + m_pidFile.string() + " && exec " + command);
              m_done = true;
          })
    {
    }
    ~Background()
    {
        if (!m_done)
            terminate();
        wait();
    }
    bool done() const { return m_done; }
    // Ends it as SIGTERM does (once it has written its id).
    void terminate()
    {
        int pid = 0;
        wait_until([&] { return m_done || (std::ifstream(m_pidFile) >> pid && pid > 0); }, 20);
        if (!m_done && pid > 0)
            ::kill(pid, SIGTERM);
    }
    const Outcome& wait()
    {
        if (m_thread.joinable())
            m_thread.join();
        return m_outcome;
    }

private:
    fs::path m_pidFile;
    Outcome m_outcome;
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

TEST_F(EndToEnd, APerformanceGoesFromTheStartScreenToAJudgeWhoHearsIt)
{
    const fs::path performer = dir / "performer", judge = dir / "judge";
    // Breath from the start for as long as the run can last: when the
    // performance comes depends on the network and the machine.
    Outcome noise = run(std::string("BRIDGE_TEST_DIR=") + BRIDGE_TEST_DIR + " " + PYTHON3 + " " + BRIDGE_TEST_DIR +
                        "/sound_tool.py pink " + (performer / "breath.wav").string() + " 0.5 170 0.5 0.2");
    ASSERT_EQ(noise.status, 0) << noise.out;
    write(performer / "script.txt", kPerformerScript);
    write(judge / "script.txt", kJudgeScript);

    // Two judges of the test's own wait for a seat from the start; the
    // second instance is the third. The performer plays on, waiting on the
    // globe screen, until the judge is done; then it is ended as a closed
    // window ends it.
    Background judges(std::string("env GAME_SERVER_DIR=") + GAME_SERVER_DIR + " " + PYTHON3 + " " +
                          SLIDEHORN_TEST_DIR + "/arena_judges.py " + std::to_string(server->port()) + " " +
                          std::to_string(server->judgingPort()) + " 2",
                      dir / "judges.pid");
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
        GTEST_SKIP() << "no offscreen OpenGL ES: " << first.wait().out;
    ASSERT_TRUE(onGlobe && !first.done()) << first.wait().out << read(performer / "trace.txt");
    Outcome second = run_once(instance("judge", "--audio-out " + (judge / "judge.wav").string() + " --frames 9000"));
    first.terminate();
    judges.terminate();
    const Outcome& one = first.wait();
    const Outcome& others = judges.wait();
    EXPECT_EQ(others.status, 0) << others.out;
    EXPECT_NE(others.out.find("seated "), std::string::npos) << others.out;

    // Both runs went as scripted: no await timed out, nothing failed.
    EXPECT_EQ(one.status, 128 + SIGTERM) << one.out;
    EXPECT_EQ(one.out, "");
    EXPECT_EQ(second.status, 0) << second.out;
    EXPECT_EQ(second.out, "");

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
    for (const char* shot : {"invitation", "judging", "judged"})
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
    const std::string judgeLog = read(judge / "home/log/current.log");
    EXPECT_NE(judgeLog.find("done getperformance " + std::to_string(performance) + ", http code: 200"),
              std::string::npos)
        << judgeLog;
    EXPECT_NE(read(performer / "home/appPrefs.plist").find("piper"), std::string::npos)
        << "the registered handle is kept";

    // The sound: the performer's horn followed the finger on the slide, and
    // the judge heard those notes, in order and for as long.
    Outcome pitch = check("pitch " + (performer / "trace.txt").string() + " " +
                          (performer / "performance.wav").string() + " instrument");
    EXPECT_EQ(pitch.status, 0) << pitch.out;
    Outcome heard = check("playback " + (performer / "trace.txt").string() + " " +
                          (performer / "performance.wav").string() + " " + (judge / "trace.txt").string() + " " +
                          (judge / "judge.wav").string());
    EXPECT_EQ(heard.status, 0) << heard.out;
}

} // namespace
