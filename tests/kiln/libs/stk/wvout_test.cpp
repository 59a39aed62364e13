// WvOut: files of each type as the system's sound tools read them,
// automatic names, recording on and off, the registry of open writers, the
// failures of names and folders, and the formats' size limit.
#include <cstdio>
#include <filesystem>
#include <regex>

#include "ruru_string.h"
#include "stk_fixture.h"
#include "ugen_stk_wvout.h"

namespace {

// What `soxi` says of a file: "channels rate bits frames", or "" on failure.
std::string soxi(const std::string& file)
{
    std::string out;
    for (const char* opt : {"-c", "-r", "-b", "-s"}) {
        // The name goes to the shell in single quotes, so the spaces and parentheses of an
        // automatic name stay one argument. A name passed here must hold no single quote itself.
        std::FILE* p = popen(("soxi " + std::string(opt) + " '" + file + "' 2>/dev/null").c_str(), "r");
        if (!p) return "";
        char line[64] = {};
        // popen succeeds even when the tool cannot run or cannot read the file, so a failure shows
        // only as no line of output. The pipe is closed before either return.
        const bool got = std::fgets(line, sizeof line, p) != nullptr;
        pclose(p);
        if (!got) return "";
        std::string v(line);
        while (!v.empty() && (v.back() == '\n' || v.back() == '\r')) v.pop_back();
        out += (out.empty() ? "" : " ") + v;
    }
    return out;
}

// Each test runs with path("") as the current folder, so a bare name such as "a.wav" given to a
// writer is the same file that path("a.wav") finds. The old folder comes back last, after the base
// class has torn down.
class WvOutTest : public StkTest {
protected:
    void SetUp() override
    {
        StkTest::SetUp();
        m_cwd = std::filesystem::current_path();
        std::filesystem::current_path(path(""));
    }
    void TearDown() override
    {
        StkTest::TearDown();
        std::filesystem::current_path(m_cwd);
    }

