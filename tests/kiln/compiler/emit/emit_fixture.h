// A started compiler (type system, emitter and built-in modules) that
// compiles source text and shows the emitted code as listings.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "digiio_rtaudio.h"
#include "engine_fixture.h"
#include "ruru_builtin_modules.h"
#include "ruru_compile.h"
#include "ruru_emit.h"
#include "ruru_env.h"
#include "ruru_instr.h"
#include "ruru_instr_stack.h"
#include "ruru_lang.h"
#include "ruru_parse.h"
#include "ruru_vm.h"
#include "ulib_hid.h"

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

// The listing with every address operand (a number of 2^32 or more, or a
// quoted one) shown as "@", so that shapes compare across runs.
inline std::vector<std::string> shape(const Ruru_VM_Code* code)
{
    std::vector<std::string> out = listing(code);
    for (std::string& line : out) {
        std::string masked;
        for (size_t i = 0; i < line.size();) {
            if (std::isdigit(static_cast<unsigned char>(line[i]))) {
                size_t j = i;
                while (j < line.size() && std::isdigit(static_cast<unsigned char>(line[j]))) j++;
                const std::string number = line.substr(i, j - i);
                masked += number.size() >= 10 ? "@" : number;
                i = j;
            } else {
                masked += line[i++];
            }
        }
        line = masked;
    }
    return out;
}

// A program and the shape of its top-level code.
struct Shape_Row {
    const char* src;
    std::vector<std::string> shape;
};

// The built-in libraries without the application's rows, whose
// registerers run only once per process.
inline bool load_test_modules(Ruru_Compiler* compiler)
{
    const std::vector<Ruru_Module_Row>& rows = ruru_builtin_modules();
    return load_module_rows(compiler, rows.data(), rows.size(), init_class_HID);
}

class CompilerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_prev_rate = Digitalio::m_sampling_rate;
        Digitalio::m_sampling_rate = 16000;
        rr_install_base_classes();
        ASSERT_TRUE(compiler.initialize(&vm, load_test_modules));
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

    // The shape of the top-level code; fails the test when it does not compile.
    std::vector<std::string> top_shape(const char* src)
    {
        Ruru_VM_Code* code = compile(src);
        EXPECT_NE(code, nullptr) << src << "\n" << log();
        return code ? shape(code) : std::vector<std::string>{};
    }

    template <size_t N>
    void expect_shapes(const Shape_Row (&rows)[N])
    {
        for (const Shape_Row& row : rows) EXPECT_EQ(top_shape(row.src), row.shape) << row.src;
    }

    std::string log() const { return LogCapture::text(); }

    LogCapture capture;
    Ruru_VM vm;
    Ruru_Compiler compiler;
    t_RRUINT m_prev_rate = 0;
};

// The n-th file-level function of a unit's top-level code (its slot is
// filled by a Mem_Set_Imm in definition order).
inline Ruru_Func* file_func(const Ruru_VM_Code* code, int n = 0)
{
    for (t_RRUINT i = 0; i < code->num_instr; i++)
        if (auto* set = dynamic_cast<const Ruru_Instr_Mem_Set_Imm*>(code->instr[i]))
            if (n-- == 0) return reinterpret_cast<Ruru_Func*>(static_cast<uintptr_t>(set->m_value));
    return nullptr;
}

// A function of a public class by its overload name ("m@0@C").
inline Ruru_Func* class_func(Ruru_Compiler& compiler, const char* cls, const char* name)
{
    Ruru_Type* t = compiler.env->global()->lookup_type(cls, 1);
    Ruru_Value* v = t && t->info ? t->info->lookup_value(name, -1) : nullptr;
    return v ? v->func_ref : nullptr;
}

// Instructions from `from` up to, not including, `to` (or the end).
inline std::vector<std::string> slice(const std::vector<std::string>& all, size_t from, size_t to = SIZE_MAX)
{
    if (from > all.size()) from = all.size();
    if (to > all.size()) to = all.size();
    return std::vector<std::string>(all.begin() + static_cast<long>(from), all.begin() + static_cast<long>(to));
}
