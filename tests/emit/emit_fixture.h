// A started compiler (type system, emitter and built-in modules) that
// compiles source text and shows the emitted code as listings.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "digiio_rtaudio.h"
#include "engine_fixture.h"
#include "ruru_compile.h"
#include "ruru_env.h"
#include "ruru_instr.h"
#include "ruru_parse.h"
#include "ruru_vm.h"

// "Name(params)" per instruction, without the common class-name prefix.
inline std::vector<std::string> listing(const Ruru_VM_Code* code)
{
    std::vector<std::string> out;
    for (t_RRUINT i = 0; i < code->num_instr; i++) {
        std::string name = code->instr[i]->name();
        const std::string prefix = "Ruru_Instr_";
        if (name.compare(0, prefix.size(), prefix) == 0) name.erase(0, prefix.size());
        std::string params = code->instr[i]->params();
        out.push_back(params.empty() ? name : name + "(" + params + ")");
    }
    return out;
}

class CompilerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_prev_rate = Digitalio::m_sampling_rate;
        Digitalio::m_sampling_rate = 16000;
        ASSERT_TRUE(compiler.initialize(&vm));
        LogCapture::text().clear();
    }

    void TearDown() override
    {
        compiler.shutdown();
        reset_parse();
        Digitalio::m_sampling_rate = m_prev_rate;
        EXPECT_EQ(rr_type_records_alive(), 0u) << "type-system records outlived the shut-down";
    }

    // Compiles the text as one unit; the top-level code or null.
    Ruru_VM_Code* compile(const std::string& src, const std::string& name = "t.rr")
    {
        LogCapture::text().clear();
        if (!compiler.go(name, nullptr, src.c_str())) return nullptr;
        return compiler.output();
    }

    // The listing of the top-level code; fails the test when it does not compile.
    std::vector<std::string> top(const std::string& src)
    {
        Ruru_VM_Code* code = compile(src);
        EXPECT_NE(code, nullptr) << log();
        return code ? listing(code) : std::vector<std::string>{};
    }

    // A function of the last unit by its source name (first overload), or a
    // member function of one of its classes as "Class.name".
    Ruru_Func* func(const std::string& path)
    {
        Ruru_Env* env = compiler.env;
        const size_t dot = path.find('.');
        Ruru_Namespace* nspc = last_nspc;
        std::string name = path;
        if (dot != std::string::npos) {
            Ruru_Type* t = env->global()->lookup_type(path.substr(0, dot), 1);
            nspc = t ? t->info : nullptr;
            name = path.substr(dot + 1);
        }
        Ruru_Value* v = nspc ? nspc->lookup_value(name, -1) : nullptr;
        return v ? v->func_ref : nullptr;
    }

    std::string log() const { return LogCapture::text(); }

    LogCapture capture;
    Ruru_VM vm;
    Ruru_Compiler compiler;
    Ruru_Namespace* last_nspc = nullptr;
    t_RRUINT m_prev_rate = 0;
};
