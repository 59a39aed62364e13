// Binding of the formant singer VoicForm, whose sound is the system
// toolkit's class of that name: phonemes by name and number, the voiced and
// noise envelopes, and the singer's vibrato.
#include <cstdio>
#include <cstring>
#include <string>

#include <stk/Phonemes.h>

#include "ruru_errmsg.h"
#include "ruru_string.h"
#include "ugen_stk_voices.h"

namespace rr_stk {

namespace {

// The singer's gain envelope, which the toolkit keeps to itself.
class Singer_Peek : public stk::SingWave {
public:
    // Naming the member through the derived class is what grants access to it, yet the pointer has
    // the base class's type. It can therefore be applied to a plain `SingWave` that is no
    // `Singer_Peek`, without a cast.
    static stk::Envelope stk::SingWave::*envelope() { return &Singer_Peek::envelope_; }
};

} // namespace

// Gives the envelope's latest output, not its target, so the value still moves while a ramp is
// under way.
double VoicForm_Dsp::voiced_level() const { return (voiced_->*Singer_Peek::envelope()).lastOut(); }

} // namespace rr_stk

namespace {

using namespace rr_stk;
using Singer = VoicForm_Voice;

// Bounds the search below, and with it the indices passed to the toolkit's name table.
constexpr int k_phonemes = 32;

// The index of a phoneme name, or -1.
int phoneme_index(const std::string& name)
{
    // The whole name must match, including upper and lower case; the first match wins.
    for (int i = 0; i < k_phonemes; i++)
        if (name == stk::Phonemes::name(static_cast<unsigned>(i))) return i;
    return -1;
}

Singer* VoicForm_make(Ruru_VM_Shred* shred)
{
    Singer* v = build<Singer>("VoicForm", 440.0);
    v->dsp().setFrequency(440.0);
    v->vibrato = 6.0;
    v->know(2);
    v->know(4);
    v->know(11, &v->vibrato, 6.0, 12.0);
    v->know(1, &v->value[0], 0.04, 0.2);
    v->know(128);
    v->phoneme = 0;
    // Starts the name in step with index 0, so the getter has a valid name before any phoneme is
    // set.
    v->name_string.make(shred, stk::Phonemes::name(0));
    return v;
}

void VoicForm_ctrl_phoneme(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    Ruru_String* given = GET_NEXT_STRING(args);
    Singer* v = voice_of<Singer>(self);
    if (!v) return;
    // A null string is treated as empty text, so the lookup and the message below never touch a
    // null pointer.
    const std::string name = given ? given->str : std::string();
    const int index = phoneme_index(name);
    if (index < 0) {
        EM_printf("[ruru](via STK): VoicForm: phoneme %s not found!\n", name.c_str());
    } else {
        // The toolkit call comes first: should it throw, the index and name after it are skipped
        // and still describe the previous phoneme.
        contained("VoicForm", [&] {
            v->dsp().setPhoneme(stk::Phonemes::name(static_cast<unsigned>(index)));
            v->phoneme = index;
            v->name_string.set(name);
        });
    }
    // Reached for an unknown name too, in which case the caller gets the phoneme still in force.
    ret->v_string = v->name_string.object();
}

void VoicForm_cget_phoneme(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    if (Singer* v = voice_of<Singer>(self)) ret->v_string = v->name_string.object();
}

// The number is ignored; it is there because `action` wraps functions of this shape.
void VoicForm_ctrl_speak(Singer& v, double) { v.dsp().speak(); }
void VoicForm_ctrl_quiet(Singer& v, double) { v.dsp().quiet(); }

double VoicForm_cget_voiced(Singer& v) { return v.dsp().voiced_level(); }
double VoicForm_ctrl_voiced(Singer& v, double x)
{
    v.dsp().setVoiced(x);
    // Read straight after the new target is set, so this is the level the ramp starts from and not
    // yet `x`.
    return v.dsp().voiced_level();
}

double VoicForm_cget_unVoiced(Singer& v) { return v.dsp().noise_level(); }
double VoicForm_ctrl_unVoiced(Singer& v, double x)
{
    // Scales the input to a hundredth: 50 asks for a noise level of 0.5. The result is the
    // envelope's own level and is not scaled back up.
    v.dsp().setUnVoiced(0.01 * x);
    return v.dsp().noise_level();
}

double VoicForm_cget_pitchSweepRate(Singer& v) { return v.freq; }
double VoicForm_ctrl_pitchSweepRate(Singer& v, double x)
{
    v.dsp().setPitchSweepRate(x);
    return v.freq;
}

// Through controlChange; the getters read the voiced level.
template <int N>
double VoicForm_ctrl_level(Singer& v, double x)
{
    // An input of 0.5 is sent as 64. The import function uses this with number 2 for voiceMix and
    // 128 for loudness.
    control_change(v, N, narrow(x * 128.0));
    return v.dsp().voiced_level();
}

// The number goes in unscaled; the index set by name stays.
t_RRINT VoicForm_ctrl_phonemeNum(Singer& v, t_RRINT number)
{
    control_change(v, 4, static_cast<double>(number));
    return v.phoneme;
}
t_RRINT VoicForm_cget_phonemeNum(Singer& v) { return v.phoneme; }

} // namespace

bool import_stk_voicform(Stk_Sink* env)
{
    Stk_Class c(env, begin_instrument(env, "VoicForm", "StkInstrument", make_voice<VoicForm_make>));
    // Registered directly, since the int and float wrappers used for the other controls don't
    // carry strings. The two entries differ by their argument: with one it sets, without it reads.
    c.mfun("string", "phoneme", VoicForm_ctrl_phoneme, {{"string", "value"}}).mfun("string", "phoneme", VoicForm_cget_phoneme);
    action_member(c, "speak", action<Singer, VoicForm_ctrl_speak>);
    action_member(c, "quiet", action<Singer, VoicForm_ctrl_quiet>);
    float_control<Singer, VoicForm_ctrl_voiced, VoicForm_cget_voiced>(c, "voiced");
    float_control<Singer, VoicForm_ctrl_unVoiced, VoicForm_cget_unVoiced>(c, "unVoiced");
    float_control<Singer, VoicForm_ctrl_pitchSweepRate, VoicForm_cget_pitchSweepRate>(c, "pitchSweepRate");
    // Shares its getter with voiced and loudness, so reading any of the three gives the same
    // level.
    float_control<Singer, VoicForm_ctrl_level<2>, VoicForm_cget_voiced>(c, "voiceMix");
    int_control(c, "phonemeNum", set_int<Singer, VoicForm_ctrl_phonemeNum>, get_int<Singer, VoicForm_cget_phonemeNum>);
    float_control<Singer, ctrl_vibrato<Singer>, cget_vibrato<Singer>>(c, "vibratoFreq");
    float_control(c, "vibratoGain", cc_set<1>, cc_get<1>);
    float_control<Singer, VoicForm_ctrl_level<128>, VoicForm_cget_voiced>(c, "loudness");
    return c.end();
}
