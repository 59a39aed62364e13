// The direct route: a native class with state, functions of every result
// kind and variables, unit-generator and analyzer classes, all called or
// instantiated through the machine's own paths.
#include <gtest/gtest.h>

#include <memory>

#include "import_fixture.h"
#include "ruru_instantiate.h"

namespace {

// --- the test class "Counter" --------------------------------------------------------

struct CounterState {
    // Starts at zero for each object, so the first add(-5) gives -5.
    t_RRINT total = 0;
};

// import_counter() fills in both offsets, and the native bodies use them to find their members.
// The class therefore has to be imported before any body that reads a member runs.
t_RRUINT counter_offset_data = RR_INVALID_OFFSET;
t_RRUINT counter_offset_gain = RR_INVALID_OFFSET;
// Globals outlive a single test, so SetUp() zeroes both counts before a test expects exactly one
// call.
int g_ctors = 0;
int g_dtors = 0;
int64_t g_limit = 0; // an int static lives in a whole word
double g_rate = 0.0;
// Registered as `float[]`, but a single double is enough: the brackets are ignored and only the
// address is compared.
double g_table = 0.0;

// The member word holds a pointer to the native state. It is usable only between counter_ctor and
// counter_dtor, which sets it to null.
CounterState* state(Ruru_Object* self) { return static_cast<CounterState*>(OBJ_MEMBER_PTR(self, counter_offset_data)); }

void counter_ctor(Ruru_Object* SELF, void*, Ruru_VM_Shred*)
{
    g_ctors++;
    // The member was registered as `int`, yet its word carries the pointer; counter_dtor deletes
    // what is allocated here.
    rr_set_member_ptr(SELF, counter_offset_data, new CounterState);
    // scale() multiplies by this value, so scale(3.0) gives 1.5.
    rr_set_member_float(SELF, counter_offset_gain, 0.5);
}

void counter_dtor(Ruru_Object* SELF, Ruru_VM_Shred*)
{
    g_dtors++;
    delete state(SELF);
    // Clearing the word lets the test see that the destructor ran, and keeps a deleted pointer
    // from being read through state().
    rr_set_member_ptr(SELF, counter_offset_data, nullptr);
}

void counter_add(Ruru_Object* SELF, void* ARGS, Ruru_DL_Return* RETURN, Ruru_VM_Shred*)
{
    // Adds to the running total and returns the new total, not the argument.
    RETURN->v_int = state(SELF)->total += GET_NEXT_INT(ARGS);
}

void counter_scale(Ruru_Object* SELF, void* ARGS, Ruru_DL_Return* RETURN, Ruru_VM_Shred*)
{
    RETURN->v_float = GET_NEXT_FLOAT(ARGS) * OBJ_MEMBER_FLOAT(SELF, counter_offset_gain);
}

void counter_spin(Ruru_Object*, void* ARGS, Ruru_DL_Return* RETURN, Ruru_VM_Shred*)
{
    // Each GET_NEXT call moves ARGS past what it read, so the reads must follow the declared
    // order: first z, two words wide, then k. With z = (1, -2) and k = 3 the result is (3, -6).
    t_RRCOMPLEX z = GET_NEXT_COMPLEX(ARGS);
    double k = GET_NEXT_FLOAT(ARGS);
    RETURN->v_complex = {z.re * k, z.im * k};
}

void counter_self(Ruru_Object* SELF, void*, Ruru_DL_Return* RETURN, Ruru_VM_Shred*) { RETURN->v_object = SELF; }

void counter_twice(void* ARGS, Ruru_DL_Return* RETURN, Ruru_VM_Shred*) { RETURN->v_int = 2 * GET_NEXT_INT(ARGS); }

// A duration travels as a float, both as argument and as result: 9 comes back as 4.5.
void counter_half(void* ARGS, Ruru_DL_Return* RETURN, Ruru_VM_Shred*) { RETURN->v_float = GET_NEXT_DUR(ARGS) / 2; }

void counter_swap(void* ARGS, Ruru_DL_Return* RETURN, Ruru_VM_Shred*)
{
    // Exchanging the two parts shows that both words of a pair arrive and return in the right
    // order: modulus 2.0 and phase 0.25 come back as modulus 0.25 and phase 2.0.
    t_RRPOLAR p = GET_NEXT_POLAR(ARGS);
    RETURN->v_polar = {p.phase, p.modulus};
}

void counter_pick(void* ARGS, Ruru_DL_Return* RETURN, Ruru_VM_Shred*)
{
    Ruru_Object* a = GET_NEXT_OBJECT(ARGS);
    Ruru_Object* b = GET_NEXT_OBJECT(ARGS);
    // The selector is the third argument, so it can be read only after both objects. Zero picks a,
    // anything else picks b.
    RETURN->v_object = GET_NEXT_INT(ARGS) ? b : a;
}

bool import_fun(Ruru_Env* env, Ruru_DL_Func* raw, bool is_static)
{
    // Takes over the record and deletes it on return, whether or not the import succeeded, so
    // callers can pass a fresh one inline.
    std::unique_ptr<Ruru_DL_Func> fun(raw);
    return is_static ? type_engine_import_sfun(env, fun.get()) : type_engine_import_mfun(env, fun.get());
}

// Returns the same pointer it was given, so a record can be made, filled and passed on in one
// expression. The list order becomes the parameter order.
Ruru_DL_Func* with_args(Ruru_DL_Func* f, std::initializer_list<std::pair<const char*, const char*>> args)
{
    for (const auto& [type, name] : args) f->add_arg(type, name);
    return f;
}

Ruru_Type* import_counter(Ruru_Env* env)
{
    // A null result means no class was opened, so there is nothing to close.
    Ruru_Type* type = type_engine_import_class_begin(env, "Counter", "Object", env->global(), counter_ctor, counter_dtor);
    if (!type) return nullptr;
    // The order of these calls fixes the layout the tests check: the state pointer at 0, gain at
    // 8, then z, after and samples.
    counter_offset_data = type_engine_import_mvar(env, "int", "@Counter_data", 0);
    counter_offset_gain = type_engine_import_mvar(env, "float", "gain", 0);
    // The chain stops at the first part that is refused. The function `self` returns Counter, so
    // the name of the class must already resolve while the class is still open.
    bool ok = counter_offset_data != RR_INVALID_OFFSET && counter_offset_gain != RR_INVALID_OFFSET &&
              type_engine_import_mvar(env, "complex", "z", 0) != RR_INVALID_OFFSET &&
              type_engine_import_mvar(env, "int", "after", 0) != RR_INVALID_OFFSET &&
              type_engine_import_mvar(env, "float[]", "samples", 0) != RR_INVALID_OFFSET &&
              import_fun(env, with_args(make_new_mfun("int", "add", counter_add), {{"int", "n"}}), false) &&
              import_fun(env, with_args(make_new_mfun("float", "scale", counter_scale), {{"float", "x"}}), false) &&
              import_fun(env, with_args(make_new_mfun("complex", "spin", counter_spin), {{"complex", "z"}, {"float", "k"}}),
                         false) &&
              import_fun(env, make_new_mfun("Counter", "self", counter_self), false) &&
              import_fun(env, with_args(make_new_sfun("int", "twice", counter_twice), {{"int", "n"}}), true) &&
              import_fun(env, with_args(make_new_sfun("dur", "half", counter_half), {{"dur", "d"}}), true) &&
              import_fun(env, with_args(make_new_sfun("polar", "swap", counter_swap), {{"polar", "p"}}), true) &&
              import_fun(env,
                         with_args(make_new_sfun("Object", "pick", counter_pick),
                                   {{"Object", "a"}, {"Object", "b"}, {"int", "which"}}),
                         true) &&
              type_engine_import_svar(env, "int", "limit", 1, &g_limit) &&
              type_engine_import_svar(env, "float", "rate", 0, &g_rate) &&
              type_engine_import_svar(env, "float[]", "table", 0, &g_table);
    // Closing comes first in the condition so that it also happens after a refused part; only then
    // is the failure reported as null.
    if (!type_engine_import_class_end(env) || !ok) return nullptr;
    return type;
}

class DirectImport : public ImportTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up before env is used below.
        ImportTest::SetUp();
        g_ctors = g_dtors = 0;
        counter = import_counter(env);
        // A fatal failure in SetUp() makes gtest skip the test body, so the tests can use
        // `counter` without checking it.
        ASSERT_NE(counter, nullptr) << log();
        ASSERT_EQ(env->class_def, nullptr) << "the class is closed";
        ASSERT_EQ(env->curr, env->global());
    }
    Ruru_Type* counter = nullptr;
};

