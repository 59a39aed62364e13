// IPv4 sockets over BSD calls for the on-the-fly client and Open Sound
// Control: creation, name resolution, bind, connect, send and receive.
#include "util_network.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "ruru_alloc.h"

namespace {

// Null only when the record itself cannot be allocated. The protocol field keeps the RR_SOCKET_
// value, by which the send and receive functions choose their behaviour; the system call gets 0,
// its default for the type.
rr_socket_* make_socket(int type, int protocol)
{
    auto* sock = static_cast<rr_socket_*>(checked_malloc(sizeof(rr_socket_)));
    if (!sock) return nullptr;
    sock->descriptor = ::socket(AF_INET, type, 0);
    sock->protocol = protocol;
    return sock;
}

// The result is dropped: a socket whose option was refused is still handed out.
void set_int_option(int descriptor, int level, int name, int value)
{
    ::setsockopt(descriptor, level, name, &value, sizeof value);
}

} // namespace

// getaddrinfo is the thread-safe resolver; a dotted address that it does
// not take is parsed as such.
bool rr_resolve_ipv4(const char* hostname, in_addr* out_address)
{
    in_addr& out = *out_address;
    addrinfo hints{};
    // Asking for AF_INET only is what makes the cast of ai_addr to sockaddr_in below valid.
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (::getaddrinfo(hostname, nullptr, &hints, &found) == 0 && found) {
        // The address is copied out before the list that holds it is freed.
        out = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
        ::freeaddrinfo(found);
        return true;
    }
    if (found) ::freeaddrinfo(found);
    return ::inet_pton(AF_INET, hostname, &out) == 1;
}

namespace {

// The name is SO_SNDTIMEO or SO_RCVTIMEO. Zero seconds and zero microseconds mean no time-out, so
// the call then blocks without limit.
bool set_timeout(rr_socket_* sock, int name, long sec, long usec)
{
    timeval tv{};
    tv.tv_sec = sec;
    tv.tv_usec = usec;
    return ::setsockopt(sock->descriptor, SOL_SOCKET, name, &tv, sizeof tv) == 0;
}

} // namespace

rr_socket_* rr_udp_create() { return make_socket(SOCK_DGRAM, RR_SOCKET_UDP); }

rr_socket_* rr_tcp_create(int flags)
{
    rr_socket_* sock = make_socket(SOCK_STREAM, RR_SOCKET_TCP);
    if (!sock) return nullptr;
    // Address reuse has to be set before rr_bind to have an effect on it, hence here at creation.
    if (flags) set_int_option(sock->descriptor, SOL_SOCKET, SO_REUSEADDR, 1);
    // Without this the system may hold back small writes to join them with later ones, which
    // delays short messages.
    set_int_option(sock->descriptor, IPPROTO_TCP, TCP_NODELAY, 1);
    return sock;
}

bool rr_bind(rr_socket_* sock, int port)
{
    std::memset(&sock->address, 0, sizeof sock->address);
    sock->address.sin_family = AF_INET;
    sock->address.sin_addr.s_addr = htonl(INADDR_ANY);
    // Port 0 lets the system pick a free port; the record's address then still says 0.
    sock->address.sin_port = htons(static_cast<uint16_t>(port));
    return ::bind(sock->descriptor, reinterpret_cast<sockaddr*>(&sock->address), sizeof sock->address) == 0;
}

bool rr_connect(rr_socket_* sock, const char* hostname, int port)
{
    std::memset(&sock->address, 0, sizeof sock->address);
    sock->address.sin_family = AF_INET;
    sock->address.sin_port = htons(static_cast<uint16_t>(port < 0 ? -port : port));
    if (!hostname || !rr_resolve_ipv4(hostname, &sock->address.sin_addr)) return false;
    // A negative port only prepares the address: -7000 stores port 7000 and leaves the socket
    // unconnected, so the address can serve as a destination for rr_sendto. The host must still
    // resolve.
    if (port < 0) return true;
    return ::connect(sock->descriptor, reinterpret_cast<sockaddr*>(&sock->address), sizeof sock->address) == 0;
}

long rr_send(rr_socket_* sock, const void* buffer, size_t length)
{
    // The system may take fewer bytes than length, so a caller that needs all of them sent has to
    // compare the result.
    return ::send(sock->descriptor, buffer, length, MSG_NOSIGNAL);
}

long rr_sendto(rr_socket_* sock, const void* buffer, size_t length, const sockaddr* to, socklen_t to_length)
{
    if (sock->protocol == RR_SOCKET_TCP) return 0;
    return ::sendto(sock->descriptor, buffer, length, MSG_NOSIGNAL, to, to_length);
}

long rr_recv(rr_socket_* sock, void* buffer, size_t length)
{
    if (sock->protocol != RR_SOCKET_TCP) return ::recv(sock->descriptor, buffer, length, 0);

    auto* at = static_cast<char*>(buffer);
    size_t left = length;
    // TCP is a byte stream, so one message may arrive in pieces: for 100 bytes arriving as 60 and
    // 40, left goes from 100 to 40 to 0.
    while (left > 0) {
        ssize_t got = ::recv(sock->descriptor, at, left, 0);
        if (got < 0) {
            // An interrupted call delivered nothing, so at and left still hold and the call is
            // repeated. Any other error, an expired time-out included, gives 0 even when part of
            // the data has arrived.
            if (errno == EINTR) continue;
            return 0;
        }
        if (got == 0) return static_cast<long>(length - left);
        at += got;
        left -= static_cast<size_t>(got);
    }
    return static_cast<long>(length);
}

long rr_recvfrom(rr_socket_* sock, void* buffer, size_t length, sockaddr* from, socklen_t* from_length)
{
    if (sock->protocol == RR_SOCKET_TCP) {
        std::memset(buffer, 0, length);
        return 0;
    }
    for (;;) {
        ssize_t got = ::recvfrom(sock->descriptor, buffer, length, 0, from, from_length);
        // Errors other than an interruption come back as -1, unlike the 0 that rr_recv gives for
        // TCP.
        if (got >= 0 || errno != EINTR) return got;
    }
}

bool rr_send_timeout(rr_socket_* sock, long sec, long usec) { return set_timeout(sock, SO_SNDTIMEO, sec, usec); }

bool rr_recv_timeout(rr_socket_* sock, long sec, long usec) { return set_timeout(sock, SO_RCVTIMEO, sec, usec); }

// The descriptor stays open, so its number cannot be given to another socket while a thread is
// still leaving its receive. rr_close releases it afterwards.
void rr_shutdown(rr_socket_* sock)
{
    if (sock && sock->descriptor >= 0) ::shutdown(sock->descriptor, SHUT_RDWR);
}

// The record is freed here, so no other thread may still be using it.
void rr_close(rr_socket_* sock)
{
    if (!sock) return;
    if (sock->descriptor >= 0) ::close(sock->descriptor);
    std::free(sock);
}
