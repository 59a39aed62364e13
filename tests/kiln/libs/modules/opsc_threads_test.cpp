// OSC with datagrams streaming in on the listener thread while the
// program's side changes specs, reads, and makes and frees address spaces
// and their events (run under scripts/tsan.sh to check for races).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "opsc_fixture.h"
#include "ruru_event.h"
#include "util_opsc.h"

TEST(OscThreads, SetReadAndFreeWhileDatagramsArrive)
{
    const int port = free_udp_port();
    OSC_Receiver r;
    ASSERT_TRUE(r.listen(port));

    std::atomic<bool> done{false};
    std::thread sender([&] {
        int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(static_cast<uint16_t>(port));
        const std::vector<std::vector<char>> datagrams = {
            from_hex("2f610000 2c690000 00000001"), // /a ,i 1
            from_hex("2f620000 2c660000 3f800000"), // /b ,f 1.0
            from_hex("2f2a0000 2c690000 00000002"),         // /* ,i 2 (a pattern)
        };
        while (!done.load()) {
            for (const auto& d : datagrams)
                ::sendto(fd, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        ::close(fd);
    });

    auto* kept_event = new Ruru_Event;
    kept_event->add_ref();
    OSC_Address_Space* kept = r.new_event("/a,i", kept_event);
    int taken = 0;
    for (int round = 0; round < 400; round++) {
        kept->setSpec(round % 2 ? "/b,f" : "/a,i");

        auto* event = new Ruru_Event;
        event->add_ref();
        OSC_Address_Space* brief = r.new_event("/a,i", event);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        while (kept->next_mesg()) taken++;
        brief->has_mesg();
        delete brief; // leaves the list before its event goes
        event->release();
    }
    done = true;
    sender.join();
    r.stopListening();
    EXPECT_GT(taken, 0);
    delete kept;
    kept_event->release();
}
