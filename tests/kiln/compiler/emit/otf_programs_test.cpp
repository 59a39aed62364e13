// The on-the-fly receiver in process with real programs: add, replace and
// remove records name .rr files that the compile the driver installs turns
// into code, and the machine runs them.
#include <fstream>

#include "emit_fixture.h"
#include "machine_engine.h"
#include "ruru_otf.h"
#include "test_dir.h"

namespace {

// A machine that runs (no audio, not halting) with a started compiler.
class OtfPrograms : public MachineEngineTest {
protected:
    OtfPrograms() : MachineEngineTest(false) {}

    void SetUp() override
    {
        MachineEngineTest::SetUp();
        // A fatal assertion in the base SetUp ends only that function, not this one, so the test
        // must stop here before it touches a machine that may not have been set up.
        if (HasFatalFailure()) return;
        vm->m_is_running = true;
        m_dir = fresh_test_dir();
        // Whatever starting the machine and compiler logged is dropped, so a test that searches
        // the log finds only what its own records caused.
        LogCapture::text().clear();
    }

    std::string source(const std::string& name, const std::string& text)
    {
        const std::string path = m_dir + "/" + name;
        // The stream is a temporary that closes at the end of this statement, so the text is on
        // disk before the path is handed to a compile.
        std::ofstream(path) << text;
        return path;
    }

    // Hands one record to the receiver as the Machine class does (at once,
    // on the machine's thread); the result, with standard error kept.
    t_RRUINT process(uint32_t command, uint32_t argument, const std::string& text = "", bool immediate = true)
    {
        // The braces zero the whole record, and the text copied in below relies on that for its
        // terminator.
        Net_Msg msg{};
        msg.marker = NET_MSG_MARKER;
        msg.command = command;
        msg.argument = argument;
        msg.remaining = NET_NO_DATA;
        // std::string::copy writes no terminator. Stopping one byte short leaves the zeroed last
        // byte in place, so a text that is too long is cut but still ends.
        text.copy(msg.text, sizeof msg.text - 1);
        ::testing::internal::CaptureStderr();
        // In the tests below, an immediate add or replace gives the shred's id and a remove gives
        // the id it removed; 0 means the record was refused. A queued add gives 1 before any shred
        // exists.
        const t_RRUINT result = otf_process_msg(vm, &compiler, &msg, immediate, nullptr);
        m_stderr = ::testing::internal::GetCapturedStderr();
        return result;
    }

    // Runs the machine for `samples` and returns what the programs printed.
    std::string run(t_RRINT samples)
    {
        // This also discards what process() logged, so checks on compile errors or sporking
        // messages have to come before the next run().
        LogCapture::text().clear();
        vm->run(samples);
        return LogCapture::text();
    }

    LogCapture capture;
    std::string m_dir;
    std::string m_stderr;
};

size_t count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    // The search resumes one character after each match, so overlapping matches count too: "aa" is
    // found twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
    return n;
}

// The program prints at once and then every 4 samples, and its loop has no end, so its shred stays
// until it is replaced or removed. The text is a printf format: a literal percent sign added here
// would have to be doubled.
const char* const kTicker = "while (true) { <<< \"%s\", now >>>; 4::samp => now; }";

std::string ticker(const char* name)
{
    // The pattern takes 49 characters besides the name, so a name of up to 78 fits; snprintf would
    // cut a longer one and leave a broken program.
    char buf[128];
    std::snprintf(buf, sizeof buf, kTicker, name);
    return buf;
}

} // namespace

TEST_F(OtfPrograms, AddRunsTheCompiledFileWithItsArguments)
{
    // (Programs here make no objects: what their variables hold when they
    // end is never released, and this process checks for leaks.)
    const std::string path = source("add.rr", "<<< \"args\", me.args() >>>;\n3::samp => now;\n<<< \"ends at\", now >>>;\n");
    // Colons after the path separate the program's arguments, which reach the shred as strings:
    // the 2 arrives as "2".
    const t_RRUINT id = process(MSG_TYPE_ADD, 0, path + ":hello:2");
    ASSERT_EQ(id, 1u) << m_stderr << LogCapture::text();
    EXPECT_NE(LogCapture::text().find("[ruru](VM): sporking incoming shred: 1 (add.rr)..."), std::string::npos)
        << LogCapture::text();
    Ruru_VM_Shred* shred = vm->shreduler()->lookup(id);
    ASSERT_NE(shred, nullptr);
    EXPECT_NE(shred->name.find("add.rr"), std::string::npos) << shred->name;
    EXPECT_EQ(shred->args, (std::vector<std::string>{"hello", "2"}));

    // The program waits 3 samples, so 10 are enough for it to finish; the shred is then looked up
    // again by id rather than through the earlier pointer.
    const std::string out = run(10);
    EXPECT_NE(out.find("args 2"), std::string::npos) << out;
    EXPECT_NE(out.find("ends at 3.000000"), std::string::npos) << out;
    EXPECT_EQ(vm->shreduler()->lookup(id), nullptr) << "the shred ended with its code";
}

