// Fuzz entry: arbitrary bytes as one received OSC datagram, read by a
// receiver with address spaces of every argument kind and a pattern, whose
// queues are then drained through every reader.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "ruru_errmsg.h"
#include "util_opsc.h"

namespace {

void discard(const char*, va_list) {}

struct Reader {
    Reader()
    {
        for (const char* spec : {"/a,i", "/a,f", "/a,s", "/a,b", "/a,ifsb", "/*,i", "/a", "/[a-c]/{x,y}*,ss"})
            spaces.emplace_back(receiver.new_event(spec));
    }
    OSC_Receiver receiver;
    std::vector<std::unique_ptr<OSC_Address_Space>> spaces; // unlisted before the receiver goes
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = (EM_setsink(discard), true);
    (void)quiet;
    static Reader reader;
    // The listener hands on at most its buffer's worth.
    if (size > static_cast<size_t>(UDP_RECEIVE_BUFFER)) size = UDP_RECEIVE_BUFFER;
    std::vector<char> datagram(data, data + size); // exactly the bytes received, nothing after
    reader.receiver.handle_mesg(datagram.data(), static_cast<int>(datagram.size()));
    for (const auto& s : reader.spaces) {
        while (s->next_mesg()) {
            for (int k = 0; k < 4; k++) {
                s->next_int();
                s->next_float();
                s->next_string();
            }
        }
    }
    return 0;
}
