// WvIn and WaveLoop: built-in waves, files of every format at their levels,
// rates and phases, and the messages of failed opens.
#include <cmath>
#include <complex>
#include <cstdlib>
#include <fstream>

#include "ruru_string.h"
#include "stk_fixture.h"

namespace {

constexpr double k_pi = 3.141592653589793;

// The magnitude of the spectrum of `x` at `hz` (16000 Hz sampling).
double magnitude_at(const std::vector<float>& x, double hz)
{
    // One bin of a Fourier transform, taken at exactly `hz`. Dividing by the length makes a sine
    // of amplitude 1 over whole periods give 0.5, not 1.
    std::complex<double> sum;
    for (size_t n = 0; n < x.size(); n++) sum += double(x[n]) * std::polar(1.0, -2 * k_pi * hz * double(n) / 16000.0);
    return std::abs(sum) / double(x.size());
}

double peak(const std::vector<float>& x)
{
    // An empty run gives 0. fmax passes over NaN, so a peak in range does not prove that the
    // samples are finite; tests that care check isfinite themselves.
    double p = 0;
    for (float v : x) p = std::fmax(p, std::fabs(v));
    return p;
}

class WvInTest : public StkTest {
protected:
    // Makes a file with sox; false when sox fails.
    bool sox(const std::string& args)
    {
        // sox gets no input file (-n) and adds no dither (-D), so sample values are repeatable.
        // `args` therefore starts with the output's options, then its name, then the effects that
        // make the sound.
        return std::system(("sox -D -n " + args + " 2>/dev/null").c_str()) == 0;
    }
};

TEST_F(WvInTest, NewReadersAreSilent)
{
    for (const char* cls : {"WvIn", "WaveLoop"}) {
        Ruru_Object* r = make(cls);
        // `run` feeds 1.0 on each tick by default, so zeros also show that the input is not passed
        // through.
        for (float v : run(r, 20)) EXPECT_EQ(v, 0.0f) << cls;
        EXPECT_EQ(text_of(r, "path"), "") << cls;
    }
}

TEST_F(WvInTest, SineWavePlaysOnePeriodThenHolds)
{
    Ruru_Object* r = make("WvIn");
    EXPECT_EQ(text_of(r, "path", {str("special:sinewave")}), "special:sinewave");
    // The wave counts as 22050 Hz material: 22050 / 16000 = 1.378125 frames a tick. Its 1024
    // frames thus last about 743 ticks, with the quarter at 186 and the three-quarter point at
    // 557.
    EXPECT_NEAR(value(r, "rate"), 1.378125, 1e-7);
    const std::vector<float> out = run(r, 800);
    EXPECT_NEAR(peak(out), 1.0, 1e-3);
    EXPECT_EQ(out[0], 0.0f);
    // One period: rises to 1 near tick 186, falls to -1 near tick 557, ends at 743.
    EXPECT_GT(out[186], 0.999f);
    EXPECT_LT(out[557], -0.999f);
    // Past the end the reader repeats its last output instead of falling to 0.
    for (size_t i = 744; i < out.size(); i++) EXPECT_EQ(out[i], out[743]) << i;
    // Shows that the hold begins at tick 743 and not sooner.
    EXPECT_NE(out[742], out[743]);
}

TEST_F(WvInTest, LoopAt500HzPeaksAt500Hz)
{
    Ruru_Object* r = make("WaveLoop");
    text(r, "path", {str("special:sinewave")});
    EXPECT_EQ(value(r, "freq", {500}), 500);
    // 1024 frames x 500 Hz / 16000 = 32 frames a tick, which makes a period of 32 ticks.
    EXPECT_NEAR(value(r, "rate"), 32.0, 1e-6);
    // 1600 samples hold exactly 50 periods of 500 Hz and put the bins 10 Hz apart. The neighbours
    // 490 and 510 are then whole bins too and should read almost nothing.
    const std::vector<float> out = run(r, 1600);
    EXPECT_NEAR(magnitude_at(out, 500), 0.5, 0.01);
    for (double hz : {250.0, 490.0, 510.0, 1000.0, 1500.0}) EXPECT_LT(magnitude_at(out, hz), 0.01) << hz;
    EXPECT_EQ(value(r, "freq"), 500);
}

TEST_F(WvInTest, StoredBuiltInsPlayTheSystemWaves)
{
    for (const char* name : {"special:mand1", "special:aah", "special:impuls20", "special:twopeaks"}) {
        Ruru_Object* r = make("WvIn");
        text(r, "path", {str(name)});
        const std::vector<float> out = run(r, 4000);
        double energy = 0;
        for (float v : out) {
            EXPECT_TRUE(std::isfinite(v)) << name;
            energy += double(v) * v;
        }
        EXPECT_GT(energy, 0.01) << name;
        EXPECT_LE(peak(out), 1.01) << name;
    }
}

TEST_F(WvInTest, BuiltInsAbsentFromTheSystemAreOneSilentSample)
{
    Ruru_Object* r = make("WaveLoop");
    text(r, "path", {str("special:glot_ahh")});
    // The silent sample counts as 44100 Hz material, so the rate is 2.75625.
    EXPECT_NEAR(value(r, "rate"), 44100.0 / 16000.0, 1e-6);
    // The offset is given in periods and returned in frames: 0.5 x 1 frame = 0.5, where the
    // 1024-frame sine gives 512.
    EXPECT_EQ(value(r, "addPhaseOffset", {0.5}), 0.5) << "one frame";
    for (float v : run(r, 50)) EXPECT_EQ(v, 0.0f);
}

TEST_F(WvInTest, UnknownSpecialNamePrintsItsLineAndStaysSilent)
{
    Ruru_Object* r = make("WvIn");
    // The call returns the requested name even though the open fails; the failure shows only in
    // the message.
    auto [out, err] = captured([&] { EXPECT_EQ(text_of(r, "path", {str("special:nosuch")}), "special:nosuch"); });
    EXPECT_EQ(err, "[ruru](via WvIn): Error reading file (special:nosuch).\n");
    for (float v : run(r, 10)) EXPECT_EQ(v, 0.0f);
    // The failed name also stays readable afterwards.
    EXPECT_EQ(text_of(r, "path"), "special:nosuch");
}

TEST_F(WvInTest, MissingFilePrintsItsLineAndReturnsTheName)
{
    Ruru_Object* r = make("WvIn");
    const std::string name = path("absent.wav");
    auto [out, err] = captured([&] { EXPECT_EQ(text_of(r, "path", {str(name)}), name); });
    // A file that is not there has its own wording, apart from that of a file that opens but
    // cannot be read.
    EXPECT_EQ(err, "[ruru](via WvIn): Could not open or find file (" + name + ").\n");
    for (float v : run(r, 5)) EXPECT_EQ(v, 0.0f);
}

TEST_F(WvInTest, ShortAndEmptyFilesReportTheirLines)
{
    // Shorter than any header.
    const std::string tiny = path("tiny.raw");
    // The temporary stream closes at the end of the statement, so the byte is on disk before the
    // reader opens the file.
    std::ofstream(tiny).put('\0');
    // A WAV header whose data chunk is empty.
    const std::string empty = path("empty.wav");
    // `trim 0 0` keeps no audio, which leaves a valid header with no samples behind it.
    ASSERT_TRUE(sox("-r 16000 -c 1 -b 16 " + empty + " trim 0 0"));
    Ruru_Object* r = make("WvIn");
    auto [out1, err1] = captured([&] { text(r, "path", {str(tiny)}); });
    EXPECT_EQ(err1, "[ruru](via WvIn): Error reading file (" + tiny + ").\n");
    // Uses the same reader again, so a failed open must not stop it from trying the next file.
    auto [out2, err2] = captured([&] { text(r, "path", {str(empty)}); });
    EXPECT_EQ(err2, "[ruru](via WvIn): File (" + empty + ") data size is zero!\n");
}

struct Format_Case {
    const char* label;
    const char* file;
    const char* sox_options; // output options for sox
    double level;            // the tick's level for a sine of amplitude 0.5
};

// Lets GoogleTest print the label when it shows a parameter.
std::ostream& operator<<(std::ostream& os, const Format_Case& c) { return os << c.label; }

// A sine of amplitude 0.5 in each format: 16-bit samples of 16384
// play at 0.5; 8-bit ones at 64/32767; floats at 0.5/32767.
const Format_Case k_formats[] = {
    {"wav16", "f.wav", "-b 16 -e signed", 16383.5 / 32767},
    {"wav8", "f.wav", "-b 8 -e unsigned", 64.0 / 32767},
    {"wav_float", "f.wav", "-b 32 -e float", 0.5 / 32767},
    {"wav32", "f.wav", "-b 32 -e signed", 1073741824.0 / 32767},
    {"aiff16", "f.aiff", "-b 16 -e signed", 16383.5 / 32767},
    {"aifc_float", "f.aifc", "-b 32 -e float", 0.5 / 32767},
    {"snd16", "f.au", "-b 16 -e signed", 16383.5 / 32767},
    {"snd8", "f.au", "-b 8 -e signed", 64.0 / 32767},
    {"raw16_big_endian", "f.raw", "-t raw -b 16 -e signed -B", 16383.5 / 32767},
};

class WvInFormats : public WvInTest, public testing::WithParamInterface<Format_Case> {};

TEST_P(WvInFormats, PlayAtTheTicksFixedScale)
{
    const Format_Case& c = GetParam();
    const std::string name = path(c.file);
    // A raw file has no header to give its rate, so the reader takes 22050 Hz. The file is made at
    // that rate, and 1.378125 is expected instead of 1.
    const bool raw = std::string(c.file).ends_with(".raw");
    ASSERT_TRUE(sox(std::string("-r ") + (raw ? "22050" : "16000") + " -c 1 " + c.sox_options + " " + name +
                    " synth 0.1 sine 100 vol 0.5"));
    Ruru_Object* r = make("WvIn");
    text(r, "path", {str(name)});
    EXPECT_NEAR(value(r, "rate"), raw ? 22050.0 / 16000.0 : 1.0, 1e-6);
    const std::vector<float> out = run(r, 1000);
    // The tolerance is relative because the levels run from about 0.000015 for floats to about
    // 32768 for 32-bit integers.
    EXPECT_NEAR(peak(out), c.level, c.level * 0.02);
    // `peak` takes absolute values, so one good half would be enough for it. The lowest sample is
    // checked apart to catch a shifted or clipped wave.
    double negative = 0;
    for (float v : out) negative = std::fmin(negative, v);
    EXPECT_NEAR(negative, -c.level, c.level * 0.03) << "both halves of the sine";
}

// The label becomes part of the test's name, so each must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Stk, WvInFormats, testing::ValuesIn(k_formats),
                         [](const testing::TestParamInfo<Format_Case>& info) { return info.param.label; });

