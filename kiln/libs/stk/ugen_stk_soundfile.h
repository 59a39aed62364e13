// Sound-file headers of the module "stk": which format a file is in, where
// its samples start and how they are stored, for WAV, SND, AIFF, MAT-file
// and headerless raw files; and reading frames of those samples as floats.
#pragma once

#include <cstdio>
#include <string>

namespace rr_stk {

// Sample formats (the toolkit's codes).
enum Sample_Format : unsigned {
    k_sint8 = 1,
    k_sint16 = 2,
    k_sint32 = 8,
    k_float32 = 16,
    k_float64 = 32,
};

struct Sound_File_Info {
    unsigned channels = 0;
    unsigned long frames = 0;
    unsigned long data_offset = 0; // bytes
    unsigned data_type = k_sint16;
    bool big_endian = false;       // samples stored most significant byte first
    bool unsigned8 = false;        // 8-bit samples stored offset by 128 (WAV)
    float file_rate = 22050.0f;
};

// Parses the header of an open file. `raw` skips the sniffing and takes the
// file as headerless 16-bit big-endian mono at 22050 Hz. On failure returns
// false with the message to report in `error`.
bool sound_file_info(std::FILE* f, const char* name, bool raw, Sound_File_Info& info, std::string& error);

// Reads `count` frames from `first` into `out` (channels interleaved),
// sample values unscaled (a 16-bit sample of 32767 reads as 32767.0).
// Frames past the end of the file read as 0. Returns the frames read.
unsigned long sound_file_read(std::FILE* f, const Sound_File_Info& info, unsigned long first, unsigned long count,
                              float* out);

// Bytes in one sample of a format.
unsigned sample_bytes(unsigned data_type);

} // namespace rr_stk
