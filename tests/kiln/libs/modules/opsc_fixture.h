// Open Sound Control tests: a plain Python UDP peer on 127.0.0.1
// (tests/kiln/libs/modules/osc_peer.py) that receives or sends datagrams, free ephemeral
// ports, hexadecimal helpers and polling with a guard.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "../../compiler/net/net_fixture.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

inline std::string to_hex(const void* data, size_t length)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    const auto* b = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < length; i++) {
        out += digits[b[i] >> 4];
        out += digits[b[i] & 15];
    }
    return out;
}

// Hex text with blanks allowed between bytes, as the tables write it.
inline std::string squeeze(const std::string& spaced)
{
    std::string out;
    for (char c : spaced)
        if (c != ' ') out += c;
    return out;
}

inline std::vector<char> from_hex(const std::string& spaced)
{
    const std::string hex = squeeze(spaced);
    std::vector<char> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// A UDP port on 127.0.0.1 that nothing was bound to a moment ago.
inline int free_udp_port() { return closed_port(SOCK_DGRAM); }

// Polls until `done` or ten seconds have passed; the last answer.
inline bool eventually(const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

inline std::string peer_command(const std::string& args) { return "/usr/bin/python3 " OSC_PEER " " + args; }

// The Python receiver: binds its port at once and prints one line per
// datagram ("hex<TAB>decoded").
class Python_Receiver {
public:
    explicit Python_Receiver(int count, double seconds = 10)
    {
        m_pipe = ::popen(peer_command("recv " + std::to_string(count) + " " + std::to_string(seconds)).c_str(), "r");
        std::string first = line();
        m_port = first.empty() ? -1 : std::stoi(first);
    }
    ~Python_Receiver()
    {
        if (m_pipe) ::pclose(m_pipe);
    }

    int port() const { return m_port; }

    // The next datagram's line, or "" at the end.
    std::string line()
    {
        char buf[65536];
        if (!m_pipe || !std::fgets(buf, sizeof buf, m_pipe)) return "";
        std::string s(buf);
        if (!s.empty() && s.back() == '\n') s.pop_back();
        return s;
    }
    // The hex part of the next line ("-" for an empty datagram).
    std::string next_hex()
    {
        std::string s = line();
        return s.substr(0, s.find('\t'));
    }
    // The decoded part of the next line.
    std::string next_decoded()
    {
        std::string s = line();
        const size_t tab = s.find('\t');
        return tab == std::string::npos ? s : s.substr(tab + 1);
    }

private:
    FILE* m_pipe = nullptr;
    int m_port = -1;
};

// Sends each datagram (hex) once to 127.0.0.1:port from Python, or again
// every 50 ms for `seconds`; returns when done.
inline void python_send(int port, const std::vector<std::string>& datagrams, double seconds = 0)
{
    std::string args = "send " + std::to_string(port) + " " + std::to_string(seconds);
    for (const std::string& d : datagrams) args += " " + (squeeze(d).empty() ? std::string("''") : squeeze(d));
    ASSERT_EQ(std::system(peer_command(args).c_str()), 0);
}

// Python sends the datagrams every 50 ms from construction until it is
// destroyed (for a receiver in another process whose start is not seen).
class Python_Stream {
public:
    Python_Stream(int port, const std::vector<std::string>& datagrams)
    {
        std::string args = "stream " + std::to_string(port);
        for (const std::string& d : datagrams) args += " " + squeeze(d);
        m_pipe = ::popen(peer_command(args).c_str(), "w");
    }
    ~Python_Stream()
    {
        if (m_pipe) ::pclose(m_pipe);
    }

private:
    FILE* m_pipe = nullptr;
};
