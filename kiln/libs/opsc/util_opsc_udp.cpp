// UDP transport of Open Sound Control: the sending socket, the per-port
// listener threads and the process-wide map of ports to listeners.
#include "util_opsc_udp.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "ruru_errmsg.h"
#include "ruru_vm.h"

// --- sending -----------------------------------------------------------------------

UDP_Transmitter::UDP_Transmitter() : m_socket(rr_udp_create()), m_destination{}, m_status(UDP_STATUS_CLOSED)
{
    // Ready means no more than a usable socket here; send also asks for the destination that
    // set_host provides.
    m_status = m_socket && m_socket->descriptor >= 0 ? UDP_STATUS_READY : UDP_STATUS_FAILED;
}

UDP_Transmitter::~UDP_Transmitter() { rr_close(m_socket); }

bool UDP_Transmitter::set_host(const char* host, int port)
{
    std::memset(&m_destination, 0, sizeof m_destination);
    m_destination.sin_family = AF_INET;
    // Only the low 16 bits of the port are used: 70000 becomes 4464.
    m_destination.sin_port = htons(static_cast<uint16_t>(port & 0xFFFF));
    // Cleared before the lookup, because the old address has already been wiped: after a failure
    // send refuses instead of using a half-filled destination.
    m_has_destination = false;
    if (!host || !rr_resolve_ipv4(host, &m_destination.sin_addr)) {
        EM_printf("[ruru](via OSC): UDP_Transmitter: unknown host: %s\n", host ? host : "");
        m_status = UDP_STATUS_FAILED;
        return false;
    }
    m_has_destination = true;
    // Worked out anew from the socket, since an earlier failed lookup may have left the status at
    // failed while the socket itself is still usable.
    m_status = m_socket && m_socket->descriptor >= 0 ? UDP_STATUS_READY : UDP_STATUS_FAILED;
    return m_status == UDP_STATUS_READY;
}

long UDP_Transmitter::send(const char* data, int length)
{
    if (m_status != UDP_STATUS_READY) {
        EM_log(RR_LOG_SYSTEM, "(via OSC): send -> socket not bound!");
        return -1;
    }
    // A new transmitter has a socket but no address: nothing may leave for
    // a destination nobody chose.
    if (!m_has_destination) {
        EM_log(RR_LOG_SYSTEM, "(via OSC): send -> no destination; call setHost first");
        return -1;
    }
    return rr_sendto(m_socket, data, static_cast<size_t>(length), reinterpret_cast<const sockaddr*>(&m_destination),
                     sizeof m_destination);
}

// --- subscribing -------------------------------------------------------------------

bool UDP_Subscriber::subscribe(int port)
{
    // A subscriber is on one port at most and does not move by itself: changing ports takes an
    // unsubscribe first, as OSC_Receiver::listen does.
    if (this->port() >= 0) return false;
    if (UDP_Port_Manager::instance()->subscribe(this, port)) {
        this->port() = port;
        return true;
    }
    this->port() = -1;
    return false;
}

bool UDP_Subscriber::unsubscribe()
{
    // A negative port means not subscribed, so a repeated call, such as stopListening followed by
    // the destructor, ends here with false.
    if (port() < 0) return false;
    if (!UDP_Port_Manager::instance()->unsubscribe(this)) return false;
    port() = -1;
    return true;
}

// --- one port ----------------------------------------------------------------------

