// The ruru command in a child process: each option row's messages and exit
// status, and the log lines that show the settings it derived.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <cctype>
#include <string>
#include <vector>

#include "subprocess.h"

namespace {

// Each test starts its own child through run_ruru and judges the Run_Result it returns, so the
// tests share only the constant texts below. Two parameterized suites cover the options: one
// compares stderr exactly, or just its end, and the other searches the log for lines that must or
// must not appear. Single tests follow for runs that need a signal, a shell, an audio driver or a
// peer to talk to. For the on-the-fly commands, Fake_Engine listens on a loopback port in a thread
// of the test process, records what the child sends and answers as told; the child gets that port
// in its arguments.
const std::string kUsage =
    "usage: ruru --[options|commands] [+-=^] file1 file2 file3 ...\n"
    "   [options] = halt|loop|audio|silent|dump|nodump|server|about|\n"
    "               srate<N>|bufsize<N>|bufnum<N>|dac<N>|adc<N>|\n"
    "               remote<hostname>|port<N>|verbose<N>|probe|\n"
    "               channels<N>|out<N>|in<N>|shell|empty|level<N>|\n"
    "               blocking|callback|deprecate:{stop|warn|ignore}\n"
    "   [commands] = add|remove|replace|remove.all|status|time|kill\n"
    "   [+-=^] = shortcuts for add, remove, replace, status\n"
    "\n";
const std::string kVersion =
    "ruru version: 2.0.1.0 (ember)\n"
    "   exe target: linux : x86_64\n"
    "   https://petalslidehorn.example/ruru/\n"
    "\n";
const std::string kNoFiles = "[ruru]: no input files... (try --help)\n";
// The program file does not exist: the compiler refuses it, the engine ends.
const std::string kRefused = "[x.rr]: no such file or directory\n";

// A system log line at nesting depth 1, as the machine's start-up writes it.
std::string vm_line(const std::string& text) { return "[ruru]:(2:SYSTEM):  | " + text + "\n"; }

// Test names made of the arguments' letters and digits.
template <class Row>
std::string row_name(const testing::TestParamInfo<Row>& info)
{
    // The index keeps the names unique, which GoogleTest requires, because dropping punctuation
    // can make two rows alike: {"--silent", "x.rr"} and {"--silent", ":x.rr"} both reduce to
    // "_silent_xrr". A row without arguments is named by its index alone, such as "n0".
    std::string name = "n" + std::to_string(info.index);
    for (const std::string& a : info.param.args) {
        name += "_";
        // GoogleTest allows only letters, digits and underscores here, so dashes, dots and colons
        // are dropped. The cast matters because std::isalnum is undefined for a negative char.
        for (char c : a)
            if (std::isalnum(static_cast<unsigned char>(c))) name += c;
    }
    return name;
}

// One run and its expected stderr and exit status. Rows leave out `tail` when the whole of stderr
// is to match; stdout has no field because the test expects it empty for all rows, even those that
// print the usage or version.
struct Exact_Row {
    std::vector<std::string> args;
    std::string err;
    int status;
    // Rows that reach the machine: the audio layer has logged its set-up
    // first, so only the end of stderr is this row's own.
    bool tail = false;
};

// GoogleTest finds this overload through the argument's namespace and uses it to describe the row
// when a test fails, in place of a dump of the object's bytes.
void PrintTo(const Exact_Row& row, std::ostream* os)
{
    for (const std::string& a : row.args) *os << a << ' ';
}

class RuruExactOutput : public testing::TestWithParam<Exact_Row> {};

TEST_P(RuruExactOutput, WritesExactlyThisAndEndsWithItsStatus)
{
    const Exact_Row& row = GetParam();
    Run_Result r = run_ruru(row.args);
    // For tail rows the size is asserted first: were stderr shorter than the expected text, the
    // unsigned subtraction would wrap to a huge offset and substr would throw instead of giving a
    // readable failure.
    if (row.tail) {
        ASSERT_GE(r.err.size(), row.err.size()) << r.err;
        EXPECT_EQ(r.err.substr(r.err.size() - row.err.size()), row.err);
    } else {
        EXPECT_EQ(r.err, row.err);
    }
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.status, row.status);
}

