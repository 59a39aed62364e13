// The shell core: words, aliases, one line's dispatch and its result, code
// entry and the sending of a block, the run loop and the shell's lifecycle.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "log_capture.h"
#include "shell_fixture.h"
#include "test_dir.h"

namespace {

// Drives the shell core inside the test process: typed text goes to tokenize_string, to
// Ruru_Shell::execute, or through the run loop by way of a Scripted_UI, and the tests compare the
// result, the screen text and the requests noted by a Recording_VM. Tests on the ShellTest fixture
// start from an initialised shell with a recorder as its current machine, while the lifecycle
// tests build their own shell to look at it before init and after the loop. The process-wide
// g_shell and g_stopped outlive a test, so each test that uses them sets or clears them itself.
struct Words_Row {
    std::string text;
    std::vector<std::string> words;
};

TEST(ShellWords, TokenizerTable)
{
    // Quotes join text into one word. A backslash escapes a quote inside quotes but is an ordinary
    // character outside them, so a\'b' gives a\b. An unclosed quote drops its whole word,
    // including the part before the quote: tw'o three adds nothing. An empty quoted word counts
    // when another word follows and is dropped at the end of the text.
    const std::vector<Words_Row> rows = {
        {"", {}},
        {"  lead\t\ttrail \n\v\f\r", {"lead", "trail"}},
        {"a 'b c' d", {"a", "b c", "d"}},
        {"ab'c d'e", {"abc de"}},
        {"'it\\'s'", {"it's"}},
        {"\"say 'hi'\"", {"say 'hi'"}},
        {"'say \"hi\"'", {"say \"hi\""}},
        {"back\\slash", {"back\\slash"}},
        {"a\\'b'", {"a\\b"}},
        {"one 'two three", {"one"}},
        {"one tw'o three", {"one"}},
        {"'' word", {"", "word"}},
        {"word ''", {"word"}},
        {"\"\"", {}},
    };
    for (const Words_Row& row : rows) {
        // The word already in the vector must survive, because the tokenizer appends to its output
        // and does not clear it.
        std::vector<std::string> words{"kept"};
        tokenize_string(row.text, words);
        std::vector<std::string> expected{"kept"};
        expected.insert(expected.end(), row.words.begin(), row.words.end());
        EXPECT_EQ(words, expected) << "text: [" << row.text << "]";
    }
}

TEST_F(ShellTest, EmptyLinesAndUnknownWords)
{
    struct Row {
        std::string typed, result;
        bool ok;
    };
    // In the last row the first word is the empty string, not a missing word, so the line is an
    // unknown command with an empty name rather than an empty line.
    const std::vector<Row> rows = {
        {"", "", true},
        {" \t \n", "", true},
        {"nosuch", "nosuch: command not found\n", false},
        {"nosuch with words", "nosuch: command not found\n", false},
        {"'' x", ": command not found\n", false},
    };
    for (const Row& row : rows) {
        // line() sets last_ok as it runs, so the result has to be fetched before last_ok is
        // compared.
        EXPECT_EQ(line(row.typed), row.result) << row.typed;
        EXPECT_EQ(last_ok, row.ok) << row.typed;
    }
}

TEST_F(ShellTest, ResultOfACommandIsTrueExactlyWhenItsRequestWentOut)
{
    EXPECT_EQ(line("+ a.rr"), "");
    EXPECT_TRUE(last_ok);
    // Swaps in a recorder that answers false. The command itself is unchanged, so the error text
    // and the false result both come from the machine's answer.
    record_requests(false);
    EXPECT_EQ(line("+ a.rr"), "add: error: command failed\n");
    EXPECT_FALSE(last_ok);
}

TEST_F(ShellTest, AliasesExpandTheFirstWordAndKeepTheRest)
{
    line("alias st=status");
    line("alias v=vm");
    // An alias may expand to no words at all: "nothing" alone then acts as an empty line and
    // succeeds, and "nothing vms" runs vms.
    line("alias nothing=");
    line("alias lst='vm list'");
    EXPECT_EQ(line("st"), "");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].what, "status");
    EXPECT_EQ(line("v list"), "current VM: recorder:1\nVM 0: localhost:8888\n");
    // The alias's two words come first and the typed rest follows, giving "vm list extra", so the
    // warning about the third word is that of vm list.
    EXPECT_EQ(line("lst extra"), "current VM: recorder:1\nVM 0: localhost:8888\nwarning: ignoring excess arguments...\n");
    EXPECT_EQ(line("nothing"), "");
    EXPECT_TRUE(last_ok);
    EXPECT_EQ(line("nothing vms"), "current VM: recorder:1\nVM 0: localhost:8888\n");
}

