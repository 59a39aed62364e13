// The ruru command on a terminal (a pseudo-terminal here) running a shell
// command with Std.system: the command reads and sets the terminal as it
// would typed into a shell, the terminal's Ctrl-C ends it and the engine
// at once, a stop signal sent to the engine reaches it and what it
// started, a command stopped with Ctrl-Z does not hold the engine for
// ever, and nothing the command started outlives the engine, however it
// ends.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "processes.h"
#include "test_dir.h"
#include "wait_until.h"

namespace fs = std::filesystem;

namespace {

// Generous for a loaded machine: a wait that passes it is a failure.
constexpr double k_patience_seconds = 60;

// Starts the ruru command in this process.
[[noreturn]] void exec_ruru(const std::vector<std::string>& args)
{
    setenv("PETAL_AUDIO", "file", 1);
    setenv("PETAL_AUDIO_PACE", "fast", 1);
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(RURU_EXE));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(RURU_EXE, argv.data());
    _exit(127);
}

void say(const char* text)
{
    ssize_t written = write(STDOUT_FILENO, text, std::strlen(text));
    (void)written;
}

// What a job-control shell does with one command it starts in the
// foreground: the command's process group gets the terminal; when the job
// stops, the shell says so, and continues it in the foreground at once (as
// `fg` would); it ends with the job's status.
[[noreturn]] void run_as_job(const std::vector<std::string>& args)
{
    for (int sig : {SIGTTOU, SIGTTIN, SIGTSTP, SIGINT}) signal(sig, SIG_IGN);
    const pid_t job = fork();
    if (job == 0) {
        setpgid(0, 0);
        tcsetpgrp(STDIN_FILENO, getpid());
        for (int sig : {SIGTTOU, SIGTTIN, SIGTSTP, SIGINT}) signal(sig, SIG_DFL);
        exec_ruru(args);
    }
    setpgid(job, job);
    tcsetpgrp(STDIN_FILENO, job);
    int status = 0;
    while (waitpid(job, &status, WUNTRACED) == job && WIFSTOPPED(status)) {
        tcsetpgrp(STDIN_FILENO, getpgrp());
        say("[job stopped]\r\n");
        tcsetpgrp(STDIN_FILENO, job);
        kill(-job, SIGCONT);
        say("[job continued]\r\n");
    }
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
}

// One ruru command with a pseudo-terminal as its controlling terminal and
// its standard input, output and error, as a terminal window starts it:
// leading the terminal's session, or as a job of a shell that leads it.
class Terminal_Run {
public:
    enum class Start { leader, job };
    explicit Terminal_Run(const std::vector<std::string>& args, Start start = Start::leader)
    {
        m_pid = forkpty(&m_master, nullptr, nullptr, nullptr);
        if (m_pid == 0) {
            if (start == Start::job) run_as_job(args);
            exec_ruru(args);
        }
    }
    ~Terminal_Run()
    {
        if (m_pid > 0 && !m_ended) {
            kill(m_pid, SIGKILL);
            int status = 0;
            waitpid(m_pid, &status, 0);
        }
        if (m_master >= 0) close(m_master);
    }
    Terminal_Run(const Terminal_Run&) = delete;
    Terminal_Run& operator=(const Terminal_Run&) = delete;

    bool started() const { return m_pid > 0 && m_master >= 0; }
    pid_t pid() const { return m_pid; }
    // What the terminal showed so far.
    const std::string& screen() const { return m_screen; }

    // Reads the terminal until it shows `text` (after byte `from`); false
    // when the command ended or the patience ran out first.
    bool wait_for(const std::string& text, size_t from = 0)
    {
        const auto give_up = deadline();
        while (m_screen.find(text, from) == std::string::npos) {
            if (std::chrono::steady_clock::now() > give_up || !pump(50)) return false;
        }
        return true;
    }

    // Types `keys` on the terminal's keyboard.
    void type(const std::string& keys)
    {
        ssize_t written = write(m_master, keys.data(), keys.size());
        (void)written;
    }

