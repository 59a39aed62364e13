// UDP transport of Open Sound Control: the sending socket with its one
// destination, and the port listeners that read datagrams on a local port
// and hand each to every subscriber of that port.
#pragma once

#include <atomic>
#include <map>
#include <vector>

#include "util_network.h"
#include "util_thread.h"

// Socket status shared by the transmitter and the listener's socket.
enum {
    UDP_STATUS_CLOSED = 0,
    UDP_STATUS_MADE = 1,  // socket made, not bound (listener)
    UDP_STATUS_BOUND = 2, // bound to its local port (listener)
    UDP_STATUS_READY = 3, // ready to send (transmitter)
    UDP_STATUS_FAILED = 4,
};

constexpr int UDP_RECEIVE_BUFFER = 8192;
// The kernel's buffer asked for a listening socket (the system may grant
// less): a burst waits there while the listener hands datagrams on.
constexpr int UDP_SOCKET_RECEIVE_BYTES = 4 << 20;

// One UDP socket and one IPv4 destination.
class UDP_Transmitter {
public:
    UDP_Transmitter();
    virtual ~UDP_Transmitter();
    UDP_Transmitter(const UDP_Transmitter&) = delete;
    UDP_Transmitter& operator=(const UDP_Transmitter&) = delete;

    // The destination: a dotted IPv4 address or a host name, and the low 16
    // bits of `port`. An unknown host prints a line and fails the
    // transmitter until a later call succeeds.
    bool set_host(const char* host, int port);
    // One datagram to the destination; bytes sent, or -1 when nothing was
    // sent (no socket, a failed host, or no destination set yet).
    long send(const char* data, int length);

    int status() const { return m_status; }
    bool has_destination() const { return m_has_destination; }

private:
    rr_socket_* m_socket;
    sockaddr_in m_destination;
    int m_status;
    bool m_has_destination = false;
};

// The subscribing role: a subscriber is on at most one port at a time.
class UDP_Subscriber {
public:
    virtual ~UDP_Subscriber() = default;
    // The subscriber's own subscribed-port field, -1 when not subscribed.
    virtual int& port() = 0;
    // One datagram, on the port's listener thread.
    virtual void onReceive(char* data, int length) = 0;
    bool subscribe(int port);
    bool unsubscribe();
};

// The socket bound to one local port, its receive buffer, its subscribers
// and the thread that reads datagrams and hands them on.
class UDP_Port_Listener {
public:
    explicit UDP_Port_Listener(int port);
    // Stops the thread cooperatively (shuts the socket down and waits for
    // it), then closes the socket.
    ~UDP_Port_Listener();
    UDP_Port_Listener(const UDP_Port_Listener&) = delete;
    UDP_Port_Listener& operator=(const UDP_Port_Listener&) = delete;

    bool add(UDP_Subscriber* subscriber);
    bool drop(UDP_Subscriber* subscriber);
    bool empty();
    int port() const { return m_port; }
    int status() const { return m_status; }
    // Reads one datagram and hands it on: its length, 0 for an empty one
    // (ignored), -1 when the socket was shut down, is not bound or failed.
    // Without `wait`, -2 when no datagram is waiting.
    long recv_mesg(bool wait = true);

private:
    friend void* udp_port_listener_thread(void* listener);
    bool init();

    int m_port;
    rr_socket_* m_socket = nullptr;
    int m_status = UDP_STATUS_CLOSED;
    sockaddr_in m_from{};
    socklen_t m_from_length = sizeof(sockaddr_in);
    XThread m_thread;
    XMutex m_mutex; // guards the subscriber list
    char m_buffer[UDP_RECEIVE_BUFFER];
    int m_buffer_size = UDP_RECEIVE_BUFFER;
    std::vector<UDP_Subscriber*> m_subscribers;
    std::atomic<bool> m_listening{false};
};

void* udp_port_listener_thread(void* listener);

// Ports in use and their listeners. Used on the audio render thread only
// (engine program calls), so the map takes no lock.
class UDP_Port_Manager {
public:
    static UDP_Port_Manager* instance();
    bool subscribe(UDP_Subscriber* subscriber, int port);
    bool unsubscribe(UDP_Subscriber* subscriber);
    // The listener serving `port`, or null (for tests).
    UDP_Port_Listener* listener(int port);

private:
    UDP_Port_Manager() = default;
    static UDP_Port_Manager* _inst;
    std::map<int, UDP_Port_Listener*> m_listeners;
};
