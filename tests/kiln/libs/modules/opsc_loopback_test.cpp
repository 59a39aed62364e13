// OSC over real sockets on 127.0.0.1: receivers subscribed to ephemeral
// ports get what a plain Python UDP socket sends; ports are shared,
// moved, stopped and refused as the port manager rules say.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "opsc_fixture.h"
#include "util_opsc.h"

namespace {

// OSC pads strings with zeros to a multiple of four bytes: "/foo" takes 8 with its terminator,
// ",if" takes 4. The numbers are big-endian, and 40200000 is the float 1.25 * 2 = 2.5. python_send
// removes the blanks.
const char* const MESSAGE_3_25 = "2f666f6f00000000 2c696600 00000003 40200000"; // /foo ,if 3 2.5

// Records which subscriber got each datagram, in order.
class Recording_Subscriber : public UDP_Subscriber {
public:
    // The log and the lock are borrowed and must outlive the subscriber.
    Recording_Subscriber(std::vector<std::string>* log, std::mutex* lock, std::string name)
        : m_log(log), m_lock(lock), m_name(std::move(name))
    {
    }
    // Unsubscribes while this class's part still exists; by the time the base destructor runs,
    // virtual calls no longer reach onReceive() or port() here.
    ~Recording_Subscriber() override { unsubscribe(); }
    // Handed out by reference, so the base class can store the port in this object; -1 is the
    // value before any subscription.
    int& port() override { return m_port; }
    void onReceive(char*, int length) override
    {
        std::lock_guard<std::mutex> hold(*m_lock);
        // Only the length is kept, so datagrams must differ in length to be told apart in the log.
        m_log->push_back(m_name + ":" + std::to_string(length));
    }

private:
    std::vector<std::string>* m_log;
    std::mutex* m_lock;
    std::string m_name;
    int m_port = -1;
};

} // namespace

TEST(OscLoopback, AReceiverGetsWhatPythonSends)
{
    const int port = free_udp_port();
    OSC_Receiver r;
    // The address is registered before listening starts, so the first datagram already finds it.
    // The test owns the object and frees it before the receiver, which was declared earlier.
    std::unique_ptr<OSC_Address_Space> s(r.new_event("/foo,if"));
    ASSERT_TRUE(r.listen(port));
    EXPECT_EQ(r.port(), port);
    python_send(port, {MESSAGE_3_25});
    // python_send returns once the datagram is sent, not once it is handled, hence the polling.
    ASSERT_TRUE(eventually([&] { return s->has_mesg(); }));
    // next_mesg() steps to the message first; the values are then read in the order of the type
    // tags, i before f.
    ASSERT_EQ(s->next_mesg(), 1);
    EXPECT_EQ(s->next_int(), 3);
    EXPECT_FLOAT_EQ(s->next_float(), 2.5f);
}

TEST(OscLoopback, AnEmptyDatagramIsIgnoredAndTheListenerGoesOn)
{
    const int port = free_udp_port();
    OSC_Receiver r;
    std::unique_ptr<OSC_Address_Space> s(r.new_event("/foo,if"));
    ASSERT_TRUE(r.listen(port));
    // A UDP read of zero bytes is a valid empty datagram, not an end of stream. The empty one goes
    // first, so the message arrives only if the listener kept reading.
    python_send(port, {"", MESSAGE_3_25});
    ASSERT_TRUE(eventually([&] { return s->has_mesg(); }));
}