// Bytes 126-127 "IM" or "MI" mark a MAT-file; neither, and no header, is raw.
TEST_F(WvInTest, MatFilesAreKnownByTheirMarkAndOthersAreRaw)
{
    const std::string raw = path("noheader.bin");
    {
        // The inner block closes the stream before the reader opens the file. Its 400 bytes reach
        // past the mark's place, where they hold 0x40 and 0x00.
        std::ofstream f(raw, std::ios::binary);
        for (int i = 0; i < 200; i++) f.put(char(0x40)).put(char(0x00)); // 0x4000 big-endian = 16384
    }
    Ruru_Object* r = make("WvIn");
    text(r, "path", {str(raw)});
    EXPECT_NEAR(value(r, "rate"), 22050.0 / 16000.0, 1e-6);
    EXPECT_NEAR(tick(r), 16384.0 / 32767, 1e-6);

    // A MAT-file that the writer made reads back.
    Ruru_Object* w = make("WvOut");
    const std::string mat = text_of(w, "matFilename", {str(path("m"))});
    EXPECT_EQ(mat, path("m") + ".mat");
    for (int i = 0; i < 100; i++) tick(w, 0.25f);
    // The writer must finish the file before a reader opens it.
    text(w, "closeFile");
    Ruru_Object* m = make("WvIn");
    text(m, "path", {str(mat)});
    EXPECT_NEAR(value(m, "rate"), 1.0, 1e-6);
    // The written 0.25 comes back divided by 32767, the same scale as for float files.
    EXPECT_NEAR(tick(m), 0.25 / 32767, 1e-9);
}