    // Waits until the engine has handed the terminal to the command it
    // runs, so that what is typed next reaches the command (a key typed
    // before goes to the engine, and from a session leader's group the
    // system drops a Ctrl-Z); false when the patience ran out first.
    bool wait_for_the_command_to_hold_the_terminal()
    {
        const auto give_up = deadline();
        for (;;) {
            const pid_t foreground = tcgetpgrp(m_master);
            if (foreground > 0 && foreground != m_pid) return true;
            if (std::chrono::steady_clock::now() > give_up || !pump(10)) return false;
        }
    }

    // Types `keys` every `interval_ms`, reading the terminal meanwhile,
    // until the command ends; false when the patience ran out first. The
    // terminal keeps what the command wrote when a key sends a signal (by
    // default it drops what is still on its way to the screen).
    bool keep_typing(const std::string& keys, int interval_ms)
    {
        termios settings {};
        if (tcgetattr(m_master, &settings) == 0) {
            settings.c_lflag |= NOFLSH;
            tcsetattr(m_master, TCSANOW, &settings);
        }
        const auto give_up = deadline();
        while (!process_ended(m_pid)) {
            if (std::chrono::steady_clock::now() > give_up) return false;
            type(keys);
            poll(nullptr, 0, interval_ms);
            while (pump(0) && poll_readable()) {
            }
        }
        return true;
    }

    // Closes the terminal, as closing its window does: the system hangs it
    // up, and nothing more is read from it.
    void close_terminal()
    {
        if (m_master >= 0) close(m_master);
        m_master = -1;
    }

    // Reads the terminal until the command ends; its wait status, or -1
    // when the patience ran out (the command is then killed).
    int finish()
    {
        const auto give_up = deadline();
        int status = 0;
        while (waitpid(m_pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > give_up) return -1;
            pump(20);
        }
        m_ended = true;
        while (pump(0)) {
        }
        return status;
    }

private:
    bool poll_readable() const
    {
        pollfd fd = {m_master, POLLIN, 0};
        return m_master >= 0 && poll(&fd, 1, 0) > 0;
    }
    static std::chrono::steady_clock::time_point deadline()
    {
        return std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                      std::chrono::duration<double>(k_patience_seconds));
    }
    // Takes what the terminal shows within `timeout_ms`; false once the
    // command's side is closed.
    bool pump(int timeout_ms)
    {
        if (m_master < 0) {
            poll(nullptr, 0, timeout_ms);
            return false;
        }
        pollfd fd = {m_master, POLLIN, 0};
        if (poll(&fd, 1, timeout_ms) <= 0) return true;
        char buf[4096];
        const ssize_t n = read(m_master, buf, sizeof buf);
        if (n <= 0) return false;
        m_screen.append(buf, static_cast<size_t>(n));
        return true;
    }

    pid_t m_pid = -1;
    int m_master = -1;
    bool m_ended = false;
    std::string m_screen;
};

fs::path write_program(const std::string& text)
{
    const fs::path path = fs::path(fresh_test_dir()) / "terminal.rr";
    std::ofstream(path) << text;
    return path;
}

std::vector<std::string> engine_args(const fs::path& program)
{
    return {"--silent", "--caution-to-the-wind", program.string()};
}

bool exited_with(int status, int code) { return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == code; }

} // namespace

