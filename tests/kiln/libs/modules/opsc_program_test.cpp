// Engine programs with OscSend, OscRecv and OscEvent, run by the ruru
// command, talking to a plain Python UDP socket on 127.0.0.1.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "../../host/command/subprocess.h"
#include "opsc_fixture.h"

namespace {

// OSC strings end in at least one NUL and fill whole four-byte words, so the four letters of
// "/foo" take eight bytes. The word 40200000 is 2.5 as a big-endian float.
const char* const FOO_3_25 = "2f666f6f00000000 2c696600 00000003 40200000"; // /foo ,if 3 2.5
// The address has 18 characters, and two NULs bring it to 20 bytes.
const char* const DEFAULT_7 = "2f756e646566696e65642f64656661756c7400 00 2c690000 00000007"; // /undefined/default ,i 7

// Runs one program from the programs directory and returns its status and output. The port is
// passed after a colon behind the program's name, and a log option goes in front of it. With
// AddressSanitizer built in, a leak in the program is reported too.
Run_Result run_program(const std::string& name, int port, const std::string& log_option = "")
{
    Run_Options options;
    options.cwd = LIBS_PROGRAMS_DIR;
    options.env = {{"PETAL_AUDIO", "file"}, {"PETAL_AUDIO_PACE", "fast"}, {"ASAN_OPTIONS", "detect_leaks=1"}};
    options.timeout_seconds = 30;
    std::vector<std::string> args = {"--silent"};
    if (!log_option.empty()) args.push_back(log_option);
    args.push_back(name + ":" + std::to_string(port));
    return run_ruru(args, options);
}

// Splits at newlines and drops them. Empty lines inside the text are kept, and a last line without
// a newline still counts.
std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The whole line must be equal, including the blank the programs leave at its end, so "foo 3
// 2.500000 " does not pass for "3 2.500000 ".
bool has_line(const std::string& text, const std::string& line)
{
    for (const std::string& l : lines_of(text))
        if (l == line) return true;
    return false;
}

} // namespace

TEST(OscPrograms, AProgramReceivesWhatPythonSendsOnTwoEventsOfOneAddress)
{
    // The port is chosen first because both sides need it. The sender is made before the program
    // starts and lives until the test ends, so it outlasts the run.
    const int port = free_udp_port();
    Python_Stream sender(port, {FOO_3_25});
    Run_Result r = run_program("osc_recv.rr", port);
    EXPECT_EQ(r.status, 0) << r.err;
    size_t read = 0;
    for (const std::string& line : lines_of(r.err))
        if (line.find("2.5") != std::string::npos && line.rfind("other", 0) != 0) {
            EXPECT_EQ(line, "3 2.500000 ");
            read++;
        }
    EXPECT_GE(read, 1u) << r.err;
    EXPECT_TRUE(has_line(r.err, "other 3 2.500000 ")) << r.err;
}

TEST(OscPrograms, GettersOfTheWrongTypeLogBothLinesAndReturnZero)
{
    const int port = free_udp_port();
    Python_Stream sender(port, {FOO_3_25});
    Run_Result r = run_program("osc_types.rr", port, "--log3");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has_line(r.err, "before 0 ")) << r.err;
    // Log texts are looked for anywhere in the output, while the program's own lines must match in
    // full.
    EXPECT_NE(r.err.find("OscEvent: getVal(): nextMsg() must be called before reading data..."), std::string::npos);
    EXPECT_TRUE(has_line(r.err, "float first 0.000000 ")) << r.err;
    EXPECT_NE(r.err.find("OscEvent: error -> message type integer != request type float"), std::string::npos);
    // The message holds the integer 3 and then 2.5. The float read before this was refused and
    // returned 0 without moving on, so the integer is still there to read. In the same way "int
    // again" gets 0 and leaves 2.5 for the last read.
    EXPECT_TRUE(has_line(r.err, "int 3 ")) << r.err;
    EXPECT_TRUE(has_line(r.err, "int again 0 ")) << r.err;
    EXPECT_NE(r.err.find("OscEvent: error -> message type float != request type integer"), std::string::npos);
    EXPECT_TRUE(has_line(r.err, "float 2.500000 ")) << r.err;
}

TEST(OscPrograms, AnEventMadeByTheProgramTakesTheDefaultSpecUntilSet)
{
    const int port = free_udp_port();
    // The two datagrams differ in both address and type tags, so 7 can come only through the
    // default spec, and 3 with 2.5 only through the spec set later.
    Python_Stream sender(port, {DEFAULT_7, FOO_3_25});
    Run_Result r = run_program("osc_default.rr", port);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has_line(r.err, "default 7 ")) << r.err;
    EXPECT_TRUE(has_line(r.err, "set 0 ")) << r.err;
    EXPECT_TRUE(has_line(r.err, "foo 3 2.500000 ")) << r.err;
}

TEST(OscPrograms, AProgramSendsToAPythonReceiverThatDecodesEveryValue)
{
    // The receiver exists before the program runs, since the program needs its port, and it is
    // told how many datagrams to expect.
    Python_Receiver peer(4);
    Run_Result r = run_program("osc_send.rr", peer.port());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has_line(r.err, "0 0 0 0.000000 ")) << r.err;
    EXPECT_TRUE(has_line(r.err, "string 1 ")) << r.err;
    EXPECT_TRUE(has_line(r.err, "bundle 0 0 ")) << r.err;
    EXPECT_EQ(peer.next_decoded(), "/foo ,if 3 2.5");
    EXPECT_EQ(peer.next_decoded(), "/bar ,s petal");
    EXPECT_EQ(peer.next_decoded(), "[0.1 /b/i ,i -4]");
    // The lone comma is a type tag string without letters: a message without arguments still
    // carries one.
    EXPECT_EQ(peer.next_decoded(), "/h ,");
}

// One string too long for a packet: that message is dropped whole with its
// lines, and the sender is ready for the next (it used to refuse every
// later message without a word).
TEST(OscPrograms, AnOversizeStringDropsItsMessageAndTheNextOneLeaves)
{
    // One datagram is expected, and the first to arrive must be "/next", which shows that no part
    // of "/big" was sent.
    Python_Receiver peer(1);
    Run_Result r = run_program("osc_send_oversize.rr", peer.port());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has_line(r.err, "[ruru](via OSC): error writing packet: 1 buffer overflow")) << r.err;
    EXPECT_TRUE(
        has_line(r.err, "[ruru](via OSC): message '/big' dropped whole: it does not fit in the 2048-byte packet"))
        << r.err;
    EXPECT_TRUE(has_line(r.err, "\"sent\" : (string)")) << r.err;
    EXPECT_EQ(peer.next_decoded(), "/next ,i 7");
}
