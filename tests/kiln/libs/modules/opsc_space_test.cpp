// OSC address spaces and the datagram reader, in process: specs, dispatch
// by address and type tags, the queue's growth and its limit, argument
// reads with their log lines, the receiver's list and who outlives whom,
// and malformed datagrams.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "log_capture.h"
#include "opsc_fixture.h"
#include "util_opsc.h"

namespace {

// A message built from its parts; `args` is hex.
std::vector<char> message(const std::string& address, const std::string& tags, const std::string& args_hex = "")
{
    // The padding is filled in by resize, up to the length OSC_effectiveStringLength gives.
    std::vector<char> out(address.begin(), address.end());
    out.resize(static_cast<size_t>(OSC_effectiveStringLength(address.size())), '\0');
    // Empty tags leave the type tag string out altogether, which is not the same as passing ",", a
    // string that declares no arguments.
    if (!tags.empty()) {
        const size_t at = out.size();
        out.insert(out.end(), tags.begin(), tags.end());
        out.resize(at + static_cast<size_t>(OSC_effectiveStringLength(tags.size())), '\0');
    }
    // The argument bytes go in as given, without padding or checks, so a test can cut an argument
    // short on purpose.
    std::vector<char> args = from_hex(args_hex);
    out.insert(out.end(), args.begin(), args.end());
    return out;
}

// Puts the 16-byte bundle head, "#bundle" with its NUL and the time tag, in front of the elements.
// Each element follows its own size, so a bundle made here can be an element of another.
std::vector<char> bundle(const std::vector<std::vector<char>>& elements)
{
    std::vector<char> out = from_hex("2362756e646c6500 0000000000000001");
    for (const std::vector<char>& e : elements) {
        // The size word is written with the high byte first. The message "/m" with one integer has
        // 4 + 4 + 4 bytes, so its word is 0000000c.
        const uint32_t n = static_cast<uint32_t>(e.size());
        out.push_back(static_cast<char>(n >> 24));
        out.push_back(static_cast<char>(n >> 16));
        out.push_back(static_cast<char>(n >> 8));
        out.push_back(static_cast<char>(n));
        out.insert(out.end(), e.begin(), e.end());
    }
    return out;
}

std::vector<char> int_message(const std::string& address, int32_t value)
{
    // The value is turned into network order before its bytes are read as hex, so 510 gives
    // 000001fe on any host.
    const uint32_t be = htonl(static_cast<uint32_t>(value));
    return message(address, ",i", to_hex(&be, 4));
}

// Hands the datagram to the receiver on the calling thread, without a socket, so the tests can
// look at the queues as soon as this returns.
void receive(OSC_Receiver& r, const std::vector<char>& datagram)
{
    r.handle_mesg(datagram.data(), static_cast<int>(datagram.size()));
}

// Each next_mesg that returns non-zero makes the next message the one that next_int reads. The
// queue is empty afterwards.
std::vector<int32_t> drain_ints(OSC_Address_Space& s)
{
    std::vector<int32_t> out;
    while (s.next_mesg()) out.push_back(s.next_int());
    return out;
}

} // namespace

TEST(OscSpace, SpecsNormaliseToOneCommaBetweenAddressAndTypes)
{
    // The last field counts the expected log lines, not the blanks in the spec. In "/foo i f" the
    // first blank parts address from types and goes unlogged, so two blanks give one line; in
    // "/foo, i f" the comma does the parting and both blanks are logged.
    struct Spec_Case {
        const char* spec;
        const char* address;
        const char* types;
        size_t blank_lines;
    };
    const Spec_Case cases[] = {
        {"/foo i f", "/foo", "if", 1},  {"/foo, i f", "/foo", "if", 2}, {"/foo i,f", "/foo", "if", 0},
        {"/foo,if", "/foo", "if", 0},   {"/foo", "/foo", "", 0},        {"", "", "", 0},
    };
    LogLevel level(RR_LOG_INFO);
    for (const Spec_Case& c : cases) {
        // The constructor parses the spec and logs, so the capture has to begin before it. A new
        // capture for each spec keeps the counts apart.
        LogCapture log;
        OSC_Address_Space s(c.spec);
        EXPECT_STREQ(s.address(), c.address) << c.spec;
        EXPECT_STREQ(s.types(), c.types) << c.spec;
        size_t lines = 0;
        // Moving on by one character after each hit stops find from returning the same line again.
        for (size_t at = 0; (at = log.text().find("OSC-Address-Space: spaces in OSC type tag string! ignoring", at)) !=
                            std::string::npos;
             at++)
            lines++;
        EXPECT_EQ(lines, c.blank_lines) << c.spec;
    }
    OSC_Address_Space fresh;
    EXPECT_STREQ(fresh.address(), "/undefined/default");
    EXPECT_STREQ(fresh.types(), "i");
}

