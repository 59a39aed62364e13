// A started type system with the base classes Object, UGen and UAna
// imported, and a shred on which imported functions are called through the
// machine's own native call instructions.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "type_fixture.h"
#include "ruru_dl.h"
#include "ruru_instr_flow.h"
#include "ruru_ugen.h"

inline bool fixture_tock(Ruru_Object*, Ruru_UAna*, Ruru_UAnaBlobProxy*, Ruru_VM_Shred*) { return true; }

class ImportTest : public TypeSystemTest {
protected:
    void SetUp() override
    {
        TypeSystemTest::SetUp();
        import_base(t_object);
        import_base(t_ugen);
        import_base(t_uana);
        give_info(t_ugen, __ugen_tick, nullptr);
        give_info(t_uana, __ugen_tick, fixture_tock);
        m_code = make_code("import", {});
        m_code->add_ref();
        shred = new Ruru_VM_Shred;
        shred->add_ref();
        shred->initialize(m_code);
        LogCapture::text().clear();
    }

    void TearDown() override
    {
        shred->release();
        m_code->release();
        while (env->class_def) type_engine_import_class_end(env);
        for (auto& [type, info] : m_infos) {
            if (type->ugen_info == info) type->ugen_info = nullptr;
            delete info;
        }
        TypeSystemTest::TearDown();
    }

    // The built-in classes' own registration does this once it exists.
    void import_base(Ruru_Type* type)
    {
        if (type->info) return;
        ASSERT_EQ(type_engine_import_class_begin(env, type, env->global(), nullptr, nullptr), type);
        ASSERT_TRUE(type_engine_import_class_end(env));
    }

    void give_info(Ruru_Type* type, f_tick tick, f_tock tock)
    {
        if (type->ugen_info) return;
        auto* info = new Ruru_UGen_Info;
        info->tick = tick;
        info->tock = tock;
        type->ugen_info = info;
        m_infos.emplace_back(type, info);
    }

    Ruru_Type* member_type(Ruru_Type* cls, const char* name)
    {
        Ruru_Value* v = type_engine_find_value(cls, name);
        return v ? v->type : nullptr;
    }

    // The first function of that name in the class or its ancestors.
    Ruru_Func* func(Ruru_Type* cls, const char* name)
    {
        Ruru_Value* v = type_engine_find_value(cls, name);
        return v ? v->func_ref : nullptr;
    }

    // --- calls through the native call instructions --------------------------------
    // `push` puts the arguments on the operand stack as a program would.

    template <class Push>
    void call_static(Ruru_Func* f, unsigned result_kind, Push push)
    {
        reset_stacks();
        push(shred->reg->sp);
        rr_push_ptr(shred->reg->sp, f->code);
        rr_push_word(shred->reg->sp, 0);
        Ruru_Instr_Func_Call_Static call(result_kind);
        call.execute(nullptr, shred);
    }

    template <class Push>
    void call_member(Ruru_Func* f, Ruru_Object* self, unsigned result_kind, Push push)
    {
        call_code(f->code, self, result_kind, push);
    }

    // A member-shaped code body: function, constructor or destructor.
    template <class Push>
    void call_code(Ruru_VM_Code* code, Ruru_Object* self, unsigned result_kind, Push push)
    {
        reset_stacks();
        push(shred->reg->sp);
        rr_push_ptr(shred->reg->sp, self);
        rr_push_ptr(shred->reg->sp, code);
        rr_push_word(shred->reg->sp, 0);
        Ruru_Instr_Func_Call_Member call(result_kind);
        call.execute(nullptr, shred);
    }

    template <class T>
    T result() const
    {
        return rr_load<T>(shred->reg->stack);
    }
    size_t result_bytes() const { return static_cast<size_t>(shred->reg->sp - shred->reg->stack); }

    void reset_stacks()
    {
        shred->reg->sp = shred->reg->stack;
        shred->mem->sp = shred->mem->stack;
        shred->base_ref = shred->mem->stack;
    }

    Ruru_VM_Shred* shred = nullptr;

private:
    Ruru_VM_Code* m_code = nullptr;
    std::vector<std::pair<Ruru_Type*, Ruru_UGen_Info*>> m_infos;
};

inline void no_args(t_RRBYTE*&) {}