// Status 2 goes with the version and help texts, 1 with errors and 0 with the probe. A row made
// only of accepted options still ends in kNoFiles with status 1, which shows that the options were
// parsed without complaint; to cover a new option that prints nothing, add it to that long row.
INSTANTIATE_TEST_SUITE_P(
    Rows, RuruExactOutput,
    testing::Values(
        Exact_Row{{}, kNoFiles, 1},
        Exact_Row{{"--version"}, "\n" + kVersion, 2},
        Exact_Row{{"--help"}, kUsage + kVersion, 2},
        Exact_Row{{"-h"}, kUsage + kVersion, 2},
        Exact_Row{{"--about"}, kUsage + kVersion, 2},
        // Options are read in order: the first that ends the start-up wins.
        Exact_Row{{"x.rr", "--help", "--version"}, kUsage + kVersion, 2},
        Exact_Row{{"--bogus"}, "[ruru]: invalid flag '--bogus'\n" + kUsage + kVersion, 1},
        Exact_Row{{"--silent", "-x", "x.rr"}, "[ruru]: invalid flag '-x'\n" + kUsage + kVersion, 1},
        // On-the-fly commands that could not be sent (nothing listens on port 1).
        Exact_Row{{"--port1", "+", "x.rr"}, "cannot open TCP socket on 127.0.0.1:1...\n", 1},
        Exact_Row{{"-p1", "--silent", "--", "x.rr"}, "cannot open TCP socket on 127.0.0.1:1...\n", 1},
        Exact_Row{{"--add"}, "[ruru]: not enough arguments following [add]...\n", 1},
        Exact_Row{{"--deprecate:x"},
                  "[ruru]: invalid arguments for '--deprecate'...\n"
                  "[ruru]: ... (looking for :stop, :warn, or :ignore)\n",
                  1},
        Exact_Row{{"--deprecate"},
                  "[ruru]: invalid arguments for '--deprecate'...\n"
                  "[ruru]: ... (looking for :stop, :warn, or :ignore)\n",
                  1},
        Exact_Row{{"--deprecate:warn"}, kNoFiles, 1},
        // Options that change nothing visible still need a program.
        Exact_Row{{"--audio", "--halt", "--server", "--standalone", "--callback", "--hid", "--dump", "+d",
                   "--nodump", "-d", "-3", "--2", "--srate8000", "-r8000", "--bufsize64", "-b64", "--bufnum4",
                   "-n4", "--dac1", "--adc1", "--channels1", "-c1", "--out1", "-o1", "--in1", "-i1",
                   "--watchdog0.2", "--nowatchdog", "--remote10.0.0.1", "@localhost", "--port9000", "-p9000",
                   "--auto", "-u", "--adaptive16", "--caution-to-the-wind", "--deprecate:stop",
                   "--deprecate:ignore"},
                  kNoFiles, 1},
        Exact_Row{{"--probe"}, "", 0},
        Exact_Row{{"--probe", "x.rr"}, "", 0},
        Exact_Row{{"--empty", "x.rr"}, "[ruru]: '--empty' can only be used with shell...\n", 1},
        Exact_Row{{"--blocking", "x.rr"},
                  "[ruru]: blocking mode runs without real-time audio only (use --silent/-s or --callback)\n", 1},
        Exact_Row{{"--silent", "x.rr"}, kRefused, 1, true},
        Exact_Row{{"-s", "--blocking", "x.rr"}, kRefused, 1, true},
        Exact_Row{{"--silent", ":x.rr"},
                  "[ruru]: malformed filename with argument list...\n    -->  ':x.rr'", 1, true}),
    row_name<Exact_Row>);

// Substrings to look for in one run's stderr. An entry in `present` must occur somewhere and one
// in `absent` nowhere; neither list says anything about the order of the lines or about other
// output.
struct Log_Row {
    std::vector<std::string> args;
    std::vector<std::string> present;
    std::vector<std::string> absent;
};