TEST_F(WvInTest, NegativeRateStartsFromTheEnd)
{
    Ruru_Object* r = make("WvIn");
    text(r, "path", {str("special:sinewave")});
    EXPECT_EQ(value(r, "rate", {-1.0}), -1.0);
    // 1024 frames at one a tick, then six more ticks to see the hold.
    const std::vector<float> out = run(r, 1030);
    // Frame 1023 first, then backwards to frame 0, then held.
    EXPECT_NEAR(out[0], std::sin(2 * k_pi * 1023 / 1024), 1e-4);
    EXPECT_NEAR(out[1], std::sin(2 * k_pi * 1022 / 1024), 1e-4);
    EXPECT_EQ(out[1023], 0.0f);
    EXPECT_EQ(out[1029], 0.0f);
}

TEST_F(WvInTest, ResetRestartsWithoutReopening)
{
    Ruru_Object* r = make("WvIn");
    text(r, "path", {str("special:sinewave")});
    // 900 ticks run past the end near 743, so the reset has to clear the finished state as well as
    // the position.
    const std::vector<float> first = run(r, 900);
    call(r, "reset");
    const std::vector<float> again = run(r, 900);
    EXPECT_EQ(first, again);
}

TEST_F(WvInTest, LoopPhaseWrapsAndReadsBack)
{
    Ruru_Object* r = make("WaveLoop");
    text(r, "path", {str("special:sinewave")});
    // Phase counts in periods, and each call adds to the last: 1.25 wraps to 0.25, and -0.25 then
    // brings it back to 0.
    EXPECT_EQ(value(r, "addPhase", {1.25}), 0.25);
    EXPECT_EQ(value(r, "addPhase", {-0.25}), 0.0);
    // Unlike addPhase, the result is in frames: 0.5 x 1024 = 512.
    EXPECT_EQ(value(r, "addPhaseOffset", {0.5}), 512);
    EXPECT_EQ(value(r, "addPhaseOffset"), 512);
    EXPECT_NEAR(tick(r), 0.0, 1e-3) << "half a period ahead of 0 is 0 again";
    EXPECT_LT(tick(r), 0.0f) << "and falling";
}

