// Cost per sample of each filter of the module "filter": the class's own
// tick, as the graph calls it, on a block of noise after a typical setting.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "digiio_rtaudio.h"
#include "ruru_absyn.h"
#include "ruru_builtin_modules.h"
#include "ruru_compile.h"
#include "ruru_env.h"
#include "ruru_instantiate.h"
#include "ruru_lang.h"
#include "ruru_type.h"
#include "ruru_ugen.h"
#include "ruru_vm.h"

namespace {

// The compiler, with every built-in module registered at 16000 Hz; kept
// for the life of the process (the type system's own statics go first at
// exit, so it is never torn down).
Ruru_Env* engine()
{
    static Ruru_Compiler* compiler = [] {
        Digitalio::m_sampling_rate = 16000;
        auto* c = new Ruru_Compiler;
        rr_install_base_classes();
        return c->initialize(new Ruru_VM, load_internal_modules) ? c : nullptr;
    }();
    return compiler ? compiler->env : nullptr;
}

Ruru_Func* member(Ruru_Type* t, const char* name, size_t nargs)
{
    for (; t; t = t->parent) {
        Ruru_Value* v = t->info ? t->info->lookup_value(std::string(name), 0) : nullptr;
        for (Ruru_Func* f = v ? v->func_ref : nullptr; f; f = f->next) {
            size_t n = 0;
            for (a_Arg_List a = f->def->arg_list; a; a = a->next) n++;
            if (n == nargs) return f;
        }
    }
    return nullptr;
}

// Calls a setter, each argument converted to the type it declares.
void control(Ruru_Object* obj, const char* name, std::vector<double> args)
{
    Ruru_Func* f = member(obj->type_ref, name, args.size());
    if (!f) std::abort();
    t_RRWORD block[2] = {};
    a_Arg_List arg = f->def->arg_list;
    for (size_t i = 0; i < args.size(); i++, arg = arg->next) {
        if (arg->type == t_int) rr_store_int(&block[i], static_cast<t_RRINT>(args[i]));
        else rr_store_float(&block[i], args[i]);
    }
    Ruru_DL_Return ret{};
    reinterpret_cast<f_mfun>(f->code->native_func)(obj, block, &ret, nullptr);
}

typedef std::vector<std::pair<const char*, std::vector<double>>> Setting;

void BM_FilterTick(benchmark::State& state, const char* cls, Setting setting)
{
    Ruru_Env* env = engine();
    if (!env) {
        state.SkipWithError("the compiler did not start");
        return;
    }
    Ruru_Type* type = env->global()->lookup_type(std::string(cls), 1);
    auto* ugen = static_cast<Ruru_UGen*>(instantiate_and_initialize_object(type, nullptr));
    ugen->add_ref();
    std::vector<Ruru_Type*> chain;
    for (Ruru_Type* c = type; c; c = c->parent) chain.insert(chain.begin(), c);
    for (Ruru_Type* c : chain)
        if (c->info && c->info->pre_ctor)
            reinterpret_cast<f_ctor>(c->info->pre_ctor->native_func)(ugen, nullptr, nullptr);
    for (const auto& [name, args] : setting) control(ugen, name, args);

    std::vector<SAMPLE> noise(4096);
    for (SAMPLE& x : noise) x = static_cast<SAMPLE>(std::rand()) / RAND_MAX * 2.0f - 1.0f;
    const f_tick tick = ugen->tick;
    size_t i = 0;
    SAMPLE out = 0;
    for (auto _ : state) {
        tick(ugen, noise[i], &out, nullptr);
        benchmark::DoNotOptimize(out);
        i = (i + 1) & 4095;
    }
    state.SetItemsProcessed(state.iterations());

    for (Ruru_Type* c = type; c; c = c->parent)
        if (c->info && c->info->dtor) reinterpret_cast<f_dtor>(c->info->dtor->native_func)(ugen, nullptr);
    ugen->release();
}

} // namespace

BENCHMARK_CAPTURE(BM_FilterTick, BPF, "BPF", {{"set", {1000, 4}}});
BENCHMARK_CAPTURE(BM_FilterTick, BRF, "BRF", {{"set", {1000, 4}}});
BENCHMARK_CAPTURE(BM_FilterTick, LPF, "LPF", {{"set", {1000, 4}}});
BENCHMARK_CAPTURE(BM_FilterTick, HPF, "HPF", {{"set", {1000, 4}}});
BENCHMARK_CAPTURE(BM_FilterTick, ResonZ, "ResonZ", {{"set", {1000, 4}}});
BENCHMARK_CAPTURE(BM_FilterTick, BiQuad, "BiQuad", {{"prad", {0.99}}, {"pfreq", {1000}}, {"eqzs", {1}}});
BENCHMARK_CAPTURE(BM_FilterTick, Teabox, "Teabox", {});