TEST(OscSpace, AnOverlongSpecIsRefusedAndTheOldOneStays)
{
    OSC_Address_Space s("/keep,i");
    testing::internal::CaptureStderr();
    // This spec is 603 characters long. The refusal must leave the address as it was.
    EXPECT_FALSE(s.setSpec(("/" + std::string(600, 'a') + ",i").c_str()));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("refused"), std::string::npos);
    EXPECT_STREQ(s.address(), "/keep");
    EXPECT_FALSE(s.setSpec(std::string(300, 'a').c_str(), std::string(300, 'i').c_str()));
    // With address and types given apart, 255 characters in each are accepted, while 300 in each
    // were refused above.
    EXPECT_TRUE(s.setSpec(std::string(255, 'a').c_str(), std::string(255, 'i').c_str()));
}

TEST(OscSpace, DispatchNeedsAMatchingAddressAndEqualTypeTags)
{
    OSC_Receiver r;
    // The four specs part the two conditions: the same address with fewer tags, with the same tags
    // in another order, and the same tags under another address.
    OSC_Address_Space* if_space = r.new_event("/foo,if");
    OSC_Address_Space* i_space = r.new_event("/foo,i");
    OSC_Address_Space* fi_space = r.new_event("/foo,fi");
    OSC_Address_Space* other = r.new_event("/bar,if");

    receive(r, message("/foo", ",if", "00000003 40200000"));
    // Here the pattern is in the message and the plain address in the space; "/f*" reaches "/foo"
    // and not "/bar".
    receive(r, message("/f*", ",if", "00000004 40200000"));
    receive(r, message("/foo", "")); // no type tag string: reaches nobody
    EXPECT_EQ(if_space->pending(), 2);
    EXPECT_EQ(i_space->pending(), 0);
    EXPECT_EQ(fi_space->pending(), 0);
    EXPECT_EQ(other->pending(), 0);

    ASSERT_EQ(if_space->next_mesg(), 1);
    EXPECT_EQ(if_space->next_int(), 3);
    EXPECT_FLOAT_EQ(if_space->next_float(), 2.5f);
    // Each space takes itself off the receiver's list when deleted, so they must go while the
    // receiver is alive, and the count ends at 0.
    for (OSC_Address_Space* s : {if_space, i_space, fi_space, other}) delete s;
    EXPECT_EQ(r.address_count(), 0);
}

TEST(OscSpace, BundlesAreWalkedInPacketOrderWhateverTheirTimeTag)
{
    OSC_Receiver r;
    std::unique_ptr<OSC_Address_Space> s(r.new_event("/n,i"));
    // The inner bundle stands between two messages, so the order 1, 2, 3 shows that it is read in
    // its place and not put off to the end.
    std::vector<char> later = bundle({message("/n", ",i", "00000001"),
                                      bundle({message("/n", ",i", "00000002")}), message("/n", ",i", "00000003")});
    // Byte 8 is the first after "#bundle" and its NUL, so this changes the time tag of the outer
    // bundle.
    later[8] = 0x7f; // a time tag far in the future
    receive(r, later);
    EXPECT_EQ(drain_ints(*s), (std::vector<int32_t>{1, 2, 3}));
}

TEST(OscSpace, ArgumentsOfEveryKindAndUnknownLettersSteppedOver)
{
    OSC_Receiver r;
    std::unique_ptr<OSC_Address_Space> s(r.new_event("/k,sbhi"));
    // The arguments are "petal" padded to eight bytes, a blob with the count 3, three bytes and
    // one byte of padding, an eight-byte integer 9 and the integer 42.
    receive(r, message("/k", ",sbhi", "70657461 6c000000  00000003 01020300  0000000000000009  0000002a"));
    ASSERT_EQ(s->next_mesg(), 1);
    EXPECT_STREQ(s->next_string(), "petal");
    LogLevel level(RR_LOG_SEVERE);
    LogCapture log;
    // The string has been read, so the read position is at the blob.
    EXPECT_EQ(s->next_int(), 0) << "a blob is not an integer";
    EXPECT_NE(log.text().find("OscEvent: error -> message type blob != request type integer"), std::string::npos);
}

