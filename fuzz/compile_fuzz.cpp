// Fuzz entry: arbitrary text through the whole compiler (parse, scans, type
// check, emission) on a freshly started compiler; nothing runs.
#include "fuzz_session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Session session;
    if (!session.ok()) __builtin_trap();
    session.compile(fuzz::source_text(data, size));
    return 0;
}
