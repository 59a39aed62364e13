// A shell driven in this process: a scripted line interface that replays
// typed lines and keeps everything shown, and a target machine that records
// the requests it is given instead of sending them.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ruru_shell.h"
#include "ruru_shell_commands.h"
#include "ruru_shell_vm.h"

// Replays `lines`; the screen gets every prompt and result, as the console
// would show them.
class Scripted_UI : public Ruru_Shell_UI {
public:
    // `person`: the lines come from a terminal (see Ruru_Shell_UI::interactive).
    Scripted_UI(std::deque<std::string> typed, std::string& screen, bool person = false)
        : m_typed(std::move(typed)), m_screen(screen), m_person(person)
    {
    }
    bool next_command(const std::string& prompt, std::string& line) override
    {
        m_screen += prompt;
        if (m_typed.empty()) return false;
        line = m_typed.front();
        m_typed.pop_front();
        return true;
    }
    void next_result(const std::string& result) override { m_screen += result; }
    bool interactive() const override { return m_person; }

private:
    std::deque<std::string> m_typed;
    std::string& m_screen;
    bool m_person;
};

// One request as the recording machine saw it; for an add, the text of
// each file at the moment it was sent.
struct Request_Seen {
    std::string what;
    std::vector<std::string> args;
    std::vector<std::string> file_texts;
};

class Recording_VM : public Ruru_Shell_VM {
public:
    Recording_VM(std::vector<Request_Seen>& seen, bool answer) : m_seen(seen), m_answer(answer) {}
    std::unique_ptr<Ruru_Shell_VM> copy() const override { return std::make_unique<Recording_VM>(m_seen, m_answer); }
    bool add_shred(const std::vector<std::string>& args, std::string& result) override
    {
        Request_Seen r{"add", args, {}};
        for (const std::string& file : args) {
            std::ifstream in(file, std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            r.file_texts.push_back(in ? text.str() : "<unreadable>");
        }
        m_seen.push_back(r);
        return answer("add", result);
    }
    bool remove_shred(const std::vector<std::string>& args, std::string& result) override
    {
        m_seen.push_back({"remove", args, {}});
        return answer("remove", result);
    }
    bool remove_all(std::string& result) override
    {
        m_seen.push_back({"removeall", {}, {}});
        return answer("removeall", result);
    }
    bool remove_last(std::string& result) override
    {
        m_seen.push_back({"removelast", {}, {}});
        return answer("removelast", result);
    }
    bool replace_shred(const std::vector<std::string>& args, std::string& result) override
    {
        m_seen.push_back({"replace", args, {}});
        return answer("replace", result);
    }
    bool status(std::string& result) override
    {
        m_seen.push_back({"status", {}, {}});
        return answer("status", result);
    }
    bool kill(std::string& result) override
    {
        m_seen.push_back({"kill", {}, {}});
        return answer("kill", result);
    }
    std::string fullname() const override { return "recorder:1"; }

private:
    bool answer(const std::string& what, std::string& result)
    {
        if (!m_answer) result += what + ": error: command failed\n";
        return m_answer;
    }
    std::vector<Request_Seen>& m_seen;
    bool m_answer;
};

// An initialised shell whose current machine records requests.
class ShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(shell.init(nullptr, new Scripted_UI({}, screen)));
        record_requests(true);
    }
    // Requests to the current machine are recorded; `answer` is whether
    // they went out.
    void record_requests(bool answer) { shell.current_vm = std::make_unique<Recording_VM>(seen, answer); }
    // Runs one line and returns its result.
    std::string line(const std::string& text)
    {
        std::string typed = text, result;
        last_ok = shell.execute(typed, result);
        return result;
    }

    std::string screen;
    std::vector<Request_Seen> seen;
    bool last_ok = false;
    Ruru_Shell shell; // last: its interface and machine refer to the fields above
};
