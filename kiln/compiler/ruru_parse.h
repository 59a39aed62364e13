// The parse driver: turns a file name, an open file or a source text into
// a syntax tree.
#pragma once

#include <cstddef>
#include <cstdio>

#include "ruru_absyn.h"

// Room for a source file name, including a ".rr" the driver may add.
constexpr size_t rr_path_max = 1024;

// Root of the last successful parse; null after a failed one. The tree
// belongs to whoever takes it (the compile's context); the next parse
// only clears this pointer.
extern a_Program g_program;

// Parses one unit. `fname` names it in messages (and is opened when `fd`
// and `code` are null); `fd` is an open file to read; `code` is source
// text. Giving both `fd` and `code` is refused. Returns nonzero on success
// with the tree in g_program; errors are reported through the message
// module.
int ruru_parse(const char* fname, FILE* fd = nullptr, const char* code = nullptr);

// Opens a source file for reading (binary). When the name cannot be opened
// and holds neither ".rr" nor ".RR", ".rr" is appended to the buffer and
// tried too. `fname` must have room for `capacity` bytes; an appended name
// that would not fit is not tried. Returns the open file or null.
FILE* open_cat_rr(char* fname, size_t capacity = rr_path_max);

// Forgets the unit's file name in the message module.
void reset_parse();
