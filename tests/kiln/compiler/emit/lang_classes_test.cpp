// What the built-in classes hand to the rest of the engine once the
// compiler has started: the natives the instructions call directly, the
// event's can_wait slot, the stream-mode storage and the unit-generator
// information, and Object.toString's own failure. The members' behaviour
// is tested by the programs.
#include <cinttypes>

#include "emit_fixture.h"
#include "ruru_array.h"
#include "ruru_event.h"
#include "ruru_instantiate.h"
#include "ruru_instr_string.h"
#include "ruru_lang.h"
#include "ruru_string.h"
#include "ruru_type.h"

namespace {

// Gives null both for a name the type does not have and for a value that is no function.
Ruru_Func* member(Ruru_Type* type, const char* name)
{
    Ruru_Value* value = type_engine_find_value(type, name);
    return value ? value->func_ref : nullptr;
}

// Passes on the null from member and adds one for a function without code, so callers can compare
// the result without further checks.
void* native_of(Ruru_Type* type, const char* name)
{
    Ruru_Func* f = member(type, name);
    return f && f->code ? f->code->native_func : nullptr;
}

} // namespace

TEST_F(CompilerTest, ObjectToStringIsTheNativeTheStringCastCalls)
{
    // Ruled out first, because native_of gives null when the lookup fails and two nulls would
    // compare as equal.
    ASSERT_NE(g_object_toString, nullptr);
    EXPECT_EQ(native_of(t_object, "toString"), reinterpret_cast<void*>(g_object_toString));
    EXPECT_NE(native_of(t_string, "toString"), reinterpret_cast<void*>(g_object_toString))
        << "a string's text is the string itself";
}

// The event code finds can_wait by a slot number kept in a static, not by name. That number has to
// match the member's vt_index, and the table entry at that slot has to be the same function;
// otherwise a wait would call some other method.
TEST_F(CompilerTest, EventWaitAsksTheCanWaitSlotOfEvent)
{
    Ruru_Func* can_wait = member(t_event, "can_wait");
    ASSERT_NE(can_wait, nullptr);
    EXPECT_EQ(Ruru_Event::our_can_wait, can_wait->vt_index);
    // Checked as an assertion so that the next line never indexes past the table.
    ASSERT_LT(Ruru_Event::our_can_wait, t_event->info->obj_v_table.funcs.size());
    EXPECT_EQ(t_event->info->obj_v_table.funcs[Ruru_Event::our_can_wait], can_wait);
    Ruru_DL_Return ret{};
    // Called directly with null for everything but the result. The built-in answer is 1 and may
    // not depend on the object, the arguments or the shred.
    reinterpret_cast<f_mfun>(can_wait->code->native_func)(nullptr, nullptr, &ret, nullptr);
    EXPECT_EQ(ret.v_int, 1);
}

// Comparing addresses shows that a program reads the engine's own variable. A copy with an equal
// value would pass the value check but not this one.
TEST_F(CompilerTest, StreamModesReadTheirNativeStorage)
{
    const struct {
        const char* name;
        t_RRWORD* storage;
        t_RRWORD value;
    } modes[] = {{"READ", &Ruru_IO::READ, 1},
                 {"WRITE", &Ruru_IO::WRITE, 2},
                 {"APPEND", &Ruru_IO::APPEND, 4},
                 {"TRUNCATE", &Ruru_IO::TRUNCATE, 8},
                 {"BINARY", &Ruru_IO::BINARY, 32}};
    for (const auto& mode : modes) {
        Ruru_Value* v = type_engine_find_value(t_io, mode.name);
        ASSERT_NE(v, nullptr) << mode.name;
        EXPECT_EQ(v->addr, static_cast<void*>(mode.storage)) << mode.name;
        EXPECT_EQ(*mode.storage, mode.value) << mode.name;
    }
}

// Both base types share one tick function and have neither tock nor pmsg, so a type derived from
// them starts with one channel in and one out, for audio and for analysis alike.
TEST_F(CompilerTest, UGenAndUAnaPassTheirInputThroughOneChannel)
{
    for (Ruru_Type* type : {t_ugen, t_uana}) {
        const Ruru_UGen_Info* info = type->ugen_info;
        ASSERT_NE(info, nullptr) << type->c_name();
        EXPECT_EQ(info->tick, &__ugen_tick);
        EXPECT_EQ(info->tock, nullptr);
        EXPECT_EQ(info->pmsg, nullptr);
        EXPECT_EQ(info->num_ins, 1u);
        EXPECT_EQ(info->num_outs, 1u);
        EXPECT_EQ(info->num_ins_ana, 1u);
        EXPECT_EQ(info->num_outs_ana, 1u);
    }
    SAMPLE out = 0;
    // The input is passed through unchanged, without use of the object or the shred, which are
    // null here. 0.75 has an exact binary form, so comparing for equality is sound.
    EXPECT_TRUE(__ugen_tick(nullptr, 0.75f, &out, nullptr));
    EXPECT_EQ(out, 0.75f);
}