TEST(OscSpace, ReadsOutOfTurnLogTheirLineAndReturnZero)
{
    LogLevel level(RR_LOG_SEVERE);
    OSC_Receiver r;
    std::unique_ptr<OSC_Address_Space> s(r.new_event("/m,fi"));
    {
        LogCapture log;
        // No message has been taken yet. A string read reports this with a null pointer, where the
        // number reads return 0.
        EXPECT_EQ(s->next_string(), nullptr);
        EXPECT_NE(log.text().find("OscEvent: getVal(): nextMsg() must be called before reading data..."),
                  std::string::npos);
    }
    receive(r, message("/m", ",fi", "3fc00000 00000007"));
    // has_mesg speaks of messages still waiting. Once next_mesg has taken the single one it turns
    // false, although that message can still be read.
    ASSERT_TRUE(s->has_mesg());
    ASSERT_EQ(s->next_mesg(), 1);
    EXPECT_FALSE(s->has_mesg());
    {
        LogCapture log;
        EXPECT_EQ(s->next_int(), 0);
        EXPECT_NE(log.text().find("OscEvent: error -> message type float != request type integer"), std::string::npos);
        // The refused integer read left the position on the float 3fc00000, which is 1.5.
        EXPECT_FLOAT_EQ(s->next_float(), 1.5f) << "the failed read did not move on";
        EXPECT_EQ(s->next_int(), 7);
        // Both arguments are used up, so the position is 2, one past the last index, and the log
        // line names it.
        EXPECT_EQ(s->next_int(), 0);
        EXPECT_NE(log.text().find("OscEvent: read position 2 outside message ..."), std::string::npos);
    }
    EXPECT_EQ(s->next_mesg(), 0);
}

TEST(OscSpace, TheQueueDoublesWhenFullAndKeepsTheOrder)
{
    OSC_Receiver r;
    std::unique_ptr<OSC_Address_Space> s(r.new_event("/q,i"));
    // A queue of 512 holds 510 waiting messages without growing; the 511th makes it double.
    for (int32_t i = 0; i < 510; i++) receive(r, int_message("/q", i));
    EXPECT_EQ(s->capacity(), 512);
    EXPECT_EQ(s->pending(), 510);
    // Take two and refill, so that the full queue wraps round its end.
    ASSERT_EQ(s->next_mesg(), 1);
    // Taking two leaves 508 waiting, and the two sent next bring it back to 510, still within the
    // old size. The one after those makes 511.
    ASSERT_EQ(s->next_mesg(), 1);
    receive(r, int_message("/q", 510));
    receive(r, int_message("/q", 511));
    EXPECT_EQ(s->capacity(), 512);
    receive(r, int_message("/q", 512));
    EXPECT_EQ(s->capacity(), 1024);
    std::vector<int32_t> expected;
    // Messages 0 and 1 were taken before the growth, so 2 to 512 must come out, in order, from a
    // queue that was copied while wrapped.
    for (int32_t i = 2; i <= 512; i++) expected.push_back(i);
    EXPECT_EQ(drain_ints(*s), expected);
}

TEST(OscSpace, AtTheLimitTheOldestPendingMessageIsDropped)
{
    OSC_Receiver r;
    std::unique_ptr<OSC_Address_Space> s(r.new_event("/q,i"));
    // At the largest size the queue holds OSC_QUEUE_MAX - 2 waiting messages, so this sends one
    // too many. Message 0 is given up, and the first one read is 1.
    for (int32_t i = 0; i < OSC_QUEUE_MAX - 1; i++) receive(r, int_message("/q", i));
    EXPECT_EQ(s->capacity(), OSC_QUEUE_MAX);
    EXPECT_EQ(s->pending(), OSC_QUEUE_MAX - 2) << "one over the full mark dropped the oldest";
    ASSERT_EQ(s->next_mesg(), 1);
    EXPECT_EQ(s->next_int(), 1);
    EXPECT_EQ(s->capacity(), OSC_QUEUE_MAX);
}

TEST(OscSpace, RemovingAnAddressLeavesTheOthersListed)
{
    OSC_Receiver r;
    // Declared after the receiver, the spaces are destroyed before it, and those still listed can
    // take themselves off a living list.
    OSC_Address_Space a("/a,i"), b("/b,i"), c("/c,i");
    r.add_address(&a);
    r.add_address(&b);
    r.add_address(&c);
    r.add_address(&a); // listed twice: each message reaches it twice
    receive(r, message("/a", ",i", "00000001"));
    EXPECT_EQ(a.pending(), 2);
    r.remove_address(&c);
    EXPECT_EQ(r.address_count(), 3);
    // One call takes out both entries of this space, so the count falls from 3 to 1.
    r.remove_address(&a);
    EXPECT_EQ(r.address_count(), 1);
    receive(r, message("/b", ",i", "00000001"));
    EXPECT_EQ(b.pending(), 1);
    EXPECT_EQ(a.owner, nullptr);
    EXPECT_EQ(b.owner, &r);
}

