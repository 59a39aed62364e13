// Application instances against the game's server on loopback, for the
// end-to-end runs: each instance on a folder of its own (its documents in
// home/ there, its script, trace and pictures there too), run headless in
// the background or in the foreground, and what their traces and logs say.
#pragma once

#include "game_server.h"
#include "run_command.h"
#include "wait_until.h"

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace app_instances {

namespace fs = std::filesystem;

inline constexpr const char* kAppSecret = "0123456789abcdef0123456789abcdef01234567";
inline constexpr const char* kTarvoSecret = "fedcba9876543210fedcba9876543210fedcba98";
// The server's songs and content: one short song, which the application
// does not ship, and no message of the day (whose alert could come before
// or after the Arena's invitation to judge).
inline const std::string kServerFiles = std::string(SLIDEHORN_TEST_DIR) + "/end_to_end_server";
inline constexpr int kSongId = 101;

// The performer: through the Arena to the perform lobby, the song chosen in
// the song browser, then the performance. The song starts about 5.1 s after
// the instrument comes (the countdown, then the song's lead-in) and plays
// three notes, a second each; the finger holds them as the markers ask
// (y 120, 260 and 400: the petal states 1, 6 and 11 over the root 60), the
// first from the countdown on. The breath file blows throughout.
inline const char* kPerformerScript = R"(# from the start screen, the first launch's tutorial question declined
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
0 await text Three Steps 60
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

inline void write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

inline std::string read(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The trace's screen lines, in order.
inline std::vector<std::string> screens(const fs::path& trace)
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

// Whether `want` appears in `all` in this order (other items between).
inline bool inOrder(const std::vector<std::string>& all, const std::vector<std::string>& want)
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

// The game's server in a folder of the test's own, with a folder beside it
// for each instance.
class ServerAndInstances : public ::testing::Test {
protected:
    // `catalogue`: the folder of the songs the server serves.
    void startServer(const std::vector<std::string>& instances, const std::string& catalogue = kServerFiles + "/catalogue")
    {
        const char* tmp = std::getenv("RURU_TEST_TMP");
        dir = fs::path(tmp && *tmp ? tmp : "/tmp/ruru-tests") / "end_to_end" /
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir);
        fs::create_directories(dir / "server");
        for (const std::string& folder : instances)
            fs::create_directories(dir / folder);
        server = std::make_unique<GameServer>(
            (dir / "server").string(), kAppSecret, kTarvoSecret,
            std::vector<std::string>{"--catalogue", catalogue, "--content", kServerFiles + "/content"});
        ASSERT_GT(server->port(), 0) << "the game's server did not start";
    }

    // The command that runs an instance on its folder against the server,
    // with these arguments. The leak checker stays off: its tracer now and
    // then fails on a busy machine, and these runs are about the flows
    // (other tests look for leaks).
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

    // Breath for the microphone for as long as a run can last: when the
    // performance comes depends on the network and the machine.
    Outcome makeBreath(const fs::path& wav)
    {
        return run(std::string("BRIDGE_TEST_DIR=") + BRIDGE_TEST_DIR + " " + PYTHON3 + " " + BRIDGE_TEST_DIR +
                   "/sound_tool.py pink " + wav.string() + " 0.5 170 0.5 0.2");
    }

    // The instance's application log.
    std::string log(const std::string& who) { return read(dir / who / "home/log/current.log"); }

    fs::path dir;
    std::unique_ptr<GameServer> server;
};

} // namespace app_instances