void PrintTo(const Log_Row& row, std::ostream* os)
{
    for (const std::string& a : row.args) *os << a << ' ';
}

class RuruLogLines : public testing::TestWithParam<Log_Row> {};

// Every row ends at the refused program, after the machine has logged its settings.
TEST_P(RuruLogLines, LogsTheDerivedSettings)
{
    const Log_Row& row = GetParam();
    std::vector<std::string> args = row.args;
    // The program goes after the row's options, so rows list options only. It is also what ends
    // the run: the status 1 checked below comes from its refusal, and rows with --loop end the
    // same way.
    args.push_back("x.rr");
    Run_Result r = run_ruru(args);
    // Entries built with vm_line carry the log prefix and the closing newline, so a number has to
    // match whole: "buffer size: 16" cannot be satisfied by a line that says 16384. Entries in
    // `absent` are bare fragments instead, so that they rule out the line whatever its value.
    for (const std::string& line : row.present) EXPECT_NE(r.err.find(line), std::string::npos) << line << "\n" << r.err;
    for (const std::string& line : row.absent) EXPECT_EQ(r.err.find(line), std::string::npos) << line << "\n" << r.err;
    EXPECT_EQ(r.status, 1);
}

// Most derived values differ from the number given, which shows that the setting was worked out
// and not echoed: a buffer of 100 is rounded up to 128, 0 falls back to 256, and 2147483647 is
// capped at 65536. Likewise 0 channels gives 2 in and 2 out, and a sample rate of -5 gives 44100.
// Where options conflict, the later one holds, as with --loop then --halt. The rows that expect
// system lines pass -v2, since level 1 does not show them.
INSTANTIATE_TEST_SUITE_P(
    Rows, RuruLogLines,
    testing::Values(
        Log_Row{{"--silent", "--bufsize100", "--verbose2"}, {vm_line("buffer size: 128")}, {}},
        // The same line is a system-level line: not written at level 1.
        Log_Row{{"--silent", "--bufsize100"}, {}, {"buffer size"}},
        Log_Row{{"-s", "--bufsize0", "-v2"}, {vm_line("buffer size: 256")}, {}},
        // ensurepow2(1) is 0: the buffer is clamped to a working size instead.
        Log_Row{{"-s", "--bufsize1", "-v2"}, {vm_line("buffer size: 16")}, {}},
        Log_Row{{"-s", "--bufsize2147483647", "-v2"}, {vm_line("buffer size: 65536")}, {}},
        Log_Row{{"-s", "--log2"}, {"setting log level to: 2 (SYSTEM)...\n"}, {}},
        Log_Row{{"-s", "--verbose"}, {"setting log level to: 5 (INFORM)...\n"}, {}},
        Log_Row{{"-s", "-v"}, {"setting log level to: 5 (INFORM)...\n"}, {}},
        Log_Row{{"-s", "--loop", "-v2"}, {vm_line("behavior: LOOP")}, {}},
        Log_Row{{"-s", "--loop", "--halt", "-v2"}, {vm_line("behavior: HALT")}, {}},
        Log_Row{{"-s", "-v2"}, {vm_line("real-time audio: NO"), vm_line("mode: BLOCKING")}, {"num buffers"}},
        Log_Row{{"-s", "--channels0", "-v2"}, {vm_line("channels in: 2 out: 2")}, {}},
        Log_Row{{"-s", "--out3", "--in1", "-v2"}, {vm_line("channels in: 1 out: 3")}, {}},
        Log_Row{{"-s", "-c4", "-i1", "-v2"}, {vm_line("channels in: 1 out: 4")}, {}},
        Log_Row{{"-s", "-r22050", "-v2"}, {vm_line("sample rate: 22050")}, {}},
        Log_Row{{"-s", "--srate-5", "-v2"}, {vm_line("sample rate: 44100")}, {}},
        // Real-time audio logs its device settings; --adaptive alone means the buffer size.
        Log_Row{{"--adaptive", "--bufsize100", "-v2"},
                {vm_line("real-time audio: YES"), vm_line("mode: CALLBACK"), vm_line("num buffers: 8"),
                 vm_line("adaptive block processing: 128")},
                {}},
        Log_Row{{"--dac3", "--adc-2", "-n5", "-v2"},
                {vm_line("devices adc: 0 dac: 3 (default 0)"), vm_line("num buffers: 5")},
                {}},
        // The application's own command line.
        Log_Row{{"--out1", "--in1", "--bufsize256", "--bufnum6", "--srate16000", "--adaptive256", "-v2"},
                {vm_line("behavior: HALT"), vm_line("real-time audio: YES"), vm_line("mode: CALLBACK"),
                 vm_line("sample rate: 16000"), vm_line("buffer size: 256"), vm_line("num buffers: 6"),
                 vm_line("adaptive block processing: 256"), vm_line("channels in: 1 out: 1")},
                {}},
        Log_Row{{"-s", "--standalone", "-v2"}, {}, {"OTF server"}}),
    row_name<Log_Row>);