    // Ticks the writer and checks that every tick returns its input, which must hold with a file
    // open, with none and with recording off. The levels used, 0.5 and -0.25, are exact floats, so
    // they can be compared with EXPECT_EQ.
    void record(Ruru_Object* w, int frames, float level = 0.5f)
    {
        for (int i = 0; i < frames; i++) EXPECT_EQ(tick(w, level), level);
    }

private:
    std::filesystem::path m_cwd;
};

struct Type_Case {
    const char* setter;
    const char* given;
    const char* file; // the name written
};

TEST_F(WvOutTest, EachTypeIsReadBackAsOneChannelAtTheEngineRate)
{
    // A name without an extension gets the one of its type, "a" giving "a.wav"; one that has it
    // already, "b.aif", is kept as it is.
    const Type_Case cases[] = {
        {"wavFilename", "a", "a.wav"},
        {"aifFilename", "b.aif", "b.aif"},
        {"sndFilename", "c", "c.snd"},
    };
    for (const Type_Case& c : cases) {
        Ruru_Object* w = make("WvOut");
        EXPECT_EQ(text_of(w, c.setter, {str(c.given)}), c.file);
        EXPECT_EQ(text_of(w, "filename"), c.file);
        record(w, 2500);
        text(w, "closeFile");
        EXPECT_EQ(text_of(w, "filename"), "");
        EXPECT_EQ(soxi(path(c.file)), "1 16000 16 2500") << c.file;
        // And our reader plays it back at the written level.
        Ruru_Object* r = make("WvIn");
        text(r, "path", {str(path(c.file))});
        // One 16-bit step is about 0.00003, so the tolerance forgives rounding in either direction
        // but not a wrong scale or byte order.
        EXPECT_NEAR(tick(r), 16384.0 / 32767, 1e-3) << c.file;
    }
}

TEST_F(WvOutTest, RawFilesAreBigEndianSixteenBit)
{
    Ruru_Object* w = make("WvOut");
    EXPECT_EQ(text_of(w, "rawFilename", {str("r")}), "r.raw");
    record(w, 3, -0.25f);
    text(w, "closeFile");
    // Three one-channel frames of 2 bytes make 6: nothing but samples is in the file.
    ASSERT_EQ(std::filesystem::file_size(path("r.raw")), 6u);
    std::FILE* f = std::fopen(path("r.raw").c_str(), "rb");
    unsigned char b[2];
    ASSERT_EQ(std::fread(b, 1, 2, f), 2u);
    std::fclose(f);
    // -0.25 * 32768 is -8192, or 0xE000, stored as E0 then 00. Read in the other order the bytes
    // would give 224.
    EXPECT_EQ(int16_t(b[0] << 8 | b[1]), -8192);
}

TEST_F(WvOutTest, MatFilesWarnAndHoldDoubles)
{
    Ruru_Object* w = make("WvOut");
    auto [out, err] = captured([&] { text(w, "matFilename", {str("m")}); });
    // The warning carries the name as it was given, before ".mat" is added.
    EXPECT_EQ(err, "[ruru](via WvOut): Using 64-bit floating-point data format for file m\n");
    record(w, 10);
    text(w, "closeFile");
    // A header of 192 bytes, then 10 frames of 8-byte doubles.
    EXPECT_EQ(std::filesystem::file_size(path("m.mat")), 192u + 80u);
}

TEST_F(WvOutTest, AutomaticNamesCarryThePrefixAndTheLocalTime)
{
    Ruru_Object* w = make("WvOut");
    EXPECT_EQ(text_of(w, "autoPrefix"), "ruru-session");
    const std::string name = text_of(w, "wavFilename", {str("special:auto")});
    // A day below ten is padded with a space, hence the space in its first class. The time is
    // written with h and m instead of colons, and nothing follows the seconds but the year.
    const std::regex layout(R"(ruru-session\([A-Z][a-z]{2} [A-Z][a-z]{2} [ 123]\d [0-2]\dh[0-5]\dm[0-5]\d \d{4}\)\.wav)");
    EXPECT_TRUE(std::regex_match(name, layout)) << name;
    record(w, 100);
    text(w, "closeFile");
    EXPECT_EQ(soxi(path(name)), "1 16000 16 100");

    EXPECT_EQ(text_of(w, "autoPrefix", {str("take")}), "take");
    const std::string next = text_of(w, "aifFilename", {str("special:auto")});
    EXPECT_EQ(next.rfind("take(", 0), 0u) << next;
    // Automatic AIFF names end in ".aiff", while a plain name given to the same setter gets
    // ".aif".
    EXPECT_TRUE(next.ends_with(").aiff")) << next;
    EXPECT_TRUE(std::filesystem::exists(path(next)));
}

TEST_F(WvOutTest, OverLongNamesAreRefusedWithAMessage)
{
    Ruru_Object* w = make("WvOut");
    // The prefix is accepted at any length here; the length is checked when a file name is built
    // from it, so the refusal comes from wavFilename.
    text(w, "autoPrefix", {str(std::string(1100, 'p'))});
    auto [out, err] = captured([&] { EXPECT_EQ(text_of(w, "wavFilename", {str("special:auto")}), ""); });
    EXPECT_NE(err.find("[ruru](via WvOut): file name too long"), std::string::npos) << err;
    // A refused name must not leave an entry in the registry, or a later detach would meet a
    // writer that has no file.
    EXPECT_EQ(stk_open_writers(), 0u);
    auto [out2, err2] = captured([&] { text(w, "sndFilename", {str(std::string(2000, 'n'))}); });
    EXPECT_NE(err2.find("file name too long"), std::string::npos);
    EXPECT_EQ(text_of(w, "filename"), "");
}

TEST_F(WvOutTest, MissingFolderLeavesTheWriterClosed)
{
    Ruru_Object* w = make("WvOut");
    auto [out, err] = captured([&] { EXPECT_EQ(text_of(w, "wavFilename", {str("no/such/dir/x")}), ""); });
    EXPECT_EQ(err, "[ruru](via WvOut): Could not create WAV file: no/such/dir/x.wav\n");
    EXPECT_EQ(stk_open_writers(), 0u);
    // With no file open the ticks still pass their input through, and the failure does not stop
    // the same writer from opening another file below.
    record(w, 2000);
    EXPECT_EQ(text_of(w, "wavFilename", {str("fine")}), "fine.wav") << "a later open works";
}

TEST_F(WvOutTest, RecordOffPassesTheInputAndWritesNothing)
{
    Ruru_Object* w = make("WvOut");
    text(w, "wavFilename", {str("rec")});
    // A non-zero value reads back as 1, and a call without an argument, as below, reads the switch
    // without changing it.
    EXPECT_EQ(value(w, "record", {5}), 1);
    record(w, 10);
    EXPECT_EQ(value(w, "record", {0}), 0);
    EXPECT_EQ(value(w, "record"), 0);
    record(w, 50);
    EXPECT_EQ(value(w, "record", {1}), 1);
    record(w, 5);
    text(w, "closeFile");
    // 10 frames before the pause and 5 after it: the 50 between leave no silence in the file.
    EXPECT_EQ(soxi(path("rec.wav")), "1 16000 16 15");
}

TEST_F(WvOutTest, CloseWithoutAFileChangesNothing)
{
    // This writer stays open so that the count has something to lose: closing the other one, twice
    // and without a file, must not take this entry out.
    Ruru_Object* open = make("WvOut");
    text(open, "wavFilename", {str("o")});
    Ruru_Object* w = make("WvOut");
    text(w, "closeFile", {str("ignored")});
    text(w, "closeFile");
    EXPECT_EQ(stk_open_writers(), 1u);
}

TEST_F(WvOutTest, DetachCompletesEveryOpenWriter)
{
    Ruru_Object* a = make("WvOut");
    Ruru_Object* b = make("WvOut");
    text(a, "wavFilename", {str("one")});
    text(b, "aifFilename", {str("two")});
    EXPECT_EQ(stk_open_writers(), 2u);
    record(a, 1500);
    record(b, 700);
    // Detaching closes the files but leaves the writer objects usable. The 100 ticks that follow
    // pass through, and the lengths stay at 1500 and 700 frames.
    EXPECT_TRUE(stk_detach(0, nullptr));
    EXPECT_EQ(stk_open_writers(), 0u);
    EXPECT_EQ(text_of(a, "filename"), "");
    record(a, 100);
    record(b, 100);
    EXPECT_EQ(soxi(path("one.wav")), "1 16000 16 1500");
    EXPECT_EQ(soxi(path("two.aif")), "1 16000 16 700");
}

TEST_F(WvOutTest, DestroyingAWriterCompletesItsFileAndForgetsIt)
{
    Ruru_Object* w = make("WvOut");
    Ruru_String* name = text(w, "wavFilename", {str("gone")});
    // The setter hands back the writer's own string, which is why closing empties it below. This
    // count keeps it alive once the writer is gone; without it the last check would read freed
    // memory.
    name->add_ref();
    record(w, 30);
    destroy_now(w);
    EXPECT_EQ(stk_open_writers(), 0u);
    EXPECT_EQ(soxi(path("gone.wav")), "1 16000 16 30");
    EXPECT_EQ(name->str, "") << "the string a program kept is whole, and empty once closed";
    name->release();
}

} // namespace

