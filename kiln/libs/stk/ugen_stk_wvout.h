// The sound-file writer of the module "stk": frames buffered 1024 at a time
// and written as raw, WAV, SND, AIFF or MAT-file. The header is brought up
// to date about once a second while recording, so that a process killed
// without a chance to close leaves a readable file, and completed when the
// file is closed. A writer that cannot write (a full disk) or whose format
// can describe no more data (the 4 GiB of its 32-bit size fields) says so
// once and closes its file with the header up to date.
#pragma once

#include "exit_headers.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace rr_stk {

class WvOut {
public:
    enum File_Type : unsigned long { k_raw = 1, k_wav = 2, k_snd = 3, k_aif = 4, k_mat = 5 };
    static constexpr unsigned long k_format_sint16 = 2;
    static constexpr unsigned long k_format_float64 = 32;
    static constexpr unsigned long k_buffer_frames = 1024;

    WvOut() = default;
    ~WvOut();
    WvOut(const WvOut&) = delete;
    WvOut& operator=(const WvOut&) = delete;

    // Closes any open file and creates `name` (the type's extension added
    // when the name lacks it). A failure prints its message and leaves the
    // writer closed.
    bool openFile(const std::string& name, unsigned channels, unsigned long type, unsigned long format);
    // Writes what is buffered, completes the header and closes.
    void closeFile();
    // Buffers one frame (the sample in every channel) when a file is open.
    void tick(float sample);

    bool is_open() const { return m_file != nullptr; }
    const std::string& filename() const { return m_filename; }
    // Frames in the file (written out, not counting the buffer).
    uint64_t frames_written() const { return m_written; }
    // The most data bytes the open file's format can describe.
    uint64_t data_limit() const;

    // Moves on `frames` frames without writing them: they read as silence
    // (a hole in the file). Lets tests reach the format's limit without
    // writing 4 GiB. False, with nothing changed, when no file is open or
    // the frames would pass the limit.
    bool skip_frames(uint64_t frames);

private:
    bool write_header();
    void write_buffer();
    // Brings the header's sizes up to date with the frames written; false
    // when the file refuses it.
    bool complete_header();
    // The header's size fields of the open file's format.
    platform::Header_Fields header_fields() const;
    // Closes the file, leaving the forced-exit registry first.
    void close_file();
    uint64_t frame_bytes() const;
    uint64_t header_bytes() const;
    // Says why the writer stops and closes the file, header completed.
    void stop(const std::string& why);

    std::FILE* m_file = nullptr;
    std::string m_filename;
    unsigned long m_type = k_wav;
    unsigned long m_format = k_format_sint16;
    unsigned m_channels = 1;
    std::vector<float> m_buffer;
    unsigned long m_count = 0; // frames in the buffer
    uint64_t m_written = 0;    // frames in the file
    float m_rate = 44100.0f;
    std::chrono::steady_clock::time_point m_header_due;
    int m_exit_slot = -1; // the file's slot in the forced-exit registry
};

// Completes the header of every open file, for a forced exit: async-signal-safe.
void complete_open_headers();

} // namespace rr_stk
