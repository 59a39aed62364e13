// The import fixture with the modules "osc" and "xxx" registered, and
// objects made and freed as the machine would: constructors from the root
// class down, destructors from the class up.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "../../compiler/import/import_fixture.h"
#include "ruru_instantiate.h"
#include "ruru_string.h"
#include "ruru_type.h"
#include "ugen_osc.h"
#include "ugen_xxx.h"

// What `f` said: on standard error, or in the capture of a test that has one.
inline std::string stderr_of(const std::function<void()>& f)
{
    testing::internal::CaptureStderr();
    LogCapture::mark();
    f();
    const std::string captured = LogCapture::since_mark();
    return testing::internal::GetCapturedStderr() + captured;
}

class LibTest : public ImportTest {
protected:
    void SetUp() override
    {
        ImportTest::SetUp();
        Ruru_DL_Query osc_record;
        ASSERT_EQ(osc_query(&osc_record), 1u) << log();
        Ruru_DL_Query xxx_record;
        ASSERT_EQ(xxx_query(&xxx_record), 1u) << log();
        ASSERT_EQ(env->class_def, nullptr) << "every class is closed";
    }

    void TearDown() override
    {
        for (auto it = m_made.rbegin(); it != m_made.rend(); ++it) destroy(*it);
        m_made.clear();
        g_t_dac = g_t_adc = nullptr;
        ImportTest::TearDown();
    }

    Ruru_Type* type(const std::string& name) { return find_type(name); }

    // A new object of the named class, constructed; freed by the fixture.
    Ruru_Object* make(const std::string& name)
    {
        Ruru_Type* t = type(name);
        EXPECT_NE(t, nullptr) << name;
        if (!t) return nullptr;
        Ruru_Object* obj = instantiate_and_initialize_object(t, nullptr);
        obj->add_ref();
        std::vector<Ruru_Type*> chain;
        for (Ruru_Type* c = t; c; c = c->parent) chain.insert(chain.begin(), c);
        for (Ruru_Type* c : chain)
            if (c->info && c->info->pre_ctor) call_code(c->info->pre_ctor, obj, kind_VOID, no_args);
        m_made.push_back(obj);
        return obj;
    }

    // Calls the overload of `name` that takes `argc` arguments.
    Ruru_Func* overload(Ruru_Object* obj, const std::string& name, size_t argc)
    {
        for (Ruru_Func* f = func(obj->type_ref, name.c_str()); f; f = f->next)
            if (arg_count(f) == argc) return f;
        for (Ruru_Type* t = obj->type_ref->parent; t; t = t->parent)
            for (Ruru_Func* f = func(t, name.c_str()); f; f = f->next)
                if (arg_count(f) == argc) return f;
        ADD_FAILURE() << "no " << name << " with " << argc << " arguments";
        return nullptr;
    }

    double call_float(Ruru_Object* obj, const std::string& name)
    {
        call_member(overload(obj, name, 0), obj, kind_FLOAT, no_args);
        return result<double>();
    }
    double call_float(Ruru_Object* obj, const std::string& name, double arg)
    {
        call_member(overload(obj, name, 1), obj, kind_FLOAT, [arg](t_RRBYTE*& sp) { rr_push_float(sp, arg); });
        return result<double>();
    }
    t_RRINT call_int(Ruru_Object* obj, const std::string& name, t_RRINT arg)
    {
        call_member(overload(obj, name, 1), obj, kind_WORD, [arg](t_RRBYTE*& sp) { rr_push_int(sp, arg); });
        return rr_load_int(shred->reg->stack);
    }
    void* call_ptr(Ruru_Object* obj, const std::string& name, void* arg, bool int_arg = false)
    {
        call_member(overload(obj, name, 1), obj, kind_WORD, [arg, int_arg](t_RRBYTE*& sp) {
            if (int_arg) rr_push_int(sp, static_cast<t_RRINT>(reinterpret_cast<intptr_t>(arg)));
            else rr_push_ptr(sp, arg);
        });
        return result<void*>();
    }

    // One argument of a typed call: its type name ("int", "float", "dur")
    // and its value.
    struct Arg {
        const char* type;
        double value;
    };

    // Calls the overload of `name` whose argument types are exactly these
    // (overloads with as many arguments differ only in their types); the
    // result as an int (kind_WORD) or a float.
    double call_typed(Ruru_Object* obj, const std::string& name, std::vector<Arg> args, unsigned kind = kind_FLOAT)
    {
        Ruru_Func* f = typed_overload(obj->type_ref, name, args);
        if (!f) {
            ADD_FAILURE() << "no " << name << " with these argument types";
            return -999;
        }
        call_member(f, obj, kind, [&args](t_RRBYTE*& sp) {
            for (const Arg& a : args) {
                if (std::string(a.type) == "int") rr_push_int(sp, static_cast<t_RRINT>(a.value));
                else rr_push_float(sp, a.value);
            }
        });
        if (kind == kind_WORD) return rr_load_int(shred->reg->stack);
        if (kind == kind_VOID) return 0;
        return result<double>();
    }

    // One tick of a unit generator's class callback with the given input.
    SAMPLE tick(Ruru_Object* obj, SAMPLE in = 0)
    {
        auto* u = static_cast<Ruru_UGen*>(obj);
        SAMPLE out = -99;
        EXPECT_TRUE(u->tick(obj, in, &out, nullptr));
        return out;
    }

private:
    Ruru_Func* typed_overload(Ruru_Type* t, const std::string& name, const std::vector<Arg>& args)
    {
        for (; t; t = t->parent)
            for (Ruru_Func* f = func(t, name.c_str()); f; f = f->next) {
                a_Arg_List a = f->def ? f->def->arg_list : nullptr;
                size_t i = 0;
                for (; a && i < args.size(); a = a->next, i++)
                    if (!a->type || a->type->name != args[i].type) break;
                if (!a && i == args.size()) return f;
            }
        return nullptr;
    }

    static size_t arg_count(Ruru_Func* f)
    {
        size_t n = 0;
        for (a_Arg_List a = f->def ? f->def->arg_list : nullptr; a; a = a->next) n++;
        return n;
    }

    void destroy(Ruru_Object* obj)
    {
        for (Ruru_Type* c = obj->type_ref; c; c = c->parent)
            if (c->info && c->info->dtor) call_code(c->info->dtor, obj, kind_VOID, no_args);
        obj->release();
    }

    std::vector<Ruru_Object*> m_made;
};