TEST_F(DirectImport, TheClassIsATypeNamedByAClassValue)
{
    EXPECT_EQ(find_type("Counter"), counter);
    EXPECT_EQ(counter->parent, t_object);
    EXPECT_EQ(counter->xid, te_user);
    // This is the size of a reference, one word; the instance data is counted separately in
    // obj_size.
    EXPECT_EQ(counter->size, kind_WORD);
    EXPECT_TRUE(counter->is_complete);
    EXPECT_EQ(counter->owner, env->global());
    EXPECT_EQ(counter->info->parent, env->global());
    Ruru_Value* named = env->global()->lookup_value("Counter", 0);
    ASSERT_NE(named, nullptr);
    // The value's type is a kind of Class, and its array_type field is what leads back to Counter
    // itself.
    EXPECT_TRUE(isa(named->type, t_class));
    EXPECT_EQ(named->type->array_type, counter) << "the Class copy stands for the class";
    EXPECT_TRUE(named->is_const);
    EXPECT_EQ(named->owner, env->global());
}

TEST_F(DirectImport, ConstructorAndDestructorBecomeNativeCodeBodies)
{
    EXPECT_TRUE(counter->has_constructor);
    EXPECT_TRUE(counter->has_destructor);
    // The function addresses are cast to void* because the code body stores its native function
    // untyped, with the kind beside it telling how to call it.
    struct Row {
        Ruru_VM_Code* code;
        void* fn;
        t_RRUINT kind;
    } rows[] = {{counter->info->pre_ctor, reinterpret_cast<void*>(counter_ctor), rr_native_ctor},
                {counter->info->dtor, reinterpret_cast<void*>(counter_dtor), rr_native_dtor}};
    for (const Row& r : rows) {
        ASSERT_NE(r.code, nullptr);
        EXPECT_EQ(r.code->native_func, r.fn);
        EXPECT_EQ(r.code->native_func_type, r.kind);
        EXPECT_TRUE(r.code->need_this);
        EXPECT_EQ(r.code->stack_depth, sz_WORD) << "`this` only";
    }

    // With null for both callbacks, the class gets neither the flags nor the code bodies.
    Ruru_Type* plain = type_engine_import_class_begin(env, "Plain", "", env->global(), nullptr, nullptr);
    ASSERT_NE(plain, nullptr);
    ASSERT_TRUE(type_engine_import_class_end(env));
    EXPECT_EQ(plain->parent, t_object) << "an empty parent text means Object";
    EXPECT_FALSE(plain->has_constructor);
    EXPECT_FALSE(plain->has_destructor);
    EXPECT_EQ(plain->info->pre_ctor, nullptr);
    EXPECT_EQ(plain->info->dtor, nullptr);
}

