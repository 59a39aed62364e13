// The shell's commands in this process: the shred commands against a
// recording machine, the VM list, the folder, alias and script commands.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "shell_fixture.h"
#include "test_dir.h"

namespace {

// One typed line and what must come of it. An empty `request` means the line has to be refused
// before the machine is asked, and `args` is then not compared.
struct Shred_Row {
    std::string typed;
    std::string request;    // what the machine was asked, empty for nothing
    std::vector<std::string> args;
    std::string result;
    bool ok;
};

TEST_F(ShellTest, ShredCommandsTable)
{
    // Short and long spellings must send the same request, as with `+` and `add` or `=` and
    // `replace`. The commands differ on excess words: `^ x` and `removeall x` are refused with a
    // usage line and send nothing, while `-- x` and `kill x` are still sent, succeed and add a
    // warning.
    const std::vector<Shred_Row> rows = {
        {"+ a.rr b.rr:1:2", "add", {"a.rr", "b.rr:1:2"}, "", true},
        {"add a.rr", "add", {"a.rr"}, "", true},
        {"+", "", {}, "usage: add file ...\n", false},
        {"- 1 2", "remove", {"1", "2"}, "", true},
        {"remove", "", {}, "usage: remove shred_number ...\n", false},
        {"status", "status", {}, "", true},
        {"^ x", "", {}, "usage: status\n", false},
        {"removeall", "removeall", {}, "", true},
        {"removeall x", "", {}, "usage removeall\n", false},
        {"--", "removelast", {}, "", true},
        {"-- x", "removelast", {}, "removelast: warning: ignoring excess arguments...\n", true},
        {"replace 3 f.rr", "replace", {"3", "f.rr"}, "", true},
        {"= 3 f.rr", "replace", {"3", "f.rr"}, "", true},
        {"kill", "kill", {}, "", true},
        {"kill x", "kill", {}, "kill: warning: ignoring excess arguments...\n", true},
    };
    for (const Shred_Row& row : rows) {
        // Requests pile up in `seen` across lines, so it is emptied for the count below to cover
        // this row alone.
        seen.clear();
        EXPECT_EQ(line(row.typed), row.result) << row.typed;
        EXPECT_EQ(last_ok, row.ok) << row.typed;
        if (row.request.empty()) {
            EXPECT_TRUE(seen.empty()) << row.typed;
            continue;
        }
        // ASSERT rather than EXPECT: the next checks index `seen[0]`, which must not be reached
        // when nothing was recorded.
        ASSERT_EQ(seen.size(), 1u) << row.typed;
        EXPECT_EQ(seen[0].what, row.request) << row.typed;
        EXPECT_EQ(seen[0].args, row.args) << row.typed;
    }
}

TEST_F(ShellTest, ShredCommandsFailWhenNothingWentOut)
{
    // From here on the recording machine reports each request as not sent, which the commands must
    // turn into their own error line and a false `last_ok`.
    record_requests(false);
    // The `-- x` row fixes the order of two messages: the failure comes first, and the warning
    // about the excess word still follows it.
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"+ a.rr", "add: error: command failed\n"},
        {"- 1", "remove: error: command failed\n"},
        {"status", "status: error: command failed\n"},
        {"removeall", "removeall: error: command failed\n"},
        {"-- x", "removelast: error: command failed\nremovelast: warning: ignoring excess arguments...\n"},
        {"replace 1 a.rr", "replace: error: command failed\n"},
        {"kill", "kill: error: command failed\n"},
    };
    for (const auto& [typed, result] : rows) {
        EXPECT_EQ(line(typed), result) << typed;
        EXPECT_FALSE(last_ok) << typed;
    }
}

TEST_F(ShellTest, ShredCommandsWithoutAMachine)
{
    // Leaves the shell with no current machine while the saved list stays as it was. That is why
    // `vms` below prints VM 0 but no "current VM:" line, and why `vm +` has nothing to save.
    shell.current_vm.reset();
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"+ a.rr", "add: error: not attached to a VM\n"},
        {"- 1", "remove: error: not attached to a VM\n"},
        {"status", "status: error: not attached to a VM\n"},
        {"removeall", "removeall: error: not attached to a VM\n"},
        {"--", "removelast: error: not attached to a VM\n"},
        {"replace 1 a.rr", "replace: error: not attached to a VM\n"},
        {"vms", "VM 0: localhost:8888\n"},
        {"vm +", "error: no VM to save\n"},
    };
    for (const auto& [typed, result] : rows) EXPECT_EQ(line(typed), result) << typed;
}

