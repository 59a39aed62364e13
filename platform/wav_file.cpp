// The RIFF/WAVE reader and writer: header parsing, sample decoding from
// PCM and float formats, and streaming writes whose header is rewritten on flush and close.
#include "wav_file.h"

#include "exit_headers.h"

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace platform {
namespace {

// The reader and the writer both move interleaved floats through a scratch block of whole frames.
// WavReader::open walks the chunks and stops with the file positioned at the first sample, which
// is where read goes on from. WavWriter::open puts down a header with empty sizes, write appends
// blocks after it, and flush and close rewrite that header in place. The writer's sizes, its limit
// and the point it cuts back to after a failed write all derive from frames_written_, so that
// count must match the whole frames in the file.
constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;
constexpr size_t kScratchFrames = 1024;
// Header laid out by the writer: RIFF (12) + fmt (8 + 18) + fact (12) + data (8).
constexpr uint32_t kWriterHeaderBytes = 12 + 26 + 12 + 8;

// Bytes are put together by shifts, so the result does not depend on the host's byte order or on p
// being aligned.
uint16_t get16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t get32(const unsigned char* p)
{
    // Each byte is widened before its shift: as a plain int, a top byte of 0x80 or more would not
    // fit once shifted by 24.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void put16(unsigned char* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void put32(unsigned char* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

bool read_exact(FILE* f, void* dst, size_t n) { return std::fread(dst, 1, n, f) == n; }

// Expects a format that WavReader::open has accepted: any float that is not 32 bits is read as 64,
// and any integer that is not 8, 16 or 24 bits as 32. Integers are divided by half their range, so
// the lowest value gives exactly -1 and the highest falls just short of 1.
float decode_sample(const unsigned char* p, unsigned bits, bool is_float)
{
    if (is_float) {
        if (bits == 32) {
            uint32_t u = get32(p);
            float v;
            std::memcpy(&v, &u, 4);
            return v;
        }
        uint64_t u = uint64_t(get32(p)) | uint64_t(get32(p + 4)) << 32;
        double v;
        std::memcpy(&v, &u, 8);
        return float(v);
    }
    switch (bits) {
    // Samples of 8 bits are unsigned with silence at 128: 0 gives -1, 128 gives 0 and 255 gives
    // about 0.992.
    case 8: return (float(p[0]) - 128.0f) / 128.0f;
    case 16: return float(int16_t(get16(p))) / 32768.0f;
    case 24: {
        // The three bytes go to the top of the word so that their sign bit becomes the word's, and
        // the shift back by 8 carries it down: FF FF FF becomes 0xFFFFFF00, then -1.
        int32_t v = int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8;
        return float(v) / 8388608.0f;
    }
    default: return float(double(int32_t(get32(p))) / 2147483648.0);
    }
}

} // namespace

WavReader::~WavReader() { close(); }

void WavReader::close()
{
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

bool WavReader::open(const std::string& path, std::string& error)
{
    close();
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_) {
        error = "cannot open '" + path + "': " + std::strerror(errno);
        return false;
    }
    // Closing here leaves is_open() false after a header that was turned down.
    auto fail = [&](const std::string& why) {
        error = "'" + path + "': " + why;
        close();
        return false;
    };
    unsigned char riff[12];
    if (!read_exact(file_, riff, 12) || std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0)
        return fail("not a RIFF/WAVE file");

    std::fseek(file_, 0, SEEK_END);
    long file_size = std::ftell(file_);
    std::fseek(file_, 12, SEEK_SET);

    bool have_fmt = false;
    uint16_t format = 0;
    unsigned block_align = 0;
    // Chunks of other kinds are stepped over until the data chunk turns up; the fmt chunk has to
    // come before it, because the samples cannot be measured without it.
    for (;;) {
        unsigned char head[8];
        if (!read_exact(file_, head, 8)) return fail(have_fmt ? "no data chunk" : "no fmt chunk");
        uint32_t size = get32(head + 4);
        long body = std::ftell(file_);
        if (std::memcmp(head, "fmt ", 4) == 0) {
            if (size < 16) return fail("fmt chunk too short");
            unsigned char fmt[40] = {};
            // A chunk may be shorter or longer than the 40 bytes used here. The zero fill covers a
            // short one, and the seek at the loop's end starts from the chunk's body, so what is
            // left of a long one is skipped.
            if (!read_exact(file_, fmt, std::min<uint32_t>(size, sizeof fmt))) return fail("truncated fmt chunk");
            format = get16(fmt);
            channels_ = get16(fmt + 2);
            sample_rate_ = get32(fmt + 4);
            block_align = get16(fmt + 12);
            bits_ = get16(fmt + 14);
            if (format == kFormatExtensible) {
                if (size < 40) return fail("extensible fmt chunk too short");
                format = get16(fmt + 24); // first two bytes of the sub-format GUID
            }
            have_fmt = true;
        } else if (std::memcmp(head, "data", 4) == 0) {
            if (!have_fmt) return fail("data chunk before fmt chunk");
            if (format == kFormatPcm && (bits_ == 8 || bits_ == 16 || bits_ == 24 || bits_ == 32)) {
                is_float_ = false;
            } else if (format == kFormatFloat && (bits_ == 32 || bits_ == 64)) {
                is_float_ = true;
            } else {
                return fail("unsupported sample format " + std::to_string(format) + "/" +
                            std::to_string(bits_) + " bits");
            }
            frame_bytes_ = channels_ * (bits_ / 8);
            // Zero channels must be refused before the division by frame_bytes_ below. The block
            // size has to equal the packed size, for instance 4 for 16-bit stereo, since read
            // steps from sample to sample without padding.
            if (channels_ == 0 || sample_rate_ == 0 || block_align != frame_bytes_)
                return fail("inconsistent fmt chunk");
            // Streamed files may leave the size unset or too large: trust the file.
            uint64_t available = file_size > body ? uint64_t(file_size - body) : 0;
            // An incomplete last frame is dropped by the division: 10 bytes at 4 a frame count as
            // 2 frames.
            uint64_t bytes = std::min<uint64_t>(size, available);
            total_frames_ = bytes / frame_bytes_;
            frames_read_ = 0;
            scratch_.assign(kScratchFrames * frame_bytes_, 0);
            return true;
        }
        // Chunks are padded to an even length that their size leaves out: a size of 5 moves on by
        // 6.
        if (std::fseek(file_, body + long(size) + long(size & 1), SEEK_SET) != 0) return fail("truncated chunk");
    }
}

size_t WavReader::read(float* out, size_t frames)
{
    if (!file_) return 0;
    // Stopping at the frames left keeps chunks that follow the data from being decoded as sound.
    frames = size_t(std::min<uint64_t>(frames, frames_left()));
    size_t done = 0;
    const unsigned sample_bytes = bits_ / 8;
    while (done < frames) {
        size_t want = std::min(frames - done, kScratchFrames);
        size_t got = std::fread(scratch_.data(), frame_bytes_, want, file_);
        const unsigned char* p = scratch_.data();
        for (size_t i = 0; i < got * channels_; ++i, p += sample_bytes)
            out[done * channels_ + i] = decode_sample(p, bits_, is_float_);
        done += got;
        // With the total lowered to what was really there, frames_left() comes to 0 once
        // frames_read_ moves on below.
        if (got < want) {
            total_frames_ = frames_read_ + done; // the file ended early
            break;
        }
    }
    frames_read_ += done;
    return done;
}

WavWriter::~WavWriter() { close(); }

bool WavWriter::open(const std::string& path, unsigned sample_rate, unsigned channels,
                     WavSampleFormat format, std::string& error)
{
    close();
    // The header holds the channel count in 16 bits, hence the upper bound.
    if (channels == 0 || channels > 0xFFFF || sample_rate == 0) {
        error = "invalid WAV format for '" + path + "'";
        return false;
    }
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) {
        error = "cannot create '" + path + "': " + std::strerror(errno);
        return false;
    }
    // Blocks are written whole from the scratch buffer: unbuffered, a
    // failure shows at the write that met it and the count of frames in
    // the file stays exact.
    std::setvbuf(file_, nullptr, _IONBF, 0);
    path_ = path;
    error_.clear();
    sample_rate_ = sample_rate;
    channels_ = channels;
    format_ = format;
    frames_written_ = 0;
    // Four bytes a sample is the size of float32; pcm16 fills half of the block.
    scratch_.assign(kScratchFrames * channels * 4, 0);
    if (!write_header()) {
        error = "cannot write '" + path + "'";
        // Closed by hand because close() would try the header again and leave a registry slot that
        // has not been entered yet.
        std::fclose(file_);
        file_ = nullptr;
        return false;
    }
    // The sizes a forced exit writes: the RIFF chunk, the fact chunk's
    // frames and the data chunk.
    const uint32_t frame_bytes = channels * (format == WavSampleFormat::float32 ? 4 : 2);
    // The offsets 4, 46 and 54 are those that write_header() fills, so the two must change
    // together.
    exit_slot_ = exit_headers().enter(fileno(file_), Header_Fields()
                                                         .add(4, kWriterHeaderBytes - 8, 1, false)
                                                         .add(46, 0, frame_bytes, false)
                                                         .add(54, 0, 1, false));
    return true;
}

void WavWriter::tell_exit_headers()
{
    const uint64_t frame_bytes = uint64_t(channels_) * (format_ == WavSampleFormat::float32 ? 4 : 2);
    exit_headers().tell(exit_slot_, frames_written_ * frame_bytes);
}

// Builds the whole header from frames_written_, so it serves both a new file and one that already
// holds samples.
bool WavWriter::write_header()
{
    const bool is_float = format_ == WavSampleFormat::float32;
    const unsigned bytes_per_sample = is_float ? 4 : 2;
    const uint64_t data_bytes = frames_written_ * channels_ * bytes_per_sample;
    unsigned char h[kWriterHeaderBytes];
    std::memcpy(h, "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 100 frames of 16-bit stereo are 400 data
    // bytes, giving 50 + 400 = 450.
    put32(h + 4, uint32_t(kWriterHeaderBytes - 8 + data_bytes));
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 18);
    put16(h + 20, is_float ? kFormatFloat : kFormatPcm);
    put16(h + 22, uint16_t(channels_));
    put32(h + 24, sample_rate_);
    put32(h + 28, sample_rate_ * channels_ * bytes_per_sample);
    put16(h + 32, uint16_t(channels_ * bytes_per_sample));
    put16(h + 34, uint16_t(bytes_per_sample * 8));
    put16(h + 36, 0);
    std::memcpy(h + 38, "fact", 4);
    put32(h + 42, 4);
    put32(h + 46, uint32_t(frames_written_));
    std::memcpy(h + 50, "data", 4);
    put32(h + 54, uint32_t(data_bytes));
    off_t here = ftello(file_);
    bool ok = fseeko(file_, 0, SEEK_SET) == 0 && std::fwrite(h, 1, sizeof h, file_) == sizeof h;
    // Goes back to where samples were being appended. In a new file the position was 0, and the
    // header just written already leaves it at 58.
    if (here > off_t(sizeof h)) ok = fseeko(file_, here, SEEK_SET) == 0 && ok;
    return ok;
}

uint64_t WavWriter::frames_left() const
{
    const uint64_t frame_bytes = uint64_t(channels_) * (format_ == WavSampleFormat::float32 ? 4 : 2);
    // Keeps the header plus the data within 32 bits: 16-bit stereo allows 4294967237 / 4 =
    // 1073741809 frames. The subtraction cannot wrap, because write and skip_frames stay within
    // this count.
    return (0xFFFFFFFFull - kWriterHeaderBytes) / frame_bytes - frames_written_;
}

bool WavWriter::skip_frames(uint64_t frames)
{
    // Refuses the whole request, where write would take the part that fits.
    if (!file_ || frames > frames_left()) return false;
    const uint64_t frame_bytes = uint64_t(channels_) * (format_ == WavSampleFormat::float32 ? 4 : 2);
    if (fseeko(file_, off_t(frames * frame_bytes), SEEK_CUR) != 0) return false;
    frames_written_ += frames;
    tell_exit_headers();
    return true;
}

bool WavWriter::write(const float* in, size_t frames)
{
    if (!file_) return false;
    const bool is_float = format_ == WavSampleFormat::float32;
    const unsigned bytes_per_sample = is_float ? 4 : 2;
    const uint64_t frame_bytes = uint64_t(channels_) * bytes_per_sample;
    const bool at_limit = frames > frames_left();
    if (at_limit) frames = size_t(frames_left());
    size_t done = 0;
    while (done < frames) {
        size_t n = std::min(frames - done, kScratchFrames);
        unsigned char* p = scratch_.data();
        for (size_t i = 0; i < n * channels_; ++i) {
            float v = in[done * channels_ + i];
            if (is_float) {
                uint32_t u;
                std::memcpy(&u, &v, 4);
                put32(p, u);
                p += 4;
            } else {
                // NaN has to be caught first, since clamp would let it through to the integer
                // conversion.
                float c = std::isnan(v) ? 0.0f : std::clamp(v, -1.0f, 1.0f);
                // -1 gives -32768 and 0.5 gives 16384, but 1 would give 32768, which int16_t
                // cannot hold, so the top is capped at 32767.
                put16(p, uint16_t(int16_t(std::lrint(std::min(c * 32768.0f, 32767.0f)))));
                p += 2;
            }
        }
        size_t bytes = size_t(p - scratch_.data());
        const size_t written = std::fwrite(scratch_.data(), 1, bytes, file_);
        // Counts whole frames only: if 10 bytes of 16-bit stereo got out, 2 frames count and the
        // file is cut back to 58 + 8 = 66 bytes below.
        frames_written_ += written / frame_bytes;
        tell_exit_headers();
        if (written != bytes) {
            error_ = "cannot write '" + path_ + "': " + std::strerror(errno);
            // A piece of a frame that got out is cut off again.
            const off_t whole = off_t(kWriterHeaderBytes + frames_written_ * frame_bytes);
            if (ftruncate(fileno(file_), whole) == 0) fseeko(file_, whole, SEEK_SET);
            return false;
        }
        done += n;
    }
    if (at_limit) {
        error_ = "'" + path_ + "' reached the 4 GiB limit of the WAV format";
        return false;
    }
    return true;
}

bool WavWriter::flush()
{
    if (!file_) return false;
    return write_header() && std::fflush(file_) == 0;
}

bool WavWriter::close()
{
    if (!file_) return true;
    bool ok = flush();
    // The registry was given the descriptor, so the slot is given up before fclose; afterwards the
    // same number could belong to another file.
    exit_headers().leave(exit_slot_);
    exit_slot_ = -1;
    // fclose stands first so that it runs even when the flush failed.
    ok = std::fclose(file_) == 0 && ok;
    file_ = nullptr;
    return ok;
}

} // namespace platform