TEST_F(DirectImport, MemberVariablesTakeWordOffsetsByKind)
{
    // int, float, complex, int, float[]: one word, one word, two words, one, one.
    EXPECT_EQ(counter_offset_data, 0u);
    // A word is 8 bytes here, so the second member starts at 8. The complex at 16 takes 16 bytes
    // and pushes `after` to 32.
    EXPECT_EQ(counter_offset_gain, 8u);
    struct Row {
        const char* name;
        t_RRUINT offset;
    } rows[] = {{"@Counter_data", 0}, {"gain", 8}, {"z", 16}, {"after", 32}, {"samples", 40}};
    for (const Row& r : rows) {
        Ruru_Value* v = type_engine_find_value(counter, r.name);
        ASSERT_NE(v, nullptr) << r.name;
        EXPECT_EQ(v->offset, r.offset) << r.name;
        EXPECT_TRUE(v->is_member) << r.name;
        EXPECT_FALSE(v->is_static) << r.name;
    }
    // The last member, samples, starts at 40 and takes one word, since an array member is a
    // reference: 40 + 8 = 48.
    EXPECT_EQ(counter->obj_size, 48u);
    Ruru_Type* samples = member_type(counter, "samples");
    EXPECT_EQ(samples->array_depth, 1u) << "\"float[]\" gives an array member";
    EXPECT_EQ(samples->array_type, t_float);

    // A child's first member follows the parent's instance data.
    ASSERT_NE(type_engine_import_class_begin(env, "SubCounter", "Counter", env->global(), nullptr, nullptr), nullptr);
    EXPECT_EQ(type_engine_import_mvar(env, "int", "extra", 0), 48u);
    // `extra` fills 48 to 56, and the two-word polar runs from 56 to 72, which is the object size
    // expected below.
    EXPECT_EQ(type_engine_import_mvar(env, "polar", "p", 0), 56u);
    ASSERT_TRUE(type_engine_import_class_end(env));
    EXPECT_EQ(find_type("SubCounter")->obj_size, 72u);
}

