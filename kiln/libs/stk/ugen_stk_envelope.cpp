// The ramp and ADSR envelopes of the module "stk", step by step in 4-byte
// floats; their corrections print on standard output.
#include "ugen_stk_envelope.h"

#include <cstdio>

#include "TQLog.h"
#include "ugen_stk_common.h"

namespace rr_stk {

namespace {

// Computes envelope levels one sample at a time. Envelope moves `value` by `rate` per tick towards
// `target` and goes idle on arrival; its time and rate setters keep the step and the ramp time in
// agreement. ADSR uses the same fields but takes `state` as its stage, with a separate step for
// attack, decay and release. Where a stage has a positive time, its step is worked out again when
// the sustain level changes. Negative input is reported through `say` and corrected.
void say(const char* line) { TQ_out(false, "%s\n", line); }

constexpr const char* k_env_negative_times = "[ruru](via Envelope): negative times not allowed ... correcting!";
constexpr const char* k_env_negative_rates = "[ruru](via Envelope): negative rates not allowed ... correcting!";
constexpr const char* k_adsr_negative_times = "[ruru](via ADSR): negative times not allowed ... correcting!";
constexpr const char* k_adsr_negative_rates = "[ruru](via ADSR): negative rates not allowed ... correcting!";
constexpr const char* k_adsr_sustain = "[ruru](via ADSR): sustain level out of range ... correcting!";

float magnitude(float v) { return v < 0 ? -v : v; }

} // namespace

// --- Envelope ---------------------------------------------------------------------------

Envelope::Envelope() : stored_time(1.0f / (g_srate * 0.001f)) {}

void Envelope::rate_from_time()
{
    if (stored_time < 0) {
        say(k_env_negative_times);
        stored_time = -stored_time;
    }
    // No time means the largest step, so the next tick overshoots and is set to the target.
    if (stored_time == 0) {
        rate = k_float_max;
        return;
    }
    // Distance divided by the number of ticks: from 0 to 1 in 0.01 s at 48000 Hz is 1 / 480 per
    // tick.
    rate = magnitude((target - value) / (stored_time * g_srate));
}

float Envelope::setTime(float seconds)
{
    if (seconds < 0) {
        say(k_env_negative_times);
        seconds = -seconds;
    }
    stored_time = seconds;
    // A ramp already under way gets a new step, so the remaining distance takes the whole new
    // time.
    rate_from_time();
    return seconds;
}

float Envelope::setRate(float r)
{
    if (r < 0) {
        say(k_env_negative_rates);
        r = -r;
    }
    rate = r;
    // A zero rate with nothing left to cover gives no ramp time: the stored
    // time stays as it was.
    if (r != 0 || target != value) stored_time = magnitude((target - value) / (r * g_srate));
    return r;
}

void Envelope::keyOn()
{
    // keyOff() sets the target to 0, so the level to return to comes from the separate copy.
    target = stored_target;
    if (target != value) state = 1;
    rate_from_time();
}

void Envelope::keyOff()
{
    target = 0.0f;
    if (value != 0) state = 1;
    rate_from_time();
}

void Envelope::setTarget(float x)
{
    // Both copies change, so a later keyOff() and keyOn() come back to this level.
    stored_target = target = x;
    if (x != value) state = 1;
    rate_from_time();
}

void Envelope::setValue(float x)
{
    state = 0;
    // stored_target is left alone: the next keyOn() ramps to the earlier target, not to this
    // value.
    target = value = x;
}

float Envelope::tick()
{
    if (state == 0) return value;
    if (value < target) {
        value += rate;
        // A step rarely lands exactly on the target, so an overshoot is cut back: 0.95 plus 0.1
        // ends at 1, not 1.05.
        if (value >= target) {
            value = target;
            state = 0;
        }
    } else {
        value -= rate;
        if (value <= target) {
            value = target;
            state = 0;
        }
    }
    return value;
}

// --- ADSR -------------------------------------------------------------------------------

ADSR::ADSR() { state = ATTACK; }

void ADSR::keyOn()
{
    // The attack climbs to 1 from the present value, which is not reset, so a new key during a
    // release does not jump.
    target = 1.0f;
    rate = attack_rate;
    state = ATTACK;
}

void ADSR::keyOff()
{
    target = 0.0f;
    state = RELEASE;
    // With a release time set, the step is measured from the present value, so the release lasts
    // that time wherever it starts: 0.8 over 0.1 s at 48000 Hz is 0.8 / 4800 per tick. Otherwise
    // the stored step is used.
    rate = release_time > 0 ? value / (release_time * g_srate) : release_rate;
}

void ADSR::setTarget(float x)
{
    target = x;
    if (value < x) {
        state = ATTACK;
        // The new target also becomes the sustain level, so the envelope stays there after it
        // arrives.
        setSustainLevel(x);
        rate = attack_rate;
    } else if (value > x) {
        // Must come before decay_rate is read below, because it may compute that step anew.
        setSustainLevel(x);
        state = DECAY;
        rate = decay_rate;
    }
}

void ADSR::setValue(float x)
{
    target = value = x;
    state = SUSTAIN;
    setSustainLevel(x);
    rate = 0.0f;
}

void ADSR::setSustainLevel(float level)
{
    if (level < 0) {
        say(k_adsr_sustain);
        level = 0.0f;
    }
    sustain_level = level;
    // A time of -1 marks a step that was set directly, which is left as it is. With a time, the
    // step follows the level: sustain 0.5 and 0.1 s at 48000 Hz give 0.5 / 4800.
    if (decay_time > 0) decay_rate = (1.0f - sustain_level) / (decay_time * g_srate);
    if (release_time > 0) release_rate = sustain_level / (release_time * g_srate);
}

float ADSR::tick()
{
    switch (state) {
    case ATTACK:
        value += rate;
        if (value >= target) {
            value = target;
            rate = decay_rate;
            target = sustain_level;
            state = DECAY;
            // A zero decay time goes to the sustain level within this same tick, so the peak is
            // not put out.
            if (decay_rate == k_float_max) {
                state = SUSTAIN;
                value = sustain_level;
                rate = 0.0f;
            }
        }
        break;
    case DECAY:
        // Uses decay_rate itself, so a change during the decay takes effect at once; the release
        // below keeps the step chosen when it began.
        value -= decay_rate;
        if (value <= sustain_level) {
            value = sustain_level;
            rate = 0.0f;
            state = SUSTAIN;
        }
        break;
    case RELEASE:
        value -= rate;
        if (value <= 0) {
            value = 0.0f;
            state = DONE;
        }
        break;
    // SUSTAIN and DONE hold the value.
    default: break;
    }
    return value;
}

void ADSR::setAttackTime(float t)
{
    if (t < 0) {
        say(k_adsr_negative_rates);
        t = -t;
    }
    // The step for a full climb from 0 to 1; an attack that starts higher is shorter.
    attack_rate = 1.0f / (g_srate * t);
}

void ADSR::setDecayTime(float t)
{
    if (t < 0) say(k_adsr_negative_times);
    const float span = magnitude(t);
    decay_rate = span == 0 ? k_float_max : (1.0f - sustain_level) / (g_srate * span);
    decay_time = t;
}

// A zero release time releases in one tick: the largest step, not the
// 0 / 0 that a zero sustain level would give and that no tick ever leaves.
void ADSR::setReleaseTime(float t)
{
    if (t < 0) say(k_adsr_negative_times);
    const float span = magnitude(t);
    release_rate = span == 0 ? k_float_max : sustain_level / (g_srate * span);
    release_time = t;
}

void ADSR::setAttackRate(float r)
{
    if (r < 0) say(k_adsr_negative_rates);
    attack_rate = magnitude(r);
}

void ADSR::setDecayRate(float r)
{
    if (r < 0) say(k_adsr_negative_rates);
    decay_rate = magnitude(r);
    // Stops setSustainLevel() from replacing this step with one worked out from an old time.
    decay_time = -1.0f;
}

void ADSR::setReleaseRate(float r)
{
    if (r < 0) say(k_adsr_negative_rates);
    release_rate = magnitude(r);
    release_time = -1.0f;
}

void ADSR::set(float a, float d, float s, float r, bool durations)
{
    if (durations) {
        setAttackTime(a);
    } else {
        if (a < 0) say(k_adsr_negative_rates);
        // The numerator takes the sign of the time, so the step comes out positive for a negative
        // one too.
        attack_rate = (a < 0 ? -1.0f : 1.0f) / (a * g_srate);
    }
    if (d < 0) {
        say(k_adsr_negative_times);
        decay_rate = (1.0f - sustain_level) / (-d * g_srate);
    } else {
        decay_rate = d == 0 ? k_float_max : (1.0f - sustain_level) / (d * g_srate);
    }
    decay_time = d;
    // Called after decay_time is stored, so that a positive decay time gets its step from the new
    // level; the step above still used the old one. The release step below also needs the new
    // level.
    setSustainLevel(s);
    if (r < 0) say(k_adsr_negative_times);
    const float span = magnitude(r);
    release_rate = span == 0 ? k_float_max : sustain_level / (span * g_srate);
    release_time = r;
}

// The sample rate cancels out, leaving 1 / attack_rate: a step of 1 / 480 gives 480 samples.
float ADSR::attackSamples() const { return g_srate / (g_srate * attack_rate); }
float ADSR::decaySamples() const { return g_srate * (1.0f - sustain_level) * 1.0f / (g_srate * decay_rate); }
// Measured from the sustain level down to 0, not from the present value.
float ADSR::releaseSamples() const { return g_srate * sustain_level / (g_srate * release_rate); }

} // namespace rr_stk
