// A started compiler at 16000 Hz (every built-in module registered, the
// module "filter" among them), one per process since the application's
// classes register only once, and objects of its classes made, controlled
// and ticked through what the registration installed: the class's
// constructors from the root down, its member functions found by name and
// argument count, and the tick the object was given.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "digiio_rtaudio.h"
#include "engine_fixture.h"
#include "ruru_absyn.h"
#include "ruru_compile.h"
#include "ruru_env.h"
#include "ruru_instantiate.h"
#include "ruru_parse.h"
#include "ruru_type.h"
#include "ruru_ugen.h"
#include "ruru_vm.h"
#include "ugen_filter_state.h"

// The process's compiler, started before the first test and shut down
// after the last (filter_fixture.cpp).
Ruru_Compiler& filter_compiler();

class FilterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(filter_compiler().env, nullptr) << "the compiler did not start";
        LogCapture::text().clear();
    }

    void TearDown() override
    {
        for (Ruru_Object* obj : m_objects) destroy(obj);
        m_objects.clear();
    }

    Ruru_Type* type(const std::string& name) { return filter_compiler().env->global()->lookup_type(name, 1); }

    // A new object of the class, constructed as a program's would be; the
    // fixture destroys it at the end of the test.
    Ruru_Object* make(const std::string& cls)
    {
        Ruru_Object* obj = construct(cls);
        if (obj) m_objects.push_back(obj);
        return obj;
    }

    // The same, owned by the caller.
    Ruru_Object* construct(const std::string& cls)
    {
        Ruru_Type* t = type(cls);
        EXPECT_NE(t, nullptr) << cls;
        if (!t) return nullptr;
        Ruru_Object* obj = instantiate_and_initialize_object(t, nullptr);
        obj->add_ref();
        std::vector<Ruru_Type*> chain;
        for (Ruru_Type* c = t; c; c = c->parent) chain.insert(chain.begin(), c);
        for (Ruru_Type* c : chain)
            if (c->info && c->info->pre_ctor && c->info->pre_ctor->native_func)
                reinterpret_cast<f_ctor>(c->info->pre_ctor->native_func)(obj, nullptr, nullptr);
        return obj;
    }

    // Destructors from the class up to the root.
    static void run_destructors(Ruru_Object* obj)
    {
        for (Ruru_Type* c = obj->type_ref; c; c = c->parent)
            if (c->info && c->info->dtor && c->info->dtor->native_func)
                reinterpret_cast<f_dtor>(c->info->dtor->native_func)(obj, nullptr);
    }

    static void destroy(Ruru_Object* obj)
    {
        run_destructors(obj);
        obj->release();
    }

    // The member function of that name taking `args.size()` arguments, in
    // the class or an ancestor; null when there is none.
    Ruru_Func* member(Ruru_Object* obj, const std::string& name, size_t nargs)
    {
        for (Ruru_Type* c = obj->type_ref; c; c = c->parent) {
            Ruru_Value* v = c->info ? c->info->lookup_value(name, 0) : nullptr;
            for (Ruru_Func* f = v ? v->func_ref : nullptr; f; f = f->next)
                if (arg_count(f) == nargs) return f;
        }
        return nullptr;
    }

    // Calls a member with the arguments packed as the machine packs them:
    // each converted to the type the function declares.
    Ruru_DL_Return call(Ruru_Object* obj, const std::string& name, std::initializer_list<double> args = {})
    {
        Ruru_DL_Return ret{};
        Ruru_Func* f = member(obj, name, args.size());
        EXPECT_NE(f, nullptr) << name << " with " << args.size() << " arguments";
        if (!f) return ret;
        t_RRWORD block[4] = {};
        a_Arg_List arg = f->def->arg_list;
        size_t i = 0;
        for (double v : args) {
            if (arg->type == t_int) rr_store_int(&block[i], static_cast<t_RRINT>(v));
            else rr_store_float(&block[i], v);
            arg = arg->next;
            i++;
        }
        reinterpret_cast<f_mfun>(f->code->native_func)(obj, block, &ret, nullptr);
        return ret;
    }
    double fcall(Ruru_Object* obj, const std::string& name, std::initializer_list<double> args = {})
    {
        return call(obj, name, args).v_float;
    }
    int64_t icall(Ruru_Object* obj, const std::string& name, std::initializer_list<double> args = {})
    {
        return call(obj, name, args).v_int;
    }
    // The result read as the function's declared result type says.
    double value(Ruru_Object* obj, const std::string& name, std::initializer_list<double> args = {})
    {
        Ruru_Func* f = member(obj, name, args.size());
        const Ruru_DL_Return ret = call(obj, name, args);
        return f && f->def->ret_type == t_int ? static_cast<double>(ret.v_int) : ret.v_float;
    }

    // One sample through the object's own tick; what the tick wrote (the
    // output is left unchanged when it writes nothing).
    SAMPLE tick(Ruru_Object* obj, SAMPLE in, bool* valid = nullptr)
    {
        auto* ugen = static_cast<Ruru_UGen*>(obj);
        SAMPLE out = ugen->m_current;
        const bool ok = ugen->tick(ugen, in, &out, nullptr);
        if (valid) *valid = ok;
        ugen->m_current = out;
        return out;
    }

    // The response to the given input followed by zeros, `length` samples.
    std::vector<SAMPLE> run(Ruru_Object* obj, std::vector<SAMPLE> input, size_t length)
    {
        input.resize(length, 0.0f);
        std::vector<SAMPLE> out;
        for (SAMPLE x : input) out.push_back(tick(obj, x));
        return out;
    }

    static FilterState* filter_state(Ruru_Object* obj)
    {
        return static_cast<FilterState*>(rr_load_ptr(obj->data + FilterBasic_offset_data));
    }
    static BiQuadState* biquad_state(Ruru_Object* obj)
    {
        return static_cast<BiQuadState*>(rr_load_ptr(obj->data + biquad_offset_data));
    }

    LogCapture capture;

private:
    static size_t arg_count(Ruru_Func* f)
    {
        size_t n = 0;
        for (a_Arg_List a = f->def ? f->def->arg_list : nullptr; a; a = a->next) n++;
        return n;
    }

    std::vector<Ruru_Object*> m_objects;
};