// The message is one of several, so the test accepts any entry of the table. The run is killed
// once a newline shows up on stdout, and only the text before that newline is compared. The
// SIGKILL expected at the end shows that the command was still running then and had not exited by
// itself.
TEST(RuruCommand, MockErrorLinesComeFromTheTable)
{
    Run_Options options;
    options.kill_after_stdout = "\n";
    Run_Result r = run_ruru({"--poop"}, options);
    ASSERT_FALSE(r.out.empty());
    std::string first = r.out.substr(0, r.out.find('\n'));
    const std::vector<std::string> table = {
        "[ruru]: bus error...",
        "[ruru]: segmentation fault, core dumped...",
        "[ruru]: access violation, NULL pointer...",
        "[ruru]: Unhandled exception in ruru: 0xC0000005: Access violation",
        "[ruru]: malloc: damage after normal block...",
        "[ruru]: virtual machine panic!!!",
        "[ruru]: confused by earlier errors, bailing out...",
        "[ruru]: lack of destructors have led to the unrecoverable mass build-up of trash",
        "[ruru]: calling machine.crash()...",
        "[ruru]: an unknown fatal error has occured.  please restart your computer...",
        "[ruru]: an unknown fatal error has occured.  please reinstall your OS...",
        "[ruru]: an unknown fatal error has occured.  please update to ruru-3.0",
        "[ruru]: internal error: unknown error",
        "[ruru]: page fault!!!",
        "[ruru]: error printing error message.  cannot continue 2#%%HGAFf9a0x",
    };
    EXPECT_NE(std::find(table.begin(), table.end(), first), table.end()) << first;
    EXPECT_EQ(r.signal, SIGKILL);
}

TEST(RuruCommand, InterruptStopsAFakeTimeMachineAndEndsWithStatus2)
{
    Run_Options options;
    // The signal waits for this line so that it reaches a running machine and not one still
    // starting up. The line needs a high log level, hence the -v5 below.
    options.send_signal_after = "virtual machine running...";
    Run_Result r = run_ruru({"--silent", "--loop", "-v5"}, options);
    EXPECT_NE(r.err.find("[ruru]: cleaning up...\n"), std::string::npos) << r.err;
    // The host thread, not the handler, shuts the machine down afterwards.
    size_t cleaning = r.err.find("[ruru]: cleaning up...");
    // Both positions are npos if their text is missing, and npos is the largest size_t. Without
    // the check that `shutdown` was found, a missing shutdown line would pass the comparison that
    // follows.
    size_t shutdown = r.err.find("shutting down virtual machine...");
    EXPECT_NE(shutdown, std::string::npos);
    EXPECT_LT(cleaning, shutdown);
    EXPECT_NE(r.err.find("detaching all resources..."), std::string::npos);
    EXPECT_NE(r.err.find("(via STK): detaching file handles..."), std::string::npos);
    EXPECT_EQ(r.status, 2);
}

