// The on-the-fly receiver: records handed over in process and over a
// socket pair become control messages for a fake-time machine. A stand-in
// compile keeps the source it was given and makes a shred that waits in a
// loop.
#include <fstream>
#include <sstream>

#include "engine_fixture.h"
#include "net_fixture.h"
#include "ruru_otf.h"

namespace {

// One entry per compile request whose source could be read. stand_in_compile appends it before
// deciding on success, so a test can see which name and text reached the compiler and by which
// route, even when the compile then fails.
struct Compiled_Unit {
    std::string filename;
    bool from_file; // an open file was handed over (a transfer)
    std::string source;
};

// The list is a single static shared by every test in the program, so SetUp empties it. Tests that
// loop over several transfers also empty it in each round, because they check for exactly one
// entry or none.
std::vector<Compiled_Unit>& compiled() {
    static std::vector<Compiled_Unit> units;
    return units;
}

// Compiles anything that can be read and does not say "error".
Ruru_VM_Code* stand_in_compile(Ruru_Compiler*, const char* filename, FILE* fd)
{
    std::string source;
    if (fd) {
        // The handed-over file may be positioned at its end after being written, so reading has to
        // start again from the first byte.
        std::rewind(fd);
        char buf[256];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, fd)) > 0) source.append(buf, n);
    } else {
        // A name that cannot be opened returns before anything is recorded.
        // TextWithoutTerminatorIsCutAt511Characters relies on that when it expects an empty list.
        std::ifstream in(filename, std::ios::binary);
        if (!in) return nullptr;
        std::stringstream text;
        text << in.rdbuf();
        source = text.str();
    }
    compiled().push_back({filename, fd != nullptr, source});
    if (source.find("error") != std::string::npos) return nullptr;
    // The jump back to instruction 0 keeps the shred alive, so a test can look it up by id until
    // it is removed. The code's name stops at the colon; the tests expect the path after it, and
    // this function does not add it.
    Ruru_VM_Code* code = make_code("code:", {new Test_Wait(100), new Test_Goto(0)});
    // The returned code carries one count for the caller. The tests expect a count of exactly 1
    // once the shred exists, so a count kept by the receiver as well would show up as 2.
    code->add_ref();
    return code;
}

// Swaps the global compile hook for stand_in_compile around each test. A test builds a record with
// record(), passes it through process(), then checks the returned number, the messages in err, the
// compiled() list and the shreds of the machine.
class OtfReceiver : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fresh_test_dir();
        compiled().clear();
        // The old hook is saved before it is overwritten. TearDown puts it back, and
        // WithoutACompilerEveryUnitIsRefused uses it to run with no compiler installed.
        m_previous = g_otf_compile;
        g_otf_compile = stand_in_compile;
    }
    void TearDown() override { g_otf_compile = m_previous; }

    std::string source(const std::string& name, const std::string& content)
    {
        return write_file(m_dir + "/" + name, content);
    }

    // Fields are in host byte order, as process() expects. The default for remaining marks a
    // record without file data, so its text names a file to open.
    static Net_Msg record(uint32_t command, uint32_t argument = 0, const std::string& text = "",
                          uint32_t remaining = NET_NO_DATA)
    {
        Net_Msg msg{};
        msg.marker = NET_MSG_MARKER;
        msg.command = command;
        msg.argument = argument;
        msg.remaining = remaining;
        // Shorter text is ended by the zeros of the initialised record. Text that fills the field
        // leaves no NUL at all, which the 511-character test needs.
        std::memcpy(msg.text, text.data(), std::min(text.size(), sizeof msg.text));
        return msg;
    }

    // Hands one record over in process; the result, with the messages kept.
    t_RRUINT process(Net_Msg msg, bool immediate = true, rr_socket_* sock = nullptr)
    {
        // Marks the end of the log so far, so err holds only what this one call printed and can be
        // compared as a whole.
        const size_t from = log.text().size();
        t_RRUINT result = otf_process_msg(machine.vm, nullptr, &msg, immediate, sock);
        err = log.messages_since(from);
        return result;
    }

    // Gives nullptr for an id that is not in the machine, which is how the tests see that a shred
    // is gone or has not started yet.
    Ruru_VM_Shred* shred(t_RRUINT id) { return machine.sh()->lookup(id); }

    // Members are built in this order and destroyed in reverse, so the log exists before the
    // machine and outlives it.
    LogCapture log;
    TestMachine machine{0, 2, 2, false};
    std::string err;
    std::string m_dir;
    otf_compile_fn m_previous = nullptr;
};