TEST_F(DirectImport, StaticVariablesLiveInTheNativeStorage)
{
    // The value's address must be that of the C++ variable itself, so script and native code share
    // one storage and no copy needs syncing.
    struct Row {
        const char* name;
        void* addr;
        Ruru_Type* type;
    } rows[] = {{"limit", &g_limit, t_int}, {"rate", &g_rate, t_float}, {"table", &g_table, t_float}};
    for (const Row& r : rows) {
        Ruru_Value* v = type_engine_find_value(counter, r.name);
        ASSERT_NE(v, nullptr) << r.name;
        EXPECT_EQ(v->addr, r.addr) << r.name;
        EXPECT_TRUE(v->is_static) << r.name;
        EXPECT_FALSE(v->is_member) << r.name;
        EXPECT_EQ(v->type, r.type) << r.name << ": brackets of a static variable's type are ignored";
    }
}

TEST_F(DirectImport, FunctionsAreMembersOrStaticsWithTheirSignatures)
{
    // Depth counts argument words plus one for `this` on members: spin has 1 + 2 for the complex +
    // 1 for the float = 4, while the static swap has only the 2 words of its polar.
    struct Row {
        const char* name;
        bool member;
        Ruru_Type* ret;
        t_RRUINT depth;
    } rows[] = {{"add", true, t_int, 2 * sz_WORD},       {"scale", true, t_float, 2 * sz_WORD},
                {"spin", true, t_complex, 4 * sz_WORD},  {"self", true, counter, sz_WORD},
                {"twice", false, t_int, sz_WORD},        {"half", false, t_dur, sz_WORD},
                {"swap", false, t_polar, 2 * sz_WORD},   {"pick", false, t_object, 3 * sz_WORD}};
    // Only member rows advance the slot, so they must stay in the order in which import_counter()
    // registers them.
    t_RRUINT slot = 0;
    for (const Row& r : rows) {
        Ruru_Func* f = func(counter, r.name);
        ASSERT_NE(f, nullptr) << r.name;
        EXPECT_EQ(f->is_member, r.member) << r.name;
        EXPECT_EQ(f->def->ret_type, r.ret) << r.name;
        ASSERT_NE(f->code, nullptr) << r.name;
        EXPECT_EQ(f->code->need_this, r.member) << r.name;
        EXPECT_EQ(f->code->stack_depth, r.depth) << r.name << ": arguments in words, `this` included";
        if (r.member) {
            EXPECT_EQ(f->vt_index, slot) << r.name << ": member functions fill the table in order";
            // Fatal on purpose: the next line indexes the table with this slot.
            ASSERT_LT(slot, counter->info->obj_v_table.funcs.size());
            EXPECT_EQ(counter->info->obj_v_table.funcs[slot], f);
            slot++;
        } else {
            EXPECT_EQ(f->vt_index, 0xffffffffu) << r.name << ": no table slot for a static function";
        }
    }
    // The four are add, scale, spin and self; neither the statics nor Object add an entry.
    EXPECT_EQ(counter->info->obj_v_table.funcs.size(), 4u);
}

