// The OSC packet writer: the bytes each sequence of calls sends, as a
// plain Python UDP socket on 127.0.0.1 receives them, and the writer's
// error codes, texts and printed lines.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "opsc_fixture.h"
#include "util_opsc.h"

namespace {

// These are 12 bytes, which is why the bundles below put 0000000c in front of them.
std::string message_a5() { return "2f610000 2c690000 00000005"; }

// The 16 bytes of "#bundle", its NUL and the time tag 1, the one expected from OSCTT_Immediately.
std::string bundle_head() { return "2362756e646c6500 0000000000000001"; }

// Gives the four bytes with the high byte first, the order of the size words in a packet, whatever
// the host's own order is.
std::string word_hex(uint32_t v)
{
    unsigned char b[4] = {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
                          static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
    return to_hex(b, 4);
}

// `depth` empty bundles, each inside the one before.
std::string nested_empty(int depth)
{
    // The innermost bundle is the bare head of 16 bytes. Each level around it adds a head and a
    // size word, 20 bytes, so depth 2 has 36 and its size word is 00000010. The hex is squeezed
    // before counting because two digits make a byte and blanks must not count.
    if (depth == 1) return bundle_head();
    const std::string inner = nested_empty(depth - 1);
    return bundle_head() + word_hex(static_cast<uint32_t>(squeeze(inner).size() / 2)) + inner;
}

// The calls run on a transmitter already aimed at the receiver. The datagrams listed are all that
// these calls may send, in order: one too many or too few would shift what later cases receive.
struct Send_Case {
    const char* name;
    std::function<void(OSC_Transmitter&)> calls;
    std::vector<std::string> datagrams; // hex, "-" for an empty one
};

// Some of the calls also hold expectations of their own, about printed lines or the packet's size,
// which have to be checked between two calls.
std::vector<Send_Case> send_cases()
{
    return {
        {"worked example", [](OSC_Transmitter& t) { t.startMessage("/a", "i"); t.addInt(5); }, {message_a5()}},
        {"empty message from an empty argument text", [](OSC_Transmitter& t) { t.startMessage("/a", ""); },
         {"2f610000 2c000000"}},
        {"empty message from a spec", [](OSC_Transmitter& t) { t.startMessage("/a"); }, {"2f610000 2c000000"}},
        {"two ints leave with the second",
         [](OSC_Transmitter& t) {
             // The first integer must not send anything, since the declared types still ask for a
             // second; the one datagram expected holds both.
             t.startMessage("/a", "ii");
             t.addInt(1);
             t.addInt(2);
         },
         {"2f610000 2c696900 00000001 00000002"}},
        {"float and strings",
         [](OSC_Transmitter& t) {
             // The padding differs in each string: ",fss" and "abcd" fill a word and need another
             // four NULs, while "abc" has room for its single NUL.
             t.startMessage("/s", "fss");
             t.addFloat(0.5f);
             t.addString("abc");
             t.addString("abcd");
         },
         {"2f730000 2c667373 00000000 3f000000 61626300 6162636400000000"}},
        {"argument text with blanks",
         [](OSC_Transmitter& t) {
             t.startMessage("/foo", "i f");
             t.addInt(3);
             t.addFloat(2.5f);
         },
         {"2f666f6f00000000 2c696600 00000003 40200000"}},
        {"spec with comma and blanks",
         [](OSC_Transmitter& t) {
             t.startMessage("/foo, i f");
             t.addInt(3);
             t.addFloat(2.5f);
         },
         {"2f666f6f00000000 2c696600 00000003 40200000"}},
        {"spec with blank then comma",
         [](OSC_Transmitter& t) {
             // The blank ends the address here, and the comma among the types is dropped. All
             // three spellings must give the same bytes.
             t.startMessage("/foo i,f");
             t.addInt(3);
             t.addFloat(2.5f);
         },
         {"2f666f6f00000000 2c696600 00000003 40200000"}},
        {"bundle",
         [](OSC_Transmitter& t) {
             // In an open bundle a complete message does not leave by itself; the datagram goes
             // out when the bundle is closed.
             t.openBundle(OSCTT_Immediately());
             t.startMessage("/a", "i");
             t.addInt(5);
             t.closeBundle();
         },
         {bundle_head() + "0000000c" + message_a5()}},
        {"nested bundles",
         [](OSC_Transmitter& t) {
             // The outer size word is 00000020, 32 bytes: the inner head of 16, a size word of 4
             // and the message of 12. Nothing leaves at the first close, as the outer bundle is
             // still open.
             t.openBundle(OSCTT_Immediately());
             t.openBundle(OSCTT_Immediately());
             t.startMessage("/a", "i");
             t.addInt(5);
             t.closeBundle();
             t.closeBundle();
         },
         {bundle_head() + "00000020" + bundle_head() + "0000000c" + message_a5()}},
        {"negative last argument, then a second message",
         [](OSC_Transmitter& t) {
             // The bytes ffffffff of the first value lie directly before the second message's size
             // word. Both size words must come out as 12.
             t.openBundle(OSCTT_Immediately());
             t.startMessage("/a", "i");
             t.addInt(-1);
             t.startMessage("/b", "i");
             t.addInt(-2);
             t.closeBundle();
         },
         {bundle_head() + "0000000c 2f610000 2c690000 ffffffff" + "0000000c 2f620000 2c690000 fffffffe"}},
        {"31 nested bundles, the 32nd refused",
         [](OSC_Transmitter& t) {
             // The refused bundle must leave depth and size as they were. Otherwise the 31 closes
             // below would not match the open bundles, and the packet would not end up complete.
             for (int i = 0; i < 31; i++) t.openBundle(OSCTT_Immediately());
             const int size = OSC_packetSize(&t.packet());
             t.openBundle(OSCTT_Immediately());
             EXPECT_STREQ(OSC_errorMessage,
                          "Bundles nested too deeply; change MAX_BUNDLE_NESTING in OpenSoundControl");
             EXPECT_EQ(t.packet().bundleDepth, 31);
             EXPECT_EQ(OSC_packetSize(&t.packet()), size);
             for (int i = 0; i < 31; i++) t.closeBundle();
         },
         {nested_empty(31)}},
        {"held message leaves at kick",
         [](OSC_Transmitter& t) {
             // While held, a message stays in the packet even after its last argument, and
             // kickMessage sends it. The empty stderr shows that it counted as complete.
             t.holdMessage(true);
             t.startMessage("/a", "i");
             t.addInt(5);
             testing::internal::CaptureStderr();
             t.kickMessage();
             EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
         },
         {message_a5()}},
        {"kick on an empty writer",
         [](OSC_Transmitter& t) {
             // The kick prints its line and still sends, so the receiver gets a datagram without
             // bytes, written as "-" in the table.
             testing::internal::CaptureStderr();
             t.kickMessage();
             EXPECT_EQ(testing::internal::GetCapturedStderr(), "[ruru](via OSC): error -> sending incomplete packet!\n");
         },
         {"-"}},
        {"wrong type is refused and the message still waits for its integer",
         [](OSC_Transmitter& t) {
             t.startMessage("/a", "i");
             // Both streams are captured because the writer prints on each: the error on stderr
             // and the expected type on stdout.
             testing::internal::CaptureStdout();
             testing::internal::CaptureStderr();
             t.addFloat(1.0f);
             EXPECT_EQ(testing::internal::GetCapturedStderr(),
                       "[ruru](via OSC): error writing packet: 9 According to the type tag I expected an argument of "
                       "a different type.\n");
             EXPECT_EQ(testing::internal::GetCapturedStdout(), "* Expected f, string now i\n");
             // The refused float did not use up the 'i', so this integer completes the message and
             // sends it.
             t.addInt(5);
         },
         {message_a5()}},
        {"over-long start is refused, the next message goes out",
         [](OSC_Transmitter& t) {
             testing::internal::CaptureStderr();
             // The address has 601 characters. It is refused before anything is written, so the
             // size stays 0 and the transmitter can start the next message.
             t.startMessage(("/" + std::string(600, 'x')).c_str(), "i");
             EXPECT_NE(testing::internal::GetCapturedStderr().find("[ruru](via OSC): startMsg:"), std::string::npos);
             EXPECT_EQ(OSC_packetSize(&t.packet()), 0);
             t.startMessage("/a", "i");
             t.addInt(5);
         },
         {message_a5()}},
        {"an oversize string drops its message whole; the arguments it still declared are swallowed",
         [](OSC_Transmitter& t) {
             testing::internal::CaptureStderr();
             t.startMessage("/big", "sif");
             // The string alone is longer than the 2048-byte packet, so the message can be dropped
             // at its first argument.
             t.addString(std::string(2100, 'x').c_str());
             EXPECT_EQ(testing::internal::GetCapturedStderr(),
                       "[ruru](via OSC): error writing packet: 1 buffer overflow\n"
                       "[ruru](via OSC): message '/big' dropped whole: it does not fit in the 2048-byte packet\n");
             EXPECT_EQ(OSC_packetSize(&t.packet()), 0);
             testing::internal::CaptureStderr();
             // The caller has no notice of the drop and goes on with the 'i' and 'f' it declared.
             // These calls must print nothing and must not end up in the next message.
             t.addInt(1);
             t.addFloat(2.0f);
             EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
             t.startMessage("/a", "i");
             t.addInt(5);
         },
         {message_a5()}},
        {"a message that overflows inside a bundle leaves the bundle without it",
         [](OSC_Transmitter& t) {
             t.openBundle(OSCTT_Immediately());
             t.startMessage("/a", "i");
             t.addInt(5);
             testing::internal::CaptureStderr();
             t.startMessage("/big", "ss");
             // The head, the first message and its size word take 32 bytes; the size word, address
             // and tags of "/big" bring it to 48. Each string takes 1004 with its padding, so the
             // first ends at 1052 and the second would end at 2056, past 2048.
             t.addString(std::string(1000, 'x').c_str());
             t.addString(std::string(1000, 'y').c_str());
             EXPECT_NE(testing::internal::GetCapturedStderr().find("message '/big' dropped whole"), std::string::npos);
             // The dropped message must take its size word with it, so the bundle closes around
             // the first message alone.
             t.closeBundle();
         },
         {bundle_head() + "0000000c" + message_a5()}},
        {"an address that does not fit in the open bundle is dropped with its arguments",
         [](OSC_Transmitter& t) {
             t.openBundle(OSCTT_Immediately());
             t.startMessage("/s", "s");
             // With its padding the string takes 1952 bytes and the message 1960, or 000007a8.
             // Head and size word bring the packet to 1980, which leaves 68 bytes.
             t.addString(std::string(1950, 'x').c_str());
             const int size = OSC_packetSize(&t.packet());
             testing::internal::CaptureStderr();
             // The address of 201 characters needs 204 bytes, so the overflow comes at the start
             // of the message, before an argument is written.
             t.startMessage(("/" + std::string(200, 'y')).c_str(), "i");
             t.addInt(1);
             EXPECT_NE(testing::internal::GetCapturedStderr().find("dropped whole"), std::string::npos);
             // Neither the address nor the integer after it may leave a trace in the packet.
             EXPECT_EQ(OSC_packetSize(&t.packet()), size);
             t.closeBundle();
             // The bundle has gone out, so this message begins a packet of its own, the second
             // datagram of this case.
             t.startMessage("/a", "i");
             t.addInt(5);
         },
         {bundle_head() + "000007a8 2f730000 2c730000" + to_hex(std::string(1950, 'x').data(), 1950) + "0000",
          message_a5()}},
    };
}

} // namespace

// One Python receiver takes every case's datagrams in order; each case is
// then checked against its own share of them.
TEST(OscWriter, SendsExactlyTheBytesOfEachCaseToAPythonReceiver)
{
    const std::vector<Send_Case> cases = send_cases();
    // The receiver has to be told the number of datagrams when it is made, so they are counted
    // first.
    size_t total = 0;
    for (const Send_Case& c : cases) total += c.datagrams.size();
    Python_Receiver peer(static_cast<int>(total));
    ASSERT_GT(peer.port(), 0);

    for (const Send_Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new transmitter for each case keeps a held message, an open bundle or a dropped
        // message from affecting the next one.
        OSC_Transmitter t;
        t.setHost("127.0.0.1", peer.port());
        c.calls(t);
        // Both sides are compared without blanks, so the hex in the table can be grouped for
        // reading.
        for (const std::string& expected : c.datagrams) EXPECT_EQ(peer.next_hex(), squeeze(expected));
    }
}

TEST(OscWriter, ThePythonReceiverDecodesAddressTagsAndValues)
{
    Python_Receiver peer(1);
    OSC_Transmitter t;
    // This goes by host name, where the cases above use a numeric address.
    t.setHost("localhost", peer.port());
    t.startMessage("/synth/note", "ifs");
    t.addInt(-7);
    // 0.25 has an exact binary form, so it decodes to the same text without rounding.
    t.addFloat(0.25f);
    t.addString("petal");
    EXPECT_EQ(peer.next_decoded(), "/synth/note ,ifs -7 0.25 petal");
}

TEST(OscWriter, AFailedStringLeavesThePacketAndTheTypeCursorUnchanged)
{
    // Twelve bytes are enough for the address and the tags, four each, and then one more word.
    char storage[12];
    OSCbuf_struct buf;
    OSC_initBuffer(&buf, sizeof storage, storage);
    ASSERT_EQ(OSC_writeAddressAndTypes(&buf, "/a", ",si"), OSC_OK);
    const int size = OSC_packetSize(&buf);
    char* cursor = buf.typeStringPtr;

    // The string has 12 characters and needs 16 bytes with its NUL and padding, while 4 are left.
    // The write must be refused as a whole, before the size or the type cursor moves.
    EXPECT_EQ(OSC_writeStringArg(&buf, "twelve chars"), OSC_BUFFER_OVERFLOW);
    EXPECT_STREQ(OSC_errorMessage, "buffer overflow");
    EXPECT_EQ(OSC_packetSize(&buf), size);
    EXPECT_EQ(buf.typeStringPtr, cursor);

    // "ab" takes exactly the last four bytes, so the integer after it finds no room, and the
    // cursor must stay on its 'i'.
    EXPECT_EQ(OSC_writeStringArg(&buf, "ab"), OSC_OK) << "the string that fits still takes the 's'";
    EXPECT_EQ(OSC_writeIntArg(&buf, 1), OSC_BUFFER_OVERFLOW);
    EXPECT_EQ(*buf.typeStringPtr, 'i');
}

TEST(OscWriter, StateErrorsReturnTheirCodesAndTexts)
{
    char storage[OSC_WRITE_BUFFER];
    OSCbuf_struct buf;
    OSC_initBuffer(&buf, sizeof storage, storage);
    // The steps run in order on one buffer, and each starts from the state the one before has
    // left. A null text means that the call succeeds and no text is checked.
    struct Step {
        std::function<int()> call;
        int code;
        const char* text;
    };
    // The refused close leaves the buffer fresh, so the address can be written. Once its one
    // integer is in, the packet is a complete single message, and a further argument, a bundle and
    // a second address are each refused with a code of their own.
    const Step steps[] = {
        {[&] { return OSC_closeBundle(&buf); }, OSC_NO_BUNDLE_OPEN, "Can't close bundle; no bundle is open!"},
        {[&] { return OSC_writeAddressAndTypes(&buf, "/a", ",i"); }, OSC_OK, nullptr},
        {[&] { return OSC_writeIntArg(&buf, 1); }, OSC_OK, nullptr},
        {[&] { return OSC_writeIntArg(&buf, 2); }, OSC_TYPE_MISMATCH,
         "According to the type tag I didn't expect any more arguments."},
        {[&] { return OSC_openBundle(&buf, OSCTT_Immediately()); }, OSC_BUNDLE_IN_ONE_MESSAGE,
         "Can't open a bundle in a one-message packet"},
        {[&] { return OSC_writeAddress(&buf, "/b"); }, OSC_ADDRESS_IN_ONE_MESSAGE,
         "This packet is not a bundle, so you can't write another address"},
    };
    for (const Step& s : steps) {
        // Clearing the text first makes sure that what is compared comes from this call and not
        // from an earlier step.
        OSC_errorMessage = "";
        EXPECT_EQ(s.call(), s.code);
        if (s.text) {
            EXPECT_STREQ(OSC_errorMessage, s.text);
        }
    }

    // Inside a bundle a new address, a new bundle and a close each wait for
    // the declared arguments.
    OSC_resetBuffer(&buf);
    ASSERT_EQ(OSC_openBundle(&buf, OSCTT_Immediately()), OSC_OK);
    ASSERT_EQ(OSC_writeAddressAndTypes(&buf, "/a", ",i"), OSC_OK);
    // All three calls run against the same waiting 'i'. A refusal that changed the buffer would
    // spoil the calls after it, the depth check, or the integer and the close that must still
    // succeed.
    for (const std::function<int()>& early : std::vector<std::function<int()>>{
             [&] { return OSC_writeAddress(&buf, "/b"); },
             [&] { return OSC_openBundle(&buf, OSCTT_Immediately()); },
             [&] { return OSC_closeBundle(&buf); },
         }) {
        OSC_errorMessage = "";
        EXPECT_EQ(early(), OSC_TYPE_MISMATCH);
        EXPECT_STREQ(OSC_errorMessage, "According to the type tag I expected more arguments.");
    }
    EXPECT_EQ(buf.bundleDepth, 1);
    ASSERT_EQ(OSC_writeIntArg(&buf, -1), OSC_OK);
    ASSERT_EQ(OSC_closeBundle(&buf), OSC_OK);
    // Closing the outermost bundle finishes the packet. The codes from here on differ from those
    // for a single-message packet, although the calls are the same.
    EXPECT_EQ(OSC_openBundle(&buf, OSCTT_Immediately()), OSC_BUNDLE_WHEN_DONE);
    EXPECT_STREQ(OSC_errorMessage, "This packet is finished; can't open a new bundle");
    EXPECT_EQ(OSC_writeAddress(&buf, "/a"), OSC_ADDRESS_WHEN_DONE);
    EXPECT_STREQ(OSC_errorMessage, "This packet is finished; can't write another address");
}

TEST(OscWriter, AStringThatCouldPassForTypeTagsGetsAnotherCommaAfterAnUntypedAddress)
{
    char storage[64];
    OSCbuf_struct buf;
    OSC_initBuffer(&buf, sizeof storage, storage);
    ASSERT_EQ(OSC_writeAddress(&buf, "/a"), OSC_OK);
    // After an address without types a reader could take ",ii" for a tag string declaring two
    // integers. The extra comma makes it ",,ii", whose four characters need a further word of
    // NULs.
    ASSERT_EQ(OSC_writeStringArg(&buf, ",ii"), OSC_OK);
    EXPECT_EQ(to_hex(storage, static_cast<size_t>(OSC_packetSize(&buf))), squeeze("2f610000 2c2c6969 00000000"));
}

TEST(OscTransport, SendsGoNowhereWithoutADestinationOrWithAnUnknownHost)
{
    UDP_Transmitter fresh;
    // The status tells whether the transmitter itself works. It is ready here without a
    // destination, and still the send returns -1.
    EXPECT_EQ(fresh.status(), UDP_STATUS_READY);
    EXPECT_FALSE(fresh.has_destination());
    EXPECT_EQ(fresh.send("x", 1), -1);

    UDP_Transmitter unknown;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(unknown.set_host("", 9));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[ruru](via OSC): UDP_Transmitter: unknown host: \n");
    // A failed lookup is kept in the status, and sends are refused until set_host succeeds.
    EXPECT_EQ(unknown.status(), UDP_STATUS_FAILED);
    EXPECT_EQ(unknown.send("x", 1), -1);

    Python_Receiver peer(1, 5);
    EXPECT_TRUE(unknown.set_host("127.0.0.1", peer.port())) << "a later set_host makes it usable again";
    // A send that works returns the number of bytes, here 3, and the receiver sees the same three
    // letters as 78, 79 and 7a.
    EXPECT_EQ(unknown.send("xyz", 3), 3);
    EXPECT_EQ(peer.next_hex(), "78797a");
}
