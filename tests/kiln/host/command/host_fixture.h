// Runs ruru_main in this process with a stand-in compiler whose programs
// are hand-built code, and records what their shreds see.
#pragma once

#include <gtest/gtest.h>

#include <signal.h>

#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "engine_fixture.h"
#include <memory>

#include "ruru_host_seams.h"
#include "ruru_host_options.h"
#include "ruru_main.h"

// What one shred saw when it ran its record instruction.
struct Shred_Seen {
    t_RRUINT id;
    std::string name;
    std::vector<std::string> args;
};

inline std::vector<Shred_Seen>& shreds_seen()
{
    static std::vector<Shred_Seen> seen;
    return seen;
}

struct Record_Shred : Ruru_Instr {
    void execute(Ruru_VM*, Ruru_VM_Shred* shred) override
    {
        shreds_seen().push_back({shred->xid, shred->name, shred->args});
    }
};

// Runs a native step inside a shred, as a library function would.
struct Call_Instr : Ruru_Instr {
    explicit Call_Instr(std::function<void(Ruru_VM*, Ruru_VM_Shred*)> f) : m_f(std::move(f)) {}
    void execute(Ruru_VM* vm, Ruru_VM_Shred* shred) override { m_f(vm, shred); }
    std::function<void(Ruru_VM*, Ruru_VM_Shred*)> m_f;
};

// Records, then ends.
inline Ruru_VM_Code* record_and_end(const std::string& name)
{
    return make_code(name, {new Record_Shred, new Test_End});
}

// Runs `step` once, then waits a sample at a time forever.
inline Ruru_VM_Code* step_then_loop(const std::string& name, std::function<void(Ruru_VM*, Ruru_VM_Shred*)> step)
{
    return make_code(name, {new Call_Instr(std::move(step)), new Test_Wait(1), new Test_Goto(1)});
}

class Test_Compiler : public Ruru_Host_Compiler {
public:
    bool initialize(Ruru_VM*) override
    {
        if (fail_initialize) return false;
        types = std::make_unique<TestTypes>();
        return true;
    }
    Ruru_VM_Code* compile(const std::string& filename) override
    {
        compiled.push_back(filename);
        auto it = programs.find(filename);
        if (it == programs.end()) {
            EM_error3("[%s]: no such test program", filename.c_str());
            return nullptr;
        }
        Ruru_VM_Code* code = it->second();
        code->add_ref();
        return code;
    }
    void set_dump(bool on) override { dumps.push_back(on); }
    void set_auto_depend(bool on) override { auto_depend = on; }
    void set_deprecate(t_RRINT mode) override { deprecate = mode; }
    void reset_parse() override { parser_reset = true; }
    void shutdown() override { types.reset(); }

    std::map<std::string, std::function<Ruru_VM_Code*()>> programs;
    std::vector<std::string> compiled;
    std::vector<bool> dumps;
    bool fail_initialize = false;
    bool auto_depend = false;
    t_RRINT deprecate = -1;
    bool parser_reset = false;
    std::unique_ptr<TestTypes> types; // the audio roots' classes while initialised
};

struct Host_Result {
    int status;
    std::string err;
};

// Installs the test compiler for the test's length.
class HostTest : public testing::Test {
protected:
    void SetUp() override
    {
        shreds_seen().clear();
        ruru_set_host_compiler(&compiler);
    }
    void TearDown() override { ruru_set_host_compiler(nullptr); }

    // Runs the engine on a thread of its own (a raised priority dies with
    // it) and returns its status and everything written to stderr.
    Host_Result run(std::vector<std::string> args)
    {
        args.insert(args.begin(), "ruru");
        Host_Result result{};
        testing::internal::CaptureStderr();
        std::thread host([&] { result.status = ruru_main(args); });
        host.join();
        result.err = testing::internal::GetCapturedStderr();
        return result;
    }

    Test_Compiler compiler;
};

// Checks that the host puts the interrupt handler it found back.
class HostEndTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        struct sigaction mine {};
        mine.sa_handler = [](int) {};
        sigemptyset(&mine.sa_mask);
        sigaction(SIGINT, &mine, &m_before);
        m_mine = mine.sa_handler;
    }
    void TearDown() override
    {
        struct sigaction now {};
        sigaction(SIGINT, nullptr, &now);
        EXPECT_EQ(now.sa_handler, m_mine) << "the host puts the previous interrupt handler back";
        sigaction(SIGINT, &m_before, nullptr);
        HostTest::TearDown();
    }

private:
    struct sigaction m_before {};
    void (*m_mine)(int) = nullptr;
};

