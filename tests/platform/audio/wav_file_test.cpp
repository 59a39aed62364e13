/*
 * Writes WAV files with WavWriter and reads them back with WavReader, comparing samples, sizes and
 * error texts. Signals are interleaved floats, and lengths are counted in frames, so a buffer
 * position is the frame times the channel count. The round trip and the size limit go through the
 * writer; the encodings it does not produce come from sox, and broken or streamed headers are
 * built byte by byte. A writer has to be flushed or closed before a reader opens its file. Checks
 * that need sox are skipped where it is not installed.
 */
#include "audio_test_util.h"
#include "wav_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include "set_up_skip.h"

using namespace platform;
using audio_test::scratch_path;

namespace {

// Gives each channel its own frequency and offset, so swapped or merged channels would not compare
// equal. With the one or two channels used here the values stay within ±0.95, clear of 16-bit
// clipping: at frame 0 channel 0 is 0 and channel 1 is -0.05.
std::vector<float> test_signal(size_t frames, unsigned channels)
{
    std::vector<float> s(frames * channels);
    for (size_t f = 0; f < frames; ++f)
        for (unsigned c = 0; c < channels; ++c)
            s[f * channels + c] = float(0.9 * std::sin(0.01 * double(f) * (c + 1)) - 0.05 * c);
    return s;
}

// Leaves the reader open, so the caller can go on to check its rate, channels and frame count.
std::vector<float> read_all(const std::string& path, WavReader& reader)
{
    std::string error;
    EXPECT_TRUE(reader.open(path, error)) << error;
    // Sized for exactly the frames the reader reports, while the loop asks for 777 even when fewer
    // remain; it relies on `read` stopping at the end. For 3000 frames it gets 777 three times,
    // then 669, then 0, which ends the loop.
    std::vector<float> all(reader.frames() * reader.channels());
    // Odd read sizes cross the reader's internal chunk boundary.
    size_t done = 0;
    while (size_t got = reader.read(all.data() + done * reader.channels(), 777)) done += got;
    EXPECT_EQ(done, reader.frames());
    return all;
}

// One format to write, with what sox is expected to print for it: `sox_encoding` must match its
// encoding name letter for letter.
struct RoundTripCase {
    WavSampleFormat format;
    unsigned channels;
    unsigned rate;
    const char* sox_encoding;
    int sox_bits;
};

class WavRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(WavRoundTrip, ReadsBackWhatWasWrittenAndSoxAgrees)
{
    const RoundTripCase c = GetParam();
    // Format and channel count together differ in all four cases, so no case overwrites another's
    // file.
    const std::string path = scratch_path("roundtrip_" + std::to_string(int(c.format)) + "_" +
                                          std::to_string(c.channels) + ".wav");
    const size_t frames = 3000; // several writer chunks and a partial one
    const std::vector<float> signal = test_signal(frames, c.channels);

    WavWriter writer;
    std::string error;
    ASSERT_TRUE(writer.open(path, c.rate, c.channels, c.format, error)) << error;
    ASSERT_TRUE(writer.write(signal.data(), 1000));
    ASSERT_TRUE(writer.flush());
    {
        // A flushed file is complete as it stands, while still being written.
        WavReader partial;
        // A second reader on the same path while the writer is still open: the sizes in the header
        // must already cover the 1000 flushed frames.
        ASSERT_TRUE(partial.open(path, error)) << error;
        EXPECT_EQ(partial.frames(), 1000u);
    }
    // The pointer moves by samples, the count is in frames: in stereo, 1000 frames are 2000
    // floats.
    ASSERT_TRUE(writer.write(signal.data() + 1000 * c.channels, frames - 1000));
    ASSERT_TRUE(writer.close());

