// The library fixture with the module "filter" registered as well, at the
// machine's rate of 16000 Hz. Members are called through the machine's own
// native call instruction, each argument pushed as the type the function
// declares, and the result read as the type it returns.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "../modules/lib_fixture.h"
#include "ruru_absyn.h"
#include "ugen_filter.h"
#include "ugen_filter_state.h"

class FilterTest : public LibTest {
protected:
    void SetUp() override
    {
        LibTest::SetUp();
        Ruru_DL_Query record;
        record.srate = 16000;
        ASSERT_EQ(filter_query(&record), 1u) << log();
        ASSERT_EQ(env->class_def, nullptr) << "every class is closed";
    }

    // The member's result: an int result widened, void as 0.
    double value(Ruru_Object* obj, const std::string& name, std::initializer_list<double> args = {})
    {
        Ruru_Func* f = overload(obj, name, args.size());
        if (!f) return 0;
        const std::vector<double> values(args);
        const Ruru_Type* ret = f->def->ret_type;
        const unsigned kind = ret == t_int ? kind_WORD : ret == t_void ? kind_VOID : kind_FLOAT;
        call_member(f, obj, kind, [&](t_RRBYTE*& sp) {
            size_t i = 0;
            for (a_Arg_List a = f->def->arg_list; a; a = a->next, i++) {
                if (a->type == t_int) rr_push_int(sp, static_cast<t_RRINT>(values[i]));
                else rr_push_float(sp, values[i]);
            }
        });
        if (kind == kind_WORD) return rr_load_int(shred->reg->stack);
        return kind == kind_FLOAT ? result<double>() : 0.0;
    }
    void call(Ruru_Object* obj, const std::string& name, std::initializer_list<double> args = {})
    {
        value(obj, name, args);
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

    // Destructors from the class up, as the machine runs them when an
    // object goes; the fixture runs them again at the end.
    void run_destructors(Ruru_Object* obj)
    {
        for (Ruru_Type* c = obj->type_ref; c; c = c->parent)
            if (c->info && c->info->dtor) call_code(c->info->dtor, obj, kind_VOID, no_args);
    }

    static FilterState* filter_state(Ruru_Object* obj)
    {
        return static_cast<FilterState*>(rr_load_ptr(obj->data + FilterBasic_offset_data));
    }
    static BiQuadState* biquad_state(Ruru_Object* obj)
    {
        return static_cast<BiQuadState*>(rr_load_ptr(obj->data + biquad_offset_data));
    }
};
