// The engine's command line: the settings it collects, the first pass over
// the options, the settings derived from them, and the usage text.
#pragma once

#include "ruru_def.h"
#include "ruru_host_settings.h"

// No exit status yet: the start-up goes on.
constexpr int RR_HOST_GO_ON = -1;

// Pass 1: reads every option into the settings and the host's globals and
// runs the options that end the start-up (help, version, on-the-fly
// commands, a bad option). Returns RR_HOST_GO_ON or the exit status.
int rr_host_read_options(int argc, const char* const argv[], Ruru_Host_Settings& settings);

// Derives the remaining settings (log level, buffer size, blocking,
// priorities, adaptive size) and ends with a probe or a missing program.
int rr_host_derive_settings(Ruru_Host_Settings& settings);

// Value of an option that takes a number: the leading decimal digits of
// text with an optional sign, 0 without digits; saturates at 32 bits.
t_RRINT rr_option_number(const char* text);

// The usage text, to standard error.
void usage();