    WavReader reader;
    const std::vector<float> back = read_all(path, reader);
    EXPECT_EQ(reader.channels(), c.channels);
    EXPECT_EQ(reader.sample_rate(), c.rate);
    EXPECT_EQ(reader.is_float(), c.format == WavSampleFormat::float32);
    ASSERT_EQ(back.size(), signal.size());
    // 16-bit samples may be off by one step, 1/32768; floats must come back bit for bit equal in
    // value.
    const float tolerance = c.format == WavSampleFormat::pcm16 ? 1.0f / 32768 : 0.0f;
    for (size_t i = 0; i < signal.size(); ++i) ASSERT_NEAR(back[i], signal[i], tolerance) << "sample " << i;

    // Placed after the library's own checks, so without sox the round trip has still been tested.
    if (!audio_test::have_sox()) SKIP_WITHOUT_SET_UP("sox");
    auto info = [&](const char* flag) { return audio_test::shell_output("sox --i " + std::string(flag) + " '" + path + "'"); };
    EXPECT_EQ(info("-r"), std::to_string(c.rate));
    EXPECT_EQ(info("-c"), std::to_string(c.channels));
    // sox counts samples per channel here, so stereo files give 3000 as well, not 6000.
    EXPECT_EQ(info("-s"), std::to_string(frames));
    EXPECT_EQ(info("-b"), std::to_string(c.sox_bits));
    EXPECT_EQ(info("-e"), c.sox_encoding);
}

INSTANTIATE_TEST_SUITE_P(Formats, WavRoundTrip,
                         ::testing::Values(RoundTripCase{WavSampleFormat::pcm16, 1, 16000, "Signed Integer PCM", 16},
                                           RoundTripCase{WavSampleFormat::pcm16, 2, 44100, "Signed Integer PCM", 16},
                                           RoundTripCase{WavSampleFormat::float32, 1, 16000, "Floating Point PCM", 32},
                                           RoundTripCase{WavSampleFormat::float32, 2, 48000, "Floating Point PCM", 32}));

TEST(WavWriter, SixteenBitOutputClipsInsteadOfWrapping)
{
    const std::string path = scratch_path("clip.wav");
    // Beyond both ends, exactly at both ends, and not a number.
    const float loud[] = {1.5f, -1.5f, 1.0f, -1.0f, NAN};
    WavWriter writer;
    std::string error;
    ASSERT_TRUE(writer.open(path, 8000, 1, WavSampleFormat::pcm16, error)) << error;
    ASSERT_TRUE(writer.write(loud, 5));
    ASSERT_TRUE(writer.close());
    WavReader reader;
    const std::vector<float> back = read_all(path, reader);
    ASSERT_EQ(back.size(), 5u);
    // The largest 16-bit value is 32767 and the reader divides by 32768, so 1.5 and 1.0 both come
    // back just under 1. The negative end reaches -32768 and comes back as exactly -1.
    EXPECT_FLOAT_EQ(back[0], 32767.0f / 32768);
    EXPECT_FLOAT_EQ(back[1], -1.0f);
    EXPECT_FLOAT_EQ(back[2], 32767.0f / 32768);
    EXPECT_FLOAT_EQ(back[3], -1.0f);
    // NaN has no place in the integer range and is written as silence.
    EXPECT_FLOAT_EQ(back[4], 0.0f);
}

TEST(WavWriter, RefusesAPathItCannotCreate)
{
    WavWriter writer;
    std::string error;
    EXPECT_FALSE(writer.open(scratch_path("no/such/dir/x.wav"), 16000, 1, WavSampleFormat::float32, error));
    EXPECT_NE(error.find("cannot create"), std::string::npos) << error;
    // After a failed open the writer refuses even an empty write.
    EXPECT_FALSE(writer.write(nullptr, 0));
}

// The 32-bit sizes describe at most 4 GiB: the frames that fit are
// written, the rest is refused with the reason, and the header stays right.
// The frames before the last few are skipped as a hole, so no 4 GiB are
// written.
TEST(WavWriter, StopsAtTheFormatsLimitWithTheReason)
{
    const std::string path = scratch_path("limit.wav");
    WavWriter writer;
    std::string error;
    ASSERT_TRUE(writer.open(path, 16000, 2, WavSampleFormat::float32, error)) << error;
    // Comes to 536870904 frames, or 4294967232 data bytes; the division drops the 5 bytes left
    // over, too few for another frame.
    const uint64_t limit = (0xFFFFFFFFull - 58) / 8; // frames of two 4-byte samples after the 58-byte header
    // Leaves room for exactly 100 frames, so the 101 asked for next are one too many.
    ASSERT_TRUE(writer.skip_frames(limit - 100));
    EXPECT_FALSE(writer.skip_frames(101));
    const std::vector<float> block(2 * 1000, 0.25f);
    // Only 100 of the 1000 frames fit. The call reports failure, yet `frames_written` must then
    // stand exactly at the limit.
    EXPECT_FALSE(writer.write(block.data(), 1000));
    EXPECT_EQ(writer.error(), "'" + path + "' reached the 4 GiB limit of the WAV format");
    EXPECT_EQ(writer.frames_written(), limit);
    // Closing still succeeds after the refused write, and the header is read only after it.
    ASSERT_TRUE(writer.close());
    std::ifstream in(path, std::ios::binary);
    unsigned char h[58] = {};
    in.read(reinterpret_cast<char*>(h), sizeof h);
    // Puts the number together byte by byte, whatever the host's byte order. Each byte is widened
    // before the shift, as a high byte moved up 24 bits would not fit a signed int.
    auto le32 = [&](size_t at) {
        return uint32_t(h[at]) | uint32_t(h[at + 1]) << 8 | uint32_t(h[at + 2]) << 16 | uint32_t(h[at + 3]) << 24;
    };
    // The data size is the last four bytes of the header, 54 to 57.
    EXPECT_EQ(le32(54), limit * 8);
    // The RIFF size leaves out the first 8 bytes of the file, so the 58-byte header counts as 50.
    EXPECT_EQ(le32(4), 50 + limit * 8);
    in.close();
    EXPECT_EQ(std::filesystem::file_size(path), 58 + limit * 8);
    std::filesystem::remove(path);
}

// Files sox writes in the layouts the reader must take: the same sine in
// every encoding reads back as the same signal.
TEST(WavReader, ReadsEveryEncodingSoxWrites)
{
    if (!audio_test::have_sox()) SKIP_WITHOUT_SET_UP("sox");
    // Each set of sox options comes with the step allowed for it. The wider formats get the 16-bit
    // step too, because the reference they are compared with is itself 16-bit.
    const std::vector<std::pair<std::string, float>> encodings = {
        {"-b 16 -e signed-integer", 1.0f / 32768}, {"-b 8 -e unsigned-integer", 1.0f / 128},
        {"-b 24 -e signed-integer", 1.0f / 32768}, {"-b 32 -e signed-integer", 1.0f / 32768},
        {"-b 32 -e floating-point", 1.0f / 32768}, {"-b 64 -e floating-point", 1.0f / 32768},
    };
    std::vector<float> reference;
    for (size_t i = 0; i < encodings.size(); ++i) {
        const std::string path = scratch_path("sox_" + std::to_string(i) + ".wav");
        // Three channels make sox choose the extensible header for every encoding.
        const std::string cmd = "sox -D -n -r 16000 -c 3 " + encodings[i].first + " '" + path +
                                "' synth 0.05 sine 440 sine 880 sine 1000 vol 0.5 2>/dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        WavReader reader;
        const std::vector<float> got = read_all(path, reader);
        EXPECT_EQ(reader.channels(), 3u);
        // 0.05 seconds at 16000 Hz.
        EXPECT_EQ(reader.frames(), 800u) << encodings[i].first;
        // The first entry, 16-bit, becomes the reference for the rest, so the order of the table
        // matters.
        if (i == 0) {
            reference = got;
            continue;
        }
        ASSERT_EQ(got.size(), reference.size());
        // Both sides are rounded, so the two steps add up: for 8-bit that is 1/128 + 1/32768.
        const float tolerance = encodings[i].second + 1.0f / 32768;
        for (size_t s = 0; s < got.size(); ++s)
            ASSERT_NEAR(got[s], reference[s], tolerance) << encodings[i].first << " sample " << s;
    }
}

void write_bytes(const std::string& path, const std::vector<unsigned char>& bytes)
{
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before a reader opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Builds the plain 44-byte header and no samples; the caller appends those. Values are taken as
// given, however inconsistent, which is what the rejection cases need.
std::vector<unsigned char> header(uint16_t format, uint16_t channels, uint16_t bits, uint32_t data_bytes)
{
    auto le = [](std::vector<unsigned char>& v, uint32_t x, int n) {
        for (int i = 0; i < n; ++i) v.push_back(uint8_t(x >> (8 * i)));
    };
    std::vector<unsigned char> h = {'R', 'I', 'F', 'F'};
    // The 44 header bytes less the first 8, plus the data. With `data_bytes` at 0xFFFFFFFF the
    // unsigned sum wraps to 35, and the streamed file below must open all the same.
    le(h, 36 + data_bytes, 4);
    for (char ch : std::string("WAVEfmt ")) h.push_back(uint8_t(ch));
    le(h, 16, 4);
    le(h, format, 2);
    le(h, channels, 2);
    le(h, 8000, 4);
    le(h, 8000u * channels * bits / 8, 4);
    // Whole bytes per frame, rounded down: 0 for the 4-bit case and 1 for the 12-bit one. Both
    // must still be refused for their sample format.
    le(h, uint32_t(channels * bits / 8), 2);
    le(h, bits, 2);
    for (char ch : std::string("data")) h.push_back(uint8_t(ch));
    le(h, data_bytes, 4);
    return h;
}

TEST(WavReader, RejectsMalformedFiles)
{
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        const char* message;
    };
    std::vector<unsigned char> no_data = header(1, 1, 16, 0);
    // Leaves 36 bytes, ending right after a valid fmt chunk, so the missing data is the one thing
    // wrong.
    no_data.resize(no_data.size() - 8); // drop the data chunk header
    const std::vector<Case> cases = {
        {"empty", {}, "not a RIFF/WAVE file"},
        {"aiff", {'F', 'O', 'R', 'M', 0, 0, 0, 4, 'A', 'I', 'F', 'F'}, "not a RIFF/WAVE file"},
        {"adpcm", header(2, 1, 4, 0), "unsupported sample format"},
        {"twelve_bit", header(1, 1, 12, 0), "unsupported sample format"},
        {"zero_channels", header(1, 0, 16, 0), "inconsistent fmt chunk"},
        {"no_data", no_data, "no data chunk"},
    };
    for (const Case& c : cases) {
        const std::string path = scratch_path(std::string("bad_") + c.name + ".wav");
        write_bytes(path, c.bytes);
        WavReader reader;
        std::string error;
        EXPECT_FALSE(reader.open(path, error)) << c.name;
        // The table holds a part of the message, so the reader may put more around it.
        EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
        EXPECT_FALSE(reader.is_open());
    }
}

TEST(WavReader, TrustsTheFileWhenTheDataSizeOverstatesIt)
{
    // Streamed recordings leave the size at its maximum; half a frame at the end is dropped.
    std::vector<unsigned char> bytes = header(1, 2, 16, 0xFFFFFFFF);
    // 42 bytes: ten stereo 16-bit frames of 4 bytes each and 2 bytes over. The reader must report
    // 10 frames, not the number the header claims.
    for (int i = 0; i < 10 * 4 + 2; ++i) bytes.push_back(uint8_t(i));
    const std::string path = scratch_path("streamed.wav");
    write_bytes(path, bytes);
    WavReader reader;
    const std::vector<float> all = read_all(path, reader);
    EXPECT_EQ(reader.frames(), 10u);
    EXPECT_EQ(all.size(), 20u);
}

} // namespace
