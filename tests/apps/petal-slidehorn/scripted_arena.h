// The application headless, with its engine, against an Arena whose replies
// the test writes: the scripted loopback server stands in for the game's
// application, account and judging servers. A player registers on the way
// (any handle is taken), and a session's performance is a recording of the
// server's one song, played to its end. Every request the application made
// can be read back, and its trace tells how its frames came.
#pragma once

#include "PSLSnippetCodec.h"
#include "TQBase64.h"
#include "TQSnippetCodec.h"
#include "arena_scripts.h"
#include "first_launch.h"
#include "loopback_server.h"
#include "run_command.h"
#include "slidehorn_scratch.h"
#include "trace_pauses.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace scripted_arena {

namespace fs = std::filesystem;

inline constexpr int kSongId = 101;
inline constexpr const char* kSessionId = "SESSION-1";

// To the Arena's judging, registered on the way as "judge1".
inline const std::string kJudgeFromHome = judgeFromHome("judge1");

// To the Arena's Observe screen, the way a player reaches it.
inline const std::string kObserveScreen = std::string(kDeclineTutorial) + R"(0 await screen home
1.0 screen performanceBrowser
0 await screen performanceBrowser 30
)";

// On to the globe, observing the session the server picks.
inline const std::string kObserveRandom = kObserveScreen + R"(1.0 tap 43 66                # Random
0 await screen observeInteraction 30
)";

// A recording of `seconds`, a frame each quarter second, breath and pitch
// moving, of the server's song.
inline std::string performance(double seconds)
{
    const size_t frames = size_t(seconds * 4);
    std::string bytes(psl_snippet::kHeaderSize + frames * psl_snippet::kFrameSize, '\0');
    auto* data = reinterpret_cast<uint8_t*>(bytes.data());
    tq_snippet::Preamble preamble;
    preamble.headerSize = psl_snippet::kHeaderSize;
    preamble.bodySize = uint32_t(frames * psl_snippet::kFrameSize);
    preamble.handlerType = psl_snippet::kHandlerType;
    preamble.duration = float(seconds);
    tq_snippet::write_preamble(data, preamble);
    psl_snippet::write_header(data, kSongId);
    for (size_t i = 0; i < frames; ++i) {
        psl_snippet::FrameValues values;
        values.timeOffset = 0.25 * double(i + 1);
        values.breath = 0.5;
        values.pitch = 60.0 + double(i % 5);
        psl_snippet::encode_frame(values, data + psl_snippet::kHeaderSize + i * psl_snippet::kFrameSize);
    }
    return bytes;
}

inline std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class ScriptedArena : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = slidehornScratch(std::string("scripted_arena/") +
                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir / "home");
        fs::create_directories(dir / "server");
        server = std::make_unique<LoopbackServer>(LOOPBACK_SERVER, (dir / "server").string());
        ASSERT_GT(server->port(), 0) << "the loopback server did not start";
        reply("/tarvo/accountsetupwithhandle/", "ok");
        reply("/psl/getperformance/", base64encode(performance(8)));
        reply("/psl/getsongbyid/",
              readFile(fs::path(SLIDEHORN_TEST_DIR) / "end_to_end_server/catalogue/prod-song101.txt"));
        reply("/psl/judge_start/", kSessionId);
        reply("/psl/session_readycheck/", "ok");
        reply("/psl/session_update/", "");
        reply("/psl/session_finalize/", "judge2\t7\tgood\njudge3\t9\tgreat\n");
        reply("/psl/session_close/", "ok");
        reply("/psl/judge_cancel/", "ok");
    }

    // The reply to a request's path; `status` other than 200 for a failure.
    void reply(const std::string& path, const std::string& body, int status = 200)
    {
        routes[path] = {{"status", status}, {"body", body}};
        server->setRoutes(routes);
    }

    // The application run on the script until it quits (or its frames run
    // out: a run that should have quit long before).
    Outcome app(const std::string& script)
    {
        std::ofstream(dir / "script.txt") << script;
        Outcome r =
            run("cd " + dir.string() + " && env ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" " +
                "PETAL_HOME=" + (dir / "home").string() + " PETAL_APP_URL=" + server->baseURL() +
                " PETAL_JUDGING_URL=" + server->baseURL() + " PETAL_DEVICE_ID=judge-device " + HOST_EXE +
                " --headless --script script.txt --trace trace.txt --png-dir shots --frames 30000");
        skipped = r.out.find("surfaceless") != std::string::npos || r.out.find("EGL") == 0;
        return r;
    }

    // A run that went as its script says: every await met, nothing said.
    static void expectWhole(const Outcome& r)
    {
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_EQ(r.out, "");
    }

    std::string trace() const { return readFile(dir / "trace.txt"); }
    std::string log() const { return readFile(dir / "home/log/current.log"); }

    // The bodies of the requests to `path`, oldest first.
    std::vector<std::string> bodies(const std::string& path) const
    {
        std::vector<std::string> found;
        for (const nlohmann::json& request : server->requests())
            if (request["path"] == path)
                found.push_back(request["body"]);
        return found;
    }

    fs::path dir;
    std::unique_ptr<LoopbackServer> server;
    nlohmann::json routes = nlohmann::json::object();
    bool skipped = false;
};

} // namespace scripted_arena