TEST_F(OtfPrograms, ReplaceTakesOverTheIdAndRemoveEndsTheShred)
{
    ASSERT_EQ(process(MSG_TYPE_ADD, 0, source("a.rr", ticker("tick a"))), 1u) << m_stderr;
    std::string out = run(6);
    // Within 6 samples the ticks fall at 0 and 4; the next would be at 8.
    EXPECT_EQ(count(out, "tick a"), 2u) << out;

    // For a replace the argument is the id of the shred to take over, and the new shred answers to
    // that same id.
    ASSERT_EQ(process(MSG_TYPE_REPLACE, 1, source("b.rr", ticker("tick b"))), 1u) << m_stderr;
    EXPECT_NE(LogCapture::text().find("replacing shred 1 (a.rr) with 1 (b.rr)"), std::string::npos)
        << LogCapture::text();
    out = run(10);
    EXPECT_EQ(count(out, "tick a"), 0u) << out;
    // The new program starts afresh, so its ticks fall 0, 4 and 8 samples into this run of 10.
    EXPECT_EQ(count(out, "tick b"), 3u) << out;
    ASSERT_NE(vm->shreduler()->lookup(1), nullptr);
    EXPECT_NE(vm->shreduler()->lookup(1)->name.find("b.rr"), std::string::npos);

    EXPECT_EQ(process(MSG_TYPE_REMOVE, 1), 1u);
    // Ten samples span more than two tick periods, so a shred that had survived the removal would
    // show up in the output.
    out = run(10);
    EXPECT_EQ(count(out, "tick"), 0u) << out;
    EXPECT_EQ(vm->shreduler()->lookup(1), nullptr);
    EXPECT_EQ(process(MSG_TYPE_REMOVE, 1), 0u) << "nothing left to remove";
}

TEST_F(OtfPrograms, AFileThatDoesNotCompileIsRefusedAndTheNextOneRuns)
{
    // The first line is valid and the second assigns a string to an int, which lets the test check
    // the line number in the message as well.
    const std::string bad = source("bad.rr", "int x;\n\"text\" => x;\n");
    EXPECT_EQ(process(MSG_TYPE_ADD, 0, bad), 0u);
    EXPECT_NE(LogCapture::text().find("[bad.rr]:line(2): cannot resolve operator '=>'"), std::string::npos)
        << LogCapture::text();
    EXPECT_EQ(process(MSG_TYPE_REPLACE, 1, bad), 0u) << "a replace compiles first too";
    EXPECT_EQ(process(MSG_TYPE_ADD, 0, m_dir + "/missing.rr"), 0u);
    EXPECT_EQ(vm->shreduler()->highest(), 0u) << "no shred was sporked";

    // Getting id 1 shows that the three refused records used up no ids, and the time of 0 printed
    // below that they did not advance the machine.
    ASSERT_EQ(process(MSG_TYPE_ADD, 0, source("good.rr", "<<< \"good\", now >>>;")), 1u) << m_stderr;
    EXPECT_NE(run(2).find("good 0.000000"), std::string::npos);
}

TEST_F(OtfPrograms, APublicClassOfOneFileServesTheNextFile)
{
    const std::string lib = source("lib.rr", "public class Twice { fun static int of(int x) { return 2 * x; } }\n");
    ASSERT_EQ(process(MSG_TYPE_ADD, 0, lib), 1u) << m_stderr << LogCapture::text();
    // The library's shred has nothing to do but end; the class has to outlast it for the next file
    // to call Twice.of(21) and print 42.
    run(1);
    const std::string use =
source("use.rr", "<<< \"twice\", Twice.of(21) >>>;\n");
    // Only success matters here, so the test does not fix which id the second file gets.
    ASSERT_NE(process(MSG_TYPE_ADD, 0, use), 0u) << m_stderr << LogCapture::text();
    EXPECT_NE(run(1).find("twice 42"), std::string::npos);
}

TEST_F(OtfPrograms, AQueuedRecordIsAppliedAtTheNextCompute)
{
    EXPECT_EQ(process(MSG_TYPE_ADD, 0, source("queued.rr", ticker("queued")), false), 1u) << m_stderr;
    EXPECT_EQ(vm->shreduler()->highest(), 0u) << "nothing happens before the machine computes";
    const std::string out = run(1);
    // The single sample covers the tick at time 0 but not the one at 4, hence exactly one line,
    // and the shred is still waiting when it is looked up.
    EXPECT_EQ(count(out, "queued 0.000000"), 1u) << out;
    EXPECT_NE(vm->shreduler()->lookup(1), nullptr);
}

