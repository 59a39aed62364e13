// The engine's command line: the settings it collects, the first pass over
// the options, the settings derived from them, and the usage text.
#pragma once

#include "ruru_def.h"

// Settings read from the command line, with their defaults.
struct Ruru_Host_Settings {
    bool audio = true;    // real-time audio
    bool halt = true;     // stop when the last shred ends
    bool server = true;
    bool block = false;   // blocking mode (else callback mode)
    bool shell = false;
    bool empty = false;   // shell without a machine
    t_RRUINT srate = 44100;
    t_RRUINT buffer_size = 256;
    t_RRUINT num_buffers = 8;
    t_RRUINT dac = 0;
    t_RRUINT adc = 0;
    t_RRUINT out_channels = 2;
    t_RRUINT in_channels = 2;
    bool priority_given = false; // "--level"
    bool watchdog = false;
    t_RRINT adaptive = 0; // -1: the buffer size
    t_RRINT log_level = 1;
    t_RRINT deprecate = 1; // 0 stop, 1 warn, 2 ignore
    bool auto_depend = false;
    bool probe = false;
    t_RRUINT num_files = 0;
};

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
