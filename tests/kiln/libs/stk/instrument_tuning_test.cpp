// The pitched instruments in tune at the application's rate (16 kHz) and at
// 22.05, 44.1 and 48 kHz: each note asked of an instrument over its useful
// range is played for a second by the ruru command through the file device,
// and its fundamental, measured in Python (numpy), lies within 5 cents of
// the frequency asked. The test prints its table: rate, instrument, asked
// and measured frequency, and the difference in cents.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "render_tools.h"

namespace fs = std::filesystem;

namespace {

constexpr double k_tolerance_cents = 5.0;

struct Tuning_Case {
    const char* cls;
    // Set before the note ("i" is the instrument): the vibrato that would
    // blur the note's centre is turned off, the detuned strings joined.
    const char* before;
    std::vector<double> frequencies;
    // The partials measured, as multiples of the frequency asked.
    std::vector<double> partials = {1.0};
};

const std::vector<double> k_strings = {82.41, 110.0, 220.0, 440.0, 660.0, 880.0, 1320.0};

const Tuning_Case k_cases[] = {
    {"Clarinet", "", {110.0, 220.0, 440.0, 660.0, 880.0}},
    {"Mandolin", "0.0 => i.stringDetune;", k_strings},
    // Detuned, the two strings sit either side of the note: d = 0.9.
    {"Mandolin", "1.0 => i.stringDetune;", {440.0}, {0.9, 1.0 / 0.9}},
    {"Sitar", "", k_strings},
    {"StifKarp", "", k_strings},
    {"Saxofony", "0.4 => i.blowPosition;", {82.41, 110.0, 220.0, 440.0, 660.0}},
    {"Bowed", "", {220.0, 330.0, 440.0, 660.0}},
    {"VoicForm", "0.0 => i.vibratoGain;", {110.0, 220.0, 440.0, 880.0}},
    {"ModalBar", "", {110.0, 440.0, 880.0}},
    {"Rhodey", "", {110.0, 440.0}},
    {"Wurley", "", {110.0, 440.0}},
    {"FMVoices", "", {110.0, 440.0}},
    {"HevyMetl", "", {110.0, 440.0}},
    {"BeeThree", "", {110.0, 440.0}},
    // The flute voice's carrier runs at 1.5 times the note frequency.
    {"PercFlut", "", {110.0, 440.0}, {1.5}},
};

struct Note {
    const Tuning_Case* c;
    double asked;
};

class InstrumentTuning : public testing::TestWithParam<int> {};

TEST_P(InstrumentTuning, EveryNoteWithinFiveCentsOfTheFrequencyAsked)
{
    const int rate = GetParam();
    const char* tmp = std::getenv("RURU_TEST_TMP");
    const fs::path dir = fs::path(tmp ? tmp : "/tmp") / ("stk_tuning_" + std::to_string(rate));
    fs::remove_all(dir);
    fs::create_directories(dir);

    std::ostringstream program, requests;
    std::vector<Note> notes;
    int index = 0;
    for (const Tuning_Case& c : k_cases) {
        for (double f : c.frequencies) {
            program << "{ " << c.cls << " i => dac; " << f << " => i.freq; Std.srand(1); " << c.before
                    << " i.noteOn(0.8); 1::second => now; i =< dac; }\n";
            for (double p : c.partials) {
                requests << index << " " << f * p << "\n";
                notes.push_back({&c, f * p});
            }
            index++;
        }
    }
    std::ofstream(dir / "tuning.rr") << program.str();
    std::ofstream(dir / "requests.txt") << requests.str();

    Run_Result r = render_to_wav(dir / "tuning.rr", dir / "tuning.wav", rate, 300);
    ASSERT_EQ(r.status, 0) << r.err;

    const std::string text = command_output("/usr/bin/python3 '" + std::string(STK_PROGRAMS_DIR) + "/../tuning_check.py' '" +
                                            (dir / "tuning.wav").string() + "' < '" + (dir / "requests.txt").string() + "'");

    std::istringstream in(text);
    size_t k = 0;
    std::ostringstream table;
    table << "rate  instrument  asked Hz  measured Hz  cents\n";
    for (int at; in >> at; k++) {
        double asked = 0, heard = 0;
        in >> asked >> heard;
        ASSERT_LT(k, notes.size()) << text;
        const double cents = heard > 0 ? 1200.0 * std::log2(heard / asked) : NAN;
        char row[160];
        std::snprintf(row, sizeof row, "%5d  %-10s  %8.2f  %11.3f  %+6.2f\n", rate, notes[k].c->cls, asked, heard, cents);
        table << row;
        EXPECT_LE(std::fabs(cents), k_tolerance_cents) << row;
    }
    EXPECT_EQ(k, notes.size()) << text;
    std::cout << table.str();
}

INSTANTIATE_TEST_SUITE_P(Rates, InstrumentTuning, testing::Values(16000, 22050, 44100, 48000),
                         [](const testing::TestParamInfo<int>& info) { return std::to_string(info.param) + "Hz"; });

} // namespace