TEST(ShellNetworkVM, ReplaceChecksItsWordsBeforeSending)
{
    // Nothing listens on port 1 of the loopback address.
    Ruru_Shell_Network_VM vm("127.0.0.1", 1);
    std::string result;
    testing::internal::CaptureStderr();
    // Replacing takes a shred number and a file, so the single word "3" is too few. The complaint
    // must arrive in `result` alone; the empty standard error shows that nothing else was reported
    // on the way.
    EXPECT_FALSE(vm.replace_shred({"3"}, result));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(result, "replace: error: insufficient arguments...\n");
    EXPECT_EQ(vm.fullname(), "127.0.0.1:1");
    // A copy has to carry both the host and the port along.
    EXPECT_EQ(vm.copy()->fullname(), "127.0.0.1:1");
}

// One attach command, its output and the machine that must be current once it has run; a refused
// attach leaves the one from before.
struct Attach_Row {
    std::string typed;
    std::string result;
    std::string current; // the current VM afterwards
};

TEST_F(ShellTest, AttachTable)
{
    // A missing host means localhost and a missing port 8888. The port is read from the leading
    // number, so `12ab` gives 12 and `+7` gives 7, though the message repeats the text as typed.
    // Valid ports run from 1 to 65535. 4294975184 is 2^32 + 7888, so it would pass as port 7888 if
    // it were cut to 32 or 16 bits before the range check; the 23-digit row does not even fit 64
    // bits.
    const std::vector<Attach_Row> rows = {
        {"vm @", "localhost:8888 is now current VM\n", "localhost:8888"},
        {"vm attach box", "box:8888 is now current VM\n", "box:8888"},
        {"vm @ box:9000 more", "box:9000 is now current VM\nwarning: ignoring excess arguments...\n", "box:9000"},
        {"vm @ box:65535", "box:65535 is now current VM\n", "box:65535"},
        {"vm @ box:12ab", "box:12ab is now current VM\n", "box:12"},
        {"vm @ box:+7", "box:+7 is now current VM\n", "box:7"},
        {"vm @ box:", "error: invalid port ''\nerror: unable to attach to box:\n", "recorder:1"},
        {"vm @ box:x", "error: invalid port 'x'\nerror: unable to attach to box:x\n", "recorder:1"},
        {"vm @ box:0", "error: invalid port '0'\nerror: unable to attach to box:0\n", "recorder:1"},
        {"vm @ box:-5", "error: invalid port '-5'\nerror: unable to attach to box:-5\n", "recorder:1"},
        {"vm @ box:65536", "error: invalid port '65536'\nerror: unable to attach to box:65536\n", "recorder:1"},
        {"vm @ box:4294975184", "error: invalid port '4294975184'\nerror: unable to attach to box:4294975184\n",
         "recorder:1"},
        {"vm @ box:99999999999999999999999", "error: invalid port '99999999999999999999999'\n"
                                             "error: unable to attach to box:99999999999999999999999\n",
         "recorder:1"},
        {"vm @ box:0 more", "error: invalid port '0'\nerror: unable to attach to box:0\n"
                            "warning: ignoring excess arguments...\n", "recorder:1"},
    };
    for (const Attach_Row& row : rows) {
        // Makes `recorder:1` current again before each row. Without it the `box:` row would find
        // `box:7` left by the row before it, and a failed attach could not be told from one that
        // changed the machine.
        record_requests(true);
        EXPECT_EQ(line(row.typed), row.result) << row.typed;
        EXPECT_EQ(shell.current_vm->fullname(), row.current) << row.typed;
        // Attaching alone must not add to the saved list, which keeps its one first entry.
        EXPECT_EQ(shell.vm_list.size(), 1u);
    }
}

TEST_F(ShellTest, AttachAndSaveSavesOnlyAMachineItAttachedTo)
{
    // A port out of range must stop the save as well as the attach, so the list does not grow and
    // the next successful save still gets number 1.
    EXPECT_EQ(line("vm @+ box:70000"), "error: invalid port '70000'\nerror: unable to attach to box:70000\n");
    EXPECT_EQ(shell.vm_list.size(), 1u);
    EXPECT_EQ(line("vm @+ box:7000"), "box:7000 saved as VM 1\n");
    // The same address may be saved twice: VM 0 is already localhost:8888, and this adds it again
    // as VM 2.
    EXPECT_EQ(line("vm @+"), "localhost:8888 saved as VM 2\n");
    EXPECT_EQ(line("vms"), "current VM: localhost:8888\nVM 0: localhost:8888\nVM 1: box:7000\nVM 2: localhost:8888\n");
}