// A shred that hands an abort record to the receiver from inside itself,
// then would record its wake-up.
struct Test_Abort_Self : Ruru_Instr {
    void execute(Ruru_VM* vm, Ruru_VM_Shred*) override
    {
        Net_Msg msg{};
        msg.command = MSG_TYPE_ABORT;
        // The result goes into a static, so storing it after the abort does not touch this
        // instruction object, and the test can read it without keeping a pointer to the
        // instruction.
        result = otf_process_msg(vm, nullptr, &msg, true, nullptr);
    }
    static inline t_RRUINT result = 0;
};

} // namespace

TEST_F(OtfReceiver, AddCompilesTheNamedFileAndSporksItWithItsArguments)
{
    std::string path = source("loop.rr", "// loop\n");
    // The text splits at its colons into the file name and the arguments "1" and "abc". The result
    // is the id of the new shred, 1 on an empty machine.
    EXPECT_EQ(process(record(MSG_TYPE_ADD, 1, path + ":1:abc")), 1u) << err;
    ASSERT_EQ(compiled().size(), 1u);
    EXPECT_EQ(compiled()[0].filename, path);
    EXPECT_FALSE(compiled()[0].from_file);

    Ruru_VM_Shred* s = shred(1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->name, "code:" + path);
    EXPECT_EQ(s->args, (std::vector<std::string>{"1", "abc"}));
    EXPECT_EQ(s->code->ref_count(), 1u) << "the shred holds the only count";

    // A header whose size is 0 names a file to open as well.
    EXPECT_EQ(process(record(MSG_TYPE_ADD, 1, path, 0)), 2u);
    EXPECT_EQ(shred(2)->args.size(), 0u);
}

TEST_F(OtfReceiver, QueuedAddRunsAtTheNextComputePass)
{
    std::string path = source("loop.rr", "// loop\n");
    // For a queued record the 1 means accepted and is not a shred id. The shred appears only when
    // compute() takes the message from the buffer.
    EXPECT_EQ(process(record(MSG_TYPE_ADD, 1, path), false), 1u);
    EXPECT_EQ(shred(1), nullptr);
    machine.vm->compute();
    ASSERT_NE(shred(1), nullptr);
    EXPECT_EQ(shred(1)->code->ref_count(), 1u);
}

TEST_F(OtfReceiver, RemoveAndReplaceWorkOnRunningShreds)
{
    std::string a = source("a.rr", "// a\n");
    std::string b = source("b.rr", "// b\n");
    for (int i = 0; i < 3; i++) ASSERT_EQ(process(record(MSG_TYPE_ADD, 1, a)), t_RRUINT(i + 1));
    machine.vm->run(10);

    // Replacing keeps the id: shred 2 now has the code and arguments of b, and no fourth id is
    // handed out.
    EXPECT_EQ(process(record(MSG_TYPE_REPLACE, 2, b + ":x")), 2u) << err;
    ASSERT_NE(shred(2), nullptr);
    EXPECT_EQ(shred(2)->name, "code:" + b);
    EXPECT_EQ(shred(2)->args, (std::vector<std::string>{"x"}));

    EXPECT_EQ(process(record(MSG_TYPE_REMOVE, 1)), 1u);
    EXPECT_EQ(shred(1), nullptr);
    // Shred 1 is already gone, so 2 and 3 are left and the most recent is 3. An id that does not
    // exist, such as 9, gives 0.
    EXPECT_EQ(process(record(MSG_TYPE_REMOVE, RR_MSG_MOST_RECENT)), 3u);
    EXPECT_EQ(process(record(MSG_TYPE_REMOVE, 9)), 0u);
    EXPECT_EQ(process(record(MSG_TYPE_REMOVEALL)), RR_MSG_NO_RESULT);
    EXPECT_EQ(machine.vm->m_num_shreds, 0u);
}

