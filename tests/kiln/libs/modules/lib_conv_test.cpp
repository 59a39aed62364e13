// The conventions every library shares: the import steps stop at the first
// failure and leave no class open, the hidden state member holds an address
// in one word, deprecated names register in bulk.
#include <gtest/gtest.h>

#include "../../compiler/import/import_fixture.h"
#include "ruru_instantiate.h"
#include "ruru_lib_conv.h"

namespace {

// The native state behind the test class. Its start value of 3 lets the getter show that the
// constructor really built it.
struct Counter_State {
    t_RRINT value = 3;
};

// Both offsets start as invalid and are filled in by the import. The native functions below find
// their state through them, so they work only after state() has run.
t_RRUINT conv_offset_data = RR_INVALID_OFFSET;
t_RRUINT conv_offset_level = RR_INVALID_OFFSET;

// The constructor makes the state and keeps its address in the object's hidden member; the
// destructor frees it and clears that member.
void conv_ctor(Ruru_Object* self, void*, Ruru_VM_Shred*) { rr_native_make<Counter_State>(self, conv_offset_data); }
void conv_dtor(Ruru_Object* self, Ruru_VM_Shred*) { rr_native_free<Counter_State>(self, conv_offset_data); }
void conv_ctrl_value(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    // The setter returns the value it has just stored, as the libraries' setters do.
    ret->v_int = rr_native_state<Counter_State>(self, conv_offset_data)->value = GET_NEXT_INT(args);
}
void conv_cget_value(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    ret->v_int = rr_native_state<Counter_State>(self, conv_offset_data)->value;
}
// The import is given the address of this variable, so it has to outlive the class.
t_RRINT g_static_value = 9;

using ConvTest = ImportTest;

TEST_F(ConvTest, ImportsAClassWithStateFunctionsAndVariables)
{
    Rr_Class_Import c(env, rr_class_begin(env, "ConvCounter", "Object", conv_ctor, conv_dtor));
    c.state("conv", &conv_offset_data)
        .mvar("float", "level", &conv_offset_level)
        .svar("int", "LIMIT", &g_static_value)
        .mfun("int", "value", conv_ctrl_value, {{"int", "value"}})
        .mfun("int", "value", conv_cget_value);
    ASSERT_TRUE(c.end()) << log();
    EXPECT_EQ(env->class_def, nullptr);
    Ruru_Type* t = c.type();
    // The state name "conv" becomes the member "@conv_data", declared as an int because it holds
    // an address in one word.
    EXPECT_EQ(member_type(t, "@conv_data")->name, "int");
    EXPECT_NE(conv_offset_level, conv_offset_data);
    EXPECT_NE(member_type(t, "LIMIT"), nullptr);

    Ruru_Object* obj = instantiate_and_initialize_object(t, nullptr);
    obj->add_ref();
    // Creating the object does not run its constructor, so the test calls that code itself, and
    // later the destructor before the release.
    call_code(t->info->pre_ctor, obj, kind_VOID, no_args);
    ASSERT_NE(rr_native_state<Counter_State>(obj, conv_offset_data), nullptr);
    // Both overloads are called "value". The loop passes over the one that takes an argument and
    // stops at the getter.
    Ruru_Func* get = func(t, "value");
    while (get && get->def->arg_list) get = get->next;
    ASSERT_NE(get, nullptr);
    call_member(get, obj, kind_WORD, no_args);
    EXPECT_EQ(rr_load_int(shred->reg->stack), 3);
    call_code(t->info->dtor, obj, kind_VOID, no_args);
    EXPECT_EQ(rr_native_state<Counter_State>(obj, conv_offset_data), nullptr) << "the destructor clears the member";
    obj->release();
}

TEST_F(ConvTest, AClassThatCannotOpenFailsAtOnce)
{
    Rr_Class_Import c(env, rr_ugen_begin(env, "ConvOrphan", "NoSuchParent", nullptr, nullptr, nullptr));
    // 77 is a marker: a step that ran after the failure would overwrite it with a real offset.
    t_RRUINT offset = 77;
    c.state("orphan", &offset).mfun("int", "value", conv_cget_value);
    EXPECT_FALSE(c.ok());
    EXPECT_FALSE(c.end());
    EXPECT_EQ(offset, 77u) << "nothing was imported";
    EXPECT_EQ(env->class_def, nullptr);
}

TEST_F(ConvTest, AFailedImportClosesTheClassAndSkipsTheRest)
{
    Rr_Class_Import c(env, rr_class_begin(env, "ConvBroken", "Object", nullptr, nullptr));
    t_RRUINT offset = 77;
    // The unknown type makes the first step fail. The two steps after it are valid on their own,
    // so only the earlier failure can keep them from running.
    c.mvar("NoSuchType", "x").state("broken", &offset).mfun("int", "value", conv_cget_value);
    EXPECT_FALSE(c.ok());
    EXPECT_FALSE(c.end());
    EXPECT_EQ(offset, 77u);
    EXPECT_EQ(env->class_def, nullptr) << "the class is closed";
    EXPECT_EQ(func(c.type(), "value"), nullptr) << "later steps did not run";
}

TEST_F(ConvTest, AClassLeftOpenIsClosedWhenTheImportGoes)
{
    {
        // end() is left out on purpose; the import object's destructor has to close the class.
        Rr_Class_Import c(env, rr_class_begin(env, "ConvForgotten", "Object", nullptr, nullptr));
        EXPECT_NE(env->class_def, nullptr);
    }
    EXPECT_EQ(env->class_def, nullptr);
}

TEST_F(ConvTest, DeprecatedNamesInBulk)
{
    // The new name must exist as a type before old names can be pointed at it.
    ASSERT_TRUE(Rr_Class_Import(env, rr_class_begin(env, "ConvNew", "Object", nullptr, nullptr)).end());
    rr_register_deprecates(env, {{"convold", "ConvNew"}, {"convolder", "ConvNew"}});
    EXPECT_EQ(find_type("convold"), find_type("ConvNew"));
    EXPECT_EQ(find_type("convolder"), find_type("ConvNew"));
}

TEST(ConvValues, ExtremesFlushToZero)
{
    struct Case {
        double in, out;
    };
    // The limits themselves flush: 1e-15 and 1e15 give 0, while 1.1e-15 and 9.9e14 pass unchanged.
    // The sign makes no difference, as -1e-16 and -2e15 show.
    for (const Case& k : {Case{0.5, 0.5}, Case{-3, -3}, Case{1e-15, 0}, Case{-1e-16, 0}, Case{1e15, 0},
                          Case{-2e15, 0}, Case{1.1e-15, 1.1e-15}, Case{9.9e14, 9.9e14}, Case{0, 0}})
        EXPECT_EQ(rr_flush_extreme(k.in), k.out) << k.in;
}

} // namespace