TEST(OscSpace, WhicheverGoesFirstTheOtherIsNotLeftPointingAtIt)
{
    auto* r = new OSC_Receiver;
    // Two spaces with one spec make the check below meaningful: the message must reach the second
    // after the first has been freed.
    OSC_Address_Space* first = r->new_event("/x,i");
    OSC_Address_Space* second = r->new_event("/x,i");
    delete first; // unlists itself
    EXPECT_EQ(r->address_count(), 1);
    receive(*r, message("/x", ",i", "00000001"));
    EXPECT_EQ(second->pending(), 1);
    // The receiver does not own the spaces new_event made. The second one outlives it and has to
    // be deleted by the test.
    delete r; // clears the owner link of what it still lists
    EXPECT_EQ(second->owner, nullptr);
    delete second;

    OSC_Receiver one, two;
    OSC_Address_Space moved("/x,i");
    one.add_address(&moved);
    // The move must also take the space off the first receiver's list, or that receiver would go
    // on pointing at it.
    two.add_address(&moved); // a space has one writer: it moves
    EXPECT_EQ(one.address_count(), 0);
    EXPECT_EQ(moved.owner, &two);
}

TEST(OscReader, MalformedDatagramsAreDroppedWholeWithALogLine)
{
    struct Bad {
        const char* name;
        std::vector<char> bytes;
    };
    // This message has 12 bytes. In a bundle its size word fills bytes 16 to 19, after the head,
    // and the cases below change those bytes.
    std::vector<char> good = message("/m", ",i", "00000001");
    std::vector<char> negative_size = bundle({good});
    // The word becomes ff00000c, which is negative when read as a signed number.
    negative_size[16] = static_cast<char>(0xff);
    std::vector<char> oversized = bundle({good});
    // The size changes from 12 to 64, while 12 bytes follow.
    oversized[19] = 0x40;
    std::vector<char> zero_element = bundle({good});
    // Four zero bytes after the good message read as another element of size 0. The good message
    // before them must be held back as well.
    zero_element.insert(zero_element.end(), 4, '\0');
    std::vector<char> deep = bundle({good});
    for (int i = 0; i < 300; i++) deep = bundle({deep});
    // With two bytes gone from the end, the outermost size word already asks for more than is
    // there, and so does each one inside it.
    deep.resize(deep.size() - 2);
    const Bad bad[] = {
        {"negative size word", negative_size},
        {"size word past the end", oversized},
        {"good message then zero-length element", zero_element},
        {"size word cut short", [&] { auto b = bundle({good}); b.push_back(0); return b; }()},
        {"bundle header cut short", from_hex("2362756e646c6500 00000000")},
        {"address without NUL", from_hex("2f6d6d6d")},
        {"type tags without NUL", from_hex("2f6d0000 2c696969")},
        {"integer cut short", message("/m", ",i", "000000")},
        {"string without NUL", message("/m", ",s", "61626364")},
        {"huge blob count", message("/m", ",b", "7fffffff 00000000")},
        {"negative blob count", message("/m", ",b", "ffffffff")},
        {"deep nesting cut short", deep},
    };
    LogLevel level(RR_LOG_SYSTEM);
    OSC_Receiver r;
    // One space for each type the bad messages use, so that a delivery of any of them would show
    // up in the sum below.
    std::unique_ptr<OSC_Address_Space> s(r.new_event("/m,i"));
    std::unique_ptr<OSC_Address_Space> any(r.new_event("/m,s"));
    std::unique_ptr<OSC_Address_Space> blob(r.new_event("/m,b"));
    for (const Bad& b : bad) {
        LogCapture log;
        receive(r, b.bytes);
        EXPECT_NE(log.text().find("(via OSC): malformed packet of"), std::string::npos) << b.name;
        EXPECT_EQ(s->pending() + any->pending() + blob->pending(), 0) << b.name;
    }
    // The same bytes that were wrapped or damaged above are delivered when sent whole and alone.
    receive(r, good);
    EXPECT_EQ(s->pending(), 1) << "the receiver goes on with the next datagram";
}

TEST(OscReader, DeepButWholeNestingIsRead)
{
    OSC_Receiver r;
    std::unique_ptr<OSC_Address_Space> s(r.new_event("/m,i"));
    // The nesting is as deep as in the malformed case but nothing is cut off, so the depth alone
    // must not cause a refusal.
    std::vector<char> deep = message("/m", ",i", "00000009");
    for (int i = 0; i < 300; i++) deep = bundle({deep});
    receive(r, deep);
    EXPECT_EQ(drain_ints(*s), (std::vector<int32_t>{9}));
}
