// Starts the loopback HTTP server (tests/support/loopback_server.py) on an
// ephemeral port of 127.0.0.1 and points the online settings at it. Routes
// are written to a JSON file the server re-reads on every request; every
// request it received can be read back from its log.
#pragma once

#include <nlohmann/json.hpp>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "TQHttpSettings.h"

extern char** environ;

class LoopbackServer
{
public:
    // `script` is tests/support/loopback_server.py; `dir` holds its routes and log.
    LoopbackServer(const std::string& script, const std::string& dir) : m_routes(dir + "/routes.json"), m_log(dir + "/requests.jsonl")
    {
        setRoutes(nlohmann::json::object());
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<std::string> args = {"python3", script, "--routes", m_routes, "--log", m_log};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawnp(&m_pid, "python3", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        m_stdin = in[1];
        FILE* reader = fdopen(out[0], "r");
        char line[64] = {0};
        if (reader && std::fgets(line, sizeof line, reader))
            std::sscanf(line, "PORT %d", &m_port);
        if (reader)
            std::fclose(reader);
        tqHttpSettings().appURL = baseURL();
    }

    ~LoopbackServer()
    {
        if (m_stdin >= 0)
            close(m_stdin);
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }

    int port() const { return m_port; }
    std::string baseURL() const { return "http://127.0.0.1:" + std::to_string(m_port); }

    void setRoutes(const nlohmann::json& routes)
    {
        std::string temp = m_routes + ".new";
        std::ofstream(temp) << routes.dump();
        std::rename(temp.c_str(), m_routes.c_str());
    }

    // Every request received so far, oldest first.
    std::vector<nlohmann::json> requests() const
    {
        std::vector<nlohmann::json> all;
        std::ifstream log(m_log);
        for (std::string line; std::getline(log, line);)
            if (!line.empty())
                all.push_back(nlohmann::json::parse(line));
        return all;
    }

private:
    std::string m_routes;
    std::string m_log;
    pid_t m_pid = -1;
    int m_stdin = -1;
    int m_port = 0;
};