TEST(OscLoopback, ReceiversOnOnePortShareOneListenerInSubscriptionOrder)
{
    const int port = free_udp_port();
    std::vector<std::string> log;
    std::mutex lock;
    // Declared after the log and the lock, so both subscribers are destroyed, and unsubscribed,
    // before what they write to.
    Recording_Subscriber first(&log, &lock, "first"), second(&log, &lock, "second");
    ASSERT_TRUE(first.subscribe(port));
    UDP_Port_Listener* listener = UDP_Port_Manager::instance()->listener(port);
    ASSERT_NE(listener, nullptr);
    ASSERT_TRUE(second.subscribe(port));
    EXPECT_EQ(UDP_Port_Manager::instance()->listener(port), listener);
    EXPECT_FALSE(second.subscribe(port)) << "already subscribed";

    // Datagrams of 4 and 8 bytes to two subscribers make four entries; a doubled subscription
    // would add more.
    python_send(port, {"00000001", "0000000200000002"});
    ASSERT_TRUE(eventually([&] {
        std::lock_guard<std::mutex> hold(lock);
        return log.size() == 4;
    }));
    EXPECT_EQ(log, (std::vector<std::string>{"first:4", "second:4", "first:8", "second:8"}));

    EXPECT_TRUE(first.unsubscribe());
    EXPECT_EQ(UDP_Port_Manager::instance()->listener(port), listener);
    EXPECT_TRUE(second.unsubscribe());
    EXPECT_EQ(UDP_Port_Manager::instance()->listener(port), nullptr) << "the last one out removes the listener";
    // The destructors unsubscribe once more, so a repeated call has to be harmless and just return
    // false.
    EXPECT_FALSE(second.unsubscribe());
}

TEST(OscLoopback, ListeningElsewhereMovesTheReceiverAndAStoppedPortCanBeListenedAgain)
{
    const int p = free_udp_port();
    // The first port is free again after its probe, so the second probe may return the same
    // number.
    int q = free_udp_port();
    while (q == p) q = free_udp_port();
    OSC_Receiver r;
    std::unique_ptr<OSC_Address_Space> s(r.new_event("/foo,if"));
    ASSERT_TRUE(r.listen(p));
    ASSERT_TRUE(r.listen(q));
    EXPECT_EQ(UDP_Port_Manager::instance()->listener(p), nullptr);
    EXPECT_NE(UDP_Port_Manager::instance()->listener(q), nullptr);
    r.stopListening();
    EXPECT_EQ(r.port(), -1);
    EXPECT_EQ(UDP_Port_Manager::instance()->listener(q), nullptr);

    // The event registered before the move and the stop is still attached and receives the
    // message.
    ASSERT_TRUE(r.listen(q));
    python_send(q, {MESSAGE_3_25});
    ASSERT_TRUE(eventually([&] { return s->has_mesg(); }));
}

TEST(OscLoopback, ListenWithoutAChosenPortIsRefusedAndPortAloneDoesNotSubscribe)
{
    OSC_Receiver r;
    EXPECT_FALSE(r.listen());
    // Ports end at 65535; cut to 16 bits, 70000 would silently become 4464.
    EXPECT_FALSE(r.listen(70000));
    EXPECT_EQ(r.port(), -1);

    const int port = free_udp_port();
    // Only remembers the port: port() stays -1 and no listener exists until listen() subscribes.
    r.bind_to_port(port);
    EXPECT_EQ(r.port(), -1);
    EXPECT_EQ(UDP_Port_Manager::instance()->listener(port), nullptr);
    EXPECT_TRUE(r.listen());
    EXPECT_EQ(r.port(), port);
}

TEST(OscLoopback, APortBoundElsewhereSaysSoOnStandardErrorAndStillCountsAsSubscribed)
{
    int taken = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // sin_port is zero here, so the kernel picks a free port, which getsockname then reads back.
    ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    ::getsockname(taken, reinterpret_cast<sockaddr*>(&addr), &len);
    const int port = ntohs(addr.sin_port);

    OSC_Receiver r;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(r.listen(port));
    // Read straight after listen(), so the failed bind must be reported before that call returns.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[ruru](via OSC): cannot bind to port " + std::to_string(port) + "!\n");
    EXPECT_EQ(r.port(), port);
    EXPECT_EQ(UDP_Port_Manager::instance()->listener(port)->status(), UDP_STATUS_FAILED);
    r.stopListening();
    ::close(taken);
}