// What the command reads comes from the terminal, and what it sets there
// (echo off) holds while it runs; the program goes on with its status.
TEST(RuruTerminal, AShellCommandReadsAndSetsTheTerminal)
{
    struct Case {
        const char* command;
        const char* typed;
        const char* shown; // what the command says it read
        bool echoed;       // whether the terminal shows what was typed
    };
    const Case cases[] = {
        {"echo ready; read x; echo got $x", "hello\n", "got hello", true},
        {"stty -echo; echo ready; read x; stty echo; echo got $x", "secret\n", "got secret", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const fs::path program = write_program(std::string("Std.system(\"") + c.command +
                                               "\") => int status;\n<<< \"after\", status >>>;\n");
        Terminal_Run run(engine_args(program));
        ASSERT_TRUE(run.started());
        ASSERT_TRUE(run.wait_for("ready")) << run.screen();
        const size_t typed_at = run.screen().size();
        run.type(c.typed);
        ASSERT_TRUE(run.wait_for(c.shown, typed_at)) << run.screen();
        const int status = run.finish();
        EXPECT_TRUE(exited_with(status, 0)) << status << "\n" << run.screen();
        EXPECT_NE(run.screen().find("after 0"), std::string::npos) << run.screen();
        // Typed text shows before the command's answer only when echoed.
        const std::string word = std::string(c.shown).substr(4);
        const bool shown_as_typed = run.screen().find(word, typed_at) < run.screen().find(c.shown, typed_at);
        EXPECT_EQ(shown_as_typed, c.echoed) << run.screen();
    }
}

// Ctrl-C on the terminal while the command holds it and reads from it, and
// a stop signal sent to the engine alone (a service stop, a closed window)
// while a pipeline reads the terminal: the command and what it started end,
// and so does the engine, at once, with the stop's status and without the
// program's next line.
TEST(RuruTerminal, CtrlCAndStopSignalsEndTheCommandAndTheEngine)
{
    struct Case {
        const char* name;
        int sig; // 0: Ctrl-C typed
    };
    const Case cases[] = {{"Ctrl-C", 0}, {"SIGINT", SIGINT}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The shell itself reads; a stop signal finds a sleep running beside
        // the reader, its length unique to this test's process and case.
        const std::string seconds = "59." + std::to_string(getpid()) + std::to_string(c.sig);
        const std::string reads = "echo ready; read x; echo finished";
        const std::string command = c.sig ? "sleep " + seconds + " | (" + reads + ")" : reads;
        const fs::path program =
            write_program("Std.system(\"" + command + "\");\n<<< \"after the command\" >>>;\n");
        const std::string sleep_words = std::string("sleep") + '\0' + seconds + '\0';
        Terminal_Run run(engine_args(program));
        ASSERT_TRUE(run.started());
        ASSERT_TRUE(run.wait_for("ready")) << run.screen();
        if (c.sig) {
            ASSERT_TRUE(wait_until([&] { return !processes_running(sleep_words).empty(); }, 20));
            kill(run.pid(), c.sig);
        } else {
            ASSERT_TRUE(run.wait_for_the_command_to_hold_the_terminal()) << run.screen();
            run.type("\x03");
        }
        const int status = run.finish();
        const bool sleep_ended = wait_until([&] { return processes_running(sleep_words).empty(); }, 5);
        for (pid_t left : processes_running(sleep_words)) kill(left, SIGKILL);
        EXPECT_TRUE(exited_with(status, 2)) << status << "\n" << run.screen();
        EXPECT_EQ(run.screen().find("after the command"), std::string::npos) << run.screen();
        EXPECT_EQ(run.screen().find("finished"), std::string::npos) << run.screen();
        EXPECT_EQ(run.screen().find("did not stop in time"), std::string::npos) << run.screen();
        EXPECT_TRUE(sleep_ended) << "the command's sleep was left running";
    }
}

// A stop signal while the command that holds the terminal ignores it: the
// engine cannot stop in time, and at its deadline it ends with the stop's
// status, ending the command's process group with it (the command and
// its sleep used to go on running, on the terminal the engine had left).
TEST(RuruTerminal, ACommandThatIgnoresTheStopEndsWithTheEngineAtItsDeadline)
{
    const std::string seconds = "59." + std::to_string(getpid()) + "0";
    const fs::path program = write_program("Std.system(\"trap '' INT TERM HUP; echo ready; sleep " + seconds +
                                           "\");\n<<< \"after the command\" >>>;\n");
    const std::string sleep_words = std::string("sleep") + '\0' + seconds + '\0';
    Terminal_Run run(engine_args(program));
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.wait_for("ready")) << run.screen();
    ASSERT_TRUE(wait_until([&] { return !processes_running(sleep_words).empty(); }, 20));
    kill(run.pid(), SIGTERM);
    // Looked for once the engine has ended, before the terminal is read to
    // its end (which a sleep left running would hold open).
    ASSERT_TRUE(wait_until([&] { return process_ended(run.pid()); }, 30)) << "the engine did not end";
    const bool sleep_ended = wait_until([&] { return processes_running(sleep_words).empty(); }, 5);
    for (pid_t left : processes_running(sleep_words)) kill(left, SIGKILL);
    const int status = run.finish();
    EXPECT_TRUE(exited_with(status, 2)) << status << "\n" << run.screen();
    EXPECT_NE(run.screen().find("did not stop in time"), std::string::npos) << run.screen();
    EXPECT_EQ(run.screen().find("after the command"), std::string::npos) << run.screen();
    EXPECT_TRUE(sleep_ended) << "the command's sleep outlived the engine";
}

