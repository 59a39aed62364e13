// State shared by the scanner, the parser and the parse driver.
#pragma once

#include <cstddef>
#include <cstdio>

// Per-parse scanner state (the scanner's "extra" data).
struct Ruru_Scan_State {
    int pos = 0;       // characters read so far in this parse
    int tok_start = 0; // position of the current match's first character
    // A source text the scanner reads instead of its file: what it has not
    // read yet. The scanner copies it a buffer at a time, as from a file.
    const char* text = nullptr;
    size_t text_left = 0;
};

// Thrown by the scanner after it has reported an internal failure.
struct Ruru_Scan_Failure {};

typedef void* yyscan_t;
union YYSTYPE;

// The next token for the parser; internal scanner failures become the
// parser's error token, which ends the parse without a further message.
int ruru_next_token(YYSTYPE* lval, yyscan_t scanner);

// Scanner life cycle (generated).
int yylex_init_extra(Ruru_Scan_State* extra, yyscan_t* scanner);
int yylex_destroy(yyscan_t scanner);
void yyrestart(FILE* input_file, yyscan_t scanner);
