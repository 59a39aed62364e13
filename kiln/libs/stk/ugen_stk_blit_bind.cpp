// Bindings of the module "stk" for BLT and its oscillators Blit, BlitSaw
// and BlitSquare, which share BLT's members and hidden member.
#include <cstdio>
#include <cstdlib>

#include "ruru_env.h"
#include "ruru_errmsg.h"
#include "ugen_stk_blit.h"
#include "ugen_stk_common.h"
#include "ugen_stk_import.h"

// This one slot serves BLT and its three oscillators. BLT_ctor empties it, osc_ctor fills it with
// the concrete oscillator, and BLT's members reach that through virtual calls. Its value comes
// from the state step in import_stk_blt.
t_RRUINT BLT_offset_data = RR_INVALID_OFFSET;

namespace {

using rr_stk::BLT;
using rr_stk::narrow;

BLT* blt_of(Ruru_Object* self) { return rr_stk_object<BLT>(self, BLT_offset_data); }

void BLT_ctor(Ruru_Object* self, void*, Ruru_VM_Shred*) { rr_set_member_ptr(self, BLT_offset_data, nullptr); }

// Frees whichever oscillator a subclass made.
void BLT_dtor(Ruru_Object* self, Ruru_VM_Shred*) { rr_native_free<BLT>(self, BLT_offset_data); }

// Ticks a plain BLT, which has no oscillator behind it: silence and a message. The subclasses
// register osc_tick instead.
bool BLT_tick(Ruru_Object*, SAMPLE, SAMPLE* out, Ruru_VM_Shred*)
{
    EM_printf("%s", "BLT is virtual!\n");
    *out = 0.0f;
    return true;
}

bool BLT_pmsg(Ruru_Object*, const char*, void*, Ruru_VM_Shred*) { return true; }

// The object is made as Osc but read and freed as BLT, which relies on BLT being its single base
// and having a virtual destructor.
template <class Osc>
void osc_ctor(Ruru_Object* self, void*, Ruru_VM_Shred*)
{
    rr_native_make<Osc>(self, BLT_offset_data);
}

bool osc_tick(Ruru_Object* self, SAMPLE, SAMPLE* out, Ruru_VM_Shred*)
{
    BLT* b = blt_of(self);
    *out = b ? b->tick() : 0.0f;
    return true;
}

void BLT_ctrl_phase(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    const double x = GET_NEXT_FLOAT(args);
    if (BLT* b = blt_of(self)) {
        // The oscillator computes with the 4-byte value, while the 8-byte original is stored, so
        // the getter returns it without narrowing loss.
        b->setPhase(narrow(x));
        ret->v_float = b->stored_phase = x;
    }
}

void BLT_cget_phase(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    if (BLT* b = blt_of(self)) ret->v_float = b->stored_phase;
}

void BLT_ctrl_freq(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    const double f = GET_NEXT_FLOAT(args);
    if (BLT* b = blt_of(self)) {
        b->setFrequency(narrow(f));
        ret->v_float = b->stored_frequency = f;
    }
}

void BLT_cget_freq(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    if (BLT* b = blt_of(self)) ret->v_float = b->stored_frequency;
}

void BLT_ctrl_harmonics(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    const t_RRINT v = GET_NEXT_INT(args);
    // Takes the magnitude of a negative count, so -5 becomes 5. Subtracting in unsigned arithmetic
    // avoids the signed overflow of negating the lowest int; a result that is still negative
    // becomes 0x7FFFFFFF on the call below.
    const t_RRINT n = v < 0 ? static_cast<t_RRINT>(0u - static_cast<uint32_t>(v)) : v;
    if (BLT* b = blt_of(self)) {
        b->setHarmonics(static_cast<unsigned>(n < 0 ? 0x7FFFFFFF : n));
        // Reads the count back from the oscillator, so the getter shows 5 after -5 was given. A 0
        // stays 0 and means as many harmonics as fit the period.
        ret->v_int = b->stored_harmonics = static_cast<int>(b->n);
    }
}

void BLT_cget_harmonics(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    if (BLT* b = blt_of(self)) ret->v_int = b->stored_harmonics;
}

template <class Osc>
bool import_osc(Stk_Sink* env, const char* name)
{
    // No destructor and no state step: BLT_dtor frees the oscillator and BLT's slot holds it. A
    // second state here would split the two.
    Stk_Class c(env, stk_ugen_begin(env, name, "BLT", osc_ctor<Osc>, nullptr, osc_tick, BLT_pmsg));
    return c.end();
}

} // namespace

bool import_stk_blt(Stk_Sink* env)
{
    Stk_Class c(env, stk_ugen_begin(env, "BLT", "UGen", BLT_ctor, BLT_dtor, BLT_tick, BLT_pmsg));
    // Each name is declared twice: the form with an argument sets, the one without reads.
    c.state("BLT", &BLT_offset_data)
        .mfun("float", "phase", BLT_ctrl_phase, {{"float", "value"}})
        .mfun("float", "phase", BLT_cget_phase)
        .mfun("float", "freq", BLT_ctrl_freq, {{"float", "value"}})
        .mfun("float", "freq", BLT_cget_freq)
        .mfun("int", "harmonics", BLT_ctrl_harmonics, {{"int", "value"}})
        .mfun("int", "harmonics", BLT_cget_harmonics);
    return c.end();
}

bool import_stk_blit(Stk_Sink* env) { return import_osc<rr_stk::Blit>(env, "Blit"); }
bool import_stk_blitsaw(Stk_Sink* env) { return import_osc<rr_stk::BlitSaw>(env, "BlitSaw"); }
bool import_stk_blitsquare(Stk_Sink* env) { return import_osc<rr_stk::BlitSquare>(env, "BlitSquare"); }
