// The language class `LiSa`: its callbacks and its registration, which ends
// module xxx.
//
// loop(int) and bi(int) would be both a setter for voice 0 and a getter for
// a voice with the same argument list; one would hide the other. They are
// the getters, as loop(2) reads voice 2; voice 0 is set with loop(0, val).
#include "ugen_xxx_lisa.h"

#include "ruru_env.h"
#include "ruru_native_class.h"

namespace {

// Filled in through the pointer that import_lisa hands to c.state. The callbacks below find an
// object's sampler by this offset, so it has to be set before the first LiSa is constructed.
t_RRUINT LiSaMulti_offset_data = RR_INVALID_OFFSET;

LiSaMulti_Data* lisa(Ruru_Object* self) { return rr_native_state<LiSaMulti_Data>(self, LiSaMulti_offset_data); }

void LiSaMulti_ctor(Ruru_Object* self, void*, Ruru_VM_Shred*)
{
    rr_native_make<LiSaMulti_Data>(self, LiSaMulti_offset_data);
}

void LiSaMulti_dtor(Ruru_Object* self, Ruru_VM_Shred*) { rr_native_free<LiSaMulti_Data>(self, LiSaMulti_offset_data); }

// Runs once per sample and reports true even for silence, such as before a duration is set, so the
// output is written in each case.
bool LiSaMulti_tick(Ruru_Object* self, SAMPLE in, SAMPLE* out, Ruru_VM_Shred*)
{
    *out = lisa(self)->tick(in);
    return true;
}

// Takes no text messages; whatever is sent is answered with false.
bool LiSaMulti_pmsg(Ruru_Object*, const char*, void*, Ruru_VM_Shred*) { return false; }

// --- whole-object members ---------------------------------------------------------------

void LiSaMulti_ctrl_duration(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    // Replaces the buffer and resets the voices and recording settings, so a program has to set
    // the duration before the other members; earlier settings are lost.
    ret->v_dur = lisa(self)->set_duration(GET_NEXT_DUR(args));
}
void LiSaMulti_cget_duration(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    ret->v_dur = lisa(self)->length;
}

// Int fields stored as given.
template <t_RRINT LiSaMulti_Data::*Field>
void LiSaMulti_ctrl_int(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    // Serves record, loopRec and track. The first two are tested as zero or nonzero, and a track
    // outside 0 to 2 falls to the silent default in tick. Fields with limits, such as maxVoices,
    // have their own setters instead.
    ret->v_int = lisa(self)->*Field = GET_NEXT_INT(args);
}
template <t_RRINT LiSaMulti_Data::*Field>
void LiSaMulti_cget_int(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    ret->v_int = lisa(self)->*Field;
}

void LiSaMulti_ctrl_recPos(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    // Returns the position in force and not the one asked for: with a buffer of 1000 samples, a
    // request for 5000 yields 1000.
    ret->v_dur = lisa(self)->set_recPos(GET_NEXT_DUR(args));
}
void LiSaMulti_cget_recPos(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    ret->v_dur = lisa(self)->recPos;
}

// Like recPos, this passes through record_position, so the end of recording cannot exceed length
// and record_sample stays within the allocated cells.
void LiSaMulti_ctrl_loopEndRec(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    ret->v_dur = lisa(self)->set_loopEndRec(GET_NEXT_DUR(args));
}
void LiSaMulti_cget_loopEndRec(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    ret->v_dur = lisa(self)->loopEndRec;
}

void LiSaMulti_ctrl_valueAt(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    // The value is read in a statement of its own because C++ leaves the order of evaluating call
    // arguments open. Read inside the call, value and index could be taken in the wrong order.
    const double val = GET_NEXT_FLOAT(args);
    lisa(self)->set_valueAt(static_cast<SAMPLE>(val), GET_NEXT_DUR(args));
    // The program gets back the value it passed, in full double precision, whether or not the
    // index was accepted.
    ret->v_float = val;
}
void LiSaMulti_cget_valueAt(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    ret->v_float = lisa(self)->valueAt(GET_NEXT_DUR(args));
}

void LiSaMulti_ctrl_feedback(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    // Stored without limits. At 0 recording replaces the old cell, at 1 the old content is kept
    // whole beneath the new input, and above 1 it grows with each pass.
    ret->v_float = lisa(self)->feedback = GET_NEXT_FLOAT(args);
}
void LiSaMulti_cget_feedback(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    ret->v_float = lisa(self)->feedback;
}

void LiSaMulti_clear(Ruru_Object* self, void*, Ruru_DL_Return*, Ruru_VM_Shred*) { lisa(self)->clear(); }

void LiSaMulti_getVoice(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    // The result can be -1 when the voices below maxVoices are all playing. Passing that on as a
    // voice index only brings the message from voice() and a result of 0.
    ret->v_int = lisa(self)->getVoice();
}

void LiSaMulti_ctrl_maxVoices(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    // Returns the limit in force, 0 to 200: a request for 250 gives 200. Voices at or above a
    // lowered limit keep their state but are skipped by tick.
    ret->v_int = lisa(self)->set_maxVoices(GET_NEXT_INT(args));
}

void LiSaMulti_ctrl_recRamp(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    ret->v_dur = lisa(self)->set_recRamp(GET_NEXT_DUR(args));
}

// --- per-voice members ----------------------------------------------------------------------
// `Voice` forms take the voice index first; the others act on voice 0. A
// refused index leaves the result 0.

template <bool Voice>
LiSa_Voice* voice_arg(Ruru_Object* self, void*& args)
{
    // args is taken by reference so that reading the index moves the caller's pointer on, and its
    // next GET_NEXT call then reads the value. Callers therefore have to call this before they
    // read anything else. The forms without an index consume nothing and take voice 0.
    return lisa(self)->voice(Voice ? GET_NEXT_INT(args) : 0);
}

template <bool Voice, t_RRINT LiSa_Voice::*Field>
void LiSaMulti_ctrl_voice_int(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    // The member pointer is a template argument, so one body serves both loop and bi while each
    // instance still has the plain callback signature the registration needs. Only the form with
    // an index is registered.
    if (LiSa_Voice* v = voice_arg<Voice>(self, args)) ret->v_int = v->*Field = GET_NEXT_INT(args);
}
template <bool Voice, t_RRINT LiSa_Voice::*Field>
void LiSaMulti_cget_voice_int(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    if (LiSa_Voice* v = voice_arg<Voice>(self, args)) ret->v_int = v->*Field;
}
template <bool Voice, double LiSa_Voice::*Field>
void LiSaMulti_ctrl_voice_float(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    // Besides rate and gain this handles playPos, which is registered as a dur. It relies on dur
    // and float having the same layout in the arguments and in the result. playPos is not clamped
    // here; voice_step folds it into the loop or stops the voice.
    if (LiSa_Voice* v = voice_arg<Voice>(self, args))
        ret->v_float = v->*Field = GET_NEXT_FLOAT(args);
}
template <bool Voice, double LiSa_Voice::*Field>
void LiSaMulti_cget_voice_float(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    if (LiSa_Voice* v = voice_arg<Voice>(self, args)) ret->v_float = v->*Field;
}

template <bool Voice>
void LiSaMulti_ctrl_play(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    if (LiSa_Voice* v = voice_arg<Voice>(self, args)) {
        // Setting play by hand cancels a fade in progress, so play(1) sounds at full level and
        // play(0) cuts off at once. playPos is left alone: a voice that ran off the end without
        // looping needs a new position before it sounds again.
        ret->v_int = v->play = GET_NEXT_INT(args);
        v->rampingUp = v->rampingDown = 0;
    }
}

template <bool Voice>
void LiSaMulti_ctrl_loopStart(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    // The result is the clamped position. The call may move loopEnd as well, so a program that
    // sets both should read them back if the order of the two calls matters.
    if (LiSa_Voice* v = voice_arg<Voice>(self, args))
        ret->v_dur = lisa(self)->set_loopStart(*v, GET_NEXT_DUR(args));
}
template <bool Voice>
void LiSaMulti_cget_loopStart(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    if (LiSa_Voice* v = voice_arg<Voice>(self, args)) ret->v_dur = v->loopStart;
}
template <bool Voice>
void LiSaMulti_ctrl_loopEnd(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    // Passing the whole buffer duration is fine: it becomes the last cell, so 1000 in a buffer of
    // 1000 samples returns 999. An end before the start pulls loopStart down with it.
    if (LiSa_Voice* v = voice_arg<Voice>(self, args))
        ret->v_dur = lisa(self)->set_loopEnd(*v, GET_NEXT_DUR(args));
}
template <bool Voice>
void LiSaMulti_cget_loopEnd(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    if (LiSa_Voice* v = voice_arg<Voice>(self, args)) ret->v_dur = v->loopEnd;
}

template <bool Voice>
void LiSaMulti_rampUp(Ruru_Object* self, void* args, Ruru_DL_Return*, Ruru_VM_Shred*)
{
    // Also sets the voice playing, so no separate play call is needed; a play call after it would
    // cancel the fade.
    if (LiSa_Voice* v = voice_arg<Voice>(self, args)) lisa(self)->rampUp(*v, GET_NEXT_DUR(args));
}
template <bool Voice>
void LiSaMulti_rampDown(Ruru_Object* self, void* args, Ruru_DL_Return*, Ruru_VM_Shred*)
{
    // Leaves play as it is until the fade has run out; voice_step then clears it. On a voice that
    // is not playing, the fade waits and does not advance.
    if (LiSa_Voice* v = voice_arg<Voice>(self, args)) lisa(self)->rampDown(*v, GET_NEXT_DUR(args));
}

template <bool Voice>
void LiSaMulti_value(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    // Handed back as a dur although it is a sample value times the voice's gain, matching the type
    // registered for value.
    if (LiSa_Voice* v = voice_arg<Voice>(self, args)) ret->v_dur = lisa(self)->value(*v, GET_NEXT_DUR(args));
}

using Data = LiSaMulti_Data;
using V = LiSa_Voice;

bool import_lisa(Ruru_Env* env)
{
    // The constructor, destructor, tick and message callbacks are attached here, with UGen as the
    // parent class.
    Ruru_Class_Import c(env, rr_ugen_begin(env, "LiSa", "UGen", LiSaMulti_ctor, LiSaMulti_dtor, LiSaMulti_tick,
                                         LiSaMulti_pmsg));
    // Overloads differ by argument list, which must match the order in which the callback reads
    // its arguments, voice index first. Names can share a callback: sync is a second name for
    // track and changes the same field. A new per-voice member normally needs the <true> and
    // <false> instances, each with its own list.
    c.state<LiSaMulti_Data>("LiSaMulti", &LiSaMulti_offset_data)
        .mfun("dur", "duration", LiSaMulti_ctrl_duration, {{"dur", "val"}})
        .mfun("dur", "duration", LiSaMulti_cget_duration)
        .mfun("int", "record", LiSaMulti_ctrl_int<&Data::record>, {{"int", "toggle"}})
        .mfun("int", "play", LiSaMulti_ctrl_play<true>, {{"int", "voice"}, {"int", "toggle"}})
        .mfun("int", "play", LiSaMulti_ctrl_play<false>, {{"int", "toggle"}})
        .mfun("float", "rate", LiSaMulti_ctrl_voice_float<true, &V::rate>, {{"int", "voice"}, {"float", "val"}})
        .mfun("float", "rate", LiSaMulti_cget_voice_float<true, &V::rate>, {{"int", "voice"}})
        .mfun("float", "rate", LiSaMulti_ctrl_voice_float<false, &V::rate>, {{"float", "val"}})
        .mfun("float", "rate", LiSaMulti_cget_voice_float<false, &V::rate>)
        .mfun("dur", "playPos", LiSaMulti_ctrl_voice_float<true, &V::playPos>, {{"int", "voice"}, {"dur", "val"}})
        .mfun("dur", "playPos", LiSaMulti_cget_voice_float<true, &V::playPos>, {{"int", "voice"}})
        .mfun("dur", "playPos", LiSaMulti_ctrl_voice_float<false, &V::playPos>, {{"dur", "val"}})
        .mfun("dur", "playPos", LiSaMulti_cget_voice_float<false, &V::playPos>)
        .mfun("dur", "recPos", LiSaMulti_ctrl_recPos, {{"dur", "val"}})
        .mfun("dur", "recPos", LiSaMulti_cget_recPos)
        .mfun("dur", "loopStart", LiSaMulti_ctrl_loopStart<true>, {{"int", "voice"}, {"dur", "val"}})
        .mfun("dur", "loopStart", LiSaMulti_cget_loopStart<true>, {{"int", "voice"}})
        .mfun("dur", "loopStart", LiSaMulti_ctrl_loopStart<false>, {{"dur", "val"}})
        .mfun("dur", "loopStart", LiSaMulti_cget_loopStart<false>)
        .mfun("dur", "loopEnd", LiSaMulti_ctrl_loopEnd<true>, {{"int", "voice"}, {"dur", "val"}})
        .mfun("dur", "loopEnd", LiSaMulti_cget_loopEnd<true>, {{"int", "voice"}})
        .mfun("dur", "loopEnd", LiSaMulti_ctrl_loopEnd<false>, {{"dur", "val"}})
        .mfun("dur", "loopEnd", LiSaMulti_cget_loopEnd<false>)
        .mfun("int", "loop", LiSaMulti_ctrl_voice_int<true, &V::loop>, {{"int", "voice"}, {"int", "val"}})
        .mfun("int", "loop", LiSaMulti_cget_voice_int<true, &V::loop>, {{"int", "voice"}})
        .mfun("int", "loop", LiSaMulti_cget_voice_int<false, &V::loop>)
        .mfun("int", "bi", LiSaMulti_ctrl_voice_int<true, &V::bi>, {{"int", "voice"}, {"int", "val"}})
        .mfun("int", "bi", LiSaMulti_cget_voice_int<true, &V::bi>, {{"int", "voice"}})
        .mfun("int", "bi", LiSaMulti_cget_voice_int<false, &V::bi>)
        .mfun("dur", "loopEndRec", LiSaMulti_ctrl_loopEndRec, {{"dur", "val"}})
        .mfun("dur", "loopEndRec", LiSaMulti_cget_loopEndRec)
        .mfun("int", "loopRec", LiSaMulti_ctrl_int<&Data::loopRec>, {{"int", "val"}})
        .mfun("int", "loopRec", LiSaMulti_cget_int<&Data::loopRec>)
        .mfun("float", "valueAt", LiSaMulti_ctrl_valueAt, {{"float", "val"}, {"dur", "index"}})
        .mfun("float", "valueAt", LiSaMulti_cget_valueAt, {{"dur", "index"}})
        .mfun("float", "voiceGain", LiSaMulti_ctrl_voice_float<true, &V::gain>, {{"int", "voice"}, {"float", "val"}})
        .mfun("float", "voiceGain", LiSaMulti_cget_voice_float<true, &V::gain>, {{"int", "voice"}})
        .mfun("float", "feedback", LiSaMulti_ctrl_feedback, {{"float", "val"}})
        .mfun("float", "feedback", LiSaMulti_cget_feedback)
        .mfun("void", "clear", LiSaMulti_clear)
        .mfun("int", "getVoice", LiSaMulti_getVoice)
        .mfun("int", "maxVoices", LiSaMulti_ctrl_maxVoices, {{"int", "val"}})
        .mfun("int", "maxVoices", LiSaMulti_cget_int<&Data::maxVoices>)
        .mfun("void", "rampUp", LiSaMulti_rampUp<true>, {{"int", "voice"}, {"dur", "val"}})
        .mfun("void", "rampDown", LiSaMulti_rampDown<true>, {{"int", "voice"}, {"dur", "val"}})
        .mfun("dur", "recRamp", LiSaMulti_ctrl_recRamp, {{"dur", "val"}})
        .mfun("void", "rampUp", LiSaMulti_rampUp<false>, {{"dur", "val"}})
        .mfun("void", "rampDown", LiSaMulti_rampDown<false>, {{"dur", "val"}})
        .mfun("dur", "value", LiSaMulti_value<true>, {{"int", "voice"}, {"dur", "val"}})
        .mfun("dur", "value", LiSaMulti_value<false>, {{"dur", "val"}})
        .mfun("int", "track", LiSaMulti_ctrl_int<&Data::track>, {{"int", "val"}})
        .mfun("int", "track", LiSaMulti_cget_int<&Data::track>)
        .mfun("int", "sync", LiSaMulti_ctrl_int<&Data::track>, {{"int", "val"}})
        .mfun("int", "sync", LiSaMulti_cget_int<&Data::track>);
    return c.end();
}

} // namespace

// The query object is not used; the class goes into the environment that Ruru_Env::instance()
// returns.
t_RRUINT lisa_query(Ruru_DL_Query*) { return import_lisa(Ruru_Env::instance()) ? 1 : 0; }