TEST_F(DirectImport, AnObjectIsBuiltCalledAndTornDownThroughTheMachine)
{
    Ruru_Object* obj = instantiate_and_initialize_object(counter, shred);
    ASSERT_NE(obj, nullptr);
    // This reference is held through all the calls and given back by release() at the end.
    obj->add_ref();
    ASSERT_EQ(obj->size, 48u);

    // Building the object does not run the native constructor. The test calls it by hand, and the
    // count of exactly 1 would show a second run. Until then there is no state for add() to use.
    call_code(counter->info->pre_ctor, obj, kind_VOID, no_args);
    EXPECT_EQ(g_ctors, 1);
    ASSERT_NE(state(obj), nullptr);

    call_member(func(counter, "add"), obj, kind_WORD, [](t_RRBYTE*& sp) { rr_push_int(sp, -5); });
    ASSERT_EQ(result_bytes(), sz_WORD);
    EXPECT_EQ(result<int64_t>(), -5) << "an int result fills its word sign-extended";

    call_member(func(counter, "scale"), obj, kind_FLOAT, [](t_RRBYTE*& sp) { rr_push_float(sp, 3.0); });
    ASSERT_EQ(result_bytes(), sz_WORD);
    EXPECT_DOUBLE_EQ(result<double>(), 1.5) << "reads the float member the constructor set";

    call_member(func(counter, "spin"), obj, kind_PAIR, [](t_RRBYTE*& sp) {
        rr_push_complex(sp, {1.0, -2.0});
        rr_push_float(sp, 3.0);
    });
    // A complex result takes two words, so both parts must be on the stack.
    ASSERT_EQ(result_bytes(), 2 * sz_WORD);
    EXPECT_EQ(result<t_RRCOMPLEX>().re, 3.0);
    EXPECT_EQ(result<t_RRCOMPLEX>().im, -6.0);

    call_member(func(counter, "self"), obj, kind_WORD, no_args);
    EXPECT_EQ(result<void*>(), obj);

    // A static call passes no object; the argument is the first thing on the stack.
    call_static(func(counter, "twice"), kind_WORD, [](t_RRBYTE*& sp) { rr_push_int(sp, -21); });
    EXPECT_EQ(result<int64_t>(), -42);

    call_static(func(counter, "half"), kind_FLOAT, [](t_RRBYTE*& sp) { rr_push_float(sp, 9.0); });
    EXPECT_EQ(result<double>(), 4.5);

    call_static(func(counter, "swap"), kind_PAIR, [](t_RRBYTE*& sp) { rr_push_polar(sp, {2.0, 0.25}); });
    EXPECT_EQ(result<t_RRPOLAR>().modulus, 0.25);
    EXPECT_EQ(result<t_RRPOLAR>().phase, 2.0);

    // Only the address of this second object matters, to tell it apart from obj.
    Ruru_Object other;
    // The pushes follow the declared parameters a, b, which; the final 1 selects the second
    // object.
    call_static(func(counter, "pick"), kind_WORD, [&](t_RRBYTE*& sp) {
        rr_push_ptr(sp, obj);
        rr_push_ptr(sp, &other);
        rr_push_int(sp, 1);
    });
    EXPECT_EQ(result<void*>(), &other);

    // The destructor is also called directly, and its effect is checked before release(), because
    // state() still has to read the object.
    call_code(counter->info->dtor, obj, kind_VOID, no_args);
    EXPECT_EQ(g_dtors, 1);
    EXPECT_EQ(state(obj), nullptr);
    obj->release();
}

TEST_F(DirectImport, AChildsMemberFunctionOverridesItsParentsSlot)
{
    // Counter has four slots. scale(float) matches the inherited signature and reuses its slot,
    // while scale(int) matches none and is appended as slot 4, making five.
    ASSERT_NE(type_engine_import_class_begin(env, "Loud", "Counter", env->global(), nullptr, nullptr), nullptr);
    ASSERT_TRUE(import_fun(env, with_args(make_new_mfun("float", "scale", counter_scale), {{"float", "x"}}), false));
    ASSERT_TRUE(import_fun(env, with_args(make_new_mfun("float", "scale", counter_scale), {{"int", "x"}}), false))
        << "an overload with other arguments takes a new slot";
    ASSERT_TRUE(type_engine_import_class_end(env));
    Ruru_Type* loud = find_type("Loud");
    const auto& table = loud->info->obj_v_table.funcs;
    ASSERT_EQ(table.size(), 5u);
    Ruru_Func* parent_scale = func(counter, "scale");
    // The override sits in the parent's slot and keeps a link to the function it replaced.
    EXPECT_EQ(table[parent_scale->vt_index]->up, parent_scale);
    EXPECT_NE(table[parent_scale->vt_index], parent_scale);
    EXPECT_EQ(counter->info->obj_v_table.funcs[parent_scale->vt_index], parent_scale) << "the parent keeps its own";
    EXPECT_EQ(table[4]->def->arg_list->type, t_int);
}

// --- unit generators and analyzers ------------------------------------------------------

bool tick_a(Ruru_Object*, SAMPLE in, SAMPLE* out, Ruru_VM_Shred*)
{
    *out = in * 2;
    return true;
}
// Like tick_a and tock_a, this is compared only by address and never called by these tests.
bool pmsg_a(Ruru_Object*, const char*, void*, Ruru_VM_Shred*) { return true; }
bool tock_a(Ruru_Object*, Ruru_UAna*, Ruru_UAnaBlobProxy*, Ruru_VM_Shred*) { return true; }

using UGenImport = ImportTest;

