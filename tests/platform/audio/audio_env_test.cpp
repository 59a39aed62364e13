/*
 * Checks how read_audio_env turns named settings into an AudioEnv. The tests never touch the
 * process environment: read() passes a lookup over a map, so each case sees exactly the variables
 * it lists. They cover the defaults, one full set of values, and values that must be refused with
 * an error naming the variable.
 */
#include "audio_env.h"

#include <gtest/gtest.h>

#include <map>

using namespace platform;

namespace {

bool read(const std::map<std::string, std::string>& vars, AudioEnv& env, std::string& error)
{
    return read_audio_env(
        [&](const char* name) -> const char* {
            auto it = vars.find(name);
            // Null stands for an unset variable, as with getenv. The pointer refers to a string
            // inside the map, so it is good only while the map lives; the maps written inline in
            // the tests last until the call has returned.
            return it == vars.end() ? nullptr : it->second.c_str();
        },
        env, error);
}

TEST(AudioEnv, DefaultsWhenNothingIsSet)
{
    AudioEnv env;
    std::string error;
    ASSERT_TRUE(read({}, env, error));
    EXPECT_EQ(env.backend, AudioBackend::automatic);
    EXPECT_TRUE(env.file.input_path.empty());
    EXPECT_TRUE(env.file.output_path.empty());
    EXPECT_EQ(env.file.pace, AudioPace::realtime);
    EXPECT_EQ(env.file.output_format, WavSampleFormat::float32);
    // Zero is the value when nothing is set; giving "0" explicitly is refused, as the list of bad
    // values shows.
    EXPECT_EQ(env.block_frames, 0u);
    EXPECT_EQ(env.file.seconds, 0.0);
    EXPECT_EQ(env.file.route, "File");
}

TEST(AudioEnv, ReadsEverySetting)
{
    AudioEnv env;
    std::string error;
    ASSERT_TRUE(read({{"PETAL_AUDIO", "file"},
                      {"PETAL_AUDIO_IN", "in.wav"},
                      {"PETAL_AUDIO_OUT", "out.wav"},
                      {"PETAL_AUDIO_OUT_FORMAT", "s16"},
                      {"PETAL_AUDIO_PACE", "fast"},
                      {"PETAL_AUDIO_FRAMES", "1024"},
                      {"PETAL_AUDIO_SECONDS", "2.5"},
                      {"PETAL_AUDIO_ROUTE", "Headset"}},
                     env, error))
        << error;
    EXPECT_EQ(env.backend, AudioBackend::file);
    EXPECT_EQ(env.file.input_path, "in.wav");
    EXPECT_EQ(env.file.output_path, "out.wav");
    EXPECT_EQ(env.file.output_format, WavSampleFormat::pcm16);
    EXPECT_EQ(env.file.pace, AudioPace::fast);
    EXPECT_EQ(env.block_frames, 1024u);
    // One variable fills two fields, the general block size and the file device's own.
    EXPECT_EQ(env.file.block_frames, 1024u);
    EXPECT_EQ(env.file.seconds, 2.5);
    EXPECT_EQ(env.file.route, "Headset");

    ASSERT_TRUE(read({{"PETAL_AUDIO", "sdl"}}, env, error));
    EXPECT_EQ(env.backend, AudioBackend::sdl);
}

TEST(AudioEnv, RejectsValuesThatDoNotParse)
{
    // "256x" and "1s" begin with a valid number, so the whole text has to parse. "nan" compares
    // false with everything, so a plain test for less than zero would let it through. 40000 is a
    // proper number but out of range, while 1024 is accepted above.
    const std::vector<std::pair<std::string, std::string>> bad = {
        {"PETAL_AUDIO", "alsa"},          {"PETAL_AUDIO_OUT_FORMAT", "s24"}, {"PETAL_AUDIO_PACE", "slow"},
        {"PETAL_AUDIO_FRAMES", "0"},      {"PETAL_AUDIO_FRAMES", "-256"},    {"PETAL_AUDIO_FRAMES", "256x"},
        {"PETAL_AUDIO_FRAMES", "40000"},  {"PETAL_AUDIO_SECONDS", "-1"},     {"PETAL_AUDIO_SECONDS", "nan"},
        {"PETAL_AUDIO_SECONDS", "1s"},
    };
    for (const auto& [name, value] : bad) {
        AudioEnv env;
        std::string error;
        EXPECT_FALSE(read({{name, value}}, env, error)) << name << "=" << value;
        EXPECT_NE(error.find(name), std::string::npos) << error;
    }
}

} // namespace
