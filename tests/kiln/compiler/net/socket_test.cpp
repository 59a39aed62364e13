// The socket wrappers on loopback addresses.
#include <netinet/tcp.h>
#include <pthread.h>
#include <sys/time.h>

#include <chrono>
#include <csignal>

#include "net_fixture.h"

namespace {

// If the query fails, the value stays -1, which does not pass for the 1 expected of TCP_NODELAY.
int int_option(rr_socket_* sock, int level, int name)
{
    int value = -1;
    socklen_t len = sizeof value;
    ::getsockopt(sock->descriptor, level, name, &value, &len);
    return value;
}

// A failed query leaves zero seconds, which matches none of the time-outs the tests set.
timeval time_option(rr_socket_* sock, int name)
{
    timeval tv{};
    socklen_t len = sizeof tv;
    ::getsockopt(sock->descriptor, SOL_SOCKET, name, &tv, &len);
    return tv;
}

} // namespace

TEST(Sockets, TcpCreateSetsNoDelayAlwaysAndReuseOnlyWithFlags)
{
    for (int flags : {0, 1}) {
        SCOPED_TRACE(flags);
        rr_socket_* sock = rr_tcp_create(flags);
        ASSERT_GE(sock->descriptor, 0);
        EXPECT_EQ(sock->protocol, RR_SOCKET_TCP);
        EXPECT_EQ(int_option(sock, IPPROTO_TCP, TCP_NODELAY), 1);
        // Compared as set or not set, since some systems report an enabled flag as a non-zero
        // value other than 1.
        EXPECT_EQ(int_option(sock, SOL_SOCKET, SO_REUSEADDR) != 0, flags != 0);
        rr_close(sock);
    }
}

TEST(Sockets, ConnectWithNegativePortOnlyPreparesTheAddress)
{
    for (const char* host : {"127.0.0.1", "localhost"}) {
        SCOPED_TRACE(host);
        rr_socket_* sock = rr_tcp_create(0);
        // A negative port means "fill in the address but do not connect", with the port taken
        // without its sign: -1 is stored as port 1.
        ASSERT_TRUE(rr_connect(sock, host, -1));
        EXPECT_EQ(sock->address.sin_family, AF_INET);
        EXPECT_EQ(sock->address.sin_port, htons(1));
        EXPECT_EQ(sock->address.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        // getpeername fails on a socket without a peer, so a result of 0 would mean that a
        // connection had been made.
        EXPECT_NE(::getpeername(sock->descriptor, reinterpret_cast<sockaddr*>(&peer), &len), 0) << "connected";
        rr_close(sock);
    }
}

TEST(Sockets, ConnectFailsForUnresolvableHostAndClosedPort)
{
    rr_socket_* sock = rr_tcp_create(0);
    // An invalid name: refused by the resolver without a query.
    EXPECT_FALSE(rr_connect(sock, "not a host", 80));
    rr_close(sock);

    // A fresh socket is used because the state of one whose connect failed is not something to
    // build on.
    sock = rr_tcp_create(0);
    EXPECT_FALSE(rr_connect(sock, "127.0.0.1", closed_port()));
    rr_close(sock);
}

TEST(Sockets, ConnectsSendsAndReceivesOverLoopback)
{
    Loopback_Server server;
    server.serve(Loopback_Server::ACCEPT);
    rr_socket_* sock = rr_tcp_create(0);
    ASSERT_TRUE(rr_connect(sock, "127.0.0.1", server.port()));
    Wire_Record done;
    done.command = 10;
    done.text = "hello";
    std::vector<unsigned char> bytes = pack(done);
    // A packed record is 536 bytes whatever its text, and the call has to report all of them as
    // sent.
    EXPECT_EQ(rr_send(sock, bytes.data(), bytes.size()), 536);

    unsigned char reply[WIRE_RECORD_BYTES];
    EXPECT_EQ(rr_recv(sock, reply, sizeof reply), 536);
    EXPECT_EQ(unpack(reply).argument, 1u);
    rr_close(sock);

    const std::vector<Wire_Record>& got = server.finish();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].c_text(), "hello");
}

