// The shell as a user meets it: `ruru --shell` with lines piped into its
// standard input, and exactly what it shows.
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <termios.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>
#include <fstream>
#include <sstream>

#include "subprocess.h"
#include "test_dir.h"

namespace {

// Runs the engine as a child process and compares what it shows with the exact text expected.
// Apart from the terminal test at the end, each test hands a script to shell_session, and screen()
// builds the matching output from the welcome, the results and the prompts between them. Tests
// that send requests first make a closed_port address the current VM, so that the sends fail in a
// known way instead of going to the default localhost:8888. The terminal test forks the engine
// itself on a pseudo-terminal, because the end of input means something else when a person is
// typing.
const std::string WELCOME = "welcome to ruru shell!\n";
const std::string PROMPT = "ruru %> ";

// The options are taken by value, so the input is filled into a copy and the caller's folder,
// environment and timeout settings stay in force. The default "--empty" brings no message at the
// end of input, while the tests with "--silent" have a machine that must be stopped.
Run_Result shell_session(const std::string& input, const std::vector<std::string>& args = {"--shell", "--empty"},
                         Run_Options options = {})
{
    options.pipe_input = true;
    options.input = input;
    return run_ruru(args, options);
}

// A loopback port with nothing listening on it.
int closed_port()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port in the address is zero, so the system picks a free one, and getsockname then tells
    // which. listen is never called, so a connection to it is refused.
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    // The port is stored in network byte order. On a little-endian machine 8888 would otherwise
    // read as 47138.
    return ntohs(address.sin_port);
}

// Reads in binary so that the bytes can be compared one for one. A file that cannot be opened
// gives an empty string.
std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// What the shell shows for these results, one a line typed, ending at the
// prompt after the last.
std::string screen(const std::vector<std::string>& results)
{
    // One result "a\n" gives the welcome, a prompt, "a\n" and another prompt. Nothing is added
    // between a result and the next prompt, so a result without a newline has the prompt directly
    // behind it.
    std::string shown = WELCOME + PROMPT;
    for (const std::string& result : results) shown += result + PROMPT;
    return shown;
}

