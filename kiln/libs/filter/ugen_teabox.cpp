// Teabox: passes its input through while decoding the sensor frames it
// carries (a negative marker sample, a lead sample, nine values) into eight
// analog values and a 16-bit digital word.
#include "ruru_native_class.h"
#include "ugen_filter_import.h"
#include "ugen_filter_state.h"

namespace {

// Teabox keeps its record in FilterBasic's hidden member, which
// FilterBasic's destructor frees.
TeaboxState* state_of(Ruru_Object* self) { return rr_native_state<TeaboxState>(self, FilterBasic_offset_data); }

void teabox_ctor(Ruru_Object* self, void*, Ruru_VM_Shred*)
{
    rr_native_make<TeaboxState>(self, FilterBasic_offset_data);
}

bool teabox_tick(Ruru_Object* self, SAMPLE in, SAMPLE* out, Ruru_VM_Shred*)
{
    if (TeaboxState* s = state_of(self)) teabox_decode(*s, in);
    *out = in;
    return true;
}

bool teabox_pmsg(Ruru_Object*, const char*, void*, Ruru_VM_Shred*) { return false; }

void teabox_analog(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    const t_RRINT which = GET_NEXT_INT(args);
    if (TeaboxState* s = state_of(self)) ret->v_float = teabox_analog_value(*s, which);
}

void teabox_digital(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    const t_RRINT which = GET_NEXT_INT(args);
    if (TeaboxState* s = state_of(self)) ret->v_float = teabox_digital_bit(*s, which);
}

} // namespace

bool import_teabox(Ruru_Env* env)
{
    Ruru_Class_Import c(env, rr_ugen_begin(env, "Teabox", "FilterBasic", teabox_ctor, nullptr, teabox_tick, teabox_pmsg));
    c.mfun("float", "analog", teabox_analog, {{"int", "which"}})
        .mfun("float", "digital", teabox_digital, {{"int", "which"}});
    return c.end();
}
