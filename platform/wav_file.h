// Streaming reader and writer for RIFF/WAVE sound files.
//
// Samples cross this interface as interleaved floats in [-1, 1]. The reader
// takes integer PCM of 8, 16, 24 or 32 bits and IEEE float of 32 or 64 bits,
// plain or in the extensible layout; the writer produces 16-bit PCM or 32-bit
// float, keeps the header's sizes right after every `flush` and `close`, and
// stops at the format's 4 GiB limit.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace platform {

enum class WavSampleFormat { pcm16, float32 };

class WavReader {
public:
    WavReader() = default;
    ~WavReader();
    WavReader(const WavReader&) = delete;
    WavReader& operator=(const WavReader&) = delete;

    // Opens and parses the header; on failure `error` says why.
    bool open(const std::string& path, std::string& error);
    void close();
    bool is_open() const { return file_ != nullptr; }

    unsigned channels() const { return channels_; }
    unsigned sample_rate() const { return sample_rate_; }
    unsigned bits_per_sample() const { return bits_; }
    bool is_float() const { return is_float_; }
    uint64_t frames() const { return total_frames_; }
    uint64_t frames_left() const { return total_frames_ - frames_read_; }

    // Reads up to `frames` frames into `out` (frames x channels floats) and
    // returns how many were read; fewer only at the end of the data.
    size_t read(float* out, size_t frames);

private:
    FILE* file_ = nullptr;
    unsigned channels_ = 0;
    unsigned sample_rate_ = 0;
    unsigned bits_ = 0;
    bool is_float_ = false;
    unsigned frame_bytes_ = 0;
    uint64_t total_frames_ = 0;
    uint64_t frames_read_ = 0;
    std::vector<unsigned char> scratch_;
};

class WavWriter {
public:
    WavWriter() = default;
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    bool open(const std::string& path, unsigned sample_rate, unsigned channels,
              WavSampleFormat format, std::string& error);
    // Appends frames x channels interleaved floats; 16-bit output clips to
    // [-1, 1]. False when the file cannot take them all (a write error, or
    // the format's 4 GiB limit: the frames that fit are written); `error`
    // then says why.
    bool write(const float* in, size_t frames);
    // Rewrites the header's sizes so that the file is complete as it stands.
    bool flush();
    bool close();
    bool is_open() const { return file_ != nullptr; }
    uint64_t frames_written() const { return frames_written_; }
    // Why the last write failed.
    const std::string& error() const { return error_; }
    // Moves on `frames` frames without writing them: they read as silence
    // (a hole in the file). Lets tests reach the format's limit without
    // writing 4 GiB. False when the frames would pass the limit.
    bool skip_frames(uint64_t frames);

private:
    bool write_header();
    // Frames the format can still describe.
    uint64_t frames_left() const;

    // Tells the forced-exit registry (exit_headers.h) the data in the file.
    void tell_exit_headers();

    FILE* file_ = nullptr;
    int exit_slot_ = -1; // the file's slot in the forced-exit registry
    std::string path_;
    std::string error_;
    unsigned sample_rate_ = 0;
    unsigned channels_ = 0;
    WavSampleFormat format_ = WavSampleFormat::float32;
    uint64_t frames_written_ = 0;
    std::vector<unsigned char> scratch_;
};

} // namespace platform