TEST(Sockets, TcpReceiveReturnsWhatArrivedBeforeThePeerClosed)
{
    Stream_Pair pair;
    ASSERT_TRUE(write_all(pair.sender->descriptor, "0123456789", 10));
    ::shutdown(pair.sender->descriptor, SHUT_WR);
    char buf[536];
    // Asks for 536 bytes and gets 10, because the sending side was shut down. With that side still
    // open the call would go on waiting for the other 526.
    EXPECT_EQ(rr_recv(pair.receiver, buf, sizeof buf), 10);
    EXPECT_EQ(std::string(buf, 10), "0123456789");
}

TEST(Sockets, TcpReceiveWaitsUntilTheWholeLengthArrived)
{
    Stream_Pair pair;
    // Sends 16 bytes in four pieces with pauses between them. A single plain read could return
    // after the first 4, so a result of 16 shows that the wrapper keeps reading.
    std::thread writer([&] {
        for (int i = 0; i < 4; i++) {
            write_all(pair.sender->descriptor, "abcd", 4);
            usleep(2000);
        }
    });
    char buf[16];
    EXPECT_EQ(rr_recv(pair.receiver, buf, sizeof buf), 16);
    // The thread uses pair by reference, so it has to finish before pair is destroyed.
    writer.join();
    EXPECT_EQ(std::string(buf, 16), "abcdabcdabcdabcd");
}

