// The sound-file reader and the looping reader of the module "stk": opening
// files and built-in waves, normalising, and the per-tick interpolating read.
#include "ugen_stk_wvin.h"

#include <cmath>
#include <cstdio>
#include <new>
#include <string>

#include "ruru_errmsg.h"
#include "ugen_stk_common.h"
#include "ugen_stk_waves.h"

namespace rr_stk {

namespace {

void report(const char* format, const char* name)
{
    EM_printf(format, name);
    EM_printf("\n");
}

// A whole rate lands on stored frames when it starts from one, so the reader can skip
// interpolation: 2.0 gives false, 0.5 gives true.
bool fractional(float r) { return r != std::floor(r); }

} // namespace

// A long file read in pieces keeps its FILE open between ticks, so it must be closed here.
WvIn::~WvIn() { closeFile(); }

// Clearing the pointer makes a second call harmless. The samples in `data` stay, so a wave held
// whole still plays after this.
void WvIn::closeFile()
{
    if (file) std::fclose(file);
    file = nullptr;
}

// An unknown name is rejected before anything is closed or overwritten; only `loaded` changes
// then.
bool WvIn::open_builtin(const char* name)
{
    const Builtin_Wave wave = builtin_wave(name);
    if (wave.kind == Builtin_Kind::none) {
        report("[ruru](via WvIn): Error reading file (%s).", name);
        loaded = false;
        return false;
    }
    closeFile();
    const unsigned long frames = wave.kind == Builtin_Kind::sine ? k_sine_frames : wave.table->size();
    // The extra frame is a guard: interpolation at the last frame reads one frame beyond it.
    data.assign(frames + 1, 0.0f);
    last.assign(1, 0.0f);
    channels = 1;
    buffer_size = file_size = frames;
    chunking = false;
    chunk_pointer = 0;
    m_info = Sound_File_Info();
    m_info.channels = 1;
    m_info.frames = frames;
    m_info.file_rate = wave.rate;
    if (wave.kind == Builtin_Kind::sine) {
        constexpr double k_two_pi = 6.283185307179586;
        // One cycle spans the 1024 frames, scaled to the 16-bit range of the stored tables: i =
        // 256 gives sin(pi/2) * 32767 = 32767. The divisor must stay equal to k_sine_frames, or
        // the wave no longer closes on itself.
        for (unsigned long i = 0; i < frames; i++)
            data[i] = static_cast<float>(std::sin(k_two_pi * static_cast<double>(i) / 1024.0) * 32767.0);
    } else {
        for (unsigned long i = 0; i < frames; i++) data[i] = (*wave.table)[i];
    }
    // With the guard equal to the first frame, a read between the last frame and the end slides
    // towards the start of the cycle.
    data[frames] = data[0];
    // Frames to advance per tick: a 22050 Hz table at an engine rate of 44100 gives 0.5.
    rate = wave.rate / g_srate;
    return true;
}

bool WvIn::open_file(const char* name, bool raw)
{
    closeFile();
    finished = true;
    std::FILE* f = std::fopen(name, "rb");
    if (!f) {
        report("[ruru](via WvIn): Could not open or find file (%s).", name);
        return false;
    }
    Sound_File_Info info;
    std::string error;
    if (!sound_file_info(f, name, raw, info, error)) {
        EM_printf("%s\n", error.c_str());
        std::fclose(f);
        return false;
    }
    if (info.frames == 0) {
        report("[ruru](via WvIn): File (%s) data size is zero!", name);
        std::fclose(f);
        return false;
    }
    // A file of exactly 5000000 frames is still held whole; one frame more switches to pieces of
    // 1024.
    const bool in_pieces = info.frames > k_chunk_threshold;
    const unsigned long frames = in_pieces ? k_chunk_frames : info.frames;
    // The buffers change only once the file is known good: a failed open
    // leaves the reader holding what it played.
    data.assign((frames + 1) * info.channels, 0.0f);
    last.assign(info.channels, 0.0f);
    file = f;
    m_info = info;
    channels = info.channels;
    file_size = info.frames;
    buffer_size = frames;
    chunking = in_pieces;
    gain = 1.0f;
    rate = info.file_rate / g_srate;
    // The fields above must be set first: read_chunk works from `file`, m_info, `chunking` and
    // buffer_size.
    read_chunk(0);
    // A file held whole needs no further reads. One in pieces stays open, since read_frame comes
    // back for more.
    if (!chunking) closeFile();
    return true;
}

void WvIn::read_chunk(unsigned long first)
{
    if (!file) return;
    chunk_pointer = first;
    // One frame more than the piece when the file has it: the interpolating
    // read across the piece's end takes it.
    const unsigned long want = chunking ? buffer_size + 1 : buffer_size;
    sound_file_read(file, m_info, first, want, data.data());
}

bool WvIn::openFile(const char* name, bool raw, bool doNormalize, bool generate)
{
    try {
        // Without `generate`, a name holding "special:" is treated as an ordinary file path.
        const bool builtin = generate && std::string(name).find("special:") != std::string::npos;
        if (!(builtin ? open_builtin(name) : open_file(name, raw))) return false;
    } catch (const std::bad_alloc&) {
        // The buffers may be half changed when memory runs out, so the reader is marked unloaded
        // and finished.
        report("[ruru](via WvIn): Not enough memory to read file (%s).", name);
        closeFile();
        loaded = false;
        finished = true;
        return false;
    }
    time = 0.0f;
    for (float& v : last) v = 0.0f;

    if (doNormalize) {
        // The true peak of a long file is unknown without reading it all, so the full range of its
        // sample type is used: a 16-bit -32768 becomes -1.0. The gain is applied later, frame by
        // frame, in read_frame.
        if (chunking) {
            switch (m_info.data_type) {
            case k_sint8: gain = 1.0f / 128.0f; break;
            case k_sint16: gain = 1.0f / 32768.0f; break;
            case k_sint32: gain = 1.0f / 2147483648.0f; break;
            default: gain = 1.0f;
            }
        } else {
            const unsigned long n = buffer_size * channels;
            float peak = 0.0f;
            for (unsigned long i = 0; i < n; i++) peak = std::fmax(peak, std::fabs(data[i]));
            // An all-zero wave is left alone, which avoids dividing by zero.
            if (peak > 0) {
                const float scale = 1.0f / peak;
                // The bound includes index n so that the guard sample of a mono wave is scaled
                // with the rest; otherwise the built-in waves would jump at the wrap.
                for (unsigned long i = 0; i <= n && i < data.size(); i++) data[i] *= scale;
            }
        }
    }
    loaded = true;
    finished = false;
    interpolate = fractional(rate);
    return true;
}

// Rewinds without touching the rate or the samples, so a finished reader can play again.
void WvIn::reset()
{
    time = 0.0f;
    for (float& v : last) v = 0.0f;
    finished = false;
}

void WvIn::setRate(float r)
{
    rate = r;
    // Going backwards from the start means playing from the end: rate -1 with 100 frames starts at
    // 99, the last frame.
    if (r < 0 && time == 0.0f) time = r + static_cast<float>(file_size);
    interpolate = fractional(r);
}

// The position must lie in [0, file_size): the two tick methods check or wrap it before calling.
void WvIn::read_frame(float at)
{
    float t = at;
    if (chunking) {
        // The new piece begins at the wanted frame itself: with frames 0 to 1023 loaded, position
        // 1024.5 loads from 1024, and 0.5 is left as the offset.
        if (t < static_cast<float>(chunk_pointer) || t >= static_cast<float>(chunk_pointer + buffer_size))
            read_chunk(static_cast<unsigned long>(t));
        t -= static_cast<float>(chunk_pointer);
    }
    const unsigned long frame = static_cast<unsigned long>(t);
    size_t index = frame * channels;
    if (interpolate) {
        // With alpha 0.25 between samples 100 and 200 the result is 125. The neighbour of the same
        // channel lies `channels` places on, in the guard frame at the end of the data.
        const float alpha = t - static_cast<float>(frame);
        for (unsigned c = 0; c < channels; c++, index++)
            last[c] = data[index] + alpha * (data[index + channels] - data[index]);
    } else {
        for (unsigned c = 0; c < channels; c++) last[c] = data[index++];
    }
    // Waves held whole were already scaled in place by openFile.
    if (chunking)
        for (unsigned c = 0; c < channels; c++) last[c] *= gain;
}

// Reads at the current position and then advances, so `finished` turns true on the same tick that
// returns the last sample. Later ticks repeat that sample.
float WvIn::tick()
{
    if (finished || channels == 0) return last.empty() ? 0.0f : last[0];
    // A position outside the data (or not a number) ends playback before
    // it reads.
    const float size = static_cast<float>(file_size);
    if (!(time >= 0.0f && time < size)) {
        finished = true;
        return last[0];
    }
    read_frame(time);
    time += rate;
    if (!(time >= 0.0f && time < size)) finished = true;
    return last[0];
}

// --- WaveLoop ---------------------------------------------------------------------------

bool WaveLoop::openFile(const char* name, bool raw, bool doNormalize, bool generate)
{
    // Cleared first so that a failed open of a file also leaves the loop unloaded; the base class
    // keeps the old flag in that case.
    loaded = false;
    if (!WvIn::openFile(name, raw, doNormalize, generate)) return false;
    // The frame after the last is the first: the interpolating read wraps.
    if (chunk_pointer + buffer_size == file_size)
        for (unsigned c = 0; c < channels; c++) data[buffer_size * channels + c] = data[c];
    return true;
}

// Callers rule out an empty wave first. With 1024 frames, -0.25 becomes 1023.75. A tiny negative
// value can round up to the size itself when the size is added, so the last line turns that into
// 0; a NaN ends there too.
float WaveLoop::wrap(float t) const
{
    const float size = static_cast<float>(file_size);
    if (t >= 0.0f && t < size) return t;
    t = std::fmod(t, size);
    if (t < 0.0f) t += size;
    return t < size ? t : 0.0f;
}

// Unlike the base reader, this never finishes. The phase offset shifts only the place read, not
// `time`, so changing it does not accumulate.
float WaveLoop::tick()
{
    if (file_size == 0 || channels == 0) return 0.0f;
    time = wrap(time);
    read_frame(phase_offset != 0.0f ? wrap(time + phase_offset) : time);
    time += rate;
    return last[0];
}

// With 1024 frames, 0.25 moves the position by 256 frames; negative amounts wrap backwards.
double WaveLoop::addPhase(double cycles)
{
    if (file_size == 0) return 0.0;
    time = wrap(static_cast<float>(time + cycles * static_cast<double>(file_size)));
    return phase();
}

double WaveLoop::phase() const { return file_size == 0 ? 0.0 : static_cast<double>(time) / static_cast<double>(file_size); }

} // namespace rr_stk
