// The game's real server (server/, run with Debian's python3) for the
// client's tests of normal behaviour: a fresh data folder, ephemeral ports
// of 127.0.0.1, the server tests' fixture catalogue and content, and the
// same signing secrets as the test's settings. What it stored can be read
// back with rows(). Scripted faults stay with the loopback server.
#pragma once

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "TQBackgroundThread.h"
#include "TQHttpSettings.h"
#include "run_loop.h"
#include "test_dir.h"

extern char** environ;

class GameServer
{
public:
    // `more` goes after the fixture's options, whose values it may replace
    // (e.g. another --catalogue).
    GameServer(const std::string& dataDir, const std::string& appSecret, const std::string& tarvoSecret,
               const std::vector<std::string>& more = {})
        : m_data(dataDir)
    {
        const std::string fixtures = std::string(GAME_SERVER_DIR) + "/tests/fixtures";
        std::vector<std::string> args = {GAME_SERVER_PYTHON, "-m", "server", "--data", dataDir,
                                         "--port", "0", "--judging-port", "0",
                                         "--catalogue", fixtures + "/catalogue", "--content", fixtures + "/content"};
        args.insert(args.end(), more.begin(), more.end());
        std::vector<std::string> env = {"PYTHONPATH=" + std::string(GAME_SERVER_DIR) + "/..",
                                        "PYTHONDONTWRITEBYTECODE=1", "PETAL_SHA_HASH_SECRET=" + appSecret,
                                        "PETAL_TARVO_SHA_HASH_SECRET=" + tarvoSecret};
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("PETAL_", 0) != 0 && std::string(*e).rfind("PYTHON", 0) != 0)
                env.push_back(*e);
        int out[2];
        if (pipe(out) != 0)
            return;
        std::vector<char*> argv, envp;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        const pid_t test = getpid();
        m_pid = fork();
        if (m_pid == 0) {
            // The server ends with the test's thread that started it, also
            // when the test crashes: left running, it would hold the test's
            // output open and the test runner would wait for it until its
            // time limit.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != test)
                _exit(127);
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            execve(GAME_SERVER_PYTHON, argv.data(), envp.data());
            _exit(127);
        }
        close(out[1]);
        // The server prints "listening <port> <judging port>" once both listen.
        if (FILE* reader = fdopen(out[0], "r")) {
            char line[128] = {0};
            if (std::fgets(line, sizeof line, reader))
                std::sscanf(line, "listening %d %d", &m_port, &m_judgingPort);
            std::fclose(reader);
        } else {
            close(out[0]);
        }
    }

    ~GameServer()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }

    int port() const { return m_port; }
    int judgingPort() const { return m_judgingPort; }
    std::string baseURL() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    std::string judgingURL() const { return "http://127.0.0.1:" + std::to_string(m_judgingPort); }

    // The rows of a query on the server's database (read-only, beside the
    // running server), as JSON arrays. The query must not hold a quote.
    std::vector<nlohmann::json> rows(const std::string& sql) const
    {
        std::string command = std::string(GAME_SERVER_PYTHON) +
                              " -c 'import json, sqlite3, sys; "
                              "db = sqlite3.connect(\"file:\" + sys.argv[1] + \"?mode=ro\", uri=True); "
                              "print(json.dumps(db.execute(sys.argv[2]).fetchall()))' '" +
                              m_data + "/server.sqlite3' '" + sql + "'";
        nlohmann::json parsed = nlohmann::json::parse(outputOf(command), nullptr, false);
        std::vector<nlohmann::json> all;
        if (parsed.is_array())
            for (auto& row : parsed)
                all.push_back(row);
        return all;
    }

    // The page at `url` as a browser gets it, or "" when none is served
    // there. The address must not hold a quote.
    std::string page(const std::string& url) const
    {
        return outputOf(std::string(GAME_SERVER_PYTHON) +
                        " -c 'import sys, urllib.request; "
                        "sys.stdout.write(urllib.request.urlopen(sys.argv[1], timeout=30).read().decode())' '" +
                        url + "' 2>/dev/null");
    }

    const std::string& dataDir() const { return m_data; }

    // Writes to the server's database beside the running server what only
    // the server itself would write (an achievement it awarded, say); the
    // statement's values are `params`. Neither may hold a quote.
    void execute(const std::string& sql, const std::vector<std::string>& params = {}) const
    {
        std::string command = std::string(GAME_SERVER_PYTHON) +
                              " -c 'import sqlite3, sys; db = sqlite3.connect(sys.argv[1], timeout=30); "
                              "db.execute(sys.argv[2], sys.argv[3:]); db.commit()' '" +
                              m_data + "/server.sqlite3' '" + sql + "'";
        for (const std::string& param : params)
            command += " '" + param + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << sql;
    }

private:
    static std::string outputOf(const std::string& command)
    {
        std::string out;
        if (FILE* p = popen(command.c_str(), "r")) {
            char buffer[4096];
            while (std::fgets(buffer, sizeof buffer, p))
                out += buffer;
            pclose(p);
        }
        return out;
    }

    std::string m_data;
    pid_t m_pid = -1;
    int m_port = 0;
    int m_judgingPort = 0;
};

// A fixture with a fresh real server per test and the same dummy settings
// as the loopback tests.
class GameServerTest : public ::testing::Test
{
protected:
    static constexpr const char* kAppSecret = "0123456789abcdef0123456789abcdef01234567";
    static constexpr const char* kTarvoSecret = "fedcba9876543210fedcba9876543210fedcba98";

    void SetUp() override
    {
        RunLoop::setMain(&mainLoop);
        server = std::make_unique<GameServer>(fresh_test_dir("server"), kAppSecret, kTarvoSecret);
        ASSERT_GT(server->port(), 0) << "the game's server did not start";
        TQHttpSettings& settings = tqHttpSettings();
        settings.appURL = server->baseURL();
        settings.judgingServerURLSetting = server->judgingURL();
        settings.deviceIdentifier = "DEV1";
        settings.shaHashSecret = kAppSecret;
        settings.tarvoShaHashSecret = kTarvoSecret;
    }
    // The shared worker ends with each test, so no upload outlives its server.
    void TearDown() override
    {
        TQBackgroundThread::shutdownSharedBackgroundThread();
        RunLoop::setMain(nullptr);
        tqHttpSettings().judgingServerURLSetting.clear();
    }
    // Runs the main loop until `done` or a few seconds have passed.
    template <class Done>
    void runMainLoopUntil(Done done, double seconds = 10.0)
    {
        const double until = mainLoop.now() + seconds;
        while (!done() && mainLoop.now() < until)
            mainLoop.runFor(0.01);
    }

    RunLoop mainLoop;
    std::unique_ptr<GameServer> server;
};
