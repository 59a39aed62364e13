// Teabox: passes its input through while decoding the sensor frames it
// carries (a negative marker sample, a lead sample, nine values) into eight
// analog values and a 16-bit digital word.
#include <new>

#include "ruru_env.h"
#include "ugen_filter_import.h"
#include "ugen_filter_state.h"

namespace {

// Teabox keeps its record in FilterBasic's hidden member, which
// FilterBasic's destructor frees.
TeaboxState* state_of(Ruru_Object* self) { return filter_record<TeaboxState>(self, FilterBasic_offset_data); }

void teabox_ctor(Ruru_Object* self, void*, Ruru_VM_Shred*)
{
    delete filter_record<Filter_Record>(self, FilterBasic_offset_data);
    rr_set_member_ptr(self, FilterBasic_offset_data, new (std::nothrow) TeaboxState);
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
    if (!type_engine_import_ugen_begin(env, "Teabox", "FilterBasic", env->global(), teabox_ctor, nullptr,
                                       teabox_tick, teabox_pmsg))
        return false;
    if (!filter_import_mfun(env, "float", "analog", teabox_analog, {{"int", "which"}}) ||
        !filter_import_mfun(env, "float", "digital", teabox_digital, {{"int", "which"}}))
        return filter_import_fail(env);
    return type_engine_import_class_end(env);
}
