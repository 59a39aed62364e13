// Machine: programs add, replace and remove shreds and ask for the status
// through command records the receiver carries out at once.
#include <fstream>

#include "stdlib_fixture.h"
#include "ruru_otf.h"
#include "test_dir.h"
#include "ulib_machine.h"

namespace {

using testing::HasSubstr;
using testing::Not;

class MachineLib : public LibTest {
protected:
    // Both programs wait a full second, far longer than the few samples the test programs let
    // pass. They are therefore still running when they are replaced or removed, and "child ends"
    // is not expected in the output.
    void SetUp() override
    {
        LibTest::SetUp();
        dir = fresh_test_dir();
        write("child.rr", "<<< \"child\", me.id() >>>; 1::second => now; <<< \"child ends\" >>>;");
        write("other.rr", "<<< \"other\", me.id(), me.args(), me.arg(0) >>>; 1::second => now;");
    }

    // The temporary stream closes at the end of the statement, so the file is complete before a
    // program asks for it.
    void write(const std::string& name, const std::string& text) { std::ofstream(dir + "/" + name) << text; }
    std::string path(const std::string& name) const { return dir + "/" + name; }

    std::string dir;
};

// The calling program is shred 1, so the added one gets id 2. Each wait of one sample lets the new
// shred run and print before the next command. Replacing keeps the id, and the text after the
// colon reaches other.rr as its single argument, x.
TEST_F(MachineLib, AddReplaceRemoveAndStatusAnswerAsTheMachineDoes)
{
    // The status listing goes to stdout, apart from the program output that run returns, so it
    // needs its own capture.
    testing::internal::CaptureStdout();
    const std::string out = run("Machine.add(\"" + path("child.rr") + "\") => int id;\n"
                                "<<< \"add\", id >>>;\n"
                                "1::samp => now;\n"
                                "<<< \"status\", Machine.status() >>>;\n"
                                "Machine.replace(id, \"" + path("other.rr") + ":x\") => int r;\n"
                                "<<< \"replace\", r == id >>>;\n"
                                "1::samp => now;\n"
                                "<<< \"remove\", Machine.remove(id) == id >>>;\n"
                                "<<< \"remove again\", Machine.remove(id) >>>;\n");
    const std::string status = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "[ruru](VM): sporking incoming shred: 2 (child.rr)...\n"
                   "add 2 \n"
                   "child 2 \n"
                   "status -16 \n"
                   "[ruru](VM): replacing shred 2 (child.rr) with 2 (other.rr)...\n"
                   "replace 1 \n"
                   "other 2 1 x \n"
                   "[ruru](VM): removing shred: 2 (other.rr)...\n"
                   "remove 1 \n"
                   "[ruru](VM): cannot remove: no shred with id 2...\n"
                   "remove again 0 \n");
    // The machine's status lists both shreds, the new one under its file.
    EXPECT_THAT(status, HasSubstr("[shred id]: 1  [source]: t.rr"));
    EXPECT_THAT(status, HasSubstr("[shred id]: 2  [source]: child.rr"));
}

TEST_F(MachineLib, AFileThatDoesNotCompileGivesZero)
{
    write("broken.rr", "int x = ;");
    // The program that asked carries on after the compile error and prints the 0 it was given in
    // place of an id.
    const std::string out = run("<<< \"add\", Machine.add(\"" + path("broken.rr") + "\") >>>;");
    EXPECT_THAT(out, HasSubstr("broken.rr]:"));
    EXPECT_THAT(out, HasSubstr("add 0 \n"));
}

// The record's text holds 511 characters and the terminating zero. A
// longer path is refused instead of being cut to another file's name.
TEST_F(MachineLib, APathTooLongForTheRecordIsRefused)
{
    // The slash and 511 letters make 512 characters, one more than fits.
    const std::string too_long = "/" + std::string(511, 'p');
    const std::string out = run("<<< \"add\", Machine.add(\"" + too_long + "\") >>>;\n"
                                "<<< \"replace\", Machine.replace(1, \"" + too_long + "\") >>>;\n");
    EXPECT_THAT(out, HasSubstr("[ruru](via Machine): add: path of 512 characters is too long (at most 511)...\n"
                               "add 0 \n"
                               "[ruru](via Machine): replace: path of 512 characters is too long (at most 511)...\n"
                               "replace 0 \n"));
    // A message about a missing file would mean that the path was looked up before its length was
    // refused.
    EXPECT_THAT(out, Not(HasSubstr("no such file")));
}

TEST(MachineRecord, CarriesTheCommandTheIdAndThePathWithItsZero)
{
    Net_Msg msg;
    // Exactly the longest path allowed. Reading the text back as a C string gives an equal value
    // only if the zero follows right after the 511th character.
    const std::string fits(511, 'f');
    ASSERT_TRUE(machine_fill_msg(msg, MSG_TYPE_REPLACE, 7, &fits, "replace"));
    EXPECT_EQ(msg.marker, NET_MSG_MARKER);
    EXPECT_EQ(msg.command, static_cast<uint32_t>(MSG_TYPE_REPLACE));
    EXPECT_EQ(msg.argument, 7u);
    EXPECT_EQ(msg.remaining, 0u) << "the receiver reads the file itself";
    EXPECT_EQ(msg.read_count, 0u);
    EXPECT_EQ(msg.chunk_length, 0u);
    EXPECT_EQ(std::string(msg.text), fits);

    // The same record is filled again with no path, so the first character must be cleared.
    // Otherwise the long path from the earlier command would still be there.
    ASSERT_TRUE(machine_fill_msg(msg, MSG_TYPE_STATUS, 0, nullptr, "status"));
    EXPECT_EQ(msg.text[0], '\0');

    const std::string too_long(512, 'f');
    LogCapture::mark();
    EXPECT_FALSE(machine_fill_msg(msg, MSG_TYPE_ADD, 0, &too_long, "add"));
    LogCapture::since_mark();
}

// At namespace scope so that the hook's lambda can write it without a capture. The value -1 means
// that the hook has not been called.
int g_exit_status = -1;

// Crash ends the engine as a kill does: through the host's exit hook, and
// the calling shred goes no further.
TEST_F(MachineLib, CrashEndsTheEngineThroughTheHost)
{
    g_exit_status = -1;
    ruru_set_exit_hook([](int status) { g_exit_status = status; });
    LogCapture::mark();
    const std::string out = run("<<< \"before\" >>>; Machine.crash(); <<< \"after\" >>>;");
    const std::string err = LogCapture::since_mark();
    // The hook is removed before the checks, so it does not stay in place for later tests.
    ruru_set_exit_hook(nullptr);
    EXPECT_EQ(g_exit_status, 1);
    EXPECT_THAT(err, HasSubstr("[ruru]: crashing...\n"));
    EXPECT_THAT(out, HasSubstr("before"));
    EXPECT_THAT(out, Not(HasSubstr("after")));
}

TEST_F(MachineLib, ProgramsReachMachineUnderItsOldNameWithAReport)
{
    // The listing itself is not checked here, and the capture keeps it out of the test output. A
    // single printed value appears with its type, hence the form of the last expectation.
    testing::internal::CaptureStdout(); // the status listing
    const std::string out = run("<<< machine.status() >>>;");
    testing::internal::GetCapturedStdout();
    EXPECT_THAT(out, HasSubstr("deprecated: 'machine' --> use: 'Machine'..."));
    EXPECT_THAT(out, HasSubstr("-16 :(int)"));
}

} // namespace
