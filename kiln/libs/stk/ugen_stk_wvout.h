// The sound-file writer of the module "stk": frames buffered 1024 at a time
// and written as raw, WAV, SND, AIFF or MAT-file, the header completed when
// the file is closed.
#pragma once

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
    unsigned long frames_written() const { return m_total; }

private:
    bool write_header();
    void write_buffer();
    void complete_header();

    std::FILE* m_file = nullptr;
    std::string m_filename;
    unsigned long m_type = k_wav;
    unsigned long m_format = k_format_sint16;
    unsigned m_channels = 1;
    std::vector<float> m_buffer;
    unsigned long m_count = 0; // frames in the buffer
    unsigned long m_total = 0; // frames written or buffered since the open
    float m_rate = 44100.0f;
};

} // namespace rr_stk
