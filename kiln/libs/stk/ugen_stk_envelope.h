// The envelopes of the module "stk": a linear ramp to a target over a set
// time, and the four-stage attack-decay-sustain-release envelope. All values
// are 4-byte floats, as the toolkit keeps them.
#pragma once

namespace rr_stk {

class Envelope {
public:
    Envelope();
    virtual ~Envelope() = default;

    virtual void keyOn();
    virtual void keyOff();
    virtual void setTarget(float target);
    virtual void setValue(float value);
    virtual float tick();

    // The ramp time in seconds; negative times are corrected with a message.
    float setTime(float seconds);
    // The step per tick; the ramp time follows from the distance left.
    float setRate(float rate);

    float value = 0.0f;
    float target = 0.0f;
    float rate = 0.001f;
    float stored_target = 1.0f;
    float stored_time;
    int state = 0; // 0 idle, 1 ramping (the ADSR keeps its stages here)

protected:
    // The step that covers the distance to the target in the stored time.
    void rate_from_time();
};

class ADSR : public Envelope {
public:
    enum Stage { ATTACK = 0, DECAY = 1, SUSTAIN = 2, RELEASE = 3, DONE = 4 };

    ADSR();

    void keyOn() override;
    void keyOff() override;
    void setTarget(float target) override;
    void setValue(float value) override;
    float tick() override;

    void setSustainLevel(float level);
    // The stage setters of the bindings, each from a time in seconds or a rate.
    void setAttackTime(float seconds);
    void setDecayTime(float seconds);
    void setReleaseTime(float seconds);
    void setAttackRate(float r);
    void setDecayRate(float r);
    void setReleaseRate(float r);
    // All four stages, times in seconds (`durations` picks the attack step
    // of the duration form).
    void set(float attack, float decay, float sustain, float release, bool durations);

    // The time in samples a full stage takes at the present rates.
    float attackSamples() const;
    float decaySamples() const;
    float releaseSamples() const;

    float attack_rate = 0.001f;
    float decay_rate = 0.001f;
    float sustain_level = 0.5f;
    float release_rate = 0.01f;
    float decay_time = -1.0f;   // seconds; -1 when the rate was set directly
    float release_time = -1.0f; // seconds; -1 when the rate was set directly
};

} // namespace rr_stk
