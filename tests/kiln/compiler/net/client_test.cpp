// The on-the-fly client against a loopback command server that decodes the
// records straight from the wire.
#include <chrono>

#include "engine_fixture.h"
#include "net_fixture.h"
#include "ruru_otf.h"

namespace {

// Runs command lines through otf_send_cmd and checks both ends: the records a server thread
// decoded, and the result, index, is_otf and messages left on the client side. Where a connection
// is expected the order is serve, run, finish; finish joins the server thread, and only then may
// its records be read. Each serve handles one connection, so tests with several commands make
// further servers and pass their ports to run. The last two tests go below the command level, to
// the connection's send time-out and the byte order of a record.
class OtfClient : public ::testing::Test {
protected:
    void SetUp() override { m_dir = fresh_test_dir(); }

    std::string source(const std::string& name, const std::string& content)
    {
        return write_file(m_dir + "/" + name, content);
    }

    // Runs one command line through the client against the server's port
    // (or `port`), keeping the messages it wrote.
    int run(const std::vector<std::string>& args, int port = 0)
    {
        std::vector<const char*> argv;
        // The pointers borrow from args, which outlives the call.
        for (const std::string& a : args) argv.push_back(a.c_str());
        // Reset for each run, so values left by an earlier command cannot satisfy a check. is_otf
        // starts at -1 because the tests expect 0 or 1.
        index = 0;
        is_otf = -1;
        // Marks where this run's output begins, so err leaves out what earlier runs in the same
        // test wrote.
        const size_t from = log.text().size();
        int result = otf_send_cmd(static_cast<int>(argv.size()), argv.data(), index, "127.0.0.1",
                                  port ? port : server.port(), &is_otf);
        err = log.messages_since(from);
        return result;
    }

    // Runs the command against a server that accepts; the records it got.
    const std::vector<Wire_Record>& exchange(const std::vector<std::string>& args, int expected_result = 1)
    {
        server.serve(Loopback_Server::ACCEPT);
        EXPECT_EQ(run(args), expected_result) << err;
        // The vector belongs to the server and is never cleared, so a second exchange in one test
        // would append to the first one's records. Tests that send again use another
        // Loopback_Server.
        return server.finish();
    }

    LogCapture log;
    Loopback_Server server;
    int index = 0;
    int is_otf = -1;
    std::string err;
    std::string m_dir;
};

std::vector<uint32_t> commands(const std::vector<Wire_Record>& records)
{
    std::vector<uint32_t> out;
    for (const Wire_Record& r : records) out.push_back(r.command);
    return out;
}

} // namespace

TEST_F(OtfClient, AddSendsHeaderChunksAndClosingRecordInNetworkOrder)
{
    struct Case {
        size_t size;
        size_t chunks;
    };
    // Sizes around the 512-byte chunk limit: 512 still fits one chunk, 513 needs 512 + 1, and 1300
    // needs 512 + 512 + 276.
    for (Case c : {Case{1, 1}, Case{511, 1}, Case{512, 1}, Case{513, 2}, Case{1300, 3}}) {
        SCOPED_TRACE(c.size);
        std::string content = parsable_source(c.size);
        std::string path = source("a.rr", content);
        Loopback_Server one;
        one.serve(Loopback_Server::ACCEPT);
        ASSERT_EQ(run({"+", path + ":1:abc"}, one.port()), 1) << err;
        const std::vector<Wire_Record>& got = one.finish();

        // One header and one closing record surround the chunks, so 1300 bytes make 5 records.
        ASSERT_EQ(got.size(), c.chunks + 2);
        for (const Wire_Record& r : got) EXPECT_EQ(r.marker, 0x8C8CC8C8u); // every record converted once
        const Wire_Record& header = got.front();
        EXPECT_EQ(header.command, 1u);
        EXPECT_EQ(header.argument, 1u);
        // The header announces the whole file size and carries no file data itself; its text is
        // the name with the arguments.
        EXPECT_EQ(header.remaining, c.size);
        EXPECT_EQ(header.chunk_length, 0u);
        EXPECT_EQ(header.c_text(), path + ":1:abc");

        std::string data;
        size_t left = c.size;
        for (size_t i = 1; i <= c.chunks; i++) {
            const Wire_Record& chunk = got[i];
            EXPECT_EQ(chunk.command, 1u);
            EXPECT_LE(chunk.chunk_length, 512u);
            EXPECT_EQ(chunk.read_count, chunk.chunk_length);
            left -= chunk.chunk_length;
            // remaining counts what is left after this chunk: for 1300 bytes it runs 788, 276, 0.
            EXPECT_EQ(chunk.remaining, left);
            // The text field is always 512 bytes on the wire, and only the first chunk_length of
            // them belong to the file.
            data += chunk.text.substr(0, chunk.chunk_length);
        }
        EXPECT_EQ(got[c.chunks].remaining, 0u);
        EXPECT_EQ(data, content);
        EXPECT_EQ(got.back().command, 10u);
        EXPECT_EQ(got.back().chunk_length, 0u);
        EXPECT_EQ(err, "");
        // index ends on the last argument used, counted from 0, so here on the file after "+".
        EXPECT_EQ(index, 1);
        EXPECT_EQ(is_otf, 1);
    }
}

