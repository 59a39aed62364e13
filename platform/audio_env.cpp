// Choosing and configuring the audio device from the PETAL_AUDIO
// environment variables.
#include "audio_env.h"

#include "audio_sdl.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

// Leaves out untouched unless the whole text is a number from 1 to 32768.
bool parse_frames(const char* text, unsigned long& out)
{
    char* end = nullptr;
    // strtoull sets errno on overflow but does not clear it on success, so a leftover value would
    // reject a good number.
    errno = 0;
    const unsigned long long v = std::strtoull(text, &end, 10);
    // strtoull accepts a minus sign and wraps the value: "-18446744073709551615" would come back
    // as 1, hence the test of the first character. "256x" fails on *end.
    if (errno || end == text || *end || text[0] == '-' || v < 1 || v > 32768) return false;
    out = (unsigned long)v;
    return true;
}

bool parse_seconds(const char* text, double& out)
{
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    // strtod reads "inf" and "nan" as numbers and turns "1e999" into infinity; isfinite rejects
    // all three.
    if (end == text || *end || !std::isfinite(v) || v <= 0) return false;
    out = v;
    return true;
}

} // namespace

bool read_audio_env(const EnvLookup& lookup, AudioEnv& env, std::string& error)
{
    auto bad = [&](const char* name, const char* value) {
        error = std::string("invalid ") + name + " '" + value + "'";
        return false;
    };
    // Starts from the defaults, so nothing from an earlier read survives in a reused env.
    env = AudioEnv{};
    if (const char* v = lookup("PETAL_AUDIO"); v && *v) {
        if (!std::strcmp(v, "sdl")) env.backend = AudioBackend::sdl;
        else if (!std::strcmp(v, "file")) env.backend = AudioBackend::file;
        else return bad("PETAL_AUDIO", v);
    }
    // An empty path needs no test here: it already means silent input, or discarded output below.
    if (const char* v = lookup("PETAL_AUDIO_IN")) env.file.input_path = v;
    if (const char* v = lookup("PETAL_AUDIO_OUT")) env.file.output_path = v;
    if (const char* v = lookup("PETAL_AUDIO_OUT_FORMAT"); v && *v) {
        if (!std::strcmp(v, "float")) env.file.output_format = WavSampleFormat::float32;
        else if (!std::strcmp(v, "s16")) env.file.output_format = WavSampleFormat::pcm16;
        else return bad("PETAL_AUDIO_OUT_FORMAT", v);
    }
    if (const char* v = lookup("PETAL_AUDIO_PACE"); v && *v) {
        if (!std::strcmp(v, "realtime")) env.file.pace = AudioPace::realtime;
        else if (!std::strcmp(v, "fast")) env.file.pace = AudioPace::fast;
        else return bad("PETAL_AUDIO_PACE", v);
    }
    if (const char* v = lookup("PETAL_AUDIO_FRAMES"); v && *v) {
        if (!parse_frames(v, env.block_frames)) return bad("PETAL_AUDIO_FRAMES", v);
        // Stored twice because each backend reads its own copy. Unset, both stay 0 and the size
        // passed to start applies.
        env.file.block_frames = env.block_frames;
    }
    if (const char* v = lookup("PETAL_AUDIO_SECONDS"); v && *v) {
        if (!parse_seconds(v, env.file.seconds)) return bad("PETAL_AUDIO_SECONDS", v);
    }
    if (const char* v = lookup("PETAL_AUDIO_ROUTE"); v && *v) env.file.route = v;
    return true;
}

std::unique_ptr<AudioDevice> make_audio_device(const AudioEnv& env, std::string& error)
{
    AudioBackend backend = env.backend;
    if (backend == AudioBackend::automatic)
        backend = sdl_audio_output_exists() ? AudioBackend::sdl : AudioBackend::file;
    // A backend chosen by name does not fall back: if SDL fails here, the caller gets null and the
    // error.
    if (backend == AudioBackend::sdl) return make_sdl_audio_device(error, env.block_frames);
    // No file is touched yet; a bad path shows up as an error from start.
    return std::make_unique<FileAudioDevice>(env.file);
}

std::unique_ptr<AudioDevice> make_audio_device_from_env(std::string& error)
{
    AudioEnv env;
    if (!read_audio_env([](const char* name) { return std::getenv(name); }, env, error)) return nullptr;
    return make_audio_device(env, error);
}

} // namespace platform