TEST_F(ShellTest, AnAliasThatStartsWithItsOwnNameExpandsOnce)
{
    line("alias ls='ls -la'");
    // The expanded line is "ls -la" and its first word is not expanded again. The command takes
    // "-la" as a folder name, which makes the single expansion visible in the error.
    EXPECT_EQ(line("ls"), "ls: error: unable to open directory -la\n");
    // Through another alias: a -> b -> a stops at the command "a".
    line("alias a=b");
    line("alias b='a x'");
    EXPECT_EQ(line("a"), "a: command not found\n");
    line("alias st='st st'");
    EXPECT_EQ(line("st"), "st: command not found\n");
}

TEST(ShellLifecycle, InitRunAndExecuteBeforeAndAfter)
{
    Ruru_Shell shell;
    std::string result = "untouched", typed = "vms";
    // Before init, execute refuses the line and leaves the caller's result as it was.
    EXPECT_FALSE(shell.execute(typed, result));
    EXPECT_EQ(result, "untouched");
    testing::internal::CaptureStderr();
    // Without an interface run reports the problem and returns at once instead of waiting for
    // lines. The failed init after it does not stop a later init from succeeding.
    shell.run();
    EXPECT_FALSE(shell.init(nullptr, nullptr));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[ruru](via shell): shell not initialized...\n"
              "[ruru](via shell): NULL ui passed to Ruru_Shell::init...");

    std::string screen;
    // The shell owns the interface it is given, so it has to come from new. The second one further
    // down can live on the stack only because an initialised shell does not adopt it.
    auto* ui = new Scripted_UI({}, screen);
    ASSERT_TRUE(shell.init(nullptr, ui));
    EXPECT_EQ(shell.prompt, "ruru %> ");
    EXPECT_EQ(shell.variables["DEFAULT_CONTEXT"], "shell_global");
    // A second init changes nothing, also with another interface.
    Scripted_UI other({}, screen);
    EXPECT_TRUE(shell.init(nullptr, &other));
    EXPECT_EQ(shell.ui.get(), ui);
    EXPECT_EQ(shell.vm_list.size(), 1u);
    shell.run();
    EXPECT_EQ(screen, "welcome to ruru shell!\nruru %> ");
}

TEST(ShellLifecycle, CloseEndsTheLoopAfterItsResultAndNotesTheInProcessMachine)
{
    std::string screen;
    auto* shell = new Ruru_Shell;
    ASSERT_TRUE(shell->init(nullptr, new Scripted_UI({"close now", "vms"}, screen)));
    // Neither shell in this test is given a machine. The one published in g_shell gets the note
    // about the in-process VM, and the one executed while g_shell is null does not.
    g_shell.store(shell);
    shell->run();
    // Cleared before the delete so that g_shell never points at a destroyed shell.
    g_shell.store(nullptr);
    EXPECT_EQ(screen, "welcome to ruru shell!\nruru %> closing ruru shell...  bye!\n"
                      "(note: in-process VM still running, hit ctrl-c to exit)\n"
                      "close: warning: ignoring excess arguments...\n");
    delete shell;

    Ruru_Shell alone;
    std::string result, typed = "close";
    ASSERT_TRUE(alone.init(nullptr, new Scripted_UI({}, screen)));
    alone.execute(typed, result);
    EXPECT_EQ(result, "closing ruru shell...  bye!\n");
    // execute only raises the flag; it is the run loop that ends on it, which is why the "vms"
    // after "close now" above is never answered.
    EXPECT_TRUE(alone.stop);
}