TEST_F(OtfReceiver, PlainCommandsBecomeMessagesWithTheirArgument)
{
    for (uint32_t command : {2u, 3u, 5u, 7u, 8u, 9u}) {
        SCOPED_TRACE(command);
        // The argument differs for each command, for example 44 for command 2, so a fixed or
        // mixed-up parameter would be noticed. The record is queued rather than run so that the
        // message can be taken out and inspected.
        EXPECT_EQ(process(record(command, 42 + command), false), 1u);
        Ruru_Msg* queued = nullptr;
        ASSERT_TRUE(machine.vm->m_msg_buffer->get(&queued, 1));
        EXPECT_EQ(queued->type, command);
        EXPECT_EQ(queued->param, 42 + command);
        EXPECT_EQ(queued->code, nullptr);
        // Once taken from the buffer the message belongs to the test, which has to free it.
        delete queued;
    }
}

TEST_F(OtfReceiver, AbortStopsTheShredThatIsRunning)
{
    LogLevel level(RR_LOG_CONFIG);
    // Test_Record sits right after the abort, so an entry in the wake log would prove that the
    // shred had run on.
    Ruru_VM_Code* code = make_code("aborting", {new Test_Abort_Self, new Test_Record, new Test_End});
    Ruru_VM_Shred* s = machine.spork(code);
    // The id is copied before the machine runs, because the abort ends the shred and s must not be
    // used after that.
    t_RRUINT id = s->xid;
    machine.vm->compute();
    EXPECT_EQ(Test_Abort_Self::result, 1u);
    EXPECT_TRUE(wake_log().empty()) << "nothing runs after the aborting instruction";
    EXPECT_EQ(shred(id), nullptr);
    EXPECT_NE(log.text().find("aborting shred (id: " + std::to_string(id) + ")"), std::string::npos);

    // Outside any shred there is nothing to abort; the record still succeeds.
    EXPECT_EQ(process(record(MSG_TYPE_ABORT)), 1u);
    EXPECT_NE(log.text().find("cannot abort shred: nothing currently running!"), std::string::npos);
}

TEST_F(OtfReceiver, UnknownCommandsAreRefused)
{
    // Each number is refused with 0 and leaves the message buffer empty, although the record asked
    // to be queued.
    for (uint32_t command : {0u, 6u, 10u, 12u}) {
        SCOPED_TRACE(command);
        EXPECT_EQ(process(record(command), false), 0u);
        EXPECT_EQ(err, "[ruru]: unrecognized incoming command from network: '" + std::to_string(command) + "'\n");
        Ruru_Msg* queued = nullptr;
        EXPECT_FALSE(machine.vm->m_msg_buffer->get(&queued, 1));
    }
}

TEST_F(OtfReceiver, FailedCompileOrMalformedNameSporksNothing)
{
    std::string broken = source("broken.rr", "error\n");
    EXPECT_EQ(process(record(MSG_TYPE_ADD, 1, broken)), 0u);
    EXPECT_EQ(process(record(MSG_TYPE_REPLACE, 1, broken)), 0u);
    // Nothing stands before the first colon, so there is an argument but no file name.
    EXPECT_EQ(process(record(MSG_TYPE_ADD, 1, ":abc")), 0u);
    EXPECT_EQ(err, "[ruru]: malformed filename with argument list...\n    -->  ':abc'");
    EXPECT_EQ(machine.vm->m_num_shreds, 0u);
}