namespace {

// Gives 0 when the file cannot be opened or has fewer than four bytes at that offset, a value no
// row of the limit test expects.
uint32_t word_at(const std::string& file, long at, bool big_endian)
{
    std::FILE* f = std::fopen(file.c_str(), "rb");
    unsigned char b[4] = {};
    if (f) {
        fseeko(f, at, SEEK_SET);
        if (std::fread(b, 1, 4, f) != 4) b[0] = b[1] = b[2] = b[3] = 0;
        std::fclose(f);
    }
    // Each byte is widened before the shift, since 0xFF << 24 does not fit a signed int, and sizes
    // near 4 GiB do have such a top byte.
    return big_endian ? uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3]
                      : uint32_t(b[3]) << 24 | uint32_t(b[2]) << 16 | uint32_t(b[1]) << 8 | b[0];
}

struct Limit_Case {
    unsigned long type;
    const char* file;
    const char* word;      // the format in the message
    long header;           // bytes before the data
    long data_size_at;     // the header's data size field
    uint32_t size_extra;   // what that field counts besides the data
    bool big_endian;
};

} // namespace

// The 32-bit size fields describe at most 4 GiB: a writer that reaches that
// says so once, keeps what fits and closes the file with the header right
// (it used to go on writing while the sizes wrapped). The frames before the
// last few are skipped as a hole, so no 4 GiB are written.
TEST_F(WvOutTest, AWriterStopsAtItsFormatsLimitWithAMessage)
{
    // The offsets fit together: in WAV and MAT the size field is the last thing before the data
    // (40 + 4 = 44, 188 + 4 = 192), and in AIF the 8 extra bytes lie between them (42 + 4 + 8 =
    // 54).
    const Limit_Case cases[] = {
        {rr_stk::WvOut::k_wav, "limit.wav", "WAV", 44, 40, 0, false},
        {rr_stk::WvOut::k_aif, "limit.aif", "AIF", 54, 42, 8, true}, // the sound chunk's offset and block size
        {rr_stk::WvOut::k_snd, "limit.snd", "SND", 28, 8, 0, true},
        {rr_stk::WvOut::k_mat, "limit.mat", "MAT", 192, 188, 0, false},
    };
    for (const Limit_Case& c : cases) {
        SCOPED_TRACE(c.file);
        rr_stk::WvOut out;
        ASSERT_TRUE(out.openFile(path(c.file), 1, c.type, rr_stk::WvOut::k_format_sint16));
        // MAT frames are 8-byte doubles even though 16-bit samples are asked for above.
        const uint64_t frame = c.type == rr_stk::WvOut::k_mat ? 8 : 2;
        const uint64_t limit_frames = out.data_limit() / frame;
        ASSERT_LE(out.data_limit(), 0xFFFFFFFFull);
        // The limit must fit the 32-bit field and yet lie within 64 bytes of its maximum, so a
        // writer that stops far too early fails as well.
        ASSERT_GT(out.data_limit(), 0xFFFFFFFFull - 64);
        ASSERT_TRUE(out.skip_frames(limit_frames - 1500));
        // Only 1500 frames of room are left. The refused skip must not move the position, or the
        // final size would come out wrong.
        EXPECT_FALSE(out.skip_frames(2000)) << "no skipping past the limit";
        LogCapture::mark();
        // The first 1500 ticks fill the file and the rest find it full. The log is compared whole,
        // so a second message would fail the test.
        for (int i = 0; i < 4096; i++) out.tick(0.25f);
        const std::string said = LogCapture::since_mark();
        EXPECT_EQ(said, "[ruru](via WvOut): " + path(c.file) + " reached the 4 GiB limit of the " + c.word +
                            " format; recording stopped\n");
        EXPECT_FALSE(out.is_open());
        // The sum is taken in 64 bits, so a header field that had wrapped would not match it.
        EXPECT_EQ(word_at(path(c.file), c.data_size_at, c.big_endian), c.size_extra + limit_frames * frame);
        EXPECT_EQ(std::filesystem::file_size(path(c.file)), c.header + limit_frames * frame);
        std::filesystem::remove(path(c.file));
    }
    // A raw file has no header and so no limit.
    rr_stk::WvOut raw;
    ASSERT_TRUE(raw.openFile(path("limit.raw"), 1, rr_stk::WvOut::k_raw, rr_stk::WvOut::k_format_sint16));
    // 2147483647 frames of 2 bytes are 4294967294 bytes, just inside 32 bits, so the ticks below
    // carry the file past the point where the other formats stop.
    EXPECT_TRUE(raw.skip_frames(0xFFFFFFFFull / 2));
    for (int i = 0; i < 4096; i++) raw.tick(0.25f);
    EXPECT_TRUE(raw.is_open());
    raw.closeFile();
    EXPECT_EQ(std::filesystem::file_size(path("limit.raw")), (0xFFFFFFFFull / 2 + 4096) * 2);
    std::filesystem::remove(path("limit.raw"));
}
