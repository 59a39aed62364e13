// A machine with the engine's compiler and every built-in library loaded:
// runs program text as a shred, and calls the libraries' static functions
// the way the machine does, through what their registration put in the
// type system.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "digiio_rtaudio.h"
#include "engine_fixture.h"
#include "ruru_absyn.h"
#include "ruru_compile.h"
#include "ruru_dl.h"
#include "ruru_engine_build.h"
#include "ruru_env.h"
#include "ruru_parse.h"
#include "ruru_string.h"
#include "ruru_type.h"
#include "ruru_vm.h"


// One argument of a native call, laid out as the machine lays it out.
struct Lib_Arg {
    enum Kind { INT, FLOAT, PTR, PAIR } kind;
    int64_t i = 0;
    double f = 0;
    const void* p = nullptr;
    t_RRCOMPLEX c{};
};
inline Lib_Arg I(int64_t v) { return {Lib_Arg::INT, v}; }
inline Lib_Arg F(double v) { return {Lib_Arg::FLOAT, 0, v}; }
inline Lib_Arg P(const void* v) { return {Lib_Arg::PTR, 0, 0, v}; }
inline Lib_Arg C(double re, double im) { return {Lib_Arg::PAIR, 0, 0, nullptr, {re, im}}; }

// The machine and the compiler, made once per process: the application's
// registerers may run only once, so the compiler starts only once.
struct Lib_Engine {
    Ruru_VM* vm = nullptr;
    Ruru_Engine built;
    Ruru_Compiler& compiler = built.compiler();
    t_RRUINT prev_rate = 0;
};
// Started by the first test that asks; stopped when the tests end.
Lib_Engine& lib_engine();

class LibTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Lib_Engine& engine = lib_engine();
        ASSERT_NE(engine.vm, nullptr) << "the engine did not start";
        vm = engine.vm;
        LogCapture::text().clear();
    }

    void TearDown() override
    {
        for (Ruru_String* s : m_strings) s->release();
        m_strings.clear();
        // Whatever a test left running ends with it.
        vm->m_is_running = true;
        vm->process_msg(new_remove_all());
        vm->run(1);
    }

    static Ruru_Msg* new_remove_all()
    {
        auto* msg = new Ruru_Msg;
        msg->type = MSG_TYPE_REMOVEALL;
        return msg;
    }

    // Compiles the text as a file of that name, sporks it and runs the
    // machine until no shred is left or `samples` have passed. What the
    // programs and the machine printed; null code fails the test.
    std::string run(const std::string& src, double samples = 16000, const std::string& name = "t.rr")
    {
        LogCapture::text().clear();
        if (!compiler.go(name, nullptr, src.c_str())) {
            ADD_FAILURE() << "does not compile:\n" << src << "\n" << LogCapture::text();
            return LogCapture::text();
        }
        Ruru_VM_Code* code = compiler.output();
        code->name = name;
        vm->spork(code, nullptr);
        vm->m_is_running = true; // a machine that ran out of shreds stopped
        vm->run(static_cast<t_RRINT>(samples));
        return LogCapture::text();
    }

    // The overload of Class.name that takes that many arguments.
    Ruru_Func* find(const std::string& cls, const std::string& name, size_t arity)
    {
        Ruru_Type* t = compiler.env->global()->lookup_type(cls, 1);
        Ruru_Func* f = t && t->info ? t->info->lookup_func(name, -1) : nullptr;
        for (; f; f = f->next) {
            size_t n = 0;
            for (a_Arg_List a = f->def->arg_list; a; a = a->next) n++;
            if (n == arity) return f;
        }
        return nullptr;
    }

    // Calls a static native function as the machine does: a cleared result
    // slot and the packed argument block.
    Ruru_DL_Return call(const std::string& cls, const std::string& name, const std::vector<Lib_Arg>& args = {})
    {
        Ruru_DL_Return ret;
        std::memset(&ret, 0, sizeof ret);
        Ruru_Func* f = find(cls, name, args.size());
        if (!f || !f->code || !f->code->native_func) {
            ADD_FAILURE() << "no native " << cls << "." << name << " with " << args.size() << " arguments";
            return ret;
        }
        std::vector<t_RRBYTE> block(16 * (args.size() + 1));
        t_RRBYTE* at = block.data();
        for (const Lib_Arg& a : args) {
            switch (a.kind) {
            case Lib_Arg::INT: rr_store_int(at, static_cast<t_RRINT>(a.i)); at += sz_WORD; break;
            case Lib_Arg::FLOAT: rr_store_float(at, a.f); at += sz_WORD; break;
            case Lib_Arg::PTR: rr_store_ptr(at, a.p); at += sz_WORD; break;
            case Lib_Arg::PAIR: rr_store(at, a.c); at += sizeof a.c; break;
            }
        }
        reinterpret_cast<f_sfun>(f->code->native_func)(block.data(), &ret, nullptr);
        return ret;
    }

    // A string the test owns (count held), as programs pass them.
    Ruru_String* str(const std::string& text)
    {
        Ruru_String* s = rr_new_string(text, nullptr);
        s->add_ref();
        m_strings.push_back(s);
        return s;
    }
    // Takes a string a native function returned: its text; the string is
    // freed with the test.
    std::string text(Ruru_String* s)
    {
        if (!s) return "<null>";
        s->add_ref();
        m_strings.push_back(s);
        return s->str;
    }

    LogCapture capture;
    Ruru_VM* vm = nullptr;
    Ruru_Compiler& compiler = lib_engine().compiler;

private:
    std::vector<Ruru_String*> m_strings;
};