// The wrap of a huge move or one on a loop with nothing loaded ends at once.
TEST_F(WvInTest, LoopPhaseOfHugeMovesAndEmptyLoopsEnds)
{
    Ruru_Object* empty = make("WaveLoop");
    // With nothing loaded there is no period to wrap by, so the phase stays 0.
    EXPECT_EQ(value(empty, "addPhase", {1e300}), 0.0);
    EXPECT_EQ(value(empty, "addPhase"), 0.0);
    Ruru_Object* r = make("WaveLoop");
    text(r, "path", {str("special:sinewave")});
    // Neighbouring doubles near 1e30 lie far more than one period apart, so no exact phase can be
    // expected, only one within 0 to 1.
    const double p = value(r, "addPhase", {1e30});
    EXPECT_GE(p, 0.0);
    EXPECT_LT(p, 1.0);
    EXPECT_GE(value(r, "addPhase", {-1e12 - 0.5}), 0.0);
    // NaN makes every ordered comparison false, so a plain range test cannot be counted on to
    // catch it.
    call(r, "rate", {std::nan("")});
    for (float v : run(r, 5)) EXPECT_TRUE(std::isfinite(v));
    call(r, "rate", {1e35});
    for (float v : run(r, 5)) EXPECT_TRUE(std::isfinite(v));
}

TEST_F(WvInTest, UnusableRatesEndPlaybackInsteadOfReadingOutside)
{
    for (double rate : {-1e30, 1e30, std::nan("")}) {
        // A new reader for each rate, so no position or end state carries over from the one
        // before.
        Ruru_Object* r = make("WvIn");
        text(r, "path", {str("special:sinewave")});
        call(r, "rate", {rate});
        for (float v : run(r, 4)) EXPECT_TRUE(std::isfinite(v)) << rate;
    }
}

// The path string stays the reader's while a program also holds it, and
// stays whole for the program after the reader is gone.
TEST_F(WvInTest, PathStringOutlivesItsReaderForAHolder)
{
    Ruru_Object* r = make("WvIn");
    Ruru_String* s = text(r, "path", {str("special:sinewave")});
    ASSERT_NE(s, nullptr);
    s->add_ref();
    s->release(); // a holder that let go: the reader's count keeps it
    // Compares pointers: the reader hands out the string it holds, not a fresh copy.
    EXPECT_EQ(text(r, "path"), s);
    // Takes the program's own count before the reader goes; the release at the end gives it back.
    s->add_ref();
    // Runs the destructors from the object's own class up through its parents.
    destroy_now(r);
    EXPECT_EQ(s->str, "special:sinewave");
    s->release();
}

// Files longer than 5,000,000 frames are read in pieces, at the same level
// as whole files.
TEST_F(WvInTest, LongFilesReadInPiecesAtTheSameLevel)
{
    const std::string name = path("long.raw");
    {
        // Two bytes a frame and 100 frames over the limit, which is enough to make the reader work
        // in pieces.
        std::vector<char> bytes(2 * 5000100);
        for (size_t i = 0; i < bytes.size(); i += 2) {
            // Every 1000th frame is 20000 and the others 1000, so the marks show both position and
            // level.
            const int16_t v = static_cast<int16_t>((i / 2) % 1000 == 0 ? 20000 : 1000);
            // High byte first, the order in which raw files are read.
            bytes[i] = char(v >> 8);
            bytes[i + 1] = char(v & 0xff);
        }
        std::ofstream(name, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    }
    Ruru_Object* r = make("WvIn");
    text(r, "path", {str(name)});
    // Replaces the 1.378125 of raw files, so that each tick reads exactly one frame.
    call(r, "rate", {1.0});
    for (int block = 0; block < 3; block++) {
        const std::vector<float> out = run(r, 1000);
        // Each block starts on a multiple of 1000, so its first tick meets a mark: 20000 / 32767
        // is about 0.61, and the next frame about 0.03.
        EXPECT_NEAR(out[0], 20000.0 / 32767, 1e-6) << block;
        EXPECT_NEAR(out[1], 1000.0 / 32767, 1e-6) << block;
    }
}

} // namespace