TEST_F(ShellTest, ListRemoveAndSwap)
{
    line("vm @ one:1");
    EXPECT_EQ(line("vm + x"), "one:1 saved as VM 1\nwarning: ignoring excess arguments...\n");
    // Each word is handled by itself, so the bad ones do not stop the others. 0 is removed, 7 and
    // x are reported, and `1z` counts as 1 and is removed too, which leaves the list empty for the
    // next line.
    EXPECT_EQ(line("vm - 0 7 x 1z"), "error: invalid VM id: 7\nerror: invalid VM id: x\n");
    EXPECT_EQ(line("vm list"), "current VM: one:1\n");
    EXPECT_EQ(line("vm remove 0"), "error: invalid VM id: 0\n");
    line("vm @ two:2");
    line("vm add");
    line("vm @ three:3");
    // Numbers of removed entries are not given out again: two:2 becomes VM 2 although the list was
    // empty. three:3 is current but was not saved, so it has no entry.
    EXPECT_EQ(line("vms"), "current VM: three:3\nVM 2: two:2\n");
    EXPECT_EQ(line("vm < 2 more"), "current VM is now two:2\nwarning: ignoring excess arguments...\n");
    EXPECT_TRUE(last_ok); // "vm" itself always succeeds
    EXPECT_EQ(line("vm swap 0"), "error: invalid VM: 0\n");
    EXPECT_EQ(line("vm <- -1"), "error: invalid VM: -1\n");
    EXPECT_EQ(line("vm swap"), "error: too few arguments...\n");
    // The three failed swaps left the current machine alone. three:3 is gone for good, since
    // swapping does not save the machine it replaces.
    EXPECT_EQ(line("vms"), "current VM: two:2\nVM 2: two:2\n");
    // The current machine is a copy: emptying its entry leaves it.
    line("vm - 2");
    EXPECT_EQ(line("vms"), "current VM: two:2\n");
}

TEST_F(ShellTest, SwapWithoutDigitsTakesVMZero)
{
    // Unlike `vm - x`, which reports an invalid id, a swap reads a word without digits as 0. It
    // succeeds here because VM 0 exists.
    EXPECT_EQ(line("vm swap abc"), "current VM is now localhost:8888\n");
    EXPECT_EQ(line("vm"), "usage: vm [command] [args] ...\n");
    EXPECT_EQ(line("vm frob"), "error: vm frob: command not found\n");
}

// --- folders, aliases, scripts --------------------------------------------------

class ShellFolderTest : public ShellTest {
protected:
    // The current folder belongs to the whole process, so the old one is noted before the change
    // and TearDown goes back to it; otherwise later tests would start in this test's folder.
    void SetUp() override
    {
        ShellTest::SetUp();
        start = std::filesystem::current_path();
        folder = fresh_test_dir();
        std::filesystem::current_path(folder);
    }
    void TearDown() override { std::filesystem::current_path(start); }

    // Replaces the file if it exists. Binary mode keeps line feeds as given, and the temporary
    // stream closes at the end of the statement, so the text is in the file before the next
    // command reads it.
    void write(const std::string& name, const std::string& text) { std::ofstream(name, std::ios::binary) << text; }
    // Makes listings comparable whatever order the entries come in. A blank line becomes an empty
    // string, and text after the last line feed is dropped: "b\n\na\nc" gives "", "a", "b".
    static std::vector<std::string> sorted_lines(const std::string& text)
    {
        std::vector<std::string> lines;
        std::string::size_type at = 0, end;
        while ((end = text.find('\n', at)) != std::string::npos) {
            lines.push_back(text.substr(at, end - at));
            at = end + 1;
        }
        std::sort(lines.begin(), lines.end());
        return lines;
    }

    std::filesystem::path start;
    std::string folder;
};

TEST_F(ShellFolderTest, LsListsOneOrSeveralFolders)
{
    std::filesystem::create_directories("d1/x");
    std::filesystem::create_directories("d2");
    write("d2/y.rr", "");
    EXPECT_EQ(sorted_lines(line("ls")), (std::vector<std::string>{".", "..", "d1", "d2"}));
    EXPECT_EQ(sorted_lines(line("ls d1")), (std::vector<std::string>{".", "..", "x"}));
    // With several folders each listing gets a heading, and a missing one among them must not
    // disturb the first.
    EXPECT_EQ(line("ls d1 nope d2").substr(0, 4), "d1:\n");
    std::string both = line("ls d1 d2");
    // The second heading splits the output, so each folder's entries can be checked apart. The
    // empty string expected in the first part is the blank line that closes a listing; the last
    // listing ends with one as well.
    size_t second = both.find("d2:\n");
    ASSERT_NE(second, std::string::npos);
    EXPECT_EQ(sorted_lines(both.substr(0, second)), (std::vector<std::string>{"", ".", "..", "d1:", "x"}));
    EXPECT_EQ(both.substr(both.size() - 2), "\n\n");
    EXPECT_EQ(line("ls nope"), "ls: error: unable to open directory nope\n");
    // A folder that cannot be opened is only reported; the command itself still counts as
    // successful.
    EXPECT_TRUE(last_ok);
}

