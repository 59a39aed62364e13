// Every instrument played by the ruru command through the file device: one
// second of noteOn(0.8) at 440 Hz each, checked in Python (numpy) for
// sound, finite and bounded samples, and the pitch where there is one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "render_tools.h"

namespace fs = std::filesystem;

namespace {

enum class Pitch { autocorrelation, spectral_peak, none };

struct Render_Case {
    const char* cls;
    // Set before and after the note ("i" is the instrument).
    const char* before;
    const char* after;
    Pitch pitch;
    // The note sounds at this multiple of the frequency played.
    double ratio;
};

const Render_Case k_cases[] = {
    {"BandedWG", "", "", Pitch::autocorrelation, 1.0},
    {"BlowBotl", "", "", Pitch::autocorrelation, 1.0},
    // A closed tone hole: the bore alone sets the note.
    {"BlowHole", "0.0 => i.tonehole;", "", Pitch::autocorrelation, 1.0},
    {"Bowed", "", "", Pitch::autocorrelation, 1.0},
    // The lips do not speak at the bore's own frequency; tuned above it
    // (4^(2 lip - 1) times the frequency) they speak and set the note.
    {"Brass", "", "0.55 => i.lip;", Pitch::autocorrelation, 1.148698},
    {"Clarinet", "", "", Pitch::autocorrelation, 1.0},
    {"Flute", "", "", Pitch::autocorrelation, 1.0},
    {"Mandolin", "", "", Pitch::autocorrelation, 1.0},
    {"ModalBar", "", "", Pitch::autocorrelation, 1.0},
    {"Moog", "", "", Pitch::autocorrelation, 1.0},
    // Blown at its default position the reed's fundamental is weak, and the
    // breath noise (seeded from the clock) now and then tips the note an
    // octave up; blown at 0.4 it speaks at the bore's note every time.
    {"Saxofony", "0.4 => i.blowPosition;", "", Pitch::autocorrelation, 1.0},
    {"Shakers", "", "", Pitch::none, 1.0},
    {"Sitar", "", "", Pitch::autocorrelation, 1.0},
    {"StifKarp", "", "", Pitch::autocorrelation, 1.0},
    {"VoicForm", "", "", Pitch::autocorrelation, 1.0},
    {"BeeThree", "", "", Pitch::autocorrelation, 1.0},
    {"FMVoices", "", "", Pitch::autocorrelation, 1.0},
    {"HevyMetl", "", "", Pitch::autocorrelation, 1.0},
    // The flute voice's carrier runs at 1.5 times the note frequency.
    {"PercFlut", "", "", Pitch::autocorrelation, 1.5},
    {"Rhodey", "", "", Pitch::autocorrelation, 1.0},
    // Bell partials beat against each other: the strongest one is the note.
    {"TubeBell", "", "", Pitch::spectral_peak, 1.0},
    {"Wurley", "", "", Pitch::autocorrelation, 1.0},
};

struct Segment {
    int finite = 0;
    double peak = 0, rms = 0, autocorrelation = 0, spectral = 0;
};

TEST(InstrumentRender, EveryInstrumentPlaysFiniteBoundedSoundAtItsPitch)
{
    const char* tmp = std::getenv("RURU_TEST_TMP");
    const fs::path dir = fs::path(tmp ? tmp : "/tmp") / "stk_instrument_render";
    fs::remove_all(dir);
    fs::create_directories(dir);

    std::ostringstream program;
    for (const Render_Case& c : k_cases)
        // The toolkit's noise seeds itself from the clock as an instrument is
        // made; a fixed seed after that makes every run sound the same.
        program << "{ " << c.cls << " i => dac; 440.0 => i.freq; Std.srand(1); " << c.before << " i.noteOn(0.8); " << c.after
                << " 1::second => now; i =< dac; }\n";
    std::ofstream(dir / "render.rr") << program.str();

    Run_Result r = render_to_wav(dir / "render.rr", dir / "render.wav", 44100, 240);
    ASSERT_EQ(r.status, 0) << r.err;

    const size_t count = sizeof k_cases / sizeof k_cases[0];
    const std::string text = command_output("/usr/bin/python3 '" + std::string(STK_PROGRAMS_DIR) + "/../render_check.py' '" +
                                            (dir / "render.wav").string() + "' " + std::to_string(count));

    std::istringstream in(text);
    std::vector<Segment> segments(count);
    for (size_t k; in >> k;) {
        ASSERT_LT(k, count) << text;
        Segment& s = segments[k];
        in >> s.finite >> s.peak >> s.rms >> s.autocorrelation >> s.spectral;
    }
    for (size_t k = 0; k < count; k++) {
        const Render_Case& c = k_cases[k];
        const Segment& s = segments[k];
        EXPECT_EQ(s.finite, 1) << c.cls << "\n" << text;
        EXPECT_GT(s.rms, 1e-3) << c.cls << " is silent";
        EXPECT_LE(s.peak, 2.0) << c.cls;
        if (c.pitch == Pitch::none) continue;
        const double heard = c.pitch == Pitch::autocorrelation ? s.autocorrelation : s.spectral;
        const double expected = 440.0 * c.ratio;
        EXPECT_NEAR(heard, expected, 0.03 * expected) << c.cls;
    }
}

} // namespace