// The object makes its text on demand and keeps it. A failed attempt must leave nothing behind, so
// that the next call can try again, and a later one must return the same string.
TEST_F(CompilerTest, ToStringOutOfMemoryReturnsNullAndALaterCallKeepsItsText)
{
    Ruru_Object* obj = instantiate_and_initialize_object(t_object, nullptr);
    ASSERT_NE(obj, nullptr);
    obj->add_ref();
    Ruru_DL_Return ret{};

    // Only allocations at the record site fail. The hook is global, so it is cleared as soon as
    // the call and its log have been taken; left in place it would make later allocations fail
    // too.
    g_alloc_fails = [](rr_alloc_site site) { return site == rr_alloc_record; };
    LogCapture::mark();
    g_object_toString(obj, nullptr, &ret, nullptr);
    const std::string err = LogCapture::since_mark();
    g_alloc_fails = nullptr;
    EXPECT_EQ(ret.v_object, nullptr);
    // Two lines are expected, the first from making the string object and the second from toString
    // itself.
    EXPECT_EQ(err, "[ruru](VM): OutOfMemory: while instantiating object 'string'\n"
                   "[ruru]: Object.toString() out of memory!\n");

    g_object_toString(obj, nullptr, &ret, nullptr);
    auto* text = static_cast<Ruru_String*>(ret.v_object);
    ASSERT_NE(text, nullptr);
    char expected[64];
    // The expected text is built from the object's address in hexadecimal without a 0x prefix,
    // since the address differs from run to run.
    std::snprintf(expected, sizeof expected, "Object:%" PRIxPTR, reinterpret_cast<uintptr_t>(obj));
    EXPECT_EQ(text->str, expected);
    EXPECT_EQ(text->ref_count(), 1u) << "the object holds its text";
    Ruru_DL_Return again{};
    g_object_toString(obj, nullptr, &again, nullptr);
    EXPECT_EQ(again.v_object, text);

    // The text goes with the object: its destructor callback lets go of it.
    text->add_ref();
    reinterpret_cast<f_dtor>(t_object->info->dtor->native_func)(obj, nullptr);
    EXPECT_EQ(text->ref_count(), 1u);
    text->release();
    obj->release();
}

// An analyzer made and freed as a program's would be: its constructor gives
// it a blob behind a proxy; freeing it gives the blob (and the blob's two
// arrays) back.
TEST_F(CompilerTest, AFreedAnalyzerGivesBackItsBlob)
{
    Ruru_Object* uana = instantiate_and_initialize_object(t_uana, nullptr);
    ASSERT_NE(uana, nullptr);
    ASSERT_TRUE(static_cast<Ruru_UGen*>(uana)->m_is_uana) << "a UAna without a tock is still an analyzer";
    reinterpret_cast<f_ctor>(t_uana->info->pre_ctor->native_func)(uana, nullptr, nullptr);
    Ruru_UAnaBlobProxy* proxy = getBlobProxy(uana);
    ASSERT_NE(proxy, nullptr);
    Ruru_Object* blob = proxy->m_blob;
    EXPECT_EQ(blob->type_ref, t_uanablob);
    EXPECT_EQ(proxy->fvals().size(), 8);
    EXPECT_EQ(proxy->cvals().size(), 8);
    Ruru_Object* fvals = &proxy->fvals();

    // These references let the test watch the counts after the owners are gone. With them the blob
    // has two holders, the proxy and the test, and the array has two, the blob and the test.
    blob->add_ref();
    fvals->add_ref();
    EXPECT_EQ(blob->ref_count(), 2u);
    // Taking a reference and dropping it again brings the count to zero, which frees the analyzer.
    // The proxy goes with it, so from here on only the saved blob and fvals pointers may be used.
    uana->add_ref();
    uana->release();
    EXPECT_EQ(blob->ref_count(), 1u) << "the proxy let go of the blob";
    EXPECT_EQ(fvals->ref_count(), 2u) << "the blob still holds its array";
    // Drops the last reference to the blob, which frees it and takes its array from 2 to 1.
    blob->release();
    EXPECT_EQ(fvals->ref_count(), 1u) << "the freed blob let go of its array";
    fvals->release();
}
