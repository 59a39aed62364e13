// The engine's message module: levelled log lines, compile-error lines that
// name the source file and position, raw text, the last error, and the
// source-position bookkeeping the scanner feeds. All text goes to the
// application log through TQ_vlogf.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "util_thread.h"

#define RR_PRINTF(fmt_index, first_arg) __attribute__((format(printf, fmt_index, first_arg)))

// Log levels.
enum
{
    RR_LOG_NONE = 0,
    RR_LOG_CORE,
    RR_LOG_SYSTEM,
    RR_LOG_SEVERE,
    RR_LOG_WARNING,
    RR_LOG_INFO,
    RR_LOG_CONFIG,
    RR_LOG_FINE,
    RR_LOG_FINER,
    RR_LOG_FINEST,
    RR_LOG_ALL
};
constexpr int RR_LOG_LEVELS = 11;

extern std::atomic<int> g_loglevel;      // lines at or below this level are written (default 1)
extern std::atomic<int> g_logstack;      // nesting depth, one " | " per level
extern const char* const g_str[RR_LOG_LEVELS]; // level names

// Source-position bookkeeping (single compile thread).
extern std::string fileName; // unit being scanned, empty when none
extern int lineNum;
extern int EM_lineNum;    // read by the parser to stamp syntax-tree nodes
extern int EM_extLineNum; // line of the last EM_error2
extern int EM_tokPos;     // character position of the last token (from 1)
extern int anyErrors;

void EM_log(int level, const char* format, ...) RR_PRINTF(2, 3);
void EM_setlog(int level);
void EM_pushlog();
void EM_poplog();

void EM_error(int pos, const char* format, ...) RR_PRINTF(2, 3);
void EM_error2(int line, const char* format, ...) RR_PRINTF(2, 3);
void EM_error3(const char* format, ...) RR_PRINTF(1, 2);

// Raw text: no prefix, no newline, no level test, no lock.
void EM_printf(const char* format, ...) RR_PRINTF(1, 2);
void EM_logf(const char* format, ...) RR_PRINTF(1, 2);

// Text of the last error, without its newline ("[ruru]: (no error)" at start).
const char* EM_lasterror();

int EM_reset(const char* filename, FILE* fd);
void EM_change_file(const char* filename);
void EM_newline();

// Base name of a path: the text after the last '/' or '\'.
const char* mini(const char* path);
// Readable class name from a type-information name ("22Ruru_Instr_Add" -> "Ruru_Instr_Add").
const char* mini_type(const char* name);

// Where the module's text goes; TQ_vlogf unless a test captures it. Any thread may call it at once (one
// call a levelled line): a sink keeps each call whole and never waits on a terminal. Returns the old sink.
typedef void (*EM_sink_fn)(const char* format, va_list args);
EM_sink_fn EM_setsink(EM_sink_fn sink);
