// A thin layer over IPv4 BSD sockets: the on-the-fly command client and the
// Open Sound Control classes talk through it. Each socket is a heap record
// passed by pointer to every operation.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>

enum {
    RR_SOCKET_TCP = 1,
    RR_SOCKET_UDP = 2,
};

struct rr_socket_ {
    int descriptor;      // -1 when the system refused the socket
    int protocol;        // RR_SOCKET_TCP or RR_SOCKET_UDP
    sockaddr_in address; // filled by rr_bind or rr_connect
};

// Datagram socket. The record is returned even when the system refused the
// socket; every later operation on it then fails.
rr_socket_* rr_udp_create();
// Stream socket with TCP no-delay; `flags` other than 0 also turn address
// reuse on.
rr_socket_* rr_tcp_create(int flags);

// Binds to any local address on `port`; true when the system accepted it.
bool rr_bind(rr_socket_* sock, int port);
// Resolves `hostname` (a name or a dotted IPv4 address) into the record's
// address with the port |port|; connects when port >= 0. False when the
// host cannot be resolved or the connection fails.
bool rr_connect(rr_socket_* sock, const char* hostname, int port);

// One plain send; bytes sent or -1. Never raises a broken-pipe signal: a
// peer that hung up shows as -1.
long rr_send(rr_socket_* sock, const void* buffer, size_t length);
// One datagram send; 0 for a TCP record (nothing is sent).
long rr_sendto(rr_socket_* sock, const void* buffer, size_t length, const sockaddr* to, socklen_t to_length);
// TCP: loops until `length` bytes arrived; 0 on an error, fewer bytes when
// the peer closed first. UDP: one plain receive.
long rr_recv(rr_socket_* sock, void* buffer, size_t length);
// One datagram receive, retried when a signal interrupts it; a TCP record
// clears the buffer and returns 0.
long rr_recvfrom(rr_socket_* sock, void* buffer, size_t length, sockaddr* from, socklen_t* from_length);

// Send and receive time-outs; true when the system accepted them (it
// refuses microseconds of a whole second or more).
bool rr_send_timeout(rr_socket_* sock, long sec, long usec);
bool rr_recv_timeout(rr_socket_* sock, long sec, long usec);

// The first IPv4 address of `hostname` (a name or a dotted address); false
// when it does not resolve.
bool rr_resolve_ipv4(const char* hostname, in_addr* out);

// Shuts both directions down: a thread blocked receiving on the socket
// returns (with 0 bytes) and every later receive does the same at once.
void rr_shutdown(rr_socket_* sock);

// Closes the descriptor and frees the record; nothing for null.
void rr_close(rr_socket_* sock);