TEST(Sockets, DatagramCallsOnTcpRecordsTouchNothing)
{
    rr_socket_* sock = rr_tcp_create(0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    EXPECT_EQ(rr_sendto(sock, "x", 1, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    char buf[8];
    // Filling the buffer with 'z' makes it visible that the call clears it: it returns 0 on a TCP
    // record, yet all 8 bytes are zero afterwards.
    std::memset(buf, 'z', sizeof buf);
    sockaddr_in from{};
    socklen_t from_len = sizeof from;
    EXPECT_EQ(rr_recvfrom(sock, buf, sizeof buf, reinterpret_cast<sockaddr*>(&from), &from_len), 0);
    EXPECT_EQ(std::string(buf, sizeof buf), std::string(sizeof buf, '\0'));
    rr_close(sock);
    rr_close(nullptr);
}

TEST(Sockets, DatagramsTravelBetweenBoundSockets)
{
    rr_socket_* in = rr_udp_create();
    ASSERT_EQ(in->protocol, RR_SOCKET_UDP);
    // Port 0 lets the system pick a free port, which getsockname then reports.
    ASSERT_TRUE(rr_bind(in, 0));
    sockaddr_in bound{};
    socklen_t len = sizeof bound;
    ::getsockname(in->descriptor, reinterpret_cast<sockaddr*>(&bound), &len);

    rr_socket_* out = rr_udp_create();
    // The negative port prepares out->address without connecting. If the system chose 40000,
    // passing -40000 stores port 40000, and rr_sendto below uses that address.
    ASSERT_TRUE(rr_connect(out, "127.0.0.1", -ntohs(bound.sin_port)));
    EXPECT_EQ(rr_sendto(out, "ping", 4, reinterpret_cast<sockaddr*>(&out->address), sizeof out->address), 4);

    char buf[16];
    sockaddr_in from{};
    socklen_t from_len = sizeof from;
    EXPECT_EQ(rr_recvfrom(in, buf, sizeof buf, reinterpret_cast<sockaddr*>(&from), &from_len), 4);
    EXPECT_EQ(std::string(buf, 4), "ping");
    EXPECT_EQ(from.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
    rr_close(in);
    rr_close(out);
}

TEST(Sockets, TimeOutsTakeWholeSecondsAndRefuseAMillionMicroseconds)
{
    rr_socket_* sock = rr_tcp_create(0);
    // Sending and receiving get different values, so setting the wrong one of the two would be
    // noticed.
    ASSERT_TRUE(rr_send_timeout(sock, 2, 0));
    ASSERT_TRUE(rr_recv_timeout(sock, 1, 500000));
    EXPECT_EQ(time_option(sock, SO_SNDTIMEO).tv_sec, 2);
    EXPECT_EQ(time_option(sock, SO_RCVTIMEO).tv_sec, 1);
    EXPECT_EQ(time_option(sock, SO_RCVTIMEO).tv_usec, 500000);

    // Two seconds written as microseconds are refused and leave the
    // time-out as it was: a client that did this would wait forever.
    EXPECT_FALSE(rr_send_timeout(sock, 0, 2000000));
    EXPECT_FALSE(rr_recv_timeout(sock, 0, 2000000));
    EXPECT_EQ(time_option(sock, SO_SNDTIMEO).tv_sec, 2);
    rr_close(sock);
}

TEST(Sockets, OperationsOnARefusedSocketFail)
{
    rr_socket_* sock = rr_tcp_create(0);
    ::close(sock->descriptor);
    // The real descriptor is closed first so that it does not leak; -1 then stands for a socket
    // that could not be opened.
    sock->descriptor = -1;
    EXPECT_FALSE(rr_bind(sock, 0));
    EXPECT_FALSE(rr_connect(sock, "127.0.0.1", 9));
    EXPECT_EQ(rr_send(sock, "x", 1), -1);
    EXPECT_FALSE(rr_send_timeout(sock, 2, 0));
    rr_close(sock);
}

namespace {

// Does nothing, but has to be installed: by default SIGUSR1 ends the process, and an ignored
// signal would not interrupt the receive.
void ignore_signal(int) {}

// A bound datagram socket on an ephemeral port, and a sender aimed at it.
struct Datagram_Pair {
    // The receiving socket is bound first, because the sender needs the port the system gave it.
    Datagram_Pair()
    {
        in = rr_udp_create();
        EXPECT_TRUE(rr_bind(in, 0));
        sockaddr_in bound{};
        socklen_t len = sizeof bound;
        ::getsockname(in->descriptor, reinterpret_cast<sockaddr*>(&bound), &len);
        out = rr_udp_create();
        EXPECT_TRUE(rr_connect(out, "127.0.0.1", -ntohs(bound.sin_port)));
    }
    ~Datagram_Pair()
    {
        rr_close(in);
        rr_close(out);
    }
    void send(const char* text)
    {
        rr_sendto(out, text, std::strlen(text), reinterpret_cast<sockaddr*>(&out->address), sizeof out->address);
    }
    // Blocks until a datagram arrives or the socket is shut down, and returns the byte count. The
    // sender's address is not wanted, so both address arguments are null.
    long receive()
    {
        char buf[16];
        return rr_recvfrom(in, buf, sizeof buf, nullptr, nullptr);
    }
    rr_socket_* in;
    rr_socket_* out;
};

} // namespace

TEST(Sockets, ADatagramReceiveInterruptedByASignalGoesOnWaiting)
{
    struct sigaction quiet {}, before {};
    quiet.sa_handler = ignore_signal; // no SA_RESTART: the receive sees EINTR
    sigemptyset(&quiet.sa_mask);
    sigaction(SIGUSR1, &quiet, &before);

    Datagram_Pair pair;
    // A starting value that differs from the results of interest (4, 0 and -1), so a result that
    // was never stored cannot pass for one of them.
    long got = -2;
    std::thread reader([&] { got = pair.receive(); });
    // Gives the reader time to block in the receive, so that the signal arrives while it is
    // waiting.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Aims the signal at the reader; one sent to the whole process could be handled by another
    // thread.
    pthread_kill(reader.native_handle(), SIGUSR1);
    // If the receive gave up on EINTR, it would return during this pause, before the datagram is
    // sent, and got would not be 4.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    pair.send("ping");
    reader.join();
    EXPECT_EQ(got, 4);
    // Signal handlers belong to the whole process, so the earlier one is put back for the tests
    // that follow.
    sigaction(SIGUSR1, &before, nullptr);
}

TEST(Sockets, ShuttingADatagramSocketDownWakesItsBlockedReader)
{
    Datagram_Pair pair;
    long got = -2;
    std::thread reader([&] { got = pair.receive(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Only shuts the socket down. The descriptor stays open for the reader that is still using it
    // and for the second receive below; the destructor closes it.
    rr_shutdown(pair.in);
    reader.join();
    EXPECT_EQ(got, 0);
    EXPECT_EQ(pair.receive(), 0) << "with nothing queued, later reads return at once";
}
