// A started type system with stub unit generators, which parses, scans and
// type-checks programs the way the compiler does and reports the first
// error line or "ok".
//
// Stub unit generators (until the libraries exist): UGen and UAna get one
// input and one output; "DAC" (the type of dac) and "ADC" (of adc, no
// inputs); in the global namespace "SinOsc" (1 in, 1 out), "Mute" (no
// output), "Source" (no input) and "Fft" (an analyzer).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ruru_absyn_dump.h"
#include "ruru_dl.h"
#include "ruru_parse.h"
#include "ruru_scan.h"
#include "ruru_type_check.h"
#include "type_fixture.h"
#include "ugen_xxx.h"

class CheckTest : public TypeSystemTest {
protected:
    void SetUp() override
    {
        TypeSystemTest::SetUp();
        t_ugen->ugen_info = &m_plain;
        t_uana->ugen_info = &m_plain;
        g_t_dac = stub("DAC", t_ugen, 2, 2, false);
        g_t_adc = stub("ADC", t_ugen, 0, 2, false);
        stub("SinOsc", t_ugen, 1, 1, true);
        stub("Mute", t_ugen, 1, 0, true);
        stub("Source", t_ugen, 0, 1, true);
        stub("Fft", t_uana, 1, 1, true);
        env->global()->commit();
        LogCapture::text().clear();
    }

    void TearDown() override
    {
        while (env->context != &env->global_context) finish(false);
        g_t_dac = g_t_adc = nullptr;
        t_ugen->ugen_info = nullptr;
        t_uana->ugen_info = nullptr;
        TypeSystemTest::TearDown();
        for (Ruru_UGen_Info* info : m_infos) delete info;
        for (a_Program p : m_trees) delete_program(p);
        reset_parse();
    }

    // Parses, scans and checks; the context stays loaded until finish().
    bool run(const std::string& code, te_HowMuch how_much = te_do_all)
    {
        while (env->context != &env->global_context) finish(false);
        LogCapture::text().clear();
        if (!ruru_parse("t.rr", nullptr, code.c_str())) return false;
        tree = g_program;
        g_program = nullptr;
        m_trees.push_back(tree);
        ctx = type_engine_make_context(tree, "t.rr");
        type_engine_load_context(env, ctx);
        return type_engine_scan0_prog(env, tree, how_much) && type_engine_scan1_prog(env, tree, how_much) &&
               type_engine_scan2_prog(env, tree, how_much) && type_engine_check_context(env, ctx, how_much);
    }

    // "ok", or the first error line without the file name.
    std::string check(const std::string& code)
    {
        if (run(code)) return "ok";
        return error_line(0);
    }

    // The n-th error line (from 0) without the "[t.rr]:" prefix.
    static std::string error_line(size_t n)
    {
        const std::string& text = LogCapture::text();
        size_t start = 0;
        for (size_t i = 0; i < n && start != std::string::npos; i++) {
            start = text.find('\n', start);
            if (start != std::string::npos) start++;
        }
        if (start == std::string::npos || start >= text.size()) return "";
        std::string line = text.substr(start, text.find('\n', start) - start);
        const std::string prefix = "[t.rr]:";
        if (line.compare(0, prefix.size(), prefix) == 0) line.erase(0, prefix.size());
        return line;
    }

    // The checked tree with its marks.
    std::string dump() const { return absyn_dump(tree, false, true); }

    // The first expression of the n-th statement of the first statement section.
    a_Exp stmt_exp(int n) const
    {
        a_Program p = tree;
        while (p->section->s_type != ae_section_stmt) p = p->next;
        a_Stmt_List l = p->section->stmt_list;
        for (int i = 0; i < n; i++) l = l->next;
        return l->stmt->stmt_exp;
    }

    Ruru_Type* class_type(const char* name) const { return env->curr->lookup_type(name, 1); }

    Ruru_Value* member(const char* class_name, const char* name) const
    {
        Ruru_Type* t = class_type(class_name);
        return t ? t->info->lookup_value(name, -1) : nullptr;
    }

    a_Program tree = nullptr;
    Ruru_Context* ctx = nullptr;

private:
    Ruru_Type* stub(const char* name, Ruru_Type* parent, t_RRUINT ins, t_RRUINT outs, bool global)
    {
        auto* info = new Ruru_UGen_Info;
        info->num_ins = ins;
        info->num_outs = outs;
        m_infos.push_back(info);
        Ruru_Type* t = env->context->new_Ruru_Type();
        t->xid = te_user;
        t->name = name;
        t->parent = parent;
        t->size = kind_WORD;
        t->owner = env->global();
        t->ugen_info = info;
        if (global) env->global()->type.add(name, t);
        else t->add_ref();
        return t;
    }

    Ruru_UGen_Info m_plain;
    std::vector<Ruru_UGen_Info*> m_infos;
    std::vector<a_Program> m_trees;
};
