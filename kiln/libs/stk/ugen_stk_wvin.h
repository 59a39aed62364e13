// The sound-file reader of the module "stk" and its looping form: a file or
// built-in wave held in memory (long files in pieces), read at a rate with
// linear interpolation.
#pragma once

#include <cstdio>
#include <vector>

#include "ugen_stk_soundfile.h"

namespace rr_stk {

class WvIn {
public:
    WvIn() = default;
    virtual ~WvIn();
    WvIn(const WvIn&) = delete;
    WvIn& operator=(const WvIn&) = delete;

    // Opens a file, or a built-in "special:" wave when `generate` is on.
    // Failures print their message and return false.
    virtual bool openFile(const char* name, bool raw, bool doNormalize, bool generate);
    // The next sample of channel 0.
    virtual float tick();
    void reset();
    void setRate(float r);
    void closeFile();

    std::FILE* file = nullptr;
    std::vector<float> data;       // frames, channels interleaved, plus the guard frame
    std::vector<float> last;       // the last output frame
    unsigned long buffer_size = 0; // frames in data
    unsigned channels = 0;
    unsigned long file_size = 0;   // frames
    unsigned long chunk_pointer = 0;
    bool chunking = false;
    bool finished = true;
    bool interpolate = false;
    bool loaded = false;
    float gain = 1.0f;             // scale of the frames read in pieces
    float time = 0.0f;
    float rate = 1.0f;

    // Files longer than this are read in pieces of `k_chunk_frames`.
    static constexpr unsigned long k_chunk_threshold = 5000000;
    static constexpr unsigned long k_chunk_frames = 1024;

protected:
    // Fills the last output frame from the frames around `at`.
    void read_frame(float at);

private:
    // Loads the piece of a long file that begins at `first`.
    void read_chunk(unsigned long first);
    bool open_builtin(const char* name);
    bool open_file(const char* name, bool raw);

    Sound_File_Info m_info;
};

class WaveLoop : public WvIn {
public:
    bool openFile(const char* name, bool raw, bool doNormalize, bool generate) override;
    float tick() override;

    // Moves the read position by a fraction of the wave; the new position
    // as a fraction. Nothing moves while no wave is loaded.
    double addPhase(double cycles);
    double phase() const;

    float phase_offset = 0.0f; // frames
    float frequency = 0.0f;    // Hz, as last set

private:
    float wrap(float t) const;
};

} // namespace rr_stk