TEST(ShellTranscript, WelcomePromptAndVmList)
{
    Run_Result r = shell_session("vms\n");
    EXPECT_EQ(r.out, WELCOME + PROMPT + "current VM: localhost:8888\nVM 0: localhost:8888\n" + PROMPT);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

// Lines are read whole: a long command stays one command, and a long line
// inside a block keeps its string literal as typed.
TEST(ShellTranscript, LongLinesAreReadWhole)
{
    // A reader that cut the line into pieces would give several "command not found" results
    // instead of one with all 3000 letters.
    Run_Result r = shell_session(std::string(3000, 'q') + "\nvms\n");
    EXPECT_EQ(r.out, screen({std::string(3000, 'q') + ": command not found\n",
                             "current VM: localhost:8888\nVM 0: localhost:8888\n"}));
    EXPECT_EQ(r.status, 0);

    std::string folder = fresh_test_dir();
    Run_Options options;
    options.env = {{"TMPDIR", folder}};
    const std::string code_line = "<<< \"" + std::string(400, 'z') + "\" >>>;";
    std::string target = "127.0.0.1:" + std::to_string(closed_port());
    // The block gets the name "long" so that "code print long" can show it again. It is also sent
    // when it closes, and the closed port makes that send fail without another engine taking part.
    r = shell_session("vm @ " + target + "\n{\n" + code_line + "\n} long\ncode print long\n", {"--shell", "--empty"},
                      options);
    // The newline on either side shows that the line came back unbroken. The rest of the output is
    // not compared here.
    EXPECT_NE(r.out.find("\n" + code_line + "\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.status, 0);
}

// `printf 'vms\n' | ruru --shell --silent`: the end of the script's input
// says so and ends the run, machine and all.
TEST(ShellTranscript, TheEndOfPipedInputEndsTheRun)
{
    Run_Options options;
    // An engine that does not end by itself would otherwise hold up the test; the timeout turns
    // that into a failure.
    options.timeout_seconds = 30;
    Run_Result r = shell_session("vms\n", {"--shell", "--silent"}, options);
    ASSERT_FALSE(r.timed_out) << "still running after the end of its input";
    EXPECT_EQ(r.out, screen({"current VM: localhost:8888\nVM 0: localhost:8888\n"}) +
                         "end of input: stopping the in-process VM...\n");
    EXPECT_EQ(r.status, 0);
    // The engine has to end by its own exit, not by a signal.
    EXPECT_EQ(r.signal, 0);
}

TEST(ShellTranscript, VmListAttachAddRemoveSwap)
{
    // A name without a port gets 8888. "vm @" only makes a VM current, "vm +" saves the current
    // one, and "vm @+" does both. Ports 0 and 65536 lie just outside the valid range 1 to 65535,
    // and a refused attach leaves the earlier VM current, so the list that follows still shows
    // beta:9000.
    Run_Result r = shell_session("vm @ alpha\n"
                                 "vm + \n"
                                 "vm @+ beta:9000\n"
                                 "vm @ gamma:0\n"
                                 "vm @ gamma:65536\n"
                                 "vms\n"
                                 "vm - 0\n"
                                 "vm - 7\n"
                                 "vm < 0\n"
                                 "vm <- 1\n"
                                 "vm list extra\n"
                                 "vm swap\n"
                                 "vm\n"
                                 "vm nope\n");
    // Ids are not handed out again or moved up: after VM 0 is removed the others are still 1 and
    // 2, and swapping to 0 fails. A removal that succeeds shows nothing.
    EXPECT_EQ(r.out, screen({"alpha:8888 is now current VM\n",
                             "alpha:8888 saved as VM 1\n",
                             "beta:9000 saved as VM 2\n",
                             "error: invalid port '0'\nerror: unable to attach to gamma:0\n",
                             "error: invalid port '65536'\nerror: unable to attach to gamma:65536\n",
                             "current VM: beta:9000\nVM 0: localhost:8888\nVM 1: alpha:8888\nVM 2: beta:9000\n",
                             "",
                             "error: invalid VM id: 7\n",
                             "error: invalid VM: 0\n",
                             "current VM is now alpha:8888\n",
                             "current VM: alpha:8888\nVM 1: alpha:8888\nVM 2: beta:9000\n"
                             "warning: ignoring excess arguments...\n",
                             "error: too few arguments...\n",
                             "usage: vm [command] [args] ...\n",
                             "error: vm nope: command not found\n"}));
    // The vm command reports its errors as results on standard output, so standard error stays
    // empty.
    EXPECT_EQ(r.err, "");
}

TEST(ShellTranscript, UsageTextsAndFailuresWithNothingListening)
{
    int port = closed_port();
    std::string target = "127.0.0.1:" + std::to_string(port);
    // The closed target must be attached first, because the requests below go to the current VM.
    // The lines with missing or excess words check that a command looks at its arguments before it
    // tries to connect.
    Run_Result r = shell_session("vm @ " + target + "\n"
                                 "+\n"
                                 "-\n"
                                 "status now\n"
                                 "removeall now\n"
                                 "replace 3\n"
                                 "status\n"
                                 "+ x.rr\n"
                                 "kill\n"
                                 "source nothing.txt\n"
                                 "unknown\n");
    // The results of "kill" and "source" carry no newline, so the next prompt appears on the same
    // line.
    EXPECT_EQ(r.out, screen({target + " is now current VM\n",
                             "usage: add file ...\n",
                             "usage: remove shred_number ...\n",
                             "usage: status\n",
                             "usage removeall\n",
                             "replace: error: insufficient arguments...\n",
                             "status: error: command failed\n",
                             "add: error: command failed\n",
                             "kill: error: command failed",
                             "error: unable to open file nothing.txt",
                             "unknown: command not found\n"}));
    std::string refused = "cannot open TCP socket on " + target + "...\n";
    // Only status, add and kill get as far as connecting, which makes three messages. The other
    // commands stop at their arguments or never use the network.
    EXPECT_EQ(r.err, refused + refused + refused);
    EXPECT_EQ(r.status, 0);
}

TEST(ShellTranscript, CloseShowsItsNoteAndEndsTheShell)
{
    // The "vms" is already waiting in the pipe but is not run: no result and no further prompt
    // follow the note.
    Run_Result r = shell_session("close\nvms\n");
    EXPECT_EQ(r.out, WELCOME + PROMPT + "closing ruru shell...  bye!\n"
                                        "(note: in-process VM still running, hit ctrl-c to exit)\n");
    EXPECT_EQ(r.status, 0);
}

TEST(ShellTranscript, LsAndCdToHomeAndToAMissingFolder)
{
    std::string folder = fresh_test_dir();
    std::string home = folder + "/home";
    std::filesystem::create_directories(home + "/inside");
    Run_Options options;
    options.cwd = home;
    // HOME is the starting folder, so "cd" without an argument after "cd inside" has a known place
    // to return to.
    options.env = {{"HOME", home}};
    Run_Result r = shell_session("cd inside\npwd\ncd\npwd\ncd " + folder + "/missing\nls inside\nls\n",
                                 {"--shell", "--empty"}, options);
    // These are the results of the five lines before the listings. The failed cd leaves the folder
    // as it was, which is why "ls inside" still works after it.
    std::string before_ls = screen({"", home + "/inside\n", "", home + "\n", "cd: error: command failed\n"});
    // Has to hold before going on, because the listings are cut from the output at this length.
    ASSERT_EQ(r.out.substr(0, before_ls.size()), before_ls);
    // The entries come in the folder's own order.
    std::vector<std::string> listings;
    std::string rest = r.out.substr(before_ls.size());
    // Each pass takes the text up to the next prompt as one listing and moves on behind that
    // prompt. The text starts right after a prompt, so the first piece is the result of "ls
    // inside".
    for (size_t at = 0, end; (end = rest.find(PROMPT, at)) != std::string::npos; at = end + PROMPT.size()) {
        std::vector<std::string> lines;
        std::istringstream text(rest.substr(at, end - at));
        for (std::string one; std::getline(text, one);) lines.push_back(one);
        // Sorting makes the comparison independent of the folder's order. The separator keeps the
        // names apart, so an empty folder gives ".|..|".
        std::sort(lines.begin(), lines.end());
        std::string joined;
        for (const std::string& one : lines) joined += one + "|";
        listings.push_back(joined);
    }
    EXPECT_EQ(listings, (std::vector<std::string>{".|..|", ".|..|inside|"}));
    EXPECT_EQ(r.status, 0);
}

TEST(ShellTranscript, CdWithoutHomeFails)
{
    Run_Options options;
    // Removes the variable altogether, so "cd" has no folder to go to and must fail rather than
    // stay quietly where it is.
    options.unset_env = {"HOME"};
    Run_Result r = shell_session("cd\n", {"--shell", "--empty"}, options);
    EXPECT_EQ(r.out, screen({"cd: error: command failed\n"}));
    EXPECT_EQ(r.status, 0);
}

TEST(ShellTranscript, CodeBuffers)
{
    std::string folder = fresh_test_dir();
    std::filesystem::create_directories(folder + "/work");
    // The two dots check that only the last extension is cut from the name: a.b.rr is stored as
    // "a.b", while "plain" has none and keeps its name.
    std::ofstream(folder + "/work/a.b.rr") << "<<< 1 >>>;\n";
    std::ofstream(folder + "/work/plain") << "<<< 2 >>>;\n";
    std::ofstream(folder + "/work/empty.rr") << "";
    Run_Options options;
    options.cwd = folder + "/work";
    // Temporary code files go beside "work", not into it, so the check at the end can demand that
    // "work" is the only entry left.
    options.env = {{"TMPDIR", folder}};
    std::string target = "127.0.0.1:" + std::to_string(closed_port());
    // The tab, the indentation and the spaces before the line end are there to show that printing
    // and writing change nothing in the code.
    const std::string block = "\n  <<< \"hi\" >>>;\n\tfoo;  \n";
    // The first code commands run while there is no code yet. The block then becomes the current
    // code and is stored as "first", and the lines after it work on both.
    Run_Result r = shell_session("vm @ " + target + "\n"
                                 "code\n"
                                 "code frob\n"
                                 "code save x\n"
                                 "code print\n"
                                 "code add\n"
                                 "code save\n"
                                 "{\n  <<< \"hi\" >>>;\n\tfoo;  \n} first extra\n"
                                 "code list\n"
                                 "code print first nope\n"
                                 "code print\n"
                                 "code save second extra\n"
                                 "code list x\n"
                                 "code write first\n"
                                 "code write first other.txt extra\n"
                                 "code write nope\n"
                                 "code write\n"
                                 "code write first no/such/folder.rr\n"
                                 "code read first.rr renamed\n"
                                 "code read a.b.rr\n"
                                 "code read plain\n"
                                 "code read empty.rr\n"
                                 "code read missing.rr\n"
                                 "code read\n"
                                 "code list\n"
                                 "code print plain\n"
                                 "code delete second nope\n"
                                 "code delete\n"
                                 "code add nope\n"
                                 "code add first\n"
                                 "code + nope first\n"
                                 "code list\n",
                                 {"--shell", "--empty"}, options);
    // With no code typed so far, save without a name, print and add complain about different
    // things: the name is asked for before the code is looked at.
    std::string expected = screen({target + " is now current VM\n",
                                   "usage: code [command] [args] ...\n",
                                   "error: code frob: command not found\n",
                                   "error: no code to save\n",
                                   "error: no code to print\n",
                                   "error: no code to add\n",
                                   "error: please specify a name to identify the code\n"});
    // The block: code prompts after "{" and each code line, and the store's
    // empty result after the closing line.
    expected += "code  1> code  1> code  1> " + PROMPT;
    // One result for each line after the block, in order. Printing by name puts "first:" above the
    // code, and printing the current code does not. An unknown name does not stop the others:
    // "code print first nope" shows the first before the error, and "code delete second nope" does
    // remove "second", as the last list shows. "code print plain" ends in two newlines, one from
    // the file and one from the command.
    for (const std::string& result : std::vector<std::string>{
             "first\n",
             "first:\n" + block + "\nerror: code nope not found\n",
             block + "\n",
             "warning: ignoring excess arguments...\n",
             "first\nsecond\nwarning: ignoring excess arguments...\n",
             "",
             "warning: ignoring excess arguments...\n",
             "error: code nope not found\n",
             "error: insufficient arguments...\n",
             "error: unable to open no/such/folder.rr for writing\n",
             "",
             "",
             "",
             "error: unable to read empty.rr, or file is empty\n",
             "error: unable to open missing.rr for reading\n",
             "error: insufficient arguments...\n",
             "a.b\nfirst\nplain\nrenamed\nsecond\n",
             "plain:\n<<< 2 >>>;\n\n",
             "error: code nope not found\n",
             "error: specify the code to delete\n",
             "error: code nope not found\n",
             "add: error: command failed\n",
             // only the last send shows: the message of "nope" is replaced
             "add: error: command failed\n",
             "a.b\nfirst\nplain\nrenamed\n"})
        expected += result + PROMPT;
    EXPECT_EQ(r.out, expected);
    // "code write" keeps the block byte for byte.
    EXPECT_EQ(read_file(folder + "/work/first.rr"), block);
    // A given file name is used as it stands, with no extension added.
    EXPECT_EQ(read_file(folder + "/work/other.txt"), block);
    // Every temporary code file is gone with the shell.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename(), "work") << entry.path();
    EXPECT_EQ(r.status, 0);
}

// The machine started with the shell runs next to it; "exit" and "quit"
// end the engine also when they arrive before the machine has begun to run
// (the whole input is waiting in the pipe when the shell starts).
TEST(ShellTranscript, ExitAndQuitEndTheEngineStartedWithTheShell)
{
    // The second entry leaves a line behind "exit" that must not be answered. The last one adds a
    // word, which brings a warning but does not keep the engine from ending.
    for (const char* word : {"exit", "quit", "exit\nvms", "quit now"}) {
        Run_Result r = shell_session(std::string(word) + "\n", {"--shell", "--silent"});
        // The warning names "exit" although "quit" was typed.
        std::string extra = std::string(word) == "quit now" ? "exit: warning: ignoring excess arguments...\n" : "";
        EXPECT_EQ(r.out, WELCOME + PROMPT + extra) << word;
        EXPECT_EQ(r.status, 0) << word << "\n" << r.err;
        // The stopped machine and its shell must leave through a normal exit, so a crash on the
        // way out is caught here.
        EXPECT_EQ(r.signal, 0) << word;
    }
}

// What a user reaches from `ruru --shell`: the programs given on the command
// line run in the machine next to the shell, and "exit" ends them with it.
// The shell's shred commands go over TCP to the current VM, and this engine
// listens on no port, so they reach only another engine's receiver.
TEST(ShellTranscript, ProgramsOfTheStartUpRunNextToTheShellUntilExit)
{
    std::string folder = fresh_test_dir();
    // The program prints once and then loops forever, so the run can end only because "exit" stops
    // the machine it runs in.
    std::ofstream(folder + "/steady.rr") << "<<< \"steady started\" >>>;\nwhile (true) 1::second => now;\n";
    Run_Options options;
    options.cwd = folder;
    std::string target = "127.0.0.1:" + std::to_string(closed_port());
    Run_Result r = shell_session("vm @ " + target + "\nvms\nstatus\nexit\n", {"--shell", "--silent", "steady.rr"},
                                 options);
    // Attaching does not save, so the list names the target as current and still holds only VM 0.
    EXPECT_EQ(r.out, screen({target + " is now current VM\n",
                             "current VM: " + target + "\nVM 0: localhost:8888\n",
                             "status: error: command failed\n"}));
    // The program's output and the connection error share standard error while shell and machine
    // run side by side, so each is searched for and their order is left open.
    EXPECT_NE(r.err.find("\"steady started\" : (string)\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("cannot open TCP socket on " + target + "...\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.status, 0);
}

} // namespace

namespace {

// Reads what the terminal's other side shows until `text` is among it or
// `seconds` pass.
bool terminal_shows(int master, std::string& shown, const std::string& text, double seconds = 60)
{
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // Searches everything collected so far, so text split over two reads is still found, and text
    // that an earlier call already collected returns true at once.
    while (shown.find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        pollfd ready{master, POLLIN, 0};
        // Waits at most 100 ms at a time so that the deadline is looked at again even when the
        // terminal stays silent.
        if (poll(&ready, 1, 100) <= 0) continue;
        char buf[1024];
        ssize_t n = read(master, buf, sizeof buf);
        // A failed or empty read means the other side is gone, so the text can no longer come.
        if (n <= 0) return false;
        shown.append(buf, static_cast<size_t>(n));
    }
    return true;
}

} // namespace

// A person at a terminal: Ctrl-D closes the shell with a note, and the
// machine started with it runs on until it is interrupted.
TEST(ShellTerminal, CtrlDClosesTheShellAndTheMachineRunsOnUntilInterrupted)
{
    // O_NOCTTY keeps this terminal from becoming the controlling terminal of the test process.
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    // The other side can be opened only after it has been granted and unlocked, so both steps come
    // before the fork.
    ASSERT_EQ(unlockpt(master), 0);
    const std::string terminal = ptsname(master);
    pid_t pid = fork();
    if (pid == 0) {
        // A process can take a controlling terminal only as leader of a session that has none, so
        // this must come before the open.
        setsid();
        int fd = open(terminal.c_str(), O_RDWR); // the new session's controlling terminal
        dup2(fd, 0);
        dup2(fd, 1);
        dup2(fd, 2);
        // The child should see only its own side of the terminal; the test keeps the other.
        close(master);
        setenv("ASAN_OPTIONS", "detect_leaks=1", 1);
        execl(RURU_EXE, RURU_EXE, "--shell", "--silent", static_cast<char*>(nullptr));
        // Reached only when the engine could not be started. _exit ends the child without running
        // the test program's own exit handlers a second time.
        _exit(127);
    }
    std::string shown;
    EXPECT_TRUE(terminal_shows(master, shown, PROMPT)) << shown;
    // The line editor sets the terminal up after the prompt shows; a Ctrl-D
    // typed before that is lost to it. Without an editor the terminal stays
    // in line mode and the plain read takes the Ctrl-D.
    const auto editor_ready_by = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    termios modes{};
    // ICANON is the line mode; it goes off once an editor takes over. The loop looks every 20 ms
    // and gives up after 5 seconds, which is the normal way on when no editor is present.
    while (tcgetattr(master, &modes) == 0 && (modes.c_lflag & ICANON) &&
           std::chrono::steady_clock::now() < editor_ready_by)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::string note = "(note: in-process VM still running, hit ctrl-c to exit)";
    // A Ctrl-D may still get lost, so it is sent again until the note shows: 120 tries of half a
    // second make 60 seconds at most. The loop condition checks the collected text, so the return
    // value of terminal_shows is not needed.
    for (int tries = 0; tries < 120 && shown.find(note) == std::string::npos; tries++) {
        ASSERT_EQ(write(master, "\x04", 1), 1);
        terminal_shows(master, shown, note, 0.5);
    }
    EXPECT_NE(shown.find(note), std::string::npos) << shown;
    EXPECT_NE(shown.find("end of input: closing ruru shell...  bye!"), std::string::npos) << shown;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    int wstatus = 0;
    // With WNOHANG a result of 0 means the child is still running. The pause before it gives an
    // engine that wrongly ends with its shell time to do so.
    EXPECT_EQ(waitpid(pid, &wstatus, WNOHANG), 0) << "the machine ended with the shell";
    kill(pid, SIGINT);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    pid_t ended = 0;
    // Keeps reading while it waits, because an engine blocked on a full terminal could not finish.
    // Once the terminal is closed the read fails at once, and the short sleep keeps the loop from
    // spinning.
    while ((ended = waitpid(pid, &wstatus, WNOHANG)) == 0 && std::chrono::steady_clock::now() < give_up) {
        char buf[1024];
        pollfd ready{master, POLLIN, 0};
        if (poll(&ready, 1, 20) > 0 && read(master, buf, sizeof buf) <= 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Clears away an engine that ignored the interrupt. `ended` stays 0, so the check below still
    // fails.
    if (ended == 0) kill(pid, SIGKILL);
    close(master);
    ASSERT_EQ(ended, pid);
    ASSERT_TRUE(WIFEXITED(wstatus));
    // The interrupt is handled by the engine, which then exits with status 2; a process killed by
    // the signal would not pass the WIFEXITED check.
    EXPECT_EQ(WEXITSTATUS(wstatus), 2);
}