TEST_F(UGenImport, OwnCallbacksAndCountsOrTheParents)
{
    // The input and output counts differ so that a mix-up shows, and so that the larger one can be
    // told apart in the channel check.
    Ruru_Type* wide = type_engine_import_ugen_begin(env, "Wide", "UGen", env->global(), nullptr, nullptr, tick_a,
                                                    pmsg_a, 2, 3);
    ASSERT_NE(wide, nullptr) << log();
    ASSERT_TRUE(type_engine_import_class_end(env));
    // Null callbacks and RR_AS_PARENT take over what Wide has, so the inputs stay 2. The explicit
    // 0 for outputs is a real count and does not mean "inherit".
    Ruru_Type* same = type_engine_import_ugen_begin(env, "Same", "Wide", env->global(), nullptr, nullptr, nullptr,
                                                    nullptr, RR_AS_PARENT, 0);
    ASSERT_NE(same, nullptr) << log();
    ASSERT_TRUE(type_engine_import_class_end(env));
    // Plain leaves both counts out and ends up with one input and one output.
    Ruru_Type* plain = type_engine_import_ugen_begin(env, "Plain", "UGen", env->global(), nullptr, nullptr, nullptr,
                                                     nullptr);
    ASSERT_NE(plain, nullptr);
    ASSERT_TRUE(type_engine_import_class_end(env));

    struct Row {
        Ruru_Type* type;
        f_tick tick;
        f_pmsg pmsg;
        t_RRUINT ins, outs;
    } rows[] = {{wide, tick_a, pmsg_a, 2, 3}, {same, tick_a, pmsg_a, 2, 0}, {plain, __ugen_tick, nullptr, 1, 1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.type->name);
        ASSERT_NE(r.type->ugen_info, nullptr);
        EXPECT_EQ(r.type->ugen_info->tick, r.tick);
        EXPECT_EQ(r.type->ugen_info->pmsg, r.pmsg);
        EXPECT_EQ(r.type->ugen_info->num_ins, r.ins);
        EXPECT_EQ(r.type->ugen_info->num_outs, r.outs);
        EXPECT_EQ(r.type->ugen_info->tock, nullptr);
    }

    // The machine builds one channel per input or output, the larger count.
    Ruru_Object* obj = instantiate_and_initialize_object(wide, shred);
    ASSERT_NE(obj, nullptr);
    obj->add_ref();
    // The cast relies on the machine building a Ruru_UGen for any type derived from UGen.
    auto* ugen = static_cast<Ruru_UGen*>(obj);
    // Wide has 2 inputs and 3 outputs, so it needs max(2, 3) = 3 channels.
    EXPECT_EQ(ugen->m_multi_chan_size, 3u);
    EXPECT_EQ(ugen->tick, tick_a);
    obj->release();
}

TEST_F(UGenImport, AnalyzersTakeTheirTockAndAnalysisCounts)
{
    // Ordinary inputs and outputs follow the parent, while the analysis counts are given as 4 and
    // 0.
    Ruru_Type* flux = type_engine_import_uana_begin(env, "Flux", "UAna", env->global(), nullptr, nullptr, nullptr,
                                                    tock_a, nullptr, RR_AS_PARENT, RR_AS_PARENT, 4, 0);
    ASSERT_NE(flux, nullptr) << log();
    // Members can be added between begin and end just as for a plain class.
    EXPECT_NE(type_engine_import_mvar(env, "int", "@Flux_data", 0), RR_INVALID_OFFSET);
    ASSERT_TRUE(type_engine_import_class_end(env));
    // FluxChild gives neither a tock nor counts. It ends with no tock and analysis counts of 1 and
    // 1, not the 4 and 0 of Flux, so a subclass that needs those must pass them again.
    Ruru_Type* child = type_engine_import_uana_begin(env, "FluxChild", "Flux", env->global(), nullptr, nullptr,
                                                     nullptr, nullptr, nullptr);
    ASSERT_NE(child, nullptr);
    ASSERT_TRUE(type_engine_import_class_end(env));

    EXPECT_EQ(flux->ugen_info->tock, tock_a);
    EXPECT_EQ(flux->ugen_info->tick, __ugen_tick) << "the tick comes from UAna";
    EXPECT_EQ(flux->ugen_info->num_ins_ana, 4u);
    EXPECT_EQ(flux->ugen_info->num_outs_ana, 0u);
    EXPECT_EQ(child->ugen_info->tock, nullptr) << "the tock is not inherited";
    EXPECT_EQ(child->ugen_info->num_ins_ana, 1u);
    EXPECT_EQ(child->ugen_info->num_outs_ana, 1u);
}

} // namespace
