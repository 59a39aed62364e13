// The settings an engine is built with (ruru_engine_build.h): what the
// command line gives, or a fixture or benchmark names field by field.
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
