// Developer tool: parses a source file and prints its syntax tree, or the
// first error line. Not part of the product. With --check the file also
// goes through the scan passes and the type check, and the tree is printed
// with the checker's marks (see ruru_absyn_dump.h).
//
//   ruru_parse_dump [--lines] [--check] FILE
//   ruru_parse_dump [--lines] [--check] -e 'SOURCE TEXT'
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "ruru_absyn_dump.h"
#include "ruru_errmsg.h"
#include "ruru_parse.h"
#include "ruru_scan.h"
#include "ruru_type_check.h"

namespace {

void to_stderr(const char* format, va_list args) { std::vfprintf(stderr, format, args); }

int usage()
{
    std::fprintf(stderr, "usage: ruru_parse_dump [--lines] [--check] FILE | -e SOURCE\n");
    return 2;
}

// Scan passes and type check of the parsed program, as the compiler runs them.
bool check(a_Program program, const char* name, bool lines)
{
    Ruru_Env* env = type_engine_init(nullptr);
    Ruru_Context* context = type_engine_make_context(program, name);
    type_engine_load_context(env, context);
    bool ok = type_engine_scan0_prog(env, program, te_do_all) && type_engine_scan1_prog(env, program, te_do_all) &&
              type_engine_scan2_prog(env, program, te_do_all) && type_engine_check_context(env, context, te_do_all);
    if (ok)
        std::printf("%s\n", absyn_dump(program, lines, true).c_str());
    type_engine_unload_context(env);
    type_engine_shutdown(env);
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    bool lines = false;
    bool checking = false;
    const char* file = nullptr;
    const char* code = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--lines") == 0)
            lines = true;
        else if (std::strcmp(argv[i], "--check") == 0)
            checking = true;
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
    const char* name = code ? "[text]" : file;
    int status = 0;
    if (checking)
        status = check(g_program, name, lines) ? 0 : 1;
    else
        std::printf("%s\n", absyn_dump(g_program, lines).c_str());
    delete_program(g_program);
    g_program = nullptr;
    return status;
}
