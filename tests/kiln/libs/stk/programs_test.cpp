// The module's classes run by the ruru command: writers completed at the
// engine's end and at an interrupt, kept readable when the run is killed or
// the disk is full, and the classes in the audio graph.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include "subprocess.h"
#include "wav_sizes.h"

namespace fs = std::filesystem;

namespace {

class StkPrograms : public testing::Test {
protected:
    void SetUp() override
    {
        const char* tmp = std::getenv("RURU_TEST_TMP");
        m_dir = fs::path(tmp ? tmp : "/tmp") /
                ("stk_programs_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }

    // The programs run by the file device, as fast as it can or in real time.
    Run_Result run_all(const std::vector<std::string>& programs, Run_Options options = {}, bool real_time = false)
    {
        options.cwd = m_dir.string();
        options.env.insert(options.env.end(), {{"PETAL_AUDIO", "file"},
                                               {"PETAL_AUDIO_PACE", real_time ? "realtime" : "fast"},
                                               {"PETAL_HOME", m_dir.string()},
                                               {"ASAN_OPTIONS", "detect_leaks=1"}});
        std::vector<std::string> args = {"--srate16000"};
        for (const std::string& program : programs) args.push_back(std::string(STK_PROGRAMS_DIR) + "/" + program);
        return run_ruru(args, options);
    }
    Run_Result run(const std::string& program, Run_Options options = {}, bool real_time = false)
    {
        return run_all({program}, options, real_time);
    }

    Wav_Sizes wav_sizes(const std::string& name) const { return ::wav_sizes(m_dir / name); }

    // The frame count a 16-bit mono file's header gives, checked against
    // the bytes that follow the header; -1 when they disagree.
    long frames(const std::string& name, size_t header, size_t count_at, bool big_endian, bool in_bytes)
    {
        std::ifstream f(m_dir / name, std::ios::binary);
        std::vector<unsigned char> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        if (b.size() < header) return -1;
        const unsigned char* p = b.data() + count_at;
        const unsigned long v = big_endian ? (unsigned long)p[0] << 24 | p[1] << 16 | p[2] << 8 | p[3]
                                           : (unsigned long)p[3] << 24 | p[2] << 16 | p[1] << 8 | p[0];
        const long n = static_cast<long>(in_bytes ? v / 2 : v);
        return static_cast<long>((b.size() - header) / 2) == n ? n : -1;
    }

    fs::path m_dir;
};

TEST_F(StkPrograms, OpenWritersAreCompletedWhenTheEngineEnds)
{
    Run_Result r = run("two_writers.rr");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("\"recorded\""), std::string::npos) << r.err;
    EXPECT_EQ(frames("one.wav", 44, 40, false, true), 1600);
    EXPECT_EQ(frames("two.aif", 54, 22, true, false), 1600);
}

TEST_F(StkPrograms, OpenWritersAreCompletedAtAnInterrupt)
{
    Run_Options options;
    options.send_signal_after = "\"recording\"";
    Run_Result r = run("writers_forever.rr", options);
    EXPECT_NE(r.err.find("\"recording\""), std::string::npos) << r.err;
    EXPECT_EQ(r.signal, 0) << "the engine ends itself";
    const long wav = frames("one.wav", 44, 40, false, true);
    const long snd = frames("two.snd", 28, 8, true, true);
    EXPECT_GE(wav, 1600);
    EXPECT_GE(snd, 1600);
}

TEST_F(StkPrograms, ClassesPlayInTheAudioGraph)
{
    Run_Result r = run("sounds.rr");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("2 0.500000"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("4 0.000000"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("special:sinewave 1.378125"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("[ruru](via WvIn): Error reading file (special:nowhere)."), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("reverb 0.300000 1 4001.000000"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("harmonics 3 440.000000"), std::string::npos) << r.err;
}

// Whether the loader's listing (LD_DEBUG=files) shows `name` set up: a
// library only looked for is not.
bool opened(const std::string& listing, const std::string& name)
{
    for (size_t at = listing.find("calling init: "); at != std::string::npos;
         at = listing.find("calling init: ", at + 1)) {
        const std::string line = listing.substr(at, listing.find('\n', at) - at);
        if (line.find(name) != std::string::npos) return true;
    }
    return false;
}

// The toolkit and its libraries are opened by the first object of one of
// the module's classes, not at start-up nor by a program that only names one.
TEST_F(StkPrograms, TheToolkitIsOpenedByTheFirstObjectOfItsClasses)
{
    Run_Options options;
    options.env = {{"LD_DEBUG", "files"}};
    Run_Result none = run("no_toolkit.rr", options);
    EXPECT_EQ(none.status, 0) << none.err;
    EXPECT_NE(none.err.find("done 1"), std::string::npos) << none.err;
    EXPECT_FALSE(opened(none.err, "libruru_stk")) << none.err;
    EXPECT_FALSE(opened(none.err, "libstk")) << none.err;

    Run_Result some = run("sounds.rr", options);
    EXPECT_EQ(some.status, 0) << some.err;
    EXPECT_TRUE(opened(some.err, "libruru_stk")) << some.err;
    EXPECT_TRUE(opened(some.err, "libstk")) << some.err;
}

// A toolkit library that cannot be opened (here a broken toolkit comes
// first on the library path, as one that cannot be mapped under a memory
// limit would fail): the program that makes the module's object ends with
// the reason, and the engine and its other programs go on.
TEST_F(StkPrograms, ALibraryThatCannotOpenEndsOnlyTheProgramThatNeedsIt)
{
    std::ofstream(m_dir / STK_LIBRARY_FILE) << "not a library";
    Run_Options options;
    options.env = {{"LD_LIBRARY_PATH", m_dir.string()}};
    Run_Result r = run_all({"toolkit_needed.rr", "toolkit_free.rr"}, options);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("\"before\" : (string)\n[ruru]: cannot open the toolkit library '"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(std::string(STK_LIBRARY_FILE) + ": file too short\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("\"after\""), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("\"other goes on\" : (string)\n\"other ends\" : (string)\n"), std::string::npos) << r.err;
}

// Killed without warning: the header, brought up to date about once a
// second while recording, already covers the first second (it said 0 bytes
// until the file was closed, so a long recording read as empty).
TEST_F(StkPrograms, AKilledRunLeavesAWriterReadableUpToTheLastHeaderUpdate)
{
    Run_Options options;
    options.send_signal_after = "\"recording\"";
    options.signal_to_send = SIGKILL;
    Run_Result r = run("recorder_killed.rr", options, true);
    EXPECT_EQ(r.signal, SIGKILL) << r.err;
    const Wav_Sizes s = wav_sizes("kept.wav");
    EXPECT_GE(s.data, 16000u * 2) << "at least one second of 16-bit samples";
    EXPECT_LE(s.data, s.data_held);
    EXPECT_EQ(s.riff, s.data + 36);
}

// A full disk (here a file size limit): the writer says so once, stops,
// and leaves a file whose header covers exactly what was written; the
// program goes on (nothing was checked, and the header stayed at 0).
TEST_F(StkPrograms, AFullDiskStopsTheWriterWithOneMessageAndAReadableFile)
{
    Run_Options options;
    options.file_size_limit = 100000;
    Run_Result r = run("recorder_full_disk.rr", options);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("\"done\""), std::string::npos) << r.err;
    const std::string said = "[ruru](via WvOut): cannot write full.wav: File too large; recording stopped\n";
    const size_t at = r.err.find(said);
    EXPECT_NE(at, std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(said, at + 1), std::string::npos) << "said once";
    const Wav_Sizes s = wav_sizes("full.wav");
    EXPECT_GT(s.data, 0u);
    EXPECT_EQ(s.data, s.data_held);
    EXPECT_EQ(s.riff, s.data + 36);
    EXPECT_LE(s.data_held + 44, 100000u);
}

} // namespace
