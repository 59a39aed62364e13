// The module's classes run by the ruru command: writers completed at the
// engine's end and at an interrupt, and the classes in the audio graph.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "subprocess.h"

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

    Run_Result run(const std::string& program, Run_Options options = {})
    {
        options.cwd = m_dir.string();
        options.env = {{"PETAL_AUDIO", "file"}, {"PETAL_AUDIO_PACE", "fast"}, {"ASAN_OPTIONS", "detect_leaks=1"}};
        return run_ruru({"--srate16000", std::string(STK_PROGRAMS_DIR) + "/" + program}, options);
    }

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

} // namespace
