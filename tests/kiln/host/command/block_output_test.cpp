// The same program played sample by sample and in adaptive blocks writes the
// same output file, byte for byte: the sine oscillator's block form, the
// block sums and gains compute what the sample-by-sample ticks compute.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "subprocess.h"
#include "test_dir.h"

namespace {

std::string file_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string play(const std::string& dir, const std::string& name, const std::vector<std::string>& options,
                 const std::string& program = "voices.rr")
{
    const std::string out = dir + "/" + name + ".wav";
    Run_Options run;
    run.env = {{"PETAL_AUDIO", "file"},
               {"PETAL_AUDIO_OUT", out},
               {"PETAL_AUDIO_PACE", "fast"},
               {"PETAL_AUDIO_SECONDS", "1"},
               {"ASAN_OPTIONS", "detect_leaks=1"}};
    std::vector<std::string> args = options;
    args.push_back(dir + "/" + program);
    Run_Result r = run_ruru(args, run);
    EXPECT_EQ(r.status, 0) << r.err;
    return file_bytes(out);
}

} // namespace

TEST(BlockOutput, AdaptiveBlocksWriteWhatSingleSamplesWrite)
{
    const std::string dir = fresh_test_dir();
    // Sines with and without sources, negative and high frequencies, a phase
    // set mid-run, a gain stage, a gain stage whose only source is cut off
    // mid-run (its input is silence from then on), a sine driven by
    // another's output, and enough voices on the output that its sum takes
    // them in fours.
    std::ofstream(dir + "/voices.rr") << R"(
SinOsc a => dac; SinOsc b => dac; SinOsc c => Gain g => dac; SinOsc d => Gain cut => dac; 0.3 => cut.gain;
SinOsc lfo => SinOsc fm => dac; 2 => fm.sync; 200 => lfo.gain; 5 => lfo.freq; 0.1 => fm.gain;
SinOsc more[9];
for (0 => int i; i < 9; i++) { more[i] => dac; 100 + 37 * i => more[i].freq; 0.01 * i => more[i].gain; }
440 => a.freq; 0.3 => a.gain; 1234.5 => b.freq; 0.25 => b.phase; -330 => c.freq; 0.2 => g.gain;
300::ms => now;
20000 => a.freq; 0.9 => b.phase; d =< cut;
700::ms => now;
)";
    const std::string single = play(dir, "single", {});
    ASSERT_GT(single.size(), 16000u * 4) << "no output written";
    EXPECT_TRUE(single == play(dir, "blocks", {"--adaptive256"}));
    EXPECT_TRUE(single == play(dir, "odd_blocks", {"--adaptive100"}));
}

// Sample by sample, a sine left alone makes its samples in batches, and a
// dac channel fed the sources of the channel before takes that channel's
// sum; sines due for a batch at the same sample (one patched in twice and
// one stepping backwards among them) make theirs together. Reading every
// sine's phase each sample (which takes back the samples made ahead) and
// a silent extra source on one channel (which makes the channels' sources
// differ) turn all of it off: the output stays the
// same, through frequency, phase, period, sync, input and operation changes
// made at uneven times, and while the channels' sources differ in one
// place only.
TEST(BlockOutput, SamplesMadeAheadAndSharedSumsWriteWhatSingleTicksWrite)
{
    const std::string dir = fresh_test_dir();
    const std::string voices = R"(
SinOsc a => dac; SinOsc b => dac; SinOsc c => dac; SinOsc lfo;
SinOsc twice => dac; twice => dac; SinOsc down => dac;
300 => twice.freq; 0.1 => twice.gain; -500 => down.freq; 0.1 => down.gain;
SinOsc more[6];
for (0 => int i; i < 6; i++) { more[i] => dac; 150 + 41 * i => more[i].freq; 0.05 => more[i].gain; }
440 => a.freq; 0.2 => a.gain; 1234.5 => b.freq; 0.2 => b.gain; 3 => lfo.freq; 100 => lfo.gain; 0.2 => c.gain;
fun void controls()
{
    for (0 => int k; k < 400; k++) {
        ((k * 13) % 97 + 1)::samp => now;
        if (k % 5 == 0) a.freq() + 3.7 => a.freq;
        if (k % 7 == 0) 0.3 => b.phase;
        if (k % 11 == 0) { lfo => c; 2 => c.sync; }
        if (k % 11 == 5) { lfo =< c; 0 => c.sync; }
        if (k % 13 == 0) (200 + k)::samp => more[k % 6].period;
        if (k % 17 == 0) 0 => more[1].op;
        if (k % 17 == 8) 1 => more[1].op;
        if (k % 19 == 0) { b =< dac.left; lfo => dac.left; }
        if (k % 19 == 9) { lfo =< dac.left; b => dac.left; }
    }
}
spork ~ controls();
)";
    std::ofstream(dir + "/ahead.rr") << voices << "1::second => now;\n";
    std::ofstream(dir + "/single.rr") << voices << R"(
Gain silent => dac.right; 0 => silent.gain;
fun void peek()
{
    while (true) {
        a.phase() + b.phase() + c.phase() + lfo.phase() + twice.phase() + down.phase() => float sum;
        for (0 => int i; i < 6; i++) sum + more[i].phase() => sum;
        1::samp => now;
    }
}
spork ~ peek();
1::second => now;
)";
    const std::string ahead = play(dir, "ahead", {}, "ahead.rr");
    ASSERT_GT(ahead.size(), 16000u * 4) << "no output written";
    EXPECT_TRUE(ahead == play(dir, "single", {}, "single.rr"));
    // In blocks, the sines a block walk reaches together are stepped side
    // by side (up to sixteen): the same samples, through the same changes.
    EXPECT_TRUE(ahead == play(dir, "ahead_blocks", {"--adaptive256"}, "ahead.rr"));
    EXPECT_TRUE(ahead == play(dir, "ahead_odd_blocks", {"--adaptive100"}, "ahead.rr"));
}
