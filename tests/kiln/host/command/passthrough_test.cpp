// An engine program that connects the microphone to the speaker, run by the
// ruru command on the file-driven device: the output file is the input,
// scaled by the audio layer's mono input gain, after one silent first slice.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <vector>

#include "subprocess.h"
#include "test_dir.h"
#include "wav_file.h"

namespace {

std::vector<float> read_wav(const std::string& path, platform::WavReader& wav)
{
    std::string error;
    EXPECT_TRUE(wav.open(path, error)) << error;
    std::vector<float> samples(wav.frames() * wav.channels());
    samples.resize(wav.read(samples.data(), wav.frames()) * wav.channels());
    return samples;
}

} // namespace

TEST(PassThrough, FileDeviceCarriesAdcToDacSampleForSample)
{
    const std::string dir = fresh_test_dir("passthrough");
    const std::string in = dir + "/in.wav", out = dir + "/out.wav", prog = dir + "/pass.rr";
    std::string sox = "sox -n -r 16000 -c 1 -b 16 '" + in + "' synth 0.5 sine 440 vol 0.5";
    ASSERT_EQ(std::system(sox.c_str()), 0);
    std::ofstream(prog) << "adc => dac;\n1::second => now;\n";

    Run_Options options;
    options.env = {{"PETAL_AUDIO", "file"},
                   {"PETAL_AUDIO_IN", in},
                   {"PETAL_AUDIO_OUT", out},
                   {"PETAL_AUDIO_PACE", "fast"},
                   {"ASAN_OPTIONS", "detect_leaks=1"}};
    options.timeout_seconds = 30;
    // The input runs out after half a second; the device ends, and so does
    // the engine, though the program would wait a whole second.
    Run_Result r = run_ruru({"--srate16000", "--in1", "--out1", "--bufsize256", prog}, options);
    ASSERT_EQ(r.status, 0) << r.err;

    platform::WavReader in_wav, out_wav;
    std::vector<float> x = read_wav(in, in_wav), y = read_wav(out, out_wav);
    EXPECT_EQ(out_wav.sample_rate(), 16000u);
    EXPECT_EQ(out_wav.channels(), 1u);
    ASSERT_EQ(y.size(), x.size());

    // The first render call only raises the thread's priority and plays a
    // silent slice; from then on each output sample is its input sample
    // times the mono input gain (1.25 / 2).
    for (size_t n = 0; n < 256; n++) ASSERT_EQ(y[n], 0.0f) << n;
    for (size_t n = 256; n < x.size(); n++) ASSERT_NEAR(y[n], 0.625f * x[n], 1e-6f) << n;

    // sox reads the written header back.
    std::string info = "sox --i -r '" + out + "' | grep -qx 16000";
    EXPECT_EQ(std::system(info.c_str()), 0);
}

// A program that ends on its own ends a fast file run at the device block in
// which it stopped, however late the host thread looks.
TEST(FileRun, OutputEndsWithTheBlockInWhichTheProgramEnded)
{
    const std::string dir = fresh_test_dir("ends_itself");
    const std::string out = dir + "/out.wav", prog = dir + "/short.rr";
    std::ofstream(prog) << "SinOsc s => dac;\n1000::samp => now;\n";

    Run_Options options;
    options.env = {{"PETAL_AUDIO", "file"},
                   {"PETAL_AUDIO_OUT", out},
                   {"PETAL_AUDIO_PACE", "fast"},
                   {"ASAN_OPTIONS", "detect_leaks=1"}};
    options.timeout_seconds = 30;
    for (int run = 0; run < 3; run++) {
        Run_Result r = run_ruru({"--srate16000", "--out1", "--bufsize256", prog}, options);
        ASSERT_EQ(r.status, 0) << r.err;
        platform::WavReader wav;
        const std::vector<float> y = read_wav(out, wav);
        // One silent first slice, then the 1000 samples in slices of 256:
        // the fifth block holds the end.
        EXPECT_EQ(y.size(), 5u * 256u) << "run " << run;
    }
}