// The stopper lambdas capture nothing, so they record the machines here. Clear it before each
// shell that is checked.
std::vector<Ruru_VM*> g_stopped;

TEST(ShellLifecycle, ExitAndQuitStopTheInProcessMachineThroughTheStopper)
{
    auto* machine = reinterpret_cast<Ruru_VM*>(0x1000); // never touched: the stopper only records it
    for (const char* word : {"exit", "quit"}) {
        g_stopped.clear();
        std::string screen;
        Ruru_Shell shell;
        shell.vm_stopper = [](Ruru_VM* vm) { g_stopped.push_back(vm); };
        ASSERT_TRUE(shell.init(machine, new Scripted_UI({std::string(word) + " now", "vms"}, screen)));
        shell.run();
        // "quit" warns under the name "exit", and the "vms" left in the script brings no further
        // prompt.
        EXPECT_EQ(screen, "welcome to ruru shell!\nruru %> exit: warning: ignoring excess arguments...\n");
        // Comparing the whole vector also proves that the stopper ran once, not twice.
        EXPECT_EQ(g_stopped, std::vector<Ruru_VM*>{machine});
    }
    // Without a machine there is nothing to stop.
    g_stopped.clear();
    Ruru_Shell shell;
    std::string screen, result, typed = "exit";
    shell.vm_stopper = [](Ruru_VM* vm) { g_stopped.push_back(vm); };
    ASSERT_TRUE(shell.init(nullptr, new Scripted_UI({}, screen)));
    EXPECT_TRUE(shell.execute(typed, result));
    EXPECT_EQ(result, "");
    EXPECT_TRUE(g_stopped.empty());
}

