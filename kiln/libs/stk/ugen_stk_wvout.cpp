// The sound-file writer: 16-bit samples in the byte order of each format
// (64-bit floats for MAT-files), headers written at the open with room for
// the sizes and completed at the close.
#include "ugen_stk_wvout.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

#include "ugen_stk_common.h"

namespace rr_stk {

namespace {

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
    if (v <= 0) return;
    int exponent;
    const double mantissa = std::frexp(v, &exponent); // v = m * 2^e, 0.5 <= m < 1
    const uint64_t bits = static_cast<uint64_t>(std::ldexp(mantissa, 64));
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

constexpr long k_mat_data_tag = 128 + 8 + 16 + 16 + 16; // after the array tag, flags, size and name

} // namespace

WvOut::~WvOut() { closeFile(); }

bool WvOut::openFile(const std::string& name, unsigned channels, unsigned long type, unsigned long format)
{
    closeFile();
    m_type = type >= k_raw && type <= k_mat ? type : k_wav;
    m_channels = channels ? channels : 1;
    m_format = format;
    if (m_type == k_mat && m_format != k_format_float64) {
        m_format = k_format_float64;
        std::fprintf(stderr, "[ruru](via WvOut): Using 64-bit floating-point data format for file %s\n", name.c_str());
    } else if (m_type != k_mat) {
        m_format = k_format_sint16;
    }
    std::string path = name;
    if (path.find(extension_of(m_type)) == std::string::npos) path += extension_of(m_type);
    try {
        m_buffer.assign(k_buffer_frames * m_channels, 0.0f);
    } catch (const std::bad_alloc&) {
        m_buffer.clear();
    }
    m_file = m_buffer.empty() ? nullptr : std::fopen(path.c_str(), "wb");
    if (!m_file) {
        std::fprintf(stderr, "[ruru](via WvOut): Could not create %s file: %s\n", type_word(m_type), path.c_str());
        return false;
    }
    m_filename = path;
    m_rate = g_srate;
    m_count = m_total = 0;
    if (!write_header()) {
        std::fprintf(stderr, "[ruru](via WvOut): Could not create %s file: %s\n", type_word(m_type), path.c_str());
        std::fclose(m_file);
        m_file = nullptr;
        m_filename.clear();
        return false;
    }
    return true;
}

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
        put_le32(h + 28, rate * 2 * m_channels);
        put_le16(h + 32, static_cast<uint16_t>(2 * m_channels));
        put_le16(h + 34, 16);
        std::memcpy(h + 36, "data", 4);
        n = 44;
        break;
    case k_snd:
        std::memcpy(h, ".snd", 4);
        put_be32(h + 4, 28);
        put_be32(h + 12, 3);
        put_be32(h + 16, rate);
        put_be32(h + 20, m_channels);
        n = 28;
        break;
    case k_aif:
        std::memcpy(h, "FORM", 4);
        std::memcpy(h + 8, "AIFFCOMM", 8);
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
        h[126] = 'I';
        h[127] = 'M';
        put_le32(h + 128, 14);
        put_le32(h + 136, 6);
        put_le32(h + 140, 8);
        put_le32(h + 144, 6); // double class
        put_le32(h + 152, 5);
        put_le32(h + 156, 8);
        put_le32(h + 160, m_channels);
        put_le32(h + 168, 1);
        put_le32(h + 172, 6);
        std::memcpy(h + 176, "vector\0\0", 8);
        put_le32(h + k_mat_data_tag, 9);
        n = k_mat_data_tag + 8;
        break;
    }
    default: return true; // raw: no header
    }
    return std::fwrite(h, 1, n, m_file) == n;
}

void WvOut::tick(float sample)
{
    if (!m_file) return;
    for (unsigned c = 0; c < m_channels; c++) m_buffer[m_count * m_channels + c] = sample;
    m_count++;
    m_total++;
    if (m_count == k_buffer_frames) write_buffer();
}

void WvOut::write_buffer()
{
    const size_t samples = m_count * m_channels;
    m_count = 0;
    if (!m_file || samples == 0) return;
    if (m_format == k_format_float64) {
        double out[k_buffer_frames];
        for (size_t done = 0; done < samples;) {
            const size_t n = samples - done < k_buffer_frames ? samples - done : k_buffer_frames;
            for (size_t i = 0; i < n; i++) out[i] = m_buffer[done + i];
            std::fwrite(out, sizeof(double), n, m_file);
            done += n;
        }
        return;
    }
    const bool big = m_type != k_wav;
    unsigned char out[2 * k_buffer_frames];
    for (size_t done = 0; done < samples;) {
        const size_t n = samples - done < k_buffer_frames ? samples - done : k_buffer_frames;
        for (size_t i = 0; i < n; i++) {
            float v = m_buffer[done + i];
            v = v > 1.0f ? 1.0f : v < -1.0f ? -1.0f : v != v ? 0.0f : v;
            const auto s = static_cast<uint16_t>(static_cast<int16_t>(std::lrint(v * 32767.0f)));
            if (big) put_be16(out + 2 * i, s);
            else put_le16(out + 2 * i, s);
        }
        std::fwrite(out, 2, n, m_file);
        done += n;
    }
}

void WvOut::complete_header()
{
    const unsigned long bytes_per_sample = m_format == k_format_float64 ? 8 : 2;
    const uint32_t data_bytes = static_cast<uint32_t>(m_total * m_channels * bytes_per_sample);
    unsigned char b[4];
    auto patch = [&](long at) {
        std::fseek(m_file, at, SEEK_SET);
        std::fwrite(b, 1, 4, m_file);
    };
    switch (m_type) {
    case k_wav:
        put_le32(b, 36 + data_bytes);
        patch(4);
        put_le32(b, data_bytes);
        patch(40);
        break;
    case k_snd:
        put_be32(b, data_bytes);
        patch(8);
        break;
    case k_aif:
        put_be32(b, 46 + data_bytes);
        patch(4);
        put_be32(b, static_cast<uint32_t>(m_total));
        patch(22);
        put_be32(b, 8 + data_bytes);
        patch(42);
        break;
    case k_mat:
        put_le32(b, static_cast<uint32_t>(k_mat_data_tag + 8 - 136 + data_bytes));
        patch(132);
        put_le32(b, static_cast<uint32_t>(m_total));
        patch(164);
        put_le32(b, data_bytes);
        patch(k_mat_data_tag + 4);
        break;
    default: break;
    }
}

void WvOut::closeFile()
{
    if (!m_file) return;
    write_buffer();
    complete_header();
    std::fclose(m_file);
    m_file = nullptr;
    m_filename.clear();
}

} // namespace rr_stk
