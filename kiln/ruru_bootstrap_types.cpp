/*
 * Sets up just enough type data for the audio roots to exist, and undoes it at shutdown.
 * Registration passes each type through adopt, which attaches a namespace and channel info and
 * puts the type in one static list. The release walks that list, so it serves both as the record
 * of what to undo and as the sign that registration has happened.
 */
#include "ruru_bootstrap_types.h"

#include "ruru_dl.h"
#include "ruru_errmsg.h"
#include "ruru_instantiate.h"
#include "ruru_type.h"
#include "ruru_ugen.h"
#include "ugen_xxx.h"

namespace {

std::vector<Ruru_Type*>& bootstrap_types()
{
    static std::vector<Ruru_Type*> types;
    return types;
}

Ruru_UGen_Info* ugen_info(t_RRUINT ins, t_RRUINT outs)
{
    auto* info = new Ruru_UGen_Info;
    info->tick = __ugen_tick;
    info->num_ins = ins;
    info->num_outs = outs;
    return info;
}

// Gives a type the namespace and unit-generator information its class
// registration would, and holds it until the release.
Ruru_Type* adopt(Ruru_Type* type, Ruru_UGen_Info* info)
{
    type->info = new Ruru_Namespace;
    type->info->name = type->name;
    type->info->add_ref();
    type->ugen_info = info;
    type->add_ref();
    bootstrap_types().push_back(type);
    return type;
}

} // namespace

void ruru_bootstrap_register_types()
{
    // A filled list means the types are already set up; a second pass would overwrite their
    // namespace and info pointers.
    if (!bootstrap_types().empty()) return;
    adopt(t_object, nullptr);
    adopt(t_ugen, ugen_info(1, 1));
    // Channel counts are inputs, then outputs: DAC has 2 and 2, ADC has 0 and 2.
    g_t_dac = adopt(new Ruru_Type(te_user, "DAC", t_ugen, kind_WORD), ugen_info(2, 2));
    g_t_adc = adopt(new Ruru_Type(te_user, "ADC", t_ugen, kind_WORD), ugen_info(0, 2));
}

void ruru_bootstrap_release_types()
{
    g_t_dac = g_t_adc = nullptr;
    for (Ruru_Type* type : bootstrap_types()) {
        // Null for Object, where the delete does nothing.
        delete type->ugen_info;
        type->ugen_info = nullptr;
        Ruru_Namespace* info = type->info;
        type->info = nullptr;
        info->release();
        type->release();
    }
    // Emptying the list lets a later registration get past its guard.
    bootstrap_types().clear();
}

bool Ruru_Bootstrap_Compiler::initialize(Ruru_VM*)
{
    EM_log(RR_LOG_SYSTEM, "initializing compiler...");
    EM_pushlog();
    EM_log(RR_LOG_SEVERE, "loading built-in modules...");
    ruru_bootstrap_register_types();
    EM_poplog();
    return true;
}

Ruru_VM_Code* Ruru_Bootstrap_Compiler::compile(const std::string& filename)
{
    EM_error3("[ruru]: cannot compile '%s': this engine has no compiler yet...", filename.c_str());
    return nullptr;
}

void Ruru_Bootstrap_Compiler::shutdown()
{
    EM_log(RR_LOG_SYSTEM, "shutting down compiler...");
    ruru_bootstrap_release_types();
}