TEST_F(OtfClient, AddSendsEveryFollowingFileAndReplaceItsIdAndFile)
{
    std::string a = source("a.rr", "int a;\n");
    std::string b = source("b.rr", "int b;\n");
    // Each short file costs a header and one chunk, and a single closing record ends the whole
    // request.
    EXPECT_EQ(commands(exchange({"--add", a, b})), (std::vector<uint32_t>{1, 1, 1, 1, 10}));
    EXPECT_EQ(index, 2);

    Loopback_Server second;
    second.serve(Loopback_Server::ACCEPT);
    ASSERT_EQ(run({"=", "7", b, "ignored"}, second.port()), 1) << err;
    const std::vector<Wire_Record>& got = second.finish();
    // Replace takes exactly one id and one file: the 7 travels in the header's argument, and
    // "ignored" causes no record.
    EXPECT_EQ(commands(got), (std::vector<uint32_t>{4, 4, 10}));
    EXPECT_EQ(got[0].argument, 7u);
    EXPECT_EQ(got[0].c_text(), b);
    EXPECT_EQ(index, 2) << "index stays on the file";
}

TEST_F(OtfClient, RequestsSendTheirRecordsThenTheClosingOne)
{
    struct Case {
        std::vector<std::string> args;
        std::vector<std::pair<uint32_t, uint32_t>> records; // (command, argument) before the closing one
        int last_index;
    };
    // "--kill" sends two records: command 3, as "--removeall" does, then 7 with its number, or
    // with 0 when none is given. "-" sends one record per id, so with 4 and 5 index ends at 2.
    const Case cases[] = {
        {{"--kill", "3"}, {{3, 0}, {7, 3}}, 1},
        {{"--kill"}, {{3, 0}, {7, 0}}, 0},
        {{"-", "4", "5"}, {{2, 4}, {2, 5}}, 2},
        {{"--remove", "9"}, {{2, 9}}, 1},
        {{"--"}, {{2, 0xFFFFFFFFu}}, 0},
        {{"--removeall"}, {{3, 0}}, 0},
        {{"--remall"}, {{3, 0}}, 0},
        {{"--remove.all"}, {{3, 0}}, 0},
        {{"--time"}, {{8, 0}}, 0},
        {{"--rid"}, {{9, 0}}, 0},
        {{"--status"}, {{5, 0}}, 0},
        {{"^"}, {{5, 0}}, 0},
        {{"--abort.shred"}, {{11, 0}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        Loopback_Server one;
        one.serve(Loopback_Server::ACCEPT);
        ASSERT_EQ(run(c.args, one.port()), 1) << err;
        const std::vector<Wire_Record>& got = one.finish();
        ASSERT_EQ(got.size(), c.records.size() + 1);
        for (size_t i = 0; i < c.records.size(); i++) {
            EXPECT_EQ(got[i].marker, 0x8C8CC8C8u);
            EXPECT_EQ(got[i].command, c.records[i].first);
            EXPECT_EQ(got[i].argument, c.records[i].second);
        }
        EXPECT_EQ(got.back().command, 10u);
        EXPECT_EQ(got.back().marker, 0x8C8CC8C8u);
        EXPECT_EQ(index, c.last_index);
        EXPECT_EQ(err, "");
    }
}

TEST_F(OtfClient, FileThatDoesNotParseIsSkipped)
{
    std::string bad = source("bad.rr", "int = ;\n");
    std::string good = source("good.rr", "int g;\n");

    // The parse comes before any record of the file, so the server sees only the closing one, and
    // with no file sent the result is 0.
    EXPECT_EQ(commands(exchange({"+", bad}, 0)), (std::vector<uint32_t>{10}));
    // The '=' is the fifth character of "int = ;". The syntax error names the file without its
    // directory, the skip message with its full path.
    EXPECT_EQ(err, "[bad.rr]:line(1).char(5): syntax error\n[ruru]: skipping file '" + bad + "' for [add]...\n");

    Loopback_Server second;
    second.serve(Loopback_Server::ACCEPT);
    // One good file is enough for a result of 1, although the bad one before it was skipped.
    ASSERT_EQ(run({"+", bad, good}, second.port()), 1);
    const std::vector<Wire_Record>& got = second.finish();
    EXPECT_EQ(commands(got), (std::vector<uint32_t>{1, 1, 10}));
    EXPECT_EQ(got[0].c_text(), good);
}

TEST_F(OtfClient, FileProblemsAreReportedAndNothingButTheClosingRecordGoesOut)
{
    std::string good = source("good.rr", "int g;\n");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    std::string missing = m_dir + "/missing.rr";
    // The 600 characters exceed the limit of 511 whatever the length of the test directory. The
    // file itself exists and parses, so only the length can be the cause.
    std::string long_args = good + ":" + std::string(600, 'x');
    const Case cases[] = {
        {{"+", missing}, "[ruru]: cannot open file '" + missing + "' for [add]...\n"},
        {{"=", "2", missing}, "[ruru]: cannot open file '" + missing + "' for [replace]...\n"},
        {{"+", ":x"}, "[ruru]: malformed filename + argument list...\n    -->  ':x'"},
        {{"+", long_args},
         "[ruru]: filename + argument list too long for [add] (at most 511 characters)...\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Loopback_Server one;
        one.serve(Loopback_Server::ACCEPT);
        EXPECT_EQ(run(c.args, one.port()), 0);
        // is_otf says that the command was recognised, not that it worked, so it is 1 next to a
        // result of 0.
        EXPECT_EQ(is_otf, 1);
        EXPECT_EQ(err, c.message);
        EXPECT_EQ(commands(one.finish()), (std::vector<uint32_t>{10}));
    }
}

TEST_F(OtfClient, MissingArgumentsAndUnknownArgumentsNeverConnect)
{
    struct Case {
        std::vector<std::string> args;
        int is_otf;
        std::string message;
    };
    // An incomplete command gives is_otf 1 and a message, an unknown argument gives 0 and silence,
    // which lets a caller tell the two apart. "--replace" needs both an id and a file, so "3"
    // alone is too little.
    const Case cases[] = {
        {{"--add"}, 1, "[ruru]: not enough arguments following [add]...\n"},
        {{"+"}, 1, "[ruru]: not enough arguments following [add]...\n"},
        {{"--remove"}, 1, "[ruru]: not enough arguments following [remove]...\n"},
        {{"-"}, 1, "[ruru]: not enough arguments following [remove]...\n"},
        {{"--replace", "3"}, 1, "[ruru]: not enough arguments following [replace]...\n"},
        {{"="}, 1, "[ruru]: not enough arguments following [replace]...\n"},
        {{"--bogus"}, 0, ""},
        {{"file.rr"}, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0]);
        EXPECT_EQ(run(c.args), 0);
        EXPECT_EQ(is_otf, c.is_otf);
        EXPECT_EQ(err, c.message);
        // The server's socket listens from its constructor on, without serve, so an unwanted
        // connection would wait there and be seen.
        EXPECT_FALSE(server.connection_pending());
    }
}

TEST_F(OtfClient, RefusalPrintsTheReasonAfterTheFirstColon)
{
    struct Case {
        std::string reply_text;
        std::string reason;
    };
    std::string no_nul(512, 'r'); // fills the buffer without a terminating NUL
    // Only the first colon separates, so a reason may contain more of them, and a text without one
    // is the reason as a whole. Of the 512 r's one gives way to the terminating NUL, leaving 511.
    const Case cases[] = {
        {"add:no such file", "no such file"},
        {"remove:shred 4: not found", "shred 4: not found"},
        {"plain", "plain"},
        {no_nul, std::string(511, 'r')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason.substr(0, 20));
        Loopback_Server one;
        one.serve(Loopback_Server::REFUSE, c.reply_text);
        // The result stays 1 on a refusal: the request went out, and the refusal shows only in the
        // message.
        EXPECT_EQ(run({"--remove", "4"}, one.port()), 1);
        one.finish();
        EXPECT_EQ(err, "[ruru(remote)]:operation failed (sorry)...(reason: " + c.reason + ")\n");
    }
}

TEST_F(OtfClient, AcceptedReplyIsLoggedOnly)
{
    LogLevel level(RR_LOG_INFO);
    exchange({"--time"});
    EXPECT_EQ(err, "");
    // text holds the log lines too, which messages_since leaves out of err.
    const std::string& text = log.text();
    for (const char* line : {"examining otf command '--time'...", "otf connect: 127.0.0.1:", "otf sending request...",
                             "otf awaiting reply...", "reply received..."})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    EXPECT_EQ(text.find("connecting to"), std::string::npos) << "not logged for 127.0.0.1";
}

TEST_F(OtfClient, SilentServerTimesOutAfterAboutTwoSeconds)
{
    server.serve(Loopback_Server::SILENT);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(run({"--status"}), 1);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    server.finish();
    EXPECT_EQ(err, "[ruru]: remote operation timed out...\n");
    // The lower bound leaves some slack under two seconds. The upper one stays below the server's
    // own 10-second guard, so a client that waited for the server to hang up would fail here.
    EXPECT_GE(seconds, 1.5);
    EXPECT_LT(seconds, 8.0) << "the reply wait must end";
}

TEST_F(OtfClient, ShortReplyCountsAsNoReply)
{
    std::thread peer;
    {
        // A peer that reads the request, answers 100 bytes and hangs up.
        int listen_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::bind(listen_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ::listen(listen_fd, 1);
        socklen_t len = sizeof addr;
        ::getsockname(listen_fd, reinterpret_cast<sockaddr*>(&addr), &len);
        // The port in addr was left 0 for bind, so the system chose a free one, and getsockname
        // has just filled it in.
        int port = ntohs(addr.sin_port);
        // listen_fd is captured by value because the thread can outlast this block; the join comes
        // after it.
        peer = std::thread([listen_fd] {
            int fd = ::accept(listen_fd, nullptr, nullptr);
            unsigned char buf[WIRE_RECORD_BYTES];
            // The whole request is read first, up to the closing command 10, so the short answer
            // comes where a reply is due.
            while (read_all(fd, buf, sizeof buf) && unpack(buf).command != 10) {
            }
            std::vector<unsigned char> reply = pack(Wire_Record{});
            // 100 of the 536 bytes, then a close: the client must not take a partial record as an
            // answer, and reports it with the same message as silence.
            write_all(fd, reply.data(), 100);
            ::close(fd);
            ::close(listen_fd);
        });
        EXPECT_EQ(run({"--rid"}, port), 1);
    }
    peer.join();
    EXPECT_EQ(err, "[ruru]: remote operation timed out...\n");
}

TEST_F(OtfClient, ConnectFailureIsReported)
{
    // The port was bound and closed again a moment ago, so nothing listens there and the connect
    // is refused.
    int port = closed_port();
    EXPECT_EQ(run({"--status"}, port), 0);
    EXPECT_EQ(is_otf, 1);
    EXPECT_EQ(err, "cannot open TCP socket on 127.0.0.1:" + std::to_string(port) + "...\n");
}

TEST_F(OtfClient, ConnectionHasTwoSecondSendTimeOut)
{
    server.serve(Loopback_Server::ACCEPT);
    rr_socket_* sock = otf_send_connect("127.0.0.1", server.port());
    ASSERT_NE(sock, nullptr);
    timeval tv{};
    socklen_t len = sizeof tv;
    ::getsockopt(sock->descriptor, SOL_SOCKET, SO_SNDTIMEO, &tv, &len);
    EXPECT_EQ(tv.tv_sec, 2);
    EXPECT_EQ(tv.tv_usec, 0);
    // The server's session reads until command 10, so this record lets it answer and end normally.
    Net_Msg done{};
    done.marker = NET_MSG_MARKER;
    done.command = MSG_TYPE_DONE;
    EXPECT_TRUE(otf_send_record(sock, done));
    rr_close(sock);
    server.finish();
}

TEST(OtfRecord, ByteOrderSwapsTheSixWordsOnly)
{
    Net_Msg msg{};
    msg.marker = NET_MSG_MARKER;
    msg.command = 1;
    // Four different bytes, so a wrong byte order shows. The next three values differ from each
    // other, so exchanged fields would show as well.
    msg.argument = 0x01020304u;
    msg.remaining = 513;
    msg.read_count = 512;
    msg.chunk_length = 511;
    std::memcpy(msg.text, "abc", 4);
    Net_Msg wire = msg;
    otf_hton(&wire);
    // unpack decodes big-endian words on its own, so otf_hton is checked against the wire layout
    // and not merely against its inverse.
    Wire_Record r = unpack(reinterpret_cast<const unsigned char*>(&wire));
    EXPECT_EQ(r.marker, NET_MSG_MARKER);
    EXPECT_EQ(r.command, 1u);
    EXPECT_EQ(r.argument, 0x01020304u);
    EXPECT_EQ(r.remaining, 513u);
    EXPECT_EQ(r.read_count, 512u);
    EXPECT_EQ(r.chunk_length, 511u);
    EXPECT_EQ(r.c_text(), "abc");
    otf_ntoh(&wire);
    // Comparing the whole record shows that otf_ntoh undoes the swap and that neither call changed
    // the text.
    EXPECT_EQ(std::memcmp(&wire, &msg, sizeof msg), 0);
}