TEST_F(ShellFolderTest, CdAndPwd)
{
    std::filesystem::create_directories("home/sub");
    std::string home = folder + "/home";
    setenv("HOME", home.c_str(), 1);
    EXPECT_EQ(line("cd"), "");
    EXPECT_EQ(line("pwd"), home + "\n");
    // `cd` drops excess words silently, whereas `pwd` warns about them.
    EXPECT_EQ(line("cd sub ignored"), "");
    EXPECT_EQ(line("pwd x"), home + "/sub\npwd: warning: ignoring excess arguments...\n");
    EXPECT_EQ(line("cd nowhere"), "cd: error: command failed\n");
    EXPECT_FALSE(last_ok);
    // Without HOME a bare `cd` has nowhere to go. It must fail and stay put, as the last `pwd`
    // shows.
    unsetenv("HOME");
    EXPECT_EQ(line("cd"), "cd: error: command failed\n");
    EXPECT_FALSE(last_ok);
    EXPECT_EQ(line("pwd"), home + "/sub\n");
}

TEST_F(ShellFolderTest, AliasListsDefinesAndRemoves)
{
    line("alias zed='vm list' alpha=status");
    line("alias mid=");
    // The list is sorted by name, not by order of definition, and an alias with an empty value is
    // kept and shown.
    EXPECT_EQ(line("alias"), "alias alpha='status'\nalias mid=''\nalias zed='vm list'\n");
    EXPECT_EQ(line("alias zed nope"), "alias zed='vm list'\nalias: error: alias nope not found\n");
    // Only the first `=` separates name from value, so zed now stands for `a=b`, replacing its old
    // value.
    line("alias zed=a=b");
    EXPECT_EQ(line("alias zed"), "alias zed='a=b'\n");
    // The unknown name is reported, but zed is still removed, as the final list confirms.
    EXPECT_EQ(line("unalias zed nope"), "error: alias nope not found\n");
    EXPECT_EQ(line("unalias"), "");
    EXPECT_EQ(line("alias"), "alias alpha='status'\nalias mid=''\n");
}

TEST_F(ShellFolderTest, SourceRunsEachLineAsTyped)
{
    write("setup.txt", "alias q=vms\nq\nnosuch\n");
    // The alias made by the first line already works in the second, so the lines run in this same
    // shell. Output of the files is joined in order, and a missing file adds its error without a
    // line feed.
    EXPECT_EQ(line("source setup.txt missing.txt"),
              "current VM: recorder:1\nVM 0: localhost:8888\nnosuch: command not found\n"
              "error: unable to open file missing.txt");
    // A block read from a file keeps each line's newline.
    write("block.txt", "{\nfoo\n} kept\n");
    EXPECT_EQ(line(". block.txt"), "");
    // The word after the closing brace is the name the block is saved under.
    EXPECT_EQ(shell.saved_code["kept"], "\n\nfoo\n\n");
    // A long line is read whole, also the last one without a line feed.
    write("long.txt", std::string(3000, 'w') + "\n" + std::string(300, 'v'));
    EXPECT_EQ(line("source long.txt"),
              std::string(3000, 'w') + ": command not found\n" + std::string(300, 'v') + ": command not found\n");
}

TEST_F(ShellFolderTest, ASourceLoopEndsAtTheNestingLimit)
{
    write("loop.txt", "vm +\nsource loop.txt\n");
    write("a.txt", "source b.txt\n");
    write("b.txt", "source a.txt\n");
    std::string result = line("source loop.txt");
    // Each level saves the current machine once before it sources the file again, so the list
    // length counts the levels that really ran: the first entry plus one per permitted level.
    EXPECT_EQ(shell.vm_list.size(), 1u + RURU_SHELL_MAX_SOURCE_DEPTH);
    std::string limit = "error: unable to source loop.txt: more than " +
                        std::to_string(RURU_SHELL_MAX_SOURCE_DEPTH) + " files nested\n";
    // Only the end is compared, because the messages of the saves come before it.
    EXPECT_EQ(result.substr(result.size() - limit.size()), limit);
    // Every level must give its count back on the way out, or later source commands would meet the
    // limit too early.
    EXPECT_EQ(shell.source_depth, 0);
    // The name in the message depends on the limit being even: with 4, the files a, b, a, b open
    // and the fifth, a.txt, is refused. An odd limit would name b.txt instead.
    EXPECT_EQ(line("source a.txt"), "error: unable to source a.txt: more than " +
                                        std::to_string(RURU_SHELL_MAX_SOURCE_DEPTH) + " files nested\n");
    // The first 23 characters are exactly the first line; the long list of saved machines after it
    // is left out.
    EXPECT_EQ(line("vms").substr(0, 23), "current VM: recorder:1\n");
}

} // namespace