// Ctrl-Z stops the command that holds the terminal. This engine leads the
// terminal's session, where no shell can continue a stopped job: the
// command is hung up, as the system does with such a job, and the program
// goes on with its status rather than wait for ever.
TEST(RuruTerminal, ACommandStoppedWhereNothingCanContinueItIsHungUp)
{
    const fs::path program = write_program("Std.system(\"echo ready; read x; echo got $x\") => int status;\n"
                                           "<<< \"after\", status >>>;\n");
    Terminal_Run run(engine_args(program));
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.wait_for("ready")) << run.screen();
    ASSERT_TRUE(run.wait_for_the_command_to_hold_the_terminal()) << run.screen();
    run.type("\x1a");
    const int status = run.finish();
    EXPECT_TRUE(exited_with(status, 0)) << status << "\n" << run.screen();
    EXPECT_NE(run.screen().find("after " + std::to_string(SIGHUP)), std::string::npos) << run.screen();
    EXPECT_EQ(run.screen().find("got"), std::string::npos) << run.screen();
}

// Ctrl-Z typed again and again while a program runs one command after
// another: a Ctrl-Z that comes while a command is being started does not
// stop it on the way, in its own process group, where the engine waiting
// for its start could never continue it (the engine used to hang there for
// good); one that reaches a running command hangs it up, and the program
// goes on to its end.
TEST(RuruTerminal, CtrlZWhileCommandsStartDoesNotHoldTheEngine)
{
    const fs::path program = write_program("for (0 => int i; i < 200; i++) Std.system(\"true\");\n"
                                           "<<< \"done\" >>>;\n");
    Terminal_Run run(engine_args(program));
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.keep_typing("\x1a", 3)) << "the engine did not end";
    const int status = run.finish();
    EXPECT_TRUE(exited_with(status, 0)) << status;
    // The terminal echoes each Ctrl-Z as "^Z", amid the program's line.
    std::string shown = run.screen();
    for (size_t at = shown.find("^Z"); at != std::string::npos; at = shown.find("^Z", at)) shown.erase(at, 2);
    EXPECT_NE(shown.find("\"done\" : (string)"), std::string::npos) << shown;
}

// Ctrl-Z while the command reads the terminal, with the engine a job of a
// shell: the job stops whole and goes on when the shell continues it, and
// the command reads what is typed then.
TEST(RuruTerminal, CtrlZStopsTheJobAndItGoesOnWhenContinued)
{
    const fs::path program = write_program("Std.system(\"echo ready; read x; echo got $x\") => int status;\n"
                                           "<<< \"after\", status >>>;\n");
    Terminal_Run run(engine_args(program), Terminal_Run::Start::job);
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.wait_for("ready")) << run.screen();
    run.type("\x1a");
    ASSERT_TRUE(run.wait_for("[job continued]")) << run.screen();
    const size_t typed_at = run.screen().size();
    run.type("hello\n");
    ASSERT_TRUE(run.wait_for("got hello", typed_at)) << run.screen();
    const int status = run.finish();
    EXPECT_TRUE(exited_with(status, 0)) << status << "\n" << run.screen();
    EXPECT_NE(run.screen().find("after 0"), std::string::npos) << run.screen();
}