TEST_F(OtfReceiver, TextWithoutTerminatorIsCutAt511Characters)
{
    // 512 name characters and no NUL: the receiver must not read past the
    // buffer (the sanitizer build catches that).
    EXPECT_EQ(process(record(MSG_TYPE_ADD, 1, std::string(512, 'n'))), 0u);
    // The stand-in opens nothing by that name and so compiles nothing.
    EXPECT_TRUE(compiled().empty());

    std::string path = source("t.rr", "// t\n");
    std::string text = path + ":" + std::string(512, 'v');
    EXPECT_EQ(process(record(MSG_TYPE_ADD, 1, text)), 1u);
    ASSERT_NE(shred(1), nullptr);
    // Of the 511 characters kept, the path and one colon come first and the argument gets the
    // rest: a path of 20 characters leaves 490.
    EXPECT_EQ(shred(1)->args[0].size(), 511 - path.size() - 1);
}

TEST_F(OtfReceiver, WithoutACompilerEveryUnitIsRefused)
{
    g_otf_compile = m_previous;
    std::string path = source("loop.rr", "// loop\n");
    EXPECT_EQ(process(record(MSG_TYPE_ADD, 1, path)), 0u);
    // The message shows only the last part of the path, not the directory.
    EXPECT_EQ(err, "[ruru]: no compiler for on-the-fly source 'loop.rr'...\n");
}

// --- over a socket pair ------------------------------------------------------------

TEST_F(OtfReceiver, TransferredSourceIsCompiledFromTheReceivedFile)
{
    // The sizes lie around the 512-byte text field: 1 and 512 fit into one chunk, 513 spills a
    // single byte into a second, and 1300 needs three (512 + 512 + 276).
    for (size_t size : {1u, 512u, 513u, 1300u}) {
        SCOPED_TRACE(size);
        compiled().clear();
        std::string content = parsable_source(size);
        std::string path = source("sent.rr", content);
        Stream_Pair pair;
        Net_Msg out = record(MSG_TYPE_ADD, 1);
        // The whole transfer is written before anything is read, on one thread, so it has to fit
        // into the buffers of the socket pair. Larger sizes here could block forever.
        ASSERT_EQ(otf_send_file((path + ":7").c_str(), out, "add", pair.sender), 1);

        Net_Msg header;
        ASSERT_EQ(rr_recv(pair.receiver, &header, sizeof header), 536);
        // Only the header is read and converted here. The chunks stay on the socket for the
        // receiver, which is why process() also gets the connection.
        otf_ntoh(&header);
        // Shreds from earlier rounds are still there, so the id grows from round to round and has
        // to be kept.
        t_RRUINT id = process(header, true, pair.receiver);
        ASSERT_NE(id, 0u) << err;
        ASSERT_EQ(compiled().size(), 1u);
        EXPECT_EQ(compiled()[0].filename, path);
        EXPECT_TRUE(compiled()[0].from_file);
        EXPECT_EQ(compiled()[0].source, content);
        EXPECT_EQ(shred(id)->args, (std::vector<std::string>{"7"}));
    }
}

TEST_F(OtfReceiver, TransferredReplaceTakesOverTheShredId)
{
    std::string a = source("a.rr", "// a\n");
    ASSERT_EQ(process(record(MSG_TYPE_ADD, 1, a)), 1u);
    std::string b = source("b.rr", parsable_source(700));
    Stream_Pair pair;
    Net_Msg out = record(MSG_TYPE_REPLACE, 1);
    ASSERT_EQ(otf_send_file(b.c_str(), out, "replace", pair.sender), 1);
    Net_Msg header;
    ASSERT_EQ(rr_recv(pair.receiver, &header, sizeof header), 536);
    otf_ntoh(&header);
    EXPECT_EQ(process(header, true, pair.receiver), 1u) << err;
    EXPECT_EQ(shred(1)->name, "code:" + b);
    // The list still holds a.rr from the first add, so the transferred source is the last entry.
    EXPECT_EQ(compiled().back().source, parsable_source(700));
}