namespace {

// A program with what a file's compile leaves behind: a class whose members
// name the class itself (a cycle among its records), a function, arrays,
// strings, a child shred and a unit generator.
const char* const kVoiceProgram = "class Node { Node @ next; int n; fun int depth() { return next == null ? 1 : 1 + next.depth(); } }\n"
                                  "fun string label(int k) { return \"voice \" + k; }\n"
                                  "fun void child() { SinOsc s => blackhole; while (true) 1::samp => now; }\n"
                                  "Node a; Node b; b @=> a.next; [1, 2, 3] @=> int list[];\n"
                                  "spork ~ child();\n"
                                  "<<< label(a.depth()), list.cap() >>>;\n"
                                  "while (true) 1::samp => now;\n";

} // namespace

TEST_F(OtfPrograms, ARemovedProgramGivesItsRecordsBack)
{
    const std::string voice = source("voice.rr", kVoiceProgram);
    const std::string ends = source("ends.rr", "class Once { int x; } Once o; <<< \"once\" >>>;\n");
    // The error comes after a class and a function have been declared, so a compile that fails
    // halfway must give its records back too.
    const std::string bad = source("bad.rr", "class Bad { int x; } fun void f() {} 1 => undefined_thing;\n");
    auto round = [&] {
        const t_RRUINT id = process(MSG_TYPE_ADD, 0, voice);
        EXPECT_NE(id, 0u) << m_stderr;
        EXPECT_NE(process(MSG_TYPE_ADD, 0, ends), 0u) << m_stderr;
        EXPECT_EQ(process(MSG_TYPE_ADD, 0, bad), 0u);
        // Node a points to b, whose next is null, so depth() gives 1 + 1 = 2, and the list holds 3
        // elements.
        EXPECT_NE(run(4).find("voice 2 3"), std::string::npos);
        EXPECT_EQ(process(MSG_TYPE_REMOVE, id), id);
        run(2);
    };
    // The first round stays outside the measurement, so that anything set up once is already in
    // the baseline. Every round compiles the same files in the same order, so what the compiler
    // still holds at each count is alike.
    round();
    // The compiler keeps the last file it compiled until the next one.
    const size_t records = rr_type_records_alive();
    // A leak of a single record per round would put the count five above the baseline.
    for (int k = 0; k < 5; k++) round();
    EXPECT_EQ(rr_type_records_alive(), records) << "each round's files left records behind";
}

TEST_F(OtfPrograms, AnObjectOfARemovedProgramKeepsItsCodeWhileItLives)
{
    ASSERT_NE(process(MSG_TYPE_ADD, 0,
                      source("base.rr", "public class Speaker { fun string say() { return \"base\"; } "
                                        "static Speaker @ kept; }\n")),
              0u)
        << m_stderr;
    // The compiler keeps the last file it compiled until the next one.
    const std::string one = source("one.rr", "1;\n");
    // Compiling this trivial file pushes base.rr out of the compiler's hold before the baseline is
    // taken. The same file is compiled again before the final count, so both counts are taken in
    // the same state.
    ASSERT_NE(process(MSG_TYPE_ADD, 0, one), 0u) << m_stderr;
    run(1);
    const size_t records = rr_type_records_alive();
    // The program stores its object in a static member of the public class, so a reference remains
    // after its shred is removed.
    const t_RRUINT id = process(MSG_TYPE_ADD, 0,
                                source("mine.rr", "fun string word() { return \"mine\"; }\n"
                                                  "class Mine extends Speaker { fun string say() { return word(); } }\n"
                                                  "Mine m @=> Speaker.kept;\n"
                                                  "while (true) 1::samp => now;\n"));
    ASSERT_NE(id, 0u) << m_stderr;
    run(2);
    EXPECT_EQ(process(MSG_TYPE_REMOVE, id), id);
    run(2);
    const std::string say = source("say.rr", "<<< \"says\", Speaker.kept.say() >>>;\n");
    ASSERT_NE(process(MSG_TYPE_ADD, 0, say), 0u) << m_stderr;
    // The call goes through the object's own class to Mine's say(), which in turn calls word()
    // from the removed file, so both pieces of code must still exist; the base method would have
    // printed "says base".
    EXPECT_NE(run(2).find("says mine"), std::string::npos) << "the object's class and function are still there";
    // Storing null gives up the last reference, and only then can the removed program's records
    // go.
    ASSERT_NE(process(MSG_TYPE_ADD, 0, source("drop.rr", "null @=> Speaker.kept;\n")), 0u) << m_stderr;
    run(2);
    ASSERT_NE(process(MSG_TYPE_ADD, 0, one), 0u) << m_stderr;
    run(2);
    EXPECT_EQ(rr_type_records_alive(), records) << "the object gone, its program's records went";
}
