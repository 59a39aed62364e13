// Loopback helpers for the socket and on-the-fly tests: records packed and
// unpacked straight from the wire layout (six big-endian words and 512
// bytes), a one-connection command server on 127.0.0.1, socket pairs and
// source files.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "ruru_vm.h"
#include "test_dir.h"
#include "util_network.h"

constexpr size_t WIRE_RECORD_BYTES = 536;
constexpr size_t WIRE_TEXT_BYTES = 512;

// One record as the wire carries it, decoded without the engine's code.
struct Wire_Record {
    uint32_t marker = 0x8C8CC8C8u, command = 0, argument = 0, remaining = 0, read_count = 0, chunk_length = 0;
    std::string text; // all 512 bytes

    // The text up to its first NUL.
    std::string c_text() const { return text.substr(0, text.find('\0')); }
};

inline uint32_t read_be32(const unsigned char* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

inline void write_be32(unsigned char* p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

inline Wire_Record unpack(const unsigned char* b)
{
    Wire_Record r;
    uint32_t* words[] = {&r.marker, &r.command, &r.argument, &r.remaining, &r.read_count, &r.chunk_length};
    for (int i = 0; i < 6; i++) *words[i] = read_be32(b + 4 * i);
    r.text.assign(reinterpret_cast<const char*>(b + 24), WIRE_TEXT_BYTES);
    return r;
}

// `text` fills the buffer from its start (cut at 512 bytes, no NUL added
// when it fills it).
inline std::vector<unsigned char> pack(const Wire_Record& r)
{
    std::vector<unsigned char> b(WIRE_RECORD_BYTES, 0);
    uint32_t words[] = {r.marker, r.command, r.argument, r.remaining, r.read_count, r.chunk_length};
    for (int i = 0; i < 6; i++) write_be32(b.data() + 4 * i, words[i]);
    std::memcpy(b.data() + 24, r.text.data(), std::min(r.text.size(), WIRE_TEXT_BYTES));
    return b;
}

inline bool write_all(int fd, const void* data, size_t length)
{
    auto* p = static_cast<const char*>(data);
    while (length > 0) {
        ssize_t n = ::send(fd, p, length, MSG_NOSIGNAL);
        if (n <= 0) return false;
        p += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

// Reads exactly `length` bytes; false when the peer closed or an error or
// the 10-second guard came first.
inline bool read_all(int fd, void* data, size_t length)
{
    auto* p = static_cast<char*>(data);
    while (length > 0) {
        pollfd pfd{fd, POLLIN, 0};
        if (::poll(&pfd, 1, 10000) <= 0) return false;
        ssize_t n = ::recv(fd, p, length, 0);
        if (n <= 0) return false;
        p += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

// A command server for one connection on 127.0.0.1: records every record
// up to the closing one (command 10), then answers as told.
class Loopback_Server {
public:
    enum Answer { ACCEPT, REFUSE, SILENT };

    Loopback_Server()
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = 0;
        EXPECT_EQ(::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        EXPECT_EQ(::listen(m_listen, 4), 0);
        socklen_t len = sizeof addr;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
    }
    ~Loopback_Server()
    {
        finish();
        ::close(m_listen);
    }

    int port() const { return m_port; }

    // Serves one connection on a thread; `reply_text` is the answer's text.
    void serve(Answer answer, const std::string& reply_text = "")
    {
        m_thread = std::thread([this, answer, reply_text] { session(answer, reply_text); });
    }

    // Waits for the session; the records it received.
    const std::vector<Wire_Record>& finish()
    {
        if (m_thread.joinable()) m_thread.join();
        return m_records;
    }

    // True when a connection waits to be accepted (for commands that must
    // not connect at all).
    bool connection_pending() const
    {
        pollfd pfd{m_listen, POLLIN, 0};
        return ::poll(&pfd, 1, 0) > 0;
    }

private:
    void session(Answer answer, const std::string& reply_text)
    {
        pollfd pfd{m_listen, POLLIN, 0};
        if (::poll(&pfd, 1, 10000) <= 0) return;
        int fd = ::accept(m_listen, nullptr, nullptr);
        if (fd < 0) return;
        unsigned char buf[WIRE_RECORD_BYTES];
        while (read_all(fd, buf, sizeof buf)) {
            m_records.push_back(unpack(buf));
            if (m_records.back().command == 10) break;
        }
        if (answer == SILENT) {
            // Say nothing until the client hangs up.
            char c;
            pollfd wait{fd, POLLIN, 0};
            if (::poll(&wait, 1, 10000) > 0) (void)::recv(fd, &c, 1, 0);
        } else {
            Wire_Record reply;
            reply.command = 10;
            reply.argument = answer == ACCEPT ? 1 : 0;
            reply.text = reply_text;
            std::vector<unsigned char> bytes = pack(reply);
            write_all(fd, bytes.data(), bytes.size());
        }
        ::close(fd);
    }

    int m_listen = -1;
    int m_port = 0;
    std::thread m_thread;
    std::vector<Wire_Record> m_records;
};

// A port on 127.0.0.1 with nothing listening on it (of the socket type
// given: a stream by default, SOCK_DGRAM for UDP).
inline int closed_port(int type = SOCK_STREAM)
{
    int fd = ::socket(AF_INET, type, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

// A socket record around a descriptor the test made (a socket pair end).
inline rr_socket_* wrap_stream(int fd)
{
    auto* sock = static_cast<rr_socket_*>(checked_malloc(sizeof(rr_socket_)));
    sock->descriptor = fd;
    sock->protocol = RR_SOCKET_TCP;
    return sock;
}

// Both ends of a connected stream pair as socket records, closed with it.
struct Stream_Pair {
    Stream_Pair()
    {
        int fds[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        sender = wrap_stream(fds[0]);
        receiver = wrap_stream(fds[1]);
    }
    ~Stream_Pair()
    {
        rr_close(sender);
        rr_close(receiver);
    }
    void send_raw(const Wire_Record& r)
    {
        std::vector<unsigned char> b = pack(r);
        ASSERT_TRUE(write_all(sender->descriptor, b.data(), b.size()));
    }
    rr_socket_* sender;
    rr_socket_* receiver;
};

inline std::string write_file(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

// A source that parses, exactly `size` bytes long (at least 1): an empty
// statement after blanks, or a declaration padded with a comment.
inline std::string parsable_source(size_t size)
{
    if (size < 9) return std::string(size - 1, ' ') + ";";
    std::string s = "int a;\n//";
    while (s.size() + 1 < size) s += static_cast<char>('a' + s.size() % 26);
    s += "\n";
    return s.substr(0, size);
}
