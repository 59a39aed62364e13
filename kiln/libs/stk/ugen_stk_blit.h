// The band-limited oscillators of the module "stk": an impulse train made
// of a fixed number of harmonics, and the sawtooth and square wave built
// on it. State and arithmetic in 4-byte floats.
#pragma once

namespace rr_stk {

class BLT {
public:
    virtual ~BLT() = default;
    // phi := pi * x, the same in every oscillator.
    void setPhase(float x);
    virtual void setFrequency(float hz) = 0;
    virtual void setHarmonics(unsigned n) = 0;
    virtual float tick() = 0;

    // The values last given through the members (the getters' values).
    double stored_phase = 0.0;
    double stored_frequency = 220.0;
    int stored_harmonics = 0;

    // Shared state (each class fills what it uses).
    unsigned n = 0;       // harmonics asked for; 0 = all that fit
    float p = 0.0f;       // period in samples
    float r = 0.0f;       // phase step
    unsigned m = 0;       // harmonics term
    float phi = 0.0f;     // phase
    float a = 0.0f;       // m / p
};

class Blit : public BLT {
public:
    Blit();
    void setFrequency(float hz) override;
    void setHarmonics(unsigned harmonics) override;
    float tick() override;

private:
    void update_m();
};

class BlitSaw : public BLT {
public:
    BlitSaw();
    void setFrequency(float hz) override;
    void setHarmonics(unsigned harmonics) override;
    float tick() override;

    float c2 = 0.0f;
    float integrator = 0.0f;

private:
    void update_m();
};

class BlitSquare : public BLT {
public:
    BlitSquare();
    void setFrequency(float hz) override;
    void setHarmonics(unsigned harmonics) override;
    float tick() override;

    float sum = 0.0f;
    float dc_state = 0.0f;
    float last = 0.0f;

private:
    void update_m();
};

} // namespace rr_stk
