// Developer tool: parses a source file and prints its syntax tree, or the
// first error line. Not part of the product.
//
//   ruru_parse_dump [--lines] FILE
//   ruru_parse_dump [--lines] -e 'SOURCE TEXT'
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "ruru_absyn_dump.h"
#include "ruru_errmsg.h"
#include "ruru_parse.h"

namespace {

void to_stderr(const char* format, va_list args) { std::vfprintf(stderr, format, args); }

int usage()
{
    std::fprintf(stderr, "usage: ruru_parse_dump [--lines] FILE | -e SOURCE\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    bool lines = false;
    const char* file = nullptr;
    const char* code = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--lines") == 0)
            lines = true;
        else if (std::strcmp(argv[i], "-e") == 0 && i + 1 < argc)
            code = argv[++i];
        else if (!file && argv[i][0] != '-')
            file = argv[i];
        else
            return usage();
    }
    if (!file && !code)
        return usage();

    EM_setsink(to_stderr);
    if (!ruru_parse(code ? "[text]" : file, nullptr, code))
        return 1;
    std::printf("%s\n", absyn_dump(g_program, lines).c_str());
    delete_program(g_program);
    g_program = nullptr;
    return 0;
}
