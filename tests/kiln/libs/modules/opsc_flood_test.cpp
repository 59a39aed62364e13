// A running engine under a flood of OSC datagrams from outside: a burst or
// a stream that the engine can take is not lost in the kernel, and messages
// that nobody reads cannot make the engine hold more than the queue's byte
// limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../../host/command/subprocess.h"
#include "opsc_fixture.h"
#include "util_opsc.h"

namespace {

void put_word(std::string& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(v >> shift);
}

void put_string(std::string& out, const std::string& text)
{
    out += text;
    out.append(4 - text.size() % 4, '\0');
}

// "/n ,i k", "/s ,is k text" and "/done ,i 0".
std::string number_message(const char* address, int k)
{
    std::string out;
    put_string(out, address);
    put_string(out, ",i");
    put_word(out, static_cast<uint32_t>(k));
    return out;
}

std::string string_message(int k, const std::string& text)
{
    std::string out;
    put_string(out, "/s");
    put_string(out, ",is");
    put_word(out, static_cast<uint32_t>(k));
    put_string(out, text);
    return out;
}

class Udp_Sender {
public:
    explicit Udp_Sender(int port) : m_fd(::socket(AF_INET, SOCK_DGRAM, 0)), m_port(port)
    {
        m_to.sin_family = AF_INET;
        m_to.sin_port = htons(static_cast<uint16_t>(port));
        m_to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    }
    ~Udp_Sender() { ::close(m_fd); }
    int port() const { return m_port; }
    void send(const std::string& datagram)
    {
        ::sendto(m_fd, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&m_to), sizeof m_to);
    }
    // `count` datagrams made by `make`, `rate` a second, in slices of 2 ms.
    template <class Make> void send_paced(int count, int rate, Make make)
    {
        const auto began = std::chrono::steady_clock::now();
        for (int k = 0; k < count; k++) {
            send(make(k));
            if (k % (rate / 500) == 0)
                std::this_thread::sleep_until(began + std::chrono::microseconds(1000000LL * k / rate));
        }
    }

private:
    int m_fd;
    int m_port;
    sockaddr_in m_to{};
};

// Runs osc_flood.rr, floods it with `flood` once it listens, then sends
// "/done" until the program has reported and ended.
template <class Flood> Run_Result run_flooded(const std::vector<std::string>& options_before, Flood flood)
{
    const int port = free_udp_port();
    Run_Options options;
    options.cwd = LIBS_PROGRAMS_DIR;
    options.env = {{"PETAL_AUDIO", "file"}, {"PETAL_AUDIO_PACE", "fast"}, {"ASAN_OPTIONS", "detect_leaks=1"}};
    options.timeout_seconds = 120;
    std::vector<std::string> args = {"--silent"};
    args.insert(args.end(), options_before.begin(), options_before.end());
    args.push_back("osc_flood.rr:" + std::to_string(port));
    Ruru_Process engine(args, options);
    EXPECT_TRUE(engine.wait_for_err("\"listening\"")) << engine.so_far().err;
    Udp_Sender sender(port);
    flood(sender);
    std::atomic<bool> ended{false};
    std::thread done([&] {
        while (!ended.load()) {
            sender.send(number_message("/done", 0));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    Run_Result r = engine.finish();
    ended = true;
    done.join();
    return r;
}

// The datagrams the kernel dropped at the socket bound to `port` because
// its receive buffer was full; -1 when no socket is bound there.
long udp_drops(int port)
{
    std::ifstream table("/proc/net/udp");
    std::string line;
    std::getline(table, line); // the heading
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, field, last;
        fields >> slot >> local;
        if (std::stoi(local.substr(local.find(':') + 1), nullptr, 16) != port) continue;
        while (fields >> field) last = field;
        return std::stol(last);
    }
    return -1;
}

int field_after(const std::string& text, const std::string& word)
{
    const size_t at = text.find(word + " ");
    return at == std::string::npos ? -2 : std::stoi(text.substr(at + word.size() + 1));
}

size_t count_of(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
    return n;
}

} // namespace

// How many small datagrams the buffer the listener asks for surely holds
// here (the system may grant less than asked; about 830 bytes each were
// measured on loopback, 1,024 are counted), at most 5,000.
int datagrams_a_listening_socket_holds()
{
    int probe = ::socket(AF_INET, SOCK_DGRAM, 0);
    int bytes = UDP_SOCKET_RECEIVE_BYTES;
    ::setsockopt(probe, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
    socklen_t length = sizeof bytes;
    ::getsockopt(probe, SOL_SOCKET, SO_RCVBUF, &bytes, &length);
    ::close(probe);
    return std::min(5000, bytes / 1024);
}

// A burst sent faster than any listener reads, more than the system's
// default socket buffer holds: it waits in the listener's enlarged buffer
// and reaches the program whole.
TEST(OscFlood, ABurstThatFitsTheListenersBufferIsNotLost)
{
    const int count = datagrams_a_listening_socket_holds();
    ASSERT_GT(count, 300) << "a socket here holds no more than the system's default buffer";
    Run_Result r = run_flooded({}, [&](Udp_Sender& s) {
        for (int k = 0; k < count; k++) s.send(number_message("/n", k));
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(field_after(r.err, "numbers"), count) << r.err;
}

// 20,000 datagrams at 10,000 a second, read while they come: the listener
// reads every datagram already waiting before it pauses.
TEST(OscFlood, AStreamTheEngineCanTakeIsNotLost)
{
    constexpr int count = 20000;
    Run_Result r = run_flooded({}, [](Udp_Sender& s) {
        s.send_paced(count, 10000, [](int k) { return number_message("/n", k); });
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(field_after(r.err, "numbers"), count) << r.err;
}

// 1,500 messages of 7,000 characters that nobody reads (10.5 MB): the queue
// keeps the newest that fit in its byte limit, in order, and says once at
// level 2 that it dropped the oldest.
TEST(OscFlood, UnreadMessagesAreCappedByBytesOldestDroppedWithOneLine)
{
    constexpr int count = 1500;
    const std::string text(7000, 't');
    // When the listener gets no processor for a while (a loaded machine),
    // the kernel drops datagrams, and the gaps they leave cannot be told
    // from the queue's: such a run is tried again.
    Run_Result r;
    long dropped = -1;
    for (int attempt = 0; attempt < 5 && dropped != 0; attempt++) {
        r = run_flooded({"--log2"}, [&](Udp_Sender& s) {
            s.send_paced(count, 5000, [&](int k) { return string_message(k, text); });
            dropped = udp_drops(s.port());
        });
    }
    ASSERT_EQ(dropped, 0) << "the kernel dropped datagrams in every run";
    EXPECT_EQ(r.status, 0) << r.err;
    const long per_message = 4 + 4 + static_cast<long>(text.size()); // the number, the string's slot and its text
    const int kept = field_after(r.err, "strings");
    EXPECT_LE(kept * per_message, OSC_QUEUE_MAX_BYTES);
    EXPECT_GT(kept * per_message, OSC_QUEUE_MAX_BYTES - per_message);
    EXPECT_EQ(field_after(r.err, "last"), count - 1) << "the newest message is kept";
    EXPECT_EQ(field_after(r.err, "first"), count - kept) << "the kept messages are the newest, in order";
    EXPECT_EQ(count_of(r.err, "OSC address (/s): waiting messages hold more than 4194304 bytes; dropping the oldest"),
              1u)
        << r.err;
}
