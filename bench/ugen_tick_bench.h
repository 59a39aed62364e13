// What the per-sample benchmarks of unit generators share: the compiler
// with every built-in module registered at 16000 Hz, an object made and
// set up as a program would, and the class's own tick timed on a block of
// noise (called through the object's pointer, as the graph calls it).
#pragma once

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "digiio_rtaudio.h"
#include "ruru_absyn.h"
#include "ruru_compile.h"
#include "ruru_engine_build.h"
#include "ruru_env.h"
#include "ruru_instantiate.h"
#include "ruru_string.h"
#include "ruru_type.h"
#include "ruru_ugen.h"
#include "ruru_vm.h"

namespace ugen_bench {

// The compiler, kept for the life of the process (the type system's own
// statics go first at exit, so it is never torn down).
inline Ruru_Env* engine()
{
    static Ruru_Engine* built = [] {
        auto* e = new Ruru_Engine;
        Ruru_Host_Settings settings;
        settings.srate = 16000;
        return e->build_compiler(settings) ? e : nullptr;
    }();
    return built ? built->compiler().env : nullptr;
}

inline Ruru_Func* member(Ruru_Type* t, const char* name, size_t nargs)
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

// One argument of a setter: a number, or a string when `text` is set.
struct Arg {
    Arg(double v) : num(v) {}
    Arg(const char* s) : text(s) {}
    double num = 0;
    const char* text = nullptr;
};

// Calls a member, each argument converted to the type it declares.
inline void control(Ruru_Object* obj, const char* name, const std::vector<Arg>& args)
{
    Ruru_Func* f = member(obj->type_ref, name, args.size());
    if (!f) std::abort();
    t_RRWORD block[4] = {};
    a_Arg_List arg = f->def->arg_list;
    for (size_t i = 0; i < args.size(); i++, arg = arg->next) {
        if (args[i].text) {
            Ruru_String* s = rr_new_string(args[i].text, nullptr);
            s->add_ref(); // kept: a setter may keep it
            rr_store_ptr(&block[i], s);
        } else if (arg->type == t_int) {
            rr_store_int(&block[i], static_cast<t_RRINT>(args[i].num));
        } else {
            rr_store_float(&block[i], args[i].num);
        }
    }
    Ruru_DL_Return ret{};
    reinterpret_cast<f_mfun>(f->code->native_func)(obj, block, &ret, nullptr);
}

typedef std::vector<std::pair<const char*, std::vector<Arg>>> Setting;

// A new object of `cls`, constructed from the root class down as a program
// would make it.
inline Ruru_UGen* make_ugen(Ruru_Env* env, const char* cls)
{
    Ruru_Type* type = env->global()->lookup_type(std::string(cls), 1);
    auto* ugen = static_cast<Ruru_UGen*>(instantiate_and_initialize_object(type, nullptr));
    ugen->add_ref();
    std::vector<Ruru_Type*> chain;
    for (Ruru_Type* c = type; c; c = c->parent) chain.insert(chain.begin(), c);
    for (Ruru_Type* c : chain)
        if (c->info && c->info->pre_ctor)
            reinterpret_cast<f_ctor>(c->info->pre_ctor->native_func)(ugen, nullptr, nullptr);
    return ugen;
}

// Destroys it from its class up and lets it go.
inline void free_ugen(Ruru_UGen* ugen)
{
    for (Ruru_Type* c = ugen->type_ref; c; c = c->parent)
        if (c->info && c->info->dtor) reinterpret_cast<f_dtor>(c->info->dtor->native_func)(ugen, nullptr);
    ugen->release();
}

// Times one sample of `cls`'s tick after `setting`.
inline void tick_benchmark(benchmark::State& state, const char* cls, const Setting& setting)
{
    Ruru_Env* env = engine();
    if (!env) {
        state.SkipWithError("the compiler did not start");
        return;
    }
    Ruru_UGen* ugen = make_ugen(env, cls);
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

    free_ugen(ugen);
}

} // namespace ugen_bench
