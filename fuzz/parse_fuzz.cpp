// Fuzz entry: arbitrary bytes through the scanner, the parser, the tree
// printout and the tree's freeing.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "ruru_absyn_dump.h"
#include "ruru_errmsg.h"
#include "ruru_parse.h"

namespace {

void discard(const char*, va_list) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = (EM_setsink(discard), true);
    (void)quiet;

    // An in-memory file carries NUL bytes too; an empty input goes in as text.
    FILE* f = size ? fmemopen(const_cast<uint8_t*>(data), size, "rb") : nullptr;
    int ok = f ? ruru_parse("fuzz.rr", f, nullptr) : ruru_parse("fuzz.rr", nullptr, "");
    if (f)
        std::fclose(f);
    if (ok) {
        absyn_dump(g_program, true);
        delete_program(g_program);
        g_program = nullptr;
    }
    reset_parse();
    return 0;
}