TEST_F(OtfReceiver, BrokenTransfersFailWithoutCompiling)
{
    struct Case {
        const char* what;
        std::vector<Wire_Record> chunks;
        bool close_after; // the sender hangs up after the chunks
        size_t short_bytes; // a last record cut to this many bytes
    };
    auto chunk = [](uint32_t length, uint32_t remaining) {
        Wire_Record r;
        r.command = 1;
        r.chunk_length = length;
        r.read_count = length;
        r.remaining = remaining;
        // The text is full size whatever length the record claims, so a false length is the only
        // thing wrong with it.
        r.text = std::string(WIRE_TEXT_BYTES, 'x');
        return r;
    };
    // In turn: 600 bytes claimed for a 512-byte field; an error mark that a proper last chunk must
    // not make good; and twice a promise of 100 more bytes, followed by part of a record or by
    // nothing.
    const Case cases[] = {
        {"chunk longer than the buffer", {chunk(600, 0)}, true, 0},
        {"sender's read error", {chunk(10, NET_NO_DATA), chunk(10, 0)}, true, 0},
        {"record cut short", {chunk(512, 100)}, true, 100},
        {"sender hangs up early", {chunk(512, 100)}, true, 0},
    };
    // The file does exist on disk, so an empty compiled() list also shows that a failed transfer
    // does not fall back to opening the name.
    std::string path = source("x.rr", "// x\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        compiled().clear();
        Stream_Pair pair;
        for (const Wire_Record& r : c.chunks) pair.send_raw(r);
        if (c.short_bytes) {
            // Packs a valid last record but writes only its first 100 bytes out of 536.
            std::vector<unsigned char> b = pack(chunk(100, 0));
            ASSERT_TRUE(write_all(pair.sender->descriptor, b.data(), c.short_bytes));
        }
        // Closing the sending side gives the receiver an end of stream. Without it, the short
        // cases would wait for bytes that never come.
        if (c.close_after) ::shutdown(pair.sender->descriptor, SHUT_WR);
        EXPECT_EQ(process(record(MSG_TYPE_ADD, 1, path, 612), true, pair.receiver), 0u);
        EXPECT_EQ(err, "[ruru]: incoming source transfer 'x.rr' failed...\n");
        EXPECT_TRUE(compiled().empty());
    }
    EXPECT_EQ(machine.vm->m_num_shreds, 0u);

    // File data announced but no connection to read it from.
    EXPECT_EQ(process(record(MSG_TYPE_ADD, 1, path, 5), true, nullptr), 0u);
    EXPECT_EQ(err, "[ruru]: incoming source transfer 'x.rr' failed...\n");
}

TEST_F(OtfReceiver, ReceivedFileHoldsExactlyTheAnnouncedChunkBytes)
{
    Stream_Pair pair;
    Wire_Record first;
    first.chunk_length = 3;
    first.remaining = 2;
    // Only the first chunk_length bytes count: 3 from here and 2 from "deYY" make the 5 bytes
    // "abcde". A Z or Y in the file would mean that padding was copied.
    first.text = "abcZZZ";
    Wire_Record last;
    last.chunk_length = 2;
    last.remaining = 0;
    last.text = "deYY";
    pair.send_raw(first);
    pair.send_raw(last);
    FILE* fd = recv_file(pair.receiver);
    ASSERT_NE(fd, nullptr);
    std::rewind(fd);
    // The zeroed buffer ends the 5 bytes read with a NUL, which the string comparison needs.
    char buf[16] = {};
    EXPECT_EQ(std::fread(buf, 1, sizeof buf, fd), 5u);
    EXPECT_STREQ(buf, "abcde");
    std::fclose(fd);
}