// Input that is not a terminal (here /dev/null): its end ends the whole
// run, machine and all, and says so.
TEST(RuruCommand, ShellNextToTheMachineEndsTheRunWithItsInput)
{
    Run_Options options;
    // A shell that ignored the end of its input would run on, since the machine loops. The time
    // limit turns that into a failure, and it is asserted first so that the later checks do not
    // report on a run that was cut short.
    options.timeout_seconds = 30;
    Run_Result r = run_ruru({"--shell", "--silent", "-v5"}, options);
    ASSERT_FALSE(r.timed_out) << r.err;
    // The closing message follows the prompt on the same line because no input line, and so no
    // newline, came between them. The log check after it shows that --shell makes the machine loop
    // without --loop being given.
    EXPECT_EQ(r.out, "welcome to ruru shell!\nruru %> end of input: stopping the in-process VM...\n");
    EXPECT_NE(r.err.find(vm_line("behavior: LOOP")), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("shutting down virtual machine..."), std::string::npos) << r.err;
    EXPECT_EQ(r.status, 0);
}

// With --empty there is no machine to stop, so stdout ends at the prompt without the message about
// the in-process VM, and stderr stays empty.
TEST(RuruCommand, EmptyShellRunsUntilItsInputEnds)
{
    Run_Result r = run_ruru({"--shell", "--empty"});
    EXPECT_EQ(r.out, "welcome to ruru shell!\nruru %> ");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

} // namespace

namespace {

// Real-time audio through SDL2's dummy driver: callbacks run on SDL's audio
// thread until the interrupt.
TEST(RuruCommand, InterruptStopsACallbackMachineOnSdlDummyAudio)
{
    Run_Options options;
    // The first variable selects the engine's SDL output and the second is SDL's own choice of
    // driver. The dummy driver needs no sound hardware, so the callback path also runs on machines
    // without any.
    options.env = {{"PETAL_AUDIO", "sdl"}, {"SDL_AUDIODRIVER", "dummy"}};
    options.send_signal_after = "TQALL: RIO requested"; // the first render call
    Run_Result r = run_ruru({"--loop", "--srate16000", "--out1", "--in1", "-v3"}, options);
    EXPECT_NE(r.err.find(vm_line("mode: CALLBACK")), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("starting real-time audio..."), std::string::npos);
    EXPECT_NE(r.err.find("[ruru]: cleaning up...\n"), std::string::npos);
    EXPECT_NE(r.err.find("shutting down real-time audio..."), std::string::npos);
    EXPECT_EQ(r.status, 2);
}

TEST(RuruCommand, AnAudioDeviceThatWillNotStartEndsWithStatus1)
{
    Run_Options options;
    // SDL has no driver of this name, so opening the audio fails on any machine. Without --silent
    // the command has to give up, even though --loop asks it to keep running.
    options.env = {{"PETAL_AUDIO", "sdl"}, {"SDL_AUDIODRIVER", "no-such-driver"}};
    Run_Result r = run_ruru({"--loop"}, options);
    EXPECT_NE(r.err.find("[ruru]: cannot start real-time audio (try using --silent/-s)\n"), std::string::npos)
        << r.err;
    EXPECT_EQ(r.status, 1);
}

} // namespace

namespace {

// How the fake engine answers the command it receives.
enum class Reply { success, refusal, silence };

// Answers one on-the-fly command on a loopback port.
class Fake_Engine {
public:
    // The address is zeroed, so the port is 0 and the system picks a free one, which getsockname
    // then reads back into `port`. Listening begins before the constructor returns, so a client
    // started right afterwards can connect even if the thread has not reached accept yet.
    explicit Fake_Engine(Reply reply = Reply::success) : m_reply(reply)
    {
        m_listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&addr), &len);
        port = ntohs(addr.sin_port);
        listen(m_listener, 1);
        m_thread = std::thread([this] { serve(); });
    }
    ~Fake_Engine()
    {
        // The thread uses the listener, so it is joined before the descriptor is closed. The join
        // returns only after a client has connected and been served, so each engine needs one run
        // directed at its port.
        finish();
        close(m_listener);
    }
    // The command codes of the records it received, once it has answered.
    std::vector<uint32_t> finish()
    {
        // The joinable test lets finish be called again, as happens when a test calls it and the
        // destructor follows. The join is also what makes m_commands readable without a lock, as
        // the thread has made its last write by then.
        if (m_thread.joinable()) m_thread.join();
        return m_commands;
    }

    int port = 0;