// The end of input says what happens: a script's end stops the machine
// started with the shell (the run would otherwise never end); a person's
// Ctrl-D closes the shell and leaves the machine running.
TEST(ShellLifecycle, EndOfInputSaysWhatHappensAndStopsTheMachineOnlyForAScript)
{
    auto* machine = reinterpret_cast<Ruru_VM*>(0x1000); // never touched: the stopper only records it
    // `person` becomes the interface's interactive() answer, which decides between stopping the
    // machine and only closing the shell. `stopped` expects exactly one call of the stopper.
    struct Row {
        const char* name;
        Ruru_VM* vm;
        bool person;
        std::deque<std::string> typed;
        std::string shown_after_welcome;
        bool stopped;
    };
    // A script's message follows the last prompt on the same line, while a person's starts on a
    // new one. Input that ends inside a block reports the unsent code first and then stops the
    // machine.
    const Row rows[] = {
        {"script, machine", machine, false, {"vms"},
         "ruru %> current VM: localhost:8888\nVM 0: localhost:8888\n"
         "ruru %> end of input: stopping the in-process VM...\n",
         true},
        {"script, no machine", nullptr, false, {}, "ruru %> ", false},
        {"script ending inside a block", machine, false, {"{", "foo"},
         "ruru %> code  1> code  1> end of input: the unfinished code block was not sent\n"
         "end of input: stopping the in-process VM...\n",
         true},
        {"person, machine", machine, true, {},
         "ruru %> \nend of input: closing ruru shell...  bye!\n"
         "(note: in-process VM still running, hit ctrl-c to exit)\n",
         false},
        {"person, no machine", nullptr, true, {}, "ruru %> \nend of input: closing ruru shell...  bye!\n", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        g_stopped.clear();
        std::string screen;
        Ruru_Shell shell;
        shell.vm_stopper = [](Ruru_VM* vm) { g_stopped.push_back(vm); };
        ASSERT_TRUE(shell.init(row.vm, new Scripted_UI(row.typed, screen, row.person)));
        shell.run();
        EXPECT_EQ(screen, "welcome to ruru shell!\n" + row.shown_after_welcome);
        EXPECT_EQ(g_stopped, row.stopped ? std::vector<Ruru_VM*>{machine} : std::vector<Ruru_VM*>{});
    }
}

TEST(ShellLifecycle, ShellThreadRunsTheShellAndDeletesTheProcessShell)
{
    std::string screen;
    auto* shell = new Ruru_Shell;
    ASSERT_TRUE(shell->init(nullptr, new Scripted_UI({"vms"}, screen)));
    g_shell.store(shell);
    LogCapture log;
    LogLevel level(5);
    // The routine is called directly on this thread, so it has finished when it returns. It
    // deletes the shell and clears g_shell, so the shell must come from new and must not be
    // deleted here.
    EXPECT_EQ(shell_cb(shell), nullptr);
    EXPECT_EQ(g_shell.load(), nullptr);
    EXPECT_NE(LogCapture::text().find("starting thread routine for shell..."), std::string::npos);
    EXPECT_NE(LogCapture::text().find("exiting thread routine for shell..."), std::string::npos);
    EXPECT_EQ(screen, "welcome to ruru shell!\nruru %> current VM: localhost:8888\nVM 0: localhost:8888\nruru %> ");
}

// --- code entry ---------------------------------------------------------------

class ShellCodeTest : public ShellTest {
protected:
    void SetUp() override
    {
        tmp = fresh_test_dir();
        // Set before the base SetUp, so the fixture's shell is already initialised with this
        // folder as TMPDIR.
        setenv("TMPDIR", tmp.c_str(), 1);
        ShellTest::SetUp();
    }
    void TearDown() override { unsetenv("TMPDIR"); }

    // Runs `typed` through the loop; returns the screen.
    std::string session(std::deque<std::string> typed)
    {
        std::string shown;
        Ruru_Shell s;
        EXPECT_TRUE(s.init(nullptr, new Scripted_UI(std::move(typed), shown)));
        // init makes localhost:8888 the current machine, so the recorder can only be put in
        // afterwards.
        s.current_vm = std::make_unique<Recording_VM>(seen, true);
        s.run();
        // The shell dies with this call, so its code and its stored blocks are copied out for the
        // test to look at.
        last_code = s.code;
        last_saved = s.saved_code;
        return shown;
    }

    std::string tmp;
    std::string last_code;
    std::map<std::string, std::string> last_saved;
};

TEST_F(ShellCodeTest, ABlockShowsTheCodePromptsAndIsSentBetweenItsBraces)
{
    // The number in the code prompt is the depth of open braces: "{" gives 1, the line with "if"
    // raises it to 2, its "}" brings it back to 1, and the last "}" returns to the normal prompt.
    EXPECT_EQ(session({"  {", "<<< 1 >>>;", "  if (x) {", "  }", "}"}),
              "welcome to ruru shell!\nruru %> code  1> code  1> code  2> code  1> ruru %> ");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].what, "add");
    ASSERT_EQ(seen[0].args.size(), 1u);
    // The text begins with a newline because nothing follows the opening brace on its line. The
    // spaces before that brace and the closing brace itself are left out.
    EXPECT_EQ(seen[0].file_texts[0], "\n<<< 1 >>>;\n  if (x) {\n  }\n");
    EXPECT_EQ(last_code, "\n<<< 1 >>>;\n  if (x) {\n  }\n");
}

TEST_F(ShellCodeTest, BlockEdges)
{
    struct Row {
        std::deque<std::string> typed;
        std::string sent;             // text of the one file sent
        std::string stored_name;      // empty: nothing stored
    };
    // A block on one line is sent without added newlines. After the closing brace only the first
    // word counts as the name, so "keep more" stores under "keep", and a named block is still
    // sent.
    const std::vector<Row> rows = {
        {{"{ <<< 2 >>>; }"}, " <<< 2 >>>; ", ""},
        {{"{ a { b } c } keep more"}, " a { b } c ", "keep"},
        // Two opening braces on a line count once, so one "}" closes.
        {{"{ {", "x", "}"}, " {\nx\n", ""},
        // The name is run as part of a line: quotes do not keep it whole.
        {{"{", "y", "} 'quoted name'"}, "\ny\n", "quoted"},
        // Words, aliases and commands are not looked at inside a block.
        {{"{", "vms", "exit", "}"}, "\nvms\nexit\n", ""},
    };
    for (const Row& row : rows) {
        // Each session has a fresh shell, but the recorded requests belong to the fixture and
        // would pile up from row to row.
        seen.clear();
        session(row.typed);
        ASSERT_EQ(seen.size(), 1u) << row.typed.front();
        EXPECT_EQ(seen[0].file_texts[0], row.sent) << row.typed.front();
        if (row.stored_name.empty()) EXPECT_TRUE(last_saved.empty());
        else EXPECT_EQ(last_saved[row.stored_name], row.sent);
    }
}

