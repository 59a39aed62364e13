// Header parsing and sample reading of the sound files the module "stk"
// plays: WAV, SND, AIFF and AIFF-C, MAT-file version 5, and raw.
#include "ugen_stk_soundfile.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "ugen_stk_common.h"

namespace rr_stk {

namespace {

// These build numbers by shifting bytes, so the result does not depend on the machine's byte order
// or on alignment. The bytes 00 00 AC 44 give 44100 in be32. Widening before the shift keeps the
// top byte out of a sign bit.
uint32_t be32(const unsigned char* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint16_t be16(const unsigned char* p) { return uint16_t(p[0] << 8 | p[1]); }
uint32_t le32(const unsigned char* p) { return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]; }
uint16_t le16(const unsigned char* p) { return uint16_t(p[1] << 8 | p[0]); }

// Seeks from the start each time, so callers need not track the file position. A short read counts
// as failure, which is how the chunk loops below stop at the end of the file.
bool read_at(std::FILE* f, long offset, void* buf, size_t n)
{
    return std::fseek(f, offset, SEEK_SET) == 0 && std::fread(buf, 1, n, f) == n;
}

// Leaves the position at the end of the file, which does no harm as the readers here seek first.
// Failure gives 0, so the file counts as empty.
long file_length(std::FILE* f)
{
    if (std::fseek(f, 0, SEEK_END) != 0) return 0;
    const long n = std::ftell(f);
    return n < 0 ? 0 : n;
}

std::string failure(const char* what, const char* name)
{
    return std::string("[ruru](via WvIn): ") + what + " (" + name + ").";
}

// Frames that `bytes` of data hold, capped by what the file holds past the offset.
unsigned long frames_in(std::FILE* f, const Sound_File_Info& info, unsigned long bytes)
{
    // With two 16-bit channels a frame is 4 bytes, so 1002 bytes hold 250 frames and the odd rest
    // is dropped. Channels, data type and data offset must be set before the call.
    const unsigned long frame = static_cast<unsigned long>(info.channels) * sample_bytes(info.data_type);
    const long length = file_length(f);
    // An offset at or past the end gives 0 instead of wrapping round as an unsigned difference.
    const unsigned long present = length > long(info.data_offset) ? length - info.data_offset : 0;
    if (bytes > present) bytes = present;
    return frame ? bytes / frame : 0;
}

// Walks the chunks after the 12-byte RIFF header until it meets the data chunk, skipping those it
// does not know. The format must come first, because the frame count depends on it. Leaving the
// loop in any other way ends in the general error below.
bool wav_info(std::FILE* f, const char* name, Sound_File_Info& info, std::string& error)
{
    long pos = 12;
    bool have_format = false;
    unsigned char tag[8];
    while (read_at(f, pos, tag, 8)) {
        const uint32_t size = le32(tag + 4);
        if (std::memcmp(tag, "fmt ", 4) == 0) {
            unsigned char fmt[40] = {};
            // Reads at most the 40 bytes that fit; the step at the end of the loop still uses the
            // full size to pass a longer chunk.
            if (size < 16 || !read_at(f, pos + 8, fmt, size < sizeof fmt ? size : sizeof fmt)) break;
            unsigned format = le16(fmt);
            if (format == 0xFFFE && size >= 26) format = le16(fmt + 24); // extensible: the sub-format's code
            info.channels = le16(fmt + 2);
            info.file_rate = static_cast<float>(le32(fmt + 4));
            const unsigned bits = le16(fmt + 14);
            if (format == 1 && bits == 8) {
                info.data_type = k_sint8;
                // WAV stores 8-bit samples unsigned; the flag makes sound_file_read take 128 off
                // them.
                info.unsigned8 = true;
            } else if (format == 1 && bits == 16) info.data_type = k_sint16;
            else if (format == 1 && bits == 32) info.data_type = k_sint32;
            else if (format == 3 && bits == 32) info.data_type = k_float32;
            else if (format == 3 && bits == 64) info.data_type = k_float64;
            else {
                error = failure("Unsupported WAV data format in file", name);
                return false;
            }
            have_format = true;
        } else if (std::memcmp(tag, "data", 4) == 0) {
            if (!have_format || info.channels == 0) break;
            info.data_offset = pos + 8;
            info.frames = frames_in(f, info, size);
            return true;
        }
        // Chunks are padded to an even length: one of 5 bytes at 12 is followed by the next at 26.
        pos += 8 + long(size) + (size & 1);
    }
    error = failure("Error reading WAV file", name);
    return false;
}

// Reads the fixed 24-byte header, whose fields are all big-endian, as are the samples.
bool snd_info(std::FILE* f, const char* name, Sound_File_Info& info, std::string& error)
{
    unsigned char h[24];
    if (!read_at(f, 0, h, sizeof h)) {
        error = failure("Error reading SND file", name);
        return false;
    }
    switch (be32(h + 12)) {
    case 2: info.data_type = k_sint8; break;
    case 3: info.data_type = k_sint16; break;
    case 5: info.data_type = k_sint32; break;
    case 6: info.data_type = k_float32; break;
    case 7: info.data_type = k_float64; break;
    default: error = failure("Unsupported SND data format in file", name); return false;
    }
    info.data_offset = be32(h + 4);
    info.file_rate = static_cast<float>(be32(h + 16));
    info.channels = be32(h + 20);
    info.big_endian = true;
    // The upper limit keeps a frame within 2048 bytes, so the 8192-byte buffer of sound_file_read
    // holds at least four.
    if (info.channels == 0 || info.channels > 256) {
        error = failure("Error reading SND file", name);
        return false;
    }
    // A header may give the size as all ones when it is unknown; frames_in then cuts it to the
    // rest of the file.
    info.frames = frames_in(f, info, be32(h + 8));
    return true;
}

// The 80-bit extended-precision rate of an AIFF header.
double extended(const unsigned char* p)
{
    // The exponent is stored with 16383 added. The mantissa has its leading one written out, hence
    // the 63 below: 40 0E AC 44 and six zero bytes give an exponent of 15 and the rate 44100.
    const int exponent = ((p[0] & 0x7F) << 8 | p[1]) - 16383;
    uint64_t mantissa = 0;
    for (int i = 0; i < 8; i++) mantissa = mantissa << 8 | p[2 + i];
    const double v = std::ldexp(static_cast<double>(mantissa), exponent - 63);
    return (p[0] & 0x80) ? -v : v;
}

// Walks the chunks as wav_info does, with big-endian sizes. COMM gives the format and has to be
// read before SSND, which holds the samples.
bool aif_info(std::FILE* f, const char* name, bool aifc, Sound_File_Info& info, std::string& error)
{
    long pos = 12;
    bool have_common = false;
    unsigned long frames = 0;
    unsigned char tag[8];
    // The default for both kinds; only the "sowt" code below switches it off.
    info.big_endian = true;
    while (read_at(f, pos, tag, 8)) {
        const uint32_t size = be32(tag + 4);
        if (std::memcmp(tag, "COMM", 4) == 0) {
            unsigned char c[22] = {};
            // AIFF-C adds a four-byte compression code after the 18 bytes that both kinds share.
            if (size < 18 || !read_at(f, pos + 8, c, aifc && size >= 22 ? 22 : 18)) break;
            info.channels = be16(c);
            frames = be32(c + 2);
            const unsigned bits = be16(c + 6);
            info.file_rate = static_cast<float>(extended(c + 8));
            bool is_float = false;
            if (aifc && size >= 22) {
                if (!std::memcmp(c + 18, "fl32", 4) || !std::memcmp(c + 18, "FL32", 4) || !std::memcmp(c + 18, "fl64", 4) ||
                    !std::memcmp(c + 18, "FL64", 4))
                    is_float = true;
                else if (!std::memcmp(c + 18, "sowt", 4)) info.big_endian = false;
                else if (std::memcmp(c + 18, "NONE", 4) && std::memcmp(c + 18, "twos", 4)) {
                    error = failure("Unsupported AIFF-C compression in file", name);
                    return false;
                }
            }
            // The code only says that samples are floats; their width comes from the bit count.
            if (is_float) info.data_type = bits == 64 ? k_float64 : k_float32;
            else if (bits == 8) info.data_type = k_sint8;
            else if (bits == 16) info.data_type = k_sint16;
            else if (bits == 32) info.data_type = k_sint32;
            else {
                error = failure("Unsupported AIFF data format in file", name);
                return false;
            }
            have_common = true;
        } else if (std::memcmp(tag, "SSND", 4) == 0) {
            unsigned char s[8];
            if (!have_common || info.channels == 0 || !read_at(f, pos + 8, s, 8)) break;
            // The samples follow the 8-byte chunk header, two 4-byte fields and the offset held in
            // the first of them: a chunk at 38 with offset 0 has its samples at 54.
            info.data_offset = pos + 16 + be32(s);
            info.frames = frames_in(f, info, size > 8 ? size - 8 : 0);
            // The count from COMM is an upper limit, so bytes after the last frame are not played.
            if (info.frames > frames) info.frames = frames;
            return true;
        }
        pos += 8 + long(size) + (size & 1);
    }
    error = failure("Error reading AIFF file", name);
    return false;
}

// A MAT-file of version 5: the first array, one channel per row, one frame
// per column (a single column is one channel).
bool mat_info(std::FILE* f, const char* name, const unsigned char mark[2], Sound_File_Info& info, std::string& error)
{
    // The mark shows the writer's byte order: "MI" is big-endian and "IM" little-endian, for the
    // header fields and the samples alike.
    const bool big = mark[0] == 'M';
    info.big_endian = big;
    auto u32 = [big](const unsigned char* p) { return big ? be32(p) : le32(p); };
    unsigned char h[48];
    // The first element follows the 128-byte header and must be a plain array, type 14; a
    // compressed one is refused here.
    if (!read_at(f, 128, h, 8) || u32(h) != 14) {
        error = failure("Unsupported MAT-file data in file", name);
        return false;
    }
    // Array flags (16 bytes), dimensions (16 bytes for two), then the name.
    if (!read_at(f, 136, h, 32) || u32(h + 16) != 5 || u32(h + 20) != 8) {
        error = failure("Error reading MAT-file", name);
        return false;
    }
    // The check above allowed exactly two dimensions. The name's tag comes next, at 136 + 32 =
    // 168.
    const unsigned long rows = u32(h + 24), cols = u32(h + 28);
    long pos = 168;
    unsigned char tag[8];
    if (!read_at(f, pos, tag, 8)) {
        error = failure("Error reading MAT-file", name);
        return false;
    }
    // A size in the upper half of the tag means the name is packed into these 8 bytes. Otherwise
    // it follows the tag, padded to a multiple of 8: a 9-byte name takes 8 + 16 bytes.
    const uint32_t first = u32(tag);
    if (first >> 16) pos += 8; // a name of at most four bytes, packed into its tag
    else pos += 8 + ((u32(tag + 4) + 7) / 8) * 8;
    if (!read_at(f, pos, tag, 8)) {
        error = failure("Error reading MAT-file", name);
        return false;
    }
    switch (u32(tag)) {
    case 1: info.data_type = k_sint8; break;
    case 3: info.data_type = k_sint16; break;
    case 5: info.data_type = k_sint32; break;
    case 7: info.data_type = k_float32; break;
    case 9: info.data_type = k_float64; break;
    default: error = failure("Unsupported MAT-file data format in file", name); return false;
    }
    // Arrays are stored column by column, so the rows of a column are already interleaved
    // channels: 2 by 1000 is 1000 stereo frames, while 1000 by 1 is 1000 mono ones.
    info.channels = cols == 1 ? 1 : static_cast<unsigned>(rows);
    if (info.channels == 0 || info.channels > 256) {
        error = failure("Error reading MAT-file", name);
        return false;
    }
    info.data_offset = pos + 8;
    // The array carries no rate, so the module's own is used.
    info.file_rate = g_srate;
    info.frames = frames_in(f, info, u32(tag + 4));
    return true;
}

void raw_info(std::FILE* f, Sound_File_Info& info)
{
    info.channels = 1;
    info.data_type = k_sint16;
    info.big_endian = true;
    info.data_offset = 0;
    info.file_rate = 22050.0f;
    // Two bytes a sample; an odd last byte is dropped.
    info.frames = static_cast<unsigned long>(file_length(f)) / 2;
}

} // namespace

// An unknown type gives 0, which frames_in turns into no frames instead of dividing by zero.
unsigned sample_bytes(unsigned data_type)
{
    switch (data_type) {
    case k_sint8: return 1;
    case k_sint16: return 2;
    case k_sint32: return 4;
    case k_float32: return 4;
    case k_float64: return 8;
    }
    return 0;
}

// Tells the format by the leading bytes, not by the file's name, and fills info. On failure error
// holds the message and info may be partly filled, so use it only when this returns true.
bool sound_file_info(std::FILE* f, const char* name, bool raw, Sound_File_Info& info, std::string& error)
{
    info = Sound_File_Info();
    if (raw) {
        raw_info(f, info);
        return true;
    }
    unsigned char h[12];
    if (!read_at(f, 0, h, sizeof h)) {
        error = failure("Error reading file", name);
        return false;
    }
    if (!std::memcmp(h, "RIFF", 4) && !std::memcmp(h + 8, "WAVE", 4)) return wav_info(f, name, info, error);
    if (!std::memcmp(h, ".snd", 4)) return snd_info(f, name, info, error);
    // Both names are already matched here, so the last letter alone tells AIFC from AIFF.
    if (!std::memcmp(h, "FORM", 4) && (!std::memcmp(h + 8, "AIFF", 4) || !std::memcmp(h + 8, "AIFC", 4)))
        return aif_info(f, name, h[11] == 'C', info, error);
    unsigned char mark[2];
    // The byte-order mark ends a MAT-file's 128-byte header. A file too short to have one, and not
    // matched above, is an error and not raw sound.
    if (!read_at(f, 126, mark, 2)) {
        error = failure("Error reading file", name);
        return false;
    }
    if ((mark[0] == 'M' && mark[1] == 'I') || (mark[0] == 'I' && mark[1] == 'M')) return mat_info(f, name, mark, info, error);
    // Anything else is taken as headerless 16-bit sound, so an unknown format is played and not
    // refused.
    raw_info(f, info);
    return true;
}

// Reads frames from `first` on into out, which must have room for count times channels floats.
// Integer samples keep their own range: a 16-bit 32767 comes out as 32767.0, and scaling is left
// to the caller.
unsigned long sound_file_read(std::FILE* f, const Sound_File_Info& info, unsigned long first, unsigned long count,
                              float* out)
{
    const unsigned width = sample_bytes(info.data_type);
    const unsigned long samples = count * info.channels;
    // Cleared in full beforehand, so whatever cannot be read stays silent, even on an early
    // return.
    std::memset(out, 0, samples * sizeof(float));
    if (first >= info.frames) return 0;
    // Cannot wrap, as first is below frames here. With 1000 frames, a request for 256 from 900
    // reads 100 and leaves 156 silent.
    if (count > info.frames - first) count = info.frames - first;
    const unsigned long frame_bytes = static_cast<unsigned long>(width) * info.channels;
    if (std::fseek(f, static_cast<long>(info.data_offset + first * frame_bytes), SEEK_SET) != 0) return 0;

    // Converted a block at a time through a small buffer.
    unsigned char buf[8192];
    const unsigned long per_block = sizeof buf / frame_bytes;
    unsigned long done = 0;
    while (done < count) {
        unsigned long n = count - done < per_block ? count - done : per_block;
        // Counts in whole frames, so one cut off by the end of the file is left out. Zero has to
        // end the loop, or it would never finish on a truncated file.
        n = std::fread(buf, frame_bytes, n, f);
        if (n == 0) break;
        float* o = out + done * info.channels;
        for (unsigned long i = 0; i < n * info.channels; i++) {
            unsigned char b[8];
            // Copied out so that the bytes can be reversed and read without alignment trouble.
            // After the swap they are in little-endian order, which the copies below take as the
            // machine's own.
            std::memcpy(b, buf + i * width, width);
            if (info.big_endian)
                for (unsigned k = 0; k < width / 2; k++) std::swap(b[k], b[width - 1 - k]);
            switch (info.data_type) {
            // Unsigned samples are centred on zero: 128 becomes 0 and 0 becomes -128, the same
            // range as signed ones.
            case k_sint8: o[i] = info.unsigned8 ? float(b[0]) - 128.0f : float(int8_t(b[0])); break;
            case k_sint16: {
                int16_t v;
                std::memcpy(&v, b, 2);
                o[i] = v;
                break;
            }
            case k_sint32: {
                int32_t v;
                std::memcpy(&v, b, 4);
                // A float holds 24 significant bits, so large 32-bit samples are rounded.
                o[i] = static_cast<float>(v);
                break;
            }
            case k_float32: {
                float v;
                std::memcpy(&v, b, 4);
                o[i] = v;
                break;
            }
            default: {
                double v;
                std::memcpy(&v, b, 8);
                o[i] = static_cast<float>(v);
            }
            }
        }
        done += n;
    }
    // The frames really read, which may be fewer than asked for.
    return done;
}

} // namespace rr_stk
