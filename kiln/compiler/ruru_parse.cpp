// The parse driver: runs the parser over a named file, an open file or a
// source text, and resets the parser's file state.
#include "ruru_parse.h"

#include <cstring>

#include "ruru_errmsg.h"
#include "ruru_parse_gen.hpp"
#include "ruru_scan_state.h"

a_Program g_program = nullptr;

namespace {

char g_filename[rr_path_max];

// Closes a file the driver opened itself, whatever way the parse ends.
struct Owned_File {
    FILE* file = nullptr;
    ~Owned_File()
    {
        if (file)
            std::fclose(file);
    }
};

// Parses from `fd`, or from the source text `code` when it is set.
int run_parser(FILE* fd, const char* code = nullptr)
{
    Ruru_Scan_State state;
    if (code) {
        state.text = code;
        state.text_left = std::strlen(code);
    }
    yyscan_t scanner = nullptr;
    if (yylex_init_extra(&state, &scanner) != 0) {
        EM_error2(0, "%s", "out of dynamic memory in yy_create_buffer()");
        return 0;
    }

    a_Program program = nullptr;
    int result = 1;
    g_exp_too_deep_line = 0;
    try {
        yyrestart(fd, scanner);
        result = yyparse(scanner, &program);
    } catch (const Ruru_Scan_Failure&) {
        // Failure while setting the scanner up, already reported.
        result = 1;
    }
    yylex_destroy(scanner);

    if (result != 0)
        return 0;
    g_program = program;
    return 1;
}

} // namespace

FILE* open_cat_rr(char* fname, size_t capacity)
{
    FILE* fd = std::fopen(fname, "rb");
    if (fd)
        return fd;
    if (std::strstr(fname, ".rr") || std::strstr(fname, ".RR"))
        return nullptr;
    size_t len = std::strlen(fname);
    if (len + sizeof(".rr") > capacity)
        return nullptr;
    std::memcpy(fname + len, ".rr", sizeof(".rr"));
    return std::fopen(fname, "rb");
}

int ruru_parse(const char* fname, FILE* fd, const char* code)
{
    if (fd && code) {
        EM_printf("[ruru](via parser): (internal) both fd and code specified!\n");
        return 0;
    }
    if (!fname)
        fname = "";

    g_program = nullptr;
    Owned_File owned;

    size_t name_len = std::strlen(fname);
    if (name_len >= sizeof g_filename) {
        EM_reset("", nullptr);
        EM_error2(0, "file name too long (%zu bytes, at most %zu)", name_len, sizeof g_filename - 1);
        return 0;
    }
    std::memcpy(g_filename, fname, name_len + 1);

    if (!fd && !code) {
        owned.file = open_cat_rr(g_filename, sizeof g_filename);
        if (!owned.file)
            std::memcpy(g_filename, fname, name_len + 1);
        fd = owned.file;
    }

    EM_reset(g_filename, fd);
    // Positions start afresh: a token position left over from the last
    // unit must not place this unit's first error.
    EM_tokPos = 0;

    if (code) return run_parser(nullptr, code);
    if (!fd) {
        owned.file = std::fopen(g_filename, "rb");
        if (!owned.file) {
            EM_error2(0, "%s", "no such file or directory");
            return 0;
        }
        fd = owned.file;
    }

    std::rewind(fd);
    return run_parser(fd);
}

void reset_parse() { EM_change_file(nullptr); }
