#include "ruru_bootstrap_types.h"

#include "ruru_dl.h"
#include "ruru_errmsg.h"
#include "ruru_instantiate.h"
#include "ruru_type.h"
#include "ugen_xxx.h"

namespace {

std::vector<Ruru_Type*>& bootstrap_types()
{
    static std::vector<Ruru_Type*> types;
    return types;
}

Ruru_Type* make_type(const char* name, te_Type id, Ruru_Type* parent, Ruru_UGen_Info* info)
{
    auto* type = new Ruru_Type(id, name, parent, kind_WORD);
    type->info = new Ruru_Namespace;
    type->info->name = name;
    type->info->add_ref();
    type->ugen_info = info;
    type->add_ref();
    bootstrap_types().push_back(type);
    return type;
}

Ruru_UGen_Info* ugen_info(t_RRUINT ins, t_RRUINT outs)
{
    auto* info = new Ruru_UGen_Info;
    info->num_ins = ins;
    info->num_outs = outs;
    return info;
}

} // namespace

void ruru_bootstrap_register_types()
{
    if (!bootstrap_types().empty()) return;
    Ruru_Type* object = make_type("Object", te_object, nullptr, nullptr);
    Ruru_Type* ugen = make_type("UGen", te_ugen, object, ugen_info(1, 1));
    t_ugen = ugen;
    g_t_dac = make_type("DAC", te_user, ugen, ugen_info(2, 2));
    g_t_adc = make_type("ADC", te_user, ugen, ugen_info(0, 2));
}

void ruru_bootstrap_release_types()
{
    t_ugen = nullptr;
    g_t_dac = g_t_adc = nullptr;
    for (Ruru_Type* type : bootstrap_types()) {
        delete type->ugen_info;
        type->ugen_info = nullptr;
        type->info->release();
        type->release();
    }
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