private:
    // Serves a single connection: it collects fixed-size records until the one with code 10 or
    // until the client closes, and then replies according to m_reply. The sender keeps the
    // connection open for the answer, so the loop has to stop at code 10; waiting for the end of
    // the stream would leave both sides waiting.
    void serve()
    {
        int conn = accept(m_listener, nullptr, nullptr);
        if (conn < 0) return;
        unsigned char record[536];
        for (;;) {
            size_t got = 0;
            // TCP keeps no record boundaries, and a read may return fewer bytes than asked for, so
            // the parts are added up until the record is full. A record left short means that the
            // stream ended or failed.
            while (got < sizeof record) {
                ssize_t n = read(conn, record + got, sizeof record - got);
                if (n <= 0) break;
                got += static_cast<size_t>(n);
            }
            if (got < sizeof record) break;
            uint32_t command;
            // The code sits 4 bytes into the record in network byte order. Copying it out avoids
            // reading a uint32_t through a pointer into a byte array.
            std::memcpy(&command, record + 4, 4);
            m_commands.push_back(ntohl(command));
            if (ntohl(command) == 10) break; // end of the command
        }
        if (m_reply == Reply::silence) {
            // Holds the connection open past the client's 2-second wait.
            char rest;
            // The read returns 0 once the client closes its end, so the silent engine lasts just
            // as long as the client's patience and needs no timer.
            while (read(conn, &rest, 1) > 0) {
            }
            close(conn);
            return;
        }
        // The receive buffer is reused for the reply, so it is cleared first; otherwise bytes of
        // the last command would go back to the client. The zeros also end the text written at
        // offset 24. The result word at offset 8 is 1 for success and 0 for refusal.
        std::memset(record, 0, sizeof record);
        uint32_t ok = htonl(m_reply == Reply::success ? 1 : 0);
        std::memcpy(record + 8, &ok, 4);
        if (m_reply == Reply::refusal) std::strcpy(reinterpret_cast<char*>(record) + 24, "replace: no such shred");
        ssize_t sent = write(conn, record, sizeof record);
        (void)sent;
        close(conn);
    }
    Reply m_reply;
    int m_listener = -1;
    std::vector<uint32_t> m_commands;
    std::thread m_thread;
};

TEST(RuruCommand, AnOnTheFlyCommandThatWasSentEndsWithStatus0)
{
    Fake_Engine engine;
    Run_Result r = run_ruru({"--port" + std::to_string(engine.port), "^"});
    // Calling finish first waits for the serving thread, so the list is complete when compared.
    // The shortcut ^ sends two records, code 5 and then the closing 10.
    EXPECT_EQ(engine.finish(), (std::vector<uint32_t>{5, 10})) << "status, then the end of the command";
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

// A command the other side refused, or never answered, is a failure.
TEST(RuruCommand, AnOnTheFlyCommandThatFailedEndsWithStatus1)
{
    struct Row {
        Reply reply;
        std::string err;
    };
    // In the refusal row the engine sends "replace: no such shred", but the command shows only
    // what follows the colon, with its blank, which is why the expected text has two spaces after
    // "reason:".
    for (const Row& row : {Row{Reply::refusal, "[ruru(remote)]:operation failed (sorry)...(reason:  no such shred)\n"},
                           Row{Reply::silence, "[ruru]: remote operation timed out...\n"}}) {
        // Each row gets a new engine because one answers a single connection. It must outlive the
        // run; its destructor then joins the thread, which in the silent case ends when the
        // child's socket closes.
        Fake_Engine engine(row.reply);
        Run_Result r = run_ruru({"--port" + std::to_string(engine.port), "^"});
        EXPECT_EQ(r.err, row.err);
        EXPECT_EQ(r.status, 1) << r.err;
    }
}

} // namespace
