// The library fixture with the module "stk" registered at the machine's
// rate of 16000 Hz. Members are called through the machine's own native
// call instruction, each argument pushed as the type the function declares
// and the result read as the type it returns; standard output and error
// are captured around a call when a test asks for the messages.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "../modules/lib_fixture.h"
#include "ruru_absyn.h"
#include "test_dir.h"
#include "ugen_stk.h"
#include "ugen_stk_common.h"

// One argument: a number (int, float or dur, as the function declares) or
// a string.
struct Stk_Arg {
    Stk_Arg(double v) : num(v) {}
    explicit Stk_Arg(const std::string& s) : text(s), is_text(true) {}
    double num = 0;
    std::string text;
    bool is_text = false;
};
inline Stk_Arg str(const std::string& s) { return Stk_Arg(s); }

class StkTest : public LibTest {
protected:
    void SetUp() override
    {
        LibTest::SetUp();
        import_base(t_string); // readers and writers make engine strings
        Ruru_DL_Query record;
        record.srate = 16000;
        ASSERT_EQ(stk_query(&record), 1u) << log();
        ASSERT_EQ(env->class_def, nullptr) << "every class is closed";
        ASSERT_EQ(rr_stk::g_srate, 16000.0f);
        // The test's own folder (suite and name): tests of different
        // suites may share a name.
        m_dir = fresh_test_dir();
    }

    void TearDown() override
    {
        LibTest::TearDown();
        stk_detach(0, nullptr);
        for (Ruru_String* s : m_strings) s->release();
        m_strings.clear();
    }

    // A file in this test's own temporary folder.
    std::string path(const std::string& name) const { return (m_dir / name).string(); }

    Ruru_Func* find(Ruru_Object* obj, const std::string& name, const std::vector<Stk_Arg>& args)
    {
        return overload(obj, name, args.size());
    }

    // The member's result as a number: int widened, void as 0.
    double value(Ruru_Object* obj, const std::string& name, std::vector<Stk_Arg> args = {})
    {
        Ruru_Func* f = overload(obj, name, args.size());
        if (!f) return 0;
        const Ruru_Type* ret = f->def->ret_type;
        invoke(f, obj, args);
        if (ret == t_int) return rr_load_int(shred->reg->stack);
        if (ret == t_float || ret == t_dur || ret == t_time) return result<double>();
        return 0.0;
    }
    void call(Ruru_Object* obj, const std::string& name, std::vector<Stk_Arg> args = {}) { value(obj, name, args); }

    // The overload whose first argument has type `first` (two overloads of
    // one length, such as ADSR's set in seconds and in durations).
    double value_as(Ruru_Object* obj, const std::string& name, Ruru_Type* first, std::vector<Stk_Arg> args)
    {
        for (Ruru_Type* t = obj->type_ref; t; t = t->parent)
            for (Ruru_Func* f = func(t, name.c_str()); f; f = f->next)
                if (f->def && f->def->arg_list && f->def->arg_list->type == first) {
                    invoke(f, obj, args);
                    return f->def->ret_type == t_void ? 0.0 : result<double>();
                }
        ADD_FAILURE() << "no " << name << " taking " << first->name;
        return 0;
    }

    // A string member's result (null when the function returned none).
    Ruru_String* text(Ruru_Object* obj, const std::string& name, std::vector<Stk_Arg> args = {})
    {
        Ruru_Func* f = overload(obj, name, args.size());
        if (!f) return nullptr;
        invoke(f, obj, args);
        return static_cast<Ruru_String*>(result<void*>());
    }
    std::string text_of(Ruru_Object* obj, const std::string& name, std::vector<Stk_Arg> args = {})
    {
        Ruru_String* s = text(obj, name, args);
        return s ? s->str : std::string("<null>");
    }

    // Samples of the object's tick for the given input, one per tick.
    std::vector<float> run(Ruru_Object* obj, size_t n, SAMPLE in = 1.0f)
    {
        std::vector<float> out;
        out.reserve(n);
        for (size_t i = 0; i < n; i++) out.push_back(tick(obj, in));
        return out;
    }

    // What a callable wrote to standard output, and what it said on
    // standard error or through the engine's messages (which the fixture's
    // capture holds).
    template <class F>
    std::pair<std::string, std::string> captured(F f)
    {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        LogCapture::mark();
        f();
        std::fflush(stdout);
        std::string out = testing::internal::GetCapturedStdout();
        std::string err = testing::internal::GetCapturedStderr() + LogCapture::since_mark();
        return {out, err};
    }

    void destroy_now(Ruru_Object* obj)
    {
        for (Ruru_Type* c = obj->type_ref; c; c = c->parent)
            if (c->info && c->info->dtor) call_code(c->info->dtor, obj, kind_VOID, no_args);
    }

private:
    void invoke(Ruru_Func* f, Ruru_Object* obj, const std::vector<Stk_Arg>& args)
    {
        const Ruru_Type* ret = f->def->ret_type;
        const unsigned kind = ret == t_void ? kind_VOID : (ret == t_float || ret == t_dur || ret == t_time) ? kind_FLOAT : kind_WORD;
        std::vector<Ruru_String*> strings;
        for (const Stk_Arg& a : args) {
            Ruru_String* s = nullptr;
            if (a.is_text) {
                s = rr_new_string(a.text, shred);
                s->add_ref();
                m_strings.push_back(s);
            }
            strings.push_back(s);
        }
        call_member(f, obj, kind, [&](t_RRBYTE*& sp) {
            size_t i = 0;
            for (a_Arg_List a = f->def->arg_list; a; a = a->next, i++) {
                if (a->type == t_int) rr_push_int(sp, static_cast<t_RRINT>(args[i].num));
                else if (a->type == t_float || a->type == t_dur || a->type == t_time) rr_push_float(sp, args[i].num);
                else rr_push_ptr(sp, strings[i]);
            }
        });
    }

    std::vector<Ruru_String*> m_strings;
    std::filesystem::path m_dir;
};
