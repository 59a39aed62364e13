// The instruments whose state holds more than the shared record: Mandolin
// (its body response), ModalBar (preset and selected mode), Shakers (the
// instrument chosen and the shake energy) and VoicForm (its phoneme).
#pragma once

#include <string>

#include <stk/Mandolin.h>
#include <stk/ModalBar.h>
#include <stk/Shakers.h>
#include <stk/SingWave.h>
#include <stk/VoicForm.h>

#include "ugen_stk_instrument.h"

namespace rr_stk {

// --- Mandolin ----------------------------------------------------------------------------

class Mandolin_Dsp : public stk::Mandolin {
public:
    using stk::Mandolin::Mandolin;
    // The two strings sit either side of the frequency, one detuned down
    // and one up by the detuning factor d (delays L / d and L x d for the
    // string length L), where the toolkit would detune only the second.
    void setFrequency(stk::StkFloat frequency) override;
    void set_detune(double detuning);
    // Number 1 (string detuning) detunes both strings too.
    void controlChange(int number, stk::StkFloat value) override;
    void set_loop_gain(double gain)
    {
        for (stk::Twang& s : strings_) s.setLoopGain(gain);
    }
    // Every body slot plays the one response.
    void open_body(const std::string& file, bool raw)
    {
        for (stk::FileWvIn& slot : soundfile_) slot.openFile(file, raw, true, true);
    }
    // Every body slot plays the computed sine, as the engine's readers give
    // it ("special:sinewave": one period, 22050 Hz), which no file holds.
    void open_sine_body();
};

class Mandolin_Voice : public Voice<Mandolin_Dsp> {
public:
    using Voice::Voice;
    double pluck_position = 0.4;
    double body_size = 1.0;
    double base_loop_gain = 0.995;
    double detuning = 0.995;
    Ruru_Owned_String body;
};

// --- ModalBar ----------------------------------------------------------------------------

class ModalBar_Dsp : public Open<stk::ModalBar> {
public:
    double ratio(int mode) const { return ratios_[mode]; }
    double radius(int mode) const { return radii_[mode]; }
    double mode_gain(int mode) const { return filters_[mode]->getGain(); }
    int modes() const { return static_cast<int>(nModes_); }
    double hardness() const { return stickHardness_; }
    double position() const { return strikePosition_; }
    double direct() const { return directGain_; }
    double master() const { return masterGain_; }
};

class ModalBar_Voice : public Voice<ModalBar_Dsp> {
public:
    using Voice::Voice;
    // The preset as given (the table takes it reduced).
    t_RRINT preset = 0;
    t_RRINT mode = 0;
    double ratio = 0.0;
    double radius = 0.0;
};

// --- Shakers -----------------------------------------------------------------------------

class Shakers_Dsp : public stk::Shakers {
public:
    void set_type(int type) { setType(type); }
};

class Shakers_Voice : public Voice<Shakers_Dsp> {
public:
    using Voice::Voice;
    static constexpr int k_instruments = 23;
    static constexpr float k_most_energy = 2000.0f;

    // Sets the instrument up for `number` modulo 23 and gives it the
    // recorded energy, decay and objects; returns the requested number.
    int setup_num(int number);
    // A note on the requested instrument, whatever the frequency.
    void rr_noteOn(double amplitude);

    int requested = 0;
    int set_up = 0;
    float energy = 0.0f;
    int ratchet = 0;
};

// --- VoicForm ----------------------------------------------------------------------------

class VoicForm_Dsp : public stk::VoicForm {
public:
    // The singer glides to a new frequency at a rate proportional to the
    // step; the same frequency again would set that rate to 0 and stop a
    // glide still under way (the note-on sets it again), so a repeat is
    // left out.
    void setFrequency(stk::StkFloat frequency) override
    {
        if (frequency == m_frequency) return;
        m_frequency = frequency;
        stk::VoicForm::setFrequency(frequency);
    }
    double voiced_level() const;
    double noise_level() const { return noiseEnv_.lastOut(); }
    void vibrato_hz(double hz) { voiced_->setVibratoRate(hz); }

private:
    stk::StkFloat m_frequency = -1.0;
};

class VoicForm_Voice : public Voice<VoicForm_Dsp> {
public:
    using Voice::Voice;
    t_RRINT phoneme = 0;
    // The phoneme's name: the getter and setter hand out this one object,
    // and the voice holds a counted reference to it for its whole life.
    Ruru_Owned_String name_string;
};

} // namespace rr_stk