namespace {

struct Left_Case {
    const char* name;
    enum class End { signal, keys, close_terminal } end;
    int sig;          // the signal sent to the engine
    const char* keys; // what is typed
    // Where the command runs the shell: in the foreground, or in the
    // background while the command reads a line (a shell waiting for a
    // command in the foreground ends with it only, not with an interrupt).
    bool in_background;
    int status;        // the engine's exit status
    const char* after; // the program's line after the command, when it has one
};

void PrintTo(const Left_Case& c, std::ostream* os) { *os << c.name; }

class RuruTerminalLeftovers : public testing::TestWithParam<Left_Case> {};

const Left_Case k_left_cases[] = {
    {"SIGTERM", Left_Case::End::signal, SIGTERM, "", false, 2, nullptr},
    {"SIGHUP", Left_Case::End::signal, SIGHUP, "", false, 2, nullptr},
    {"SIGINT", Left_Case::End::signal, SIGINT, "", true, 2, nullptr},
    {"CtrlC", Left_Case::End::keys, 0, "\x03", true, 2, nullptr},
    {"TerminalClosed", Left_Case::End::close_terminal, 0, "", false, 2, nullptr},
    // The command stopped where nothing can continue it is hung up; the
    // program goes on and ends by itself.
    {"CtrlZ", Left_Case::End::keys, 0, "\x1a", false, 0, "after 1"},
    // The command ends by itself and leaves its shell running.
    {"TheProgramsOwnEnd", Left_Case::End::keys, 0, "go\n", true, 0, "after 0"},
};

} // namespace

// The command starts a shell that ignores the stop signals, as does its
// sleep: whatever ends the engine (a stop signal, the terminal's Ctrl-C,
// the terminal closing, the program's own end after the command was hung
// up or left its shell behind), that shell and its sleep do not outlive
// it. (They used to go on running after the engine, on the terminal it
// had left.) The engine's deadline, for a command that ignores the stop
// itself, is ACommandThatIgnoresTheStopEndsWithTheEngineAtItsDeadline.
TEST_P(RuruTerminalLeftovers, NothingTheCommandStartedOutlivesTheEngine)
{
    const Left_Case& c = GetParam();
    // A sleep no other run starts: its length names this test's process and case.
    size_t index = 0;
    while (std::string(k_left_cases[index].name) != c.name) index++;
    const std::string seconds = "58." + std::to_string(getpid()) + std::to_string(index);
    const std::string nested = "trap '' TERM INT HUP; sleep " + seconds;
    const std::string command = c.in_background
                                    ? "sh -c \\\"" + nested + "\\\" & echo ready; read line"
                                    : "echo ready; sh -c \\\"" + nested + "\\\"";
    const fs::path program = write_program("Std.system(\"" + command + "\") => int status;\n"
                                           "<<< \"after\", status >>>;\n");
    auto left_running = [&] { return nested_shell_running(nested, seconds); };
    Terminal_Run run(engine_args(program));
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.wait_for("ready")) << run.screen();
    ASSERT_TRUE(wait_until([&] { return left_running().size() == 2; }, 20))
        << left_running().size() << " of the shell and its sleep run\n"
        << run.screen();
    switch (c.end) {
    case Left_Case::End::signal: kill(run.pid(), c.sig); break;
    case Left_Case::End::keys:
        ASSERT_TRUE(run.wait_for_the_command_to_hold_the_terminal()) << run.screen();
        run.type(c.keys);
        break;
    case Left_Case::End::close_terminal: run.close_terminal(); break;
    }
    // Looked for as soon as the engine has ended.
    ASSERT_TRUE(wait_until([&] { return process_ended(run.pid()); }, 30)) << "the engine did not end";
    const std::vector<pid_t> left = left_running();
    for (pid_t pid : left) kill(pid, SIGKILL);
    const int status = run.finish();
    EXPECT_TRUE(left.empty()) << left.size() << " processes the command started outlived the engine";
    EXPECT_TRUE(exited_with(status, c.status)) << status << "\n" << run.screen();
    EXPECT_EQ(run.screen().find("did not stop in time"), std::string::npos) << run.screen();
    if (c.after) EXPECT_NE(run.screen().find(c.after), std::string::npos) << run.screen();
    else EXPECT_EQ(run.screen().find("after"), std::string::npos) << run.screen();
}

INSTANTIATE_TEST_SUITE_P(Ends, RuruTerminalLeftovers, testing::ValuesIn(k_left_cases),
                         [](const testing::TestParamInfo<Left_Case>& info) { return std::string(info.param.name); });
