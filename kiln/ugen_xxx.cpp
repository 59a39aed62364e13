#include "ugen_xxx.h"

#include "ruru_dl.h"
#include "ruru_env.h"
#include "ruru_ugen.h"

Ruru_Type* g_t_dac = nullptr;
Ruru_Type* g_t_adc = nullptr;
long g_stereo_offset_left = -1;
long g_stereo_offset_right = -1;

namespace {

t_RRUINT step_offset_value = RR_INVALID_OFFSET;

// Step: outputs its level until told another.
void step_ctor(Ruru_Object* self, void*, Ruru_VM_Shred*) { rr_set_member_float(self, step_offset_value, 1.0); }

bool step_tick(Ruru_Object* self, SAMPLE, SAMPLE* out, Ruru_VM_Shred*)
{
    *out = static_cast<SAMPLE>(rr_member_float(self, step_offset_value));
    return true;
}

void step_ctrl_next(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    const double level = static_cast<SAMPLE>(GET_NEXT_FLOAT(args));
    rr_set_member_float(self, step_offset_value, level);
    ret->v_float = level;
}

void step_cget_next(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    ret->v_float = rr_member_float(self, step_offset_value);
}

// Opens a unit-generator class; the callers close it.
bool begin(Ruru_Env* env, const char* name, const char* parent, f_ctor ctor, f_tick tick, t_RRUINT ins,
           t_RRUINT outs, Ruru_Type** type = nullptr)
{
    Ruru_Type* t = type_engine_import_ugen_begin(env, name, parent, env->global(), ctor, nullptr, tick, nullptr, ins,
                                                 outs);
    if (type) *type = t;
    return t != nullptr;
}

// Imports a function record and lets go of it.
bool import_mfun(Ruru_Env* env, Ruru_DL_Func* func)
{
    const bool ok = type_engine_import_mfun(env, func);
    delete func;
    return ok;
}

// Closes the open class after a failed step and reports the failure.
t_RRUINT fail(Ruru_Env* env)
{
    type_engine_import_class_end(env);
    return 0;
}

bool import_stereo(Ruru_Env* env)
{
    if (!begin(env, "UGen_Stereo", "UGen_Multi", stereo_ctor, nullptr, 2, 2)) return false;
    const t_RRUINT left = type_engine_import_mvar(env, "UGen", "left", 0);
    const t_RRUINT right = left == RR_INVALID_OFFSET ? left : type_engine_import_mvar(env, "UGen", "right", 0);
    if (right == RR_INVALID_OFFSET) return fail(env);
    g_stereo_offset_left = left;
    g_stereo_offset_right = right;
    return type_engine_import_class_end(env);
}

bool import_step(Ruru_Env* env)
{
    if (!begin(env, "Step", "UGen", step_ctor, step_tick, RR_AS_PARENT, RR_AS_PARENT)) return false;
    step_offset_value = type_engine_import_mvar(env, "float", "@step_value", 0);
    if (step_offset_value == RR_INVALID_OFFSET) return fail(env);
    Ruru_DL_Func* set = make_new_mfun("float", "next", step_ctrl_next);
    set->add_arg("float", "next");
    if (!import_mfun(env, set) || !import_mfun(env, make_new_mfun("float", "next", step_cget_next)))
        return fail(env);
    return type_engine_import_class_end(env);
}

} // namespace

void multi_ctor(Ruru_Object*, void*, Ruru_VM_Shred*) {}

void stereo_ctor(Ruru_Object* self, void*, Ruru_VM_Shred*)
{
    if (g_stereo_offset_left < 0 || g_stereo_offset_right < 0) return;
    auto* ugen = static_cast<Ruru_UGen*>(self);
    Ruru_Object* left = ugen;
    Ruru_Object* right = ugen;
    if (ugen->m_multi_chan_size) {
        left = ugen->m_multi_chan[0];
        right = ugen->m_multi_chan_size > 1 ? ugen->m_multi_chan[1] : ugen->m_multi_chan[0];
    }
    rr_store_ptr(self->data + g_stereo_offset_left, left);
    rr_store_ptr(self->data + g_stereo_offset_right, right);
}

t_RRUINT xxx_query(Ruru_DL_Query* query)
{
    query->setname(query, "xxx");
    Ruru_Env* env = Ruru_Env::instance();
    type_engine_register_deprecate(env, "dac", "DAC");
    type_engine_register_deprecate(env, "adc", "ADC");
    type_engine_register_deprecate(env, "gain", "Gain");
    type_engine_register_deprecate(env, "step", "Step");

    if (!begin(env, "UGen_Multi", "UGen", multi_ctor, nullptr, 0, RR_AS_PARENT) ||
        !type_engine_import_class_end(env))
        return 0;
    if (!import_stereo(env)) return 0;
    Ruru_Type* dac = nullptr;
    Ruru_Type* adc = nullptr;
    if (!begin(env, "DAC", "UGen_Stereo", nullptr, nullptr, 2, 2, &dac) || !type_engine_import_class_end(env))
        return 0;
    g_t_dac = dac;
    if (!begin(env, "ADC", "UGen_Stereo", nullptr, nullptr, 0, 2, &adc) || !type_engine_import_class_end(env))
        return 0;
    g_t_adc = adc;
    if (!begin(env, "Gain", "UGen", nullptr, nullptr, RR_AS_PARENT, RR_AS_PARENT) ||
        !type_engine_import_class_end(env))
        return 0;
    return import_step(env);
}