UDP_Port_Listener::UDP_Port_Listener(int port) : m_port(port)
{
    // Without a socket no thread is started, but the object still exists and takes subscribers.
    if (!init()) return;
    if (rr_bind(m_socket, port)) {
        m_status = UDP_STATUS_BOUND;
        // The default buffer holds a few hundred small datagrams: a burst
        // would be lost in the kernel before the thread could read it.
        int bytes = UDP_SOCKET_RECEIVE_BYTES;
        setsockopt(m_socket->descriptor, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
    } else {
        m_status = UDP_STATUS_FAILED;
        EM_log(RR_LOG_SYSTEM, "(via OSC): cannot bind to port %d!", port);
        // The subscription still counts as made; say why nothing will arrive.
        EM_printf("[ruru](via OSC): cannot bind to port %d!\n", port);
        return;
    }
    // Set before the thread starts: recv_mesg tests the flag after its read, and a thread that
    // found it still false would end its loop at once.
    m_listening = true;
    if (!m_thread.start(udp_port_listener_thread, this)) m_listening = false;
}

bool UDP_Port_Listener::init()
{
    std::memset(m_buffer, 0, sizeof m_buffer);
    m_socket = rr_udp_create();
    m_status = m_socket && m_socket->descriptor >= 0 ? UDP_STATUS_MADE : UDP_STATUS_FAILED;
    return m_status == UDP_STATUS_MADE;
}

UDP_Port_Listener::~UDP_Port_Listener()
{
    // Never cancel the thread: it may hold the log mutex or a receiver's
    // mutex. A shut-down socket makes its blocked read return, and the
    // cleared flag ends its loop.
    m_listening = false;
    // The order matters: the flag is cleared before the read is woken, and the socket is closed
    // only after the join, because the thread uses its descriptor until then.
    rr_shutdown(m_socket);
    m_thread.join();
    rr_close(m_socket);
    m_socket = nullptr;
    m_status = UDP_STATUS_CLOSED;
}

// Reads one datagram and hands it to the subscribers. A positive result is its length and 0 an
// empty datagram; -1 tells the loop to end, and -2, which only a call without waiting gives, means
// that nothing has arrived yet.
long UDP_Port_Listener::recv_mesg(bool wait)
{
    if (m_status != UDP_STATUS_BOUND) {
        EM_log(RR_LOG_SYSTEM, "(via OSC): recv -> socket not bound!");
        return -1;
    }
    // recvfrom overwrites this with the length of the sender's address, so it is set to the full
    // size again before each read.
    m_from_length = sizeof m_from;
    long n;
    if (wait) {
        n = rr_recvfrom(m_socket, m_buffer, static_cast<size_t>(m_buffer_size), reinterpret_cast<sockaddr*>(&m_from),
                        &m_from_length);
    } else {
        do {
            n = ::recvfrom(m_socket->descriptor, m_buffer, static_cast<size_t>(m_buffer_size), MSG_DONTWAIT,
                           reinterpret_cast<sockaddr*>(&m_from), &m_from_length);
        } while (n < 0 && errno == EINTR);
        // The flag is part of the test so that a listener being shut down gets -1 and ends, rather
        // than -2 and another round.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && m_listening.load(std::memory_order_acquire))
            return -2;
    }
    // The flag is checked even when the read succeeded: a read woken by the shutdown can return 0,
    // which would otherwise pass for an empty datagram and keep the loop going.
    if (!m_listening.load(std::memory_order_acquire) || n < 0) {
        EM_log(RR_LOG_INFO, "recvLen 0 on socket, returning 0");
        return -1;
    }
    if (n == 0) return 0; // an empty datagram carries nothing
    // Held through all the callbacks, so drop waits for a delivery in progress and its subscriber
    // gets nothing after it returns. OSC_Receiver takes its own mutex inside onReceive, so code
    // that holds a receiver's mutex must not wait for this one. The subscribers share m_buffer,
    // which the next read overwrites; what they need later they must copy.
    m_mutex.acquire();
    for (UDP_Subscriber* subscriber : m_subscribers) subscriber->onReceive(m_buffer, static_cast<int>(n));
    m_mutex.release();
    return n;
}

bool UDP_Port_Listener::add(UDP_Subscriber* subscriber)
{
    m_mutex.acquire();
    // A subscriber listed twice would get each datagram twice, so a duplicate is refused with
    // false.
    const bool listed = std::find(m_subscribers.begin(), m_subscribers.end(), subscriber) != m_subscribers.end();
    if (listed) {
        EM_log(RR_LOG_INFO, "UDP_Port_Listener::add - error subscriber already exists");
    } else {
        EM_log(RR_LOG_INFO, "UDP_Port_Listener: adding subscriber");
        m_subscribers.push_back(subscriber);
    }
    m_mutex.release();
    return !listed;
}

bool UDP_Port_Listener::drop(UDP_Subscriber* subscriber)
{
    m_mutex.acquire();
    auto it = std::find(m_subscribers.begin(), m_subscribers.end(), subscriber);
    const bool listed = it != m_subscribers.end();
    if (listed) {
        EM_log(RR_LOG_INFO, "UDP_Port_Listener: dropping subscriber");
        m_subscribers.erase(it);
        // Marks the subscriber as off the port while the mutex is still held, in the same step
        // that removes it from the list.
        subscriber->port() = -1;
    }
    m_mutex.release();
    return listed;
}

bool UDP_Port_Listener::empty()
{
    m_mutex.acquire();
    const bool none = m_subscribers.empty();
    m_mutex.release();
    return none;
}

void* udp_port_listener_thread(void* arg)
{
    auto* listener = static_cast<UDP_Port_Listener*>(arg);
    // INT_MAX leaves the thread at the priority it was started with.
    if (Ruru_VM::our_priority != INT_MAX) Ruru_VM::set_priority(Ruru_VM::our_priority, nullptr);
    EM_log(RR_LOG_INFO, "UDP_Port_Listener:: starting receive loop");
    // Datagrams already waiting are read at once, so that a burst leaves
    // the socket's buffer as fast as it can be handed on; the pause comes
    // only when the socket is empty.
    for (long n = listener->recv_mesg(); n >= 0;) {
        // The body is empty because recv_mesg does the delivery. An empty datagram gives 0 and
        // keeps the draining going; the loop ends on -2, nothing waiting, or on -1, the end of
        // listening.
        while ((n = listener->recv_mesg(false)) >= 0) {
        }
        if (n == -1) break;
        ::usleep(10);
        // Blocks until the next datagram, so an idle port costs no polling; the loop condition
        // then tests the result.
        n = listener->recv_mesg();
    }
    EM_log(RR_LOG_INFO, "UDP_Port_Listener:: receive loop terminated");
    return nullptr;
}

// --- the ports in use --------------------------------------------------------------

UDP_Port_Manager* UDP_Port_Manager::_inst = nullptr;

UDP_Port_Manager* UDP_Port_Manager::instance()
{
    if (!_inst) _inst = new UDP_Port_Manager;
    return _inst;
}

// Subscribers to the same port share one listener, with one socket and one thread: two receivers
// on port 6449 make one entry here with two subscribers.
bool UDP_Port_Manager::subscribe(UDP_Subscriber* subscriber, int port)
{
    auto it = m_listeners.find(port);
    if (it == m_listeners.end()) {
        EM_log(RR_LOG_INFO, "PortManager:  starting Listener on %d", port);
        // The thread is already running when the constructor returns, so a datagram that comes in
        // before the add below reaches no subscriber. A listener that could not bind is stored as
        // well, and the port is tried again only after its last subscriber has left and the entry
        // is gone.
        it = m_listeners.emplace(port, new UDP_Port_Listener(port)).first;
    }
    return it->second->add(subscriber);
}

// Takes the subscriber off its port and, if it was the last one there, ends the listener. False
// means that it was not subscribed, and nothing has changed.
bool UDP_Port_Manager::unsubscribe(UDP_Subscriber* subscriber)
{
    const int port = subscriber->port();
    if (port < 0) {
        EM_log(RR_LOG_INFO, "error, subscriber's port < 0, return false");
        return false;
    }
    auto it = m_listeners.find(port);
    if (it == m_listeners.end()) {
        EM_log(RR_LOG_INFO, "error, cannot unsubscribe: port %d not in use", port);
        return false;
    }
    // Kept apart from the iterator, which is no longer valid after the erase below.
    UDP_Port_Listener* listener = it->second;
    if (!listener->drop(subscriber)) return false;
    if (listener->empty()) {
        EM_log(RR_LOG_INFO, "PortManager: Listener on port %d is empty - removing", listener->port());
        // The entry goes before the object, so the map does not keep a pointer to a deleted
        // listener. The delete then waits for the thread to finish and closes the socket, which
        // frees the port.
        m_listeners.erase(it);
        delete listener;
    }
    return true;
}

// Null when the port is not in use. The manager keeps ownership, and the pointer is good only
// until the port's last subscriber leaves.
UDP_Port_Listener* UDP_Port_Manager::listener(int port)
{
    auto it = m_listeners.find(port);
    return it == m_listeners.end() ? nullptr : it->second;
}
