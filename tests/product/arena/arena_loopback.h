// The network manager against the scripted loopback server, which stands in
// for both the judging server and the application server: replies are
// scripted per verb, and every request body can be read back.
#pragma once

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

#include "TQBase64.h"
#include "arena_fixture.h"
#include "loopback_fixture.h"

class ArenaLoopbackTest : public LoopbackTest
{
protected:
    void SetUp() override
    {
        LoopbackTest::SetUp();
        tqHttpSettings().judgingServerURLSetting = server->baseURL();
        arena = std::make_unique<ArenaHarness>(mainLoop);
    }
    void TearDown() override
    {
        arena.reset();
        tqHttpSettings().judgingServerURLSetting.clear();
        tqHttpSettings().consoleVerbose = false;
        LoopbackTest::TearDown();
    }

    // A new manager with new stand-ins, the old one gone first.
    void freshArena()
    {
        arena.reset();
        arena = std::make_unique<ArenaHarness>(mainLoop);
        arena->makeManager();
    }

    // The reply to "/psl/<verb>/"; `extra` adds the loopback server's options
    // (mode, hold, delay).
    void reply(const std::string& verb, int status, const std::string& body,
               nlohmann::json extra = nlohmann::json::object())
    {
        extra["status"] = status;
        extra["body"] = body;
        routes["/psl/" + verb + "/"] = extra;
        server->setRoutes(routes);
    }
    // The bodies of the requests for `verb`, oldest first.
    std::vector<std::string> bodies(const std::string& verb) const { return bodiesOn(*server, verb); }
    static std::vector<std::string> bodiesOn(const LoopbackServer& on, const std::string& verb)
    {
        std::vector<std::string> found;
        for (const nlohmann::json& request : on.requests())
            if (request["path"] == "/psl/" + verb + "/")
                found.push_back(request["body"]);
        return found;
    }
    size_t requestCount(const std::string& verb) const { return bodies(verb).size(); }

    // A judging session that goes well from start to close.
    void scriptSession()
    {
        reply("judge_start", 200, "SESSION-1");
        reply("performer_start", 200, "SESSION-1");
        reply("session_init", 200, kInitReply);
        reply("getperformance", 200, base64encode(kSnippet));
        reply("session_readycheck", 200, "ok");
        reply("session_update", 200, "me\t100\t\njudge1\t100\t\njudge2\t100\t\n");
        reply("session_finalize", 200, "me\t9\twell played\njudge1\t8\t\njudge2\t10\tperfect\n");
        reply("session_close", 200, "ok");
        reply("judge_cancel", 200, "ok");
        reply("performer_cancel", 200, "ok");
    }
    // Starts a judge session and runs it until the performance plays, with
    // the timer running.
    void playAsJudge()
    {
        arena->manager->startTimerLater();
        arena->manager->startJudgeSession();
        ASSERT_TRUE(arena->reachState(PSLNetworkMgr::kLoaded));
        arena->manager->startReadyCheck();
        ASSERT_TRUE(arena->reachState(PSLNetworkMgr::kPlaying));
    }

    static constexpr const char* kInitReply = "piper\tse\tNovice\t37.500000\t-122.250000\t77\t7\tSlide & Glide\tAB12CD34\n"
                                              "me\tfr\tRookie\t50\t1.000000\t2.000000\n"
                                              "judge1\tus\tRookie\t20\t3.5\t4\n"
                                              "judge2\tde\tMaster\t80\t-5.25\t6\n";
    static constexpr const char* kSnippet = "a recorded performance, bytes as they are";

    nlohmann::json routes = nlohmann::json::object();
    std::unique_ptr<ArenaHarness> arena;
};
