// `LiSa`, the live sampler: records its input into a buffer and plays the
// buffer back with up to 200 voices, each with its own rate, position, loop,
// gain and fades; or uses its input as a play position (track modes).
//
// Every position a program hands in is kept inside the buffer here, so no
// setting can make the audio thread read or write outside it or spin:
// voice indexes outside 0..199 and negative durations are refused, record
// and loop positions are clamped, and the loop start never lies after the
// loop end. Each refusal or clamp writes one line to standard error.
#pragma once

#include "ruru_def.h"

struct Ruru_DL_Query;

constexpr int LISA_MAX_VOICES = 200;
constexpr t_RRINT LISA_MAX_LENGTH = 44100000;

struct LiSa_Voice {
    t_RRINT play = 0;
    double rate = 1.0;
    double playPos = 0;
    t_RRINT loopStart = 0;
    t_RRINT loopEnd = 0;
    t_RRINT loop = 1;
    t_RRINT bi = 0;
    double gain = 1.0;
    t_RRINT rampingUp = 0;
    t_RRINT rampingDown = 0;
    double rampUpLength = 0;
    double rampDownLength = 0;
    double rampUpIncrement = 1.0;
    double rampDownIncrement = 1.0;
    double rampPos = 0;
};

struct LiSaMulti_Data {
    // Every field 0, no buffer: silent until duration(...).
    LiSaMulti_Data();
    ~LiSaMulti_Data();
    LiSaMulti_Data(const LiSaMulti_Data&) = delete;
    LiSaMulti_Data& operator=(const LiSaMulti_Data&) = delete;

    // A fresh cleared buffer of `samples` cells (capped at LISA_MAX_LENGTH)
    // and every setting back to its default; returns the length in force.
    // A negative or not-a-number duration is refused.
    double set_duration(double samples);

    SAMPLE tick(SAMPLE in);

    // The voice of that index, or null after a message when it is outside 0..199.
    LiSa_Voice* voice(t_RRINT index);

    t_RRINT set_recPos(double pos);
    t_RRINT set_loopEndRec(double pos);
    t_RRINT set_loopStart(LiSa_Voice& v, double pos);
    t_RRINT set_loopEnd(LiSa_Voice& v, double pos);
    t_RRINT set_maxVoices(t_RRINT n);
    double set_recRamp(double len);
    void rampUp(LiSa_Voice& v, double len);
    void rampDown(LiSa_Voice& v, double len);

    // The buffer at a fractional index; 0 after a message outside 0..length.
    double valueAt(double index) const;
    // Writes one cell (0..length); refused with a message outside.
    void set_valueAt(SAMPLE value, double index);
    // The value at a position held inside the voice's loop, times its gain.
    double value(const LiSa_Voice& v, double pos) const;
    void clear();
    // The lowest voice below maxVoices not playing, else -1.
    t_RRINT getVoice() const;

    float* buffer = nullptr; // length + 1 cells
    t_RRINT length = 0;
    t_RRINT maxVoices = 0;
    t_RRINT record = 0;
    t_RRINT loopRec = 0;
    t_RRINT loopEndRec = 0;
    t_RRINT recPos = 0;
    double recRamp = 0;
    double recRampIncrement = 0;
    double feedback = 0;
    t_RRINT track = 0;
    LiSa_Voice voices[LISA_MAX_VOICES];

private:
    t_RRINT record_position(double pos, const char* what) const;
    void record_sample(SAMPLE in);
    double voice_step(LiSa_Voice& v);
    // Interpolated value at p in 0..length-1; `wrap_end` names the cell
    // whose successor is `wrap_to` (none when below 0).
    double interpolate(double p, t_RRINT wrap_end, t_RRINT wrap_to) const;
    double tracked(const LiSa_Voice& v, double p) const;
};

// Registers `LiSa` (the end of module xxx); nonzero on success.
t_RRUINT lisa_query(Ruru_DL_Query* query);