TEST_F(ShellCodeTest, EndOfInputInsideABlockSendsNothing)
{
    EXPECT_EQ(session({"{", "x"}), "welcome to ruru shell!\nruru %> code  1> code  1> "
                                   "end of input: the unfinished code block was not sent\n");
    EXPECT_TRUE(seen.empty());
}

TEST_F(ShellCodeTest, TheResultOfABlockWithANameIsThatOfStoringIt)
{
    record_requests(false);
    // The send fails here too, but storing the block replaces that result with its own empty one.
    // The same block without a name shows the failure.
    EXPECT_EQ(line("{ <<< 3 >>>; } name"), "");
    EXPECT_EQ(shell.saved_code["name"], " <<< 3 >>>; ");
    EXPECT_EQ(line("{ <<< 3 >>>; }"), "add: error: command failed\n");
    EXPECT_EQ(shell.prompt, "ruru %> ");
}

TEST_F(ShellCodeTest, CodeFilesAreMadeInAPrivateFolderAndRemoved)
{
    // Declared outside the inner scope because the folder's removal can only be checked once the
    // shell is destroyed.
    std::string folder;
    {
        Ruru_Shell s;
        std::string shown;
        ASSERT_TRUE(s.init(nullptr, new Scripted_UI({}, shown)));
        s.current_vm = std::make_unique<Recording_VM>(seen, true);
        std::string typed = "{ <<< 4 >>>; }", result;
        s.execute(typed, result);
        typed = "{ <<< 5 >>>; }";
        s.execute(typed, result);
        ASSERT_EQ(seen.size(), 2u);
        std::filesystem::path first = seen[0].args[0], second = seen[1].args[0];
        // The recorder read the file while the request was being made; by the time execute
        // returns, the file is gone.
        EXPECT_EQ(seen[0].file_texts[0], " <<< 4 >>>; ");
        EXPECT_NE(first, second);
        EXPECT_FALSE(std::filesystem::exists(first));
        EXPECT_FALSE(std::filesystem::exists(second));
        folder = first.parent_path().string();
        EXPECT_EQ(first.parent_path(), second.parent_path());
        EXPECT_EQ(std::filesystem::path(folder).parent_path(), std::filesystem::path(tmp));
        struct stat info {};
        ASSERT_EQ(stat(folder.c_str(), &info), 0);
        // Only the owner may list, enter or write the folder that holds the code.
        EXPECT_EQ(info.st_mode & 0777, 0700u);
    }
    EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST_F(ShellCodeTest, AFolderThatCannotBeMadeIsReportedAndTheBlockKept)
{
    // The parent "missing" does not exist, so no folder can be created below it. init still
    // succeeds, and the problem appears as the result of the block.
    setenv("TMPDIR", (tmp + "/missing/deeper").c_str(), 1);
    Ruru_Shell s;
    std::string shown;
    ASSERT_TRUE(s.init(nullptr, new Scripted_UI({}, shown)));
    std::string typed = "{ <<< 6 >>>; }", result;
    // The call counts as successful although the block was not sent; only the result text tells of
    // the failure.
    EXPECT_TRUE(s.execute(typed, result));
    EXPECT_EQ(result, "shell: error: unable to generate tmpfile name\n");
    EXPECT_EQ(s.code, " <<< 6 >>>; ");
    EXPECT_EQ(s.prompt, "ruru %> ");
}

} // namespace
