// The sound-file writer: 16-bit samples in the byte order of each format
// (64-bit floats for MAT-files), headers written at the open with room for
// the sizes, brought up to date about once a second and completed at the
// close.
#include "ugen_stk_wvout.h"

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

#include "ruru_errmsg.h"
#include "ugen_stk_common.h"

namespace rr_stk {

namespace {

// These helpers store by shifting, so the bytes come out the same on a host of either byte order:
// 0x01020304 is stored here as 04 03 02 01.
void put_le32(unsigned char* p, uint32_t v)
{
    for (int i = 0; i < 4; i++) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
void put_le16(unsigned char* p, uint16_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}
void put_be32(unsigned char* p, uint32_t v)
{
    for (int i = 0; i < 4; i++) p[i] = static_cast<unsigned char>(v >> (24 - 8 * i));
}
void put_be16(unsigned char* p, uint16_t v)
{
    p[0] = static_cast<unsigned char>(v >> 8);
    p[1] = static_cast<unsigned char>(v);
}

// An 80-bit extended-precision number (the AIFF rate).
void put_extended(unsigned char* p, double v)
{
    std::memset(p, 0, 10);
    // The ten zero bytes already stand for the number 0.
    if (v <= 0) return;
    int exponent;
    const double mantissa = std::frexp(v, &exponent); // v = m * 2^e, 0.5 <= m < 1
    // Since the mantissa is at least 0.5, scaling by 2^64 sets the top bit, which this format
    // stores explicitly.
    const uint64_t bits = static_cast<uint64_t>(std::ldexp(mantissa, 64));
    // The format counts from a mantissa in [1, 2), hence the minus one, and 16383 is its exponent
    // bias. For 44100, frexp gives exponent 16, so the field is 16398 (0x400E) and the mantissa
    // begins AC 44.
    put_be16(p, static_cast<uint16_t>(exponent - 1 + 16383));
    for (int i = 0; i < 8; i++) p[2 + i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
}

const char* extension_of(unsigned long type)
{
    switch (type) {
    case WvOut::k_raw: return ".raw";
    case WvOut::k_snd: return ".snd";
    case WvOut::k_aif: return ".aif";
    case WvOut::k_mat: return ".mat";
    default: return ".wav";
    }
}

const char* type_word(unsigned long type)
{
    switch (type) {
    case WvOut::k_raw: return "RAW";
    case WvOut::k_snd: return "SND";
    case WvOut::k_aif: return "AIF";
    case WvOut::k_mat: return "MAT";
    default: return "WAV";
    }
}

// The sum is 184, the offset of the data element's own 8-byte tag; samples begin at 192.
constexpr long k_mat_data_tag = 128 + 8 + 16 + 16 + 16; // after the array tag, flags, size and name
constexpr auto k_header_period = std::chrono::seconds(1);

// The open files, for a forced exit.
constinit platform::Exit_Headers g_exit_headers;

} // namespace

// The sizes known here are those last passed to `tell`, so frames still waiting in a writer's
// m_buffer are not counted.
void complete_open_headers() { g_exit_headers.complete_all(); }

// A stereo frame takes 4 bytes in 16-bit form and 16 bytes in a MAT-file.
uint64_t WvOut::frame_bytes() const { return uint64_t(m_channels) * (m_format == k_format_float64 ? 8 : 2); }

// These lengths must match what write_header writes: write_buffer uses them to find where to cut
// the file after a failed write.
uint64_t WvOut::header_bytes() const
{
    switch (m_type) {
    case k_wav: return 44;
    case k_snd: return 28;
    case k_aif: return 54;
    case k_mat: return k_mat_data_tag + 8;
    default: return 0;
    }
}

// The 32-bit size fields: the largest that the header's own counts still
// fit, in whole frames. Raw files have no header and no limit.
uint64_t WvOut::data_limit() const
{
    constexpr uint64_t most = 0xFFFFFFFFull;
    uint64_t bytes;
    switch (m_type) {
    // The RIFF size field holds the data bytes plus 36, so the data may take 4294967259 bytes at
    // most; for 4-byte stereo frames that rounds down to 4294967256.
    case k_wav: bytes = most - 36; break;
    case k_aif: bytes = most - 46; break;
    case k_snd: bytes = most - 1; break; // all ones means "size unknown"
    // The array's size field counts everything after offset 136, which is 56 bytes of tags and
    // description before the samples.
    case k_mat: bytes = most - (k_mat_data_tag + 8 - 136); break;
    default: return UINT64_MAX;
    }
    return bytes / frame_bytes() * frame_bytes();
}

WvOut::~WvOut() { closeFile(); }

// Any recording in progress is completed first. An unknown type becomes WAV, zero channels become
// one, and the format asked for is overridden: MAT-files take 64-bit floats, the others 16-bit
// integers.
bool WvOut::openFile(const std::string& name, unsigned channels, unsigned long type, unsigned long format)
{
    closeFile();
    m_type = type >= k_raw && type <= k_mat ? type : k_wav;
    m_channels = channels ? channels : 1;
    m_format = format;
    if (m_type == k_mat && m_format != k_format_float64) {
        m_format = k_format_float64;
        EM_printf("[ruru](via WvOut): Using 64-bit floating-point data format for file %s\n", name.c_str());
    } else if (m_type != k_mat) {
        m_format = k_format_sint16;
    }
    std::string path = name;
    // The extension counts wherever it occurs in the name: "take" becomes "take.wav", while
    // "take.wav.old" stays as it is.
    if (path.find(extension_of(m_type)) == std::string::npos) path += extension_of(m_type);
    try {
        // Allocating before fopen means that running out of memory neither creates nor truncates a
        // file; the empty buffer then signals the failure.
        m_buffer.assign(k_buffer_frames * m_channels, 0.0f);
    } catch (const std::bad_alloc&) {
        m_buffer.clear();
    }
    m_file = m_buffer.empty() ? nullptr : std::fopen(path.c_str(), "wb");
    if (!m_file) {
        EM_printf("[ruru](via WvOut): Could not create %s file: %s\n", type_word(m_type), path.c_str());
        return false;
    }
    // The writer buffers 1024 frames itself: every write reaches the file
    // at once, so a failure shows at the write that met it and the count
    // of frames in the file is exact.
    std::setvbuf(m_file, nullptr, _IONBF, 0);
    m_filename = path;
    m_rate = g_srate;
    m_count = 0;
    m_written = 0;
    m_header_due = std::chrono::steady_clock::now() + k_header_period;
    // The exit slot is entered only after the header is written, so this failure path closes the
    // file by hand instead of through close_file, which gives up a slot.
    if (!write_header()) {
        EM_printf("[ruru](via WvOut): Could not create %s file: %s\n", type_word(m_type), path.c_str());
        std::fclose(m_file);
        m_file = nullptr;
        m_filename.clear();
        return false;
    }
    m_exit_slot = g_exit_headers.enter(fileno(m_file), header_fields());
    return true;
}

// The buffer starts as zeros and the size fields are left that way; header_fields lists where they
// are, and complete_header fills them in.
bool WvOut::write_header()
{
    unsigned char h[k_mat_data_tag + 8] = {};
    size_t n = 0;
    const uint32_t rate = static_cast<uint32_t>(std::lround(m_rate));
    switch (m_type) {
    case k_wav:
        std::memcpy(h, "RIFF", 4);
        std::memcpy(h + 8, "WAVEfmt ", 8);
        put_le32(h + 16, 16);
        put_le16(h + 20, 1);
        put_le16(h + 22, static_cast<uint16_t>(m_channels));
        put_le32(h + 24, rate);
        // Bytes per second: 44100 Hz stereo gives 44100 * 2 * 2 = 176400.
        put_le32(h + 28, rate * 2 * m_channels);
        put_le16(h + 32, static_cast<uint16_t>(2 * m_channels));
        put_le16(h + 34, 16);
        std::memcpy(h + 36, "data", 4);
        n = 44;
        break;
    case k_snd:
        std::memcpy(h, ".snd", 4);
        // The samples start at byte 28. Encoding 3 is 16-bit linear PCM, and the data size at
        // offset 8 is filled in later.
        put_be32(h + 4, 28);
        put_be32(h + 12, 3);
        put_be32(h + 16, rate);
        put_be32(h + 20, m_channels);
        n = 28;
        break;
    case k_aif:
        std::memcpy(h, "FORM", 4);
        std::memcpy(h + 8, "AIFFCOMM", 8);
        // The COMM chunk's 18 bytes run from offset 20 to 37: channels, the frame count filled in
        // later at 22, sample bits, and the 10-byte rate. SSND then follows at 38, with its offset
        // and block size left zero.
        put_be32(h + 16, 18);
        put_be16(h + 20, static_cast<uint16_t>(m_channels));
        put_be16(h + 26, 16);
        put_extended(h + 28, m_rate);
        std::memcpy(h + 38, "SSND", 4);
        n = 54;
        break;
    case k_mat: {
        // Text header, version and byte-order mark, then one double array
        // named "vector": one row per channel, one column per frame.
        std::memset(h, ' ', 116);
        const char text[] = "MATLAB 5.0 MAT-file, written by the ruru engine";
        std::memcpy(h, text, sizeof text - 1);
        put_le16(h + 124, 0x0100);
        // These two bytes in this order mark the file as little-endian, which is why this branch
        // uses the little-endian helpers.
        h[126] = 'I';
        h[127] = 'M';
        put_le32(h + 128, 14);
        put_le32(h + 136, 6);
        put_le32(h + 140, 8);
        put_le32(h + 144, 6); // double class
        put_le32(h + 152, 5);
        put_le32(h + 156, 8);
        // MAT arrays are stored column by column, so with a row per channel the interleaved buffer
        // can be written straight through. The column count at 164 is filled in as frames arrive.
        put_le32(h + 160, m_channels);
        put_le32(h + 168, 1);
        put_le32(h + 172, 6);
        // The name has 6 characters but is padded to 8, because elements start on 8-byte
        // boundaries.
        std::memcpy(h + 176, "vector\0\0", 8);
        put_le32(h + k_mat_data_tag, 9);
        n = k_mat_data_tag + 8;
        break;
    }
    default: return true; // raw: no header
    }
    return std::fwrite(h, 1, n, m_file) == n;
}

// The one input sample goes to every channel. After a stop there is no file, and samples are
// dropped silently.
void WvOut::tick(float sample)
{
    if (!m_file) return;
    for (unsigned c = 0; c < m_channels; c++) m_buffer[m_count * m_channels + c] = sample;
    m_count++;
    if (m_count == k_buffer_frames) write_buffer();
}

// Sends the buffered frames to the file and, when due, refreshes the header. It may close the file
// through stop, so callers must test m_file again afterwards.
void WvOut::write_buffer()
{
    unsigned long frames = m_count;
    // Cleared before any exit, so frames that cannot be written are dropped rather than tried
    // again.
    m_count = 0;
    if (!m_file || frames == 0) return;
    const uint64_t room = (data_limit() - m_written * frame_bytes()) / frame_bytes();
    // Filling the file exactly to the limit is not yet a stop; the next write that has frames
    // finds no room and ends the recording.
    const bool at_limit = frames > room;
    if (at_limit) frames = static_cast<unsigned long>(room);

    const size_t samples = frames * m_channels;
    size_t written = 0; // samples that reached the file
    if (m_format == k_format_float64) {
        double out[k_buffer_frames];
        // The scratch array holds 1024 samples, not frames, so a full stereo buffer of 2048
        // samples takes two passes. A short write leaves `written` behind `done` and ends the
        // loop.
        for (size_t done = 0; done < samples && written == done;) {
            const size_t n = samples - done < k_buffer_frames ? samples - done : k_buffer_frames;
            for (size_t i = 0; i < n; i++) out[i] = m_buffer[done + i];
            written += std::fwrite(out, sizeof(double), n, m_file);
            done += n;
        }
    } else {
        // MAT-files took the branch above, so this covers raw, SND and AIFF, which are all written
        // big-endian here.
        const bool big = m_type != k_wav;
        unsigned char out[2 * k_buffer_frames];
        for (size_t done = 0; done < samples && written == done;) {
            const size_t n = samples - done < k_buffer_frames ? samples - done : k_buffer_frames;
            for (size_t i = 0; i < n; i++) {
                float v = m_buffer[done + i];
                // Clamping keeps the product within 16 bits, where the cast would otherwise wrap.
                // A NaN fails both comparisons, is caught by v != v and becomes silence.
                v = v > 1.0f ? 1.0f : v < -1.0f ? -1.0f : v != v ? 0.0f : v;
                // Full scale is symmetric: 1.0 gives 32767 and -1.0 gives -32767.
                const auto s = static_cast<uint16_t>(static_cast<int16_t>(std::lrint(v * 32767.0f)));
                if (big) put_be16(out + 2 * i, s);
                else put_le16(out + 2 * i, s);
            }
            written += std::fwrite(out, 2, n, m_file);
            done += n;
        }
    }
    // The integer division drops an incomplete frame: 2047 stereo samples count as 1023 frames.
    m_written += written / m_channels;
    g_exit_headers.tell(m_exit_slot, m_written * frame_bytes());
    if (written < samples) {
        // The error text is taken at once, because the calls below may change errno.
        const std::string why = std::strerror(errno);
        // A piece of a sample or frame that got out is cut off again.
        const off_t whole = static_cast<off_t>(header_bytes() + m_written * frame_bytes());
        // Truncating does not move the file position, so it is set back to the new end as well.
        if (ftruncate(fileno(m_file), whole) == 0) fseeko(m_file, whole, SEEK_SET);
        stop("cannot write " + m_filename + ": " + why);
        return;
    }
    // Checked after writing, so the frames that still fit are kept before the recording stops.
    if (at_limit) {
        stop(m_filename + " reached the 4 GiB limit of the " + type_word(m_type) + " format");
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    // The clock is looked at only when a buffer is written; while no frames arrive, the header
    // stays as it is.
    if (now >= m_header_due) {
        m_header_due = now + k_header_period;
        if (!complete_header())
            stop("cannot bring the header of " + m_filename + " up to date: " + std::strerror(errno));
    }
}

// Leaves a gap of `frames` frames by seeking forward instead of writing zeros; once later samples
// land beyond it, the gap reads as silence. A skip that would pass the format's limit is refused
// whole.
bool WvOut::skip_frames(uint64_t frames)
{
    if (!m_file) return false;
    // Buffered frames belong before the gap, so they go out first; this may close the file, hence
    // the second test.
    write_buffer();
    if (!m_file || frames > (data_limit() - m_written * frame_bytes()) / frame_bytes()) return false;
    if (fseeko(m_file, static_cast<off_t>(frames * frame_bytes()), SEEK_CUR) != 0) return false;
    m_written += frames;
    g_exit_headers.tell(m_exit_slot, m_written * frame_bytes());
    return true;
}

// Each entry gives a field's offset, the amount added, the divisor applied to the data bytes, and
// whether it is big-endian. For 1000 stereo 16-bit frames in a WAV the data is 4000 bytes, so
// offset 4 holds 4036 and offset 40 holds 4000; an AIFF divides by the frame size to store 1000 at
// offset 22.
platform::Header_Fields WvOut::header_fields() const
{
    const auto frame = static_cast<uint32_t>(frame_bytes());
    platform::Header_Fields f;
    switch (m_type) {
    case k_wav: return f.add(4, 36, 1, false).add(40, 0, 1, false);
    case k_snd: return f.add(8, 0, 1, true);
    case k_aif: return f.add(4, 46, 1, true).add(22, 0, frame, true).add(42, 8, 1, true);
    case k_mat:
        return f.add(132, k_mat_data_tag + 8 - 136, 1, false)
            .add(164, 0, frame, false)
            .add(k_mat_data_tag + 4, 0, 1, false);
    default: return f; // raw: no header
    }
}

// Works from m_written, so the header does not claim frames that are still in the buffer.
bool WvOut::complete_header()
{
    return platform::write_header_fields(fileno(m_file), header_fields(), m_written * frame_bytes());
}

void WvOut::close_file()
{
    // The slot is given up while the descriptor is still open; once closed, its number could
    // belong to another file.
    g_exit_headers.leave(m_exit_slot);
    m_exit_slot = -1;
    std::fclose(m_file);
    m_file = nullptr;
    m_filename.clear();
}

// Ends a recording that cannot go on, keeping what was written. The header update is a last
// attempt whose result is ignored, since the reason has already been printed.
void WvOut::stop(const std::string& why)
{
    EM_printf("[ruru](via WvOut): %s; recording stopped\n", why.c_str());
    complete_header();
    close_file();
}

void WvOut::closeFile()
{
    // Makes repeated calls harmless; openFile and the destructor both rely on that.
    if (!m_file) return;
    write_buffer(); // closes the file itself when it fails
    if (!m_file) return;
    // Comes after the flush, so that the sizes include the last partial buffer.
    if (!complete_header())
        EM_printf("[ruru](via WvOut): cannot complete the header of %s: %s\n", m_filename.c_str(),
                  std::strerror(errno));
    close_file();
}

} // namespace rr_stk
