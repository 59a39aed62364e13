// The engine classes TQIgn and TQign_Queue: their import with the
// application's registerers, and their functions called through the machine.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "TQIgn.h"
#include "Tarvo_Integration.h"
#include "import_fixture.h"
#include "ruru_instantiate.h"
#include "ruru_string.h"

namespace {

// Checks how calls made through the machine reach native state: a lambda pushes the arguments, the
// call runs, and result reads what came back. The fixture adds its registerers to the process-wide
// Tarvo_Integration::instance(), so a single large test does the import and everything that
// depends on it, and the failing import is tried in a child process. Values set through TQIgn are
// compared with what the same registry holds. A queue object is driven first with no queue behind
// it, then with a native TQign_Queue placed in its hidden data member.
void petal_state(void*, Ruru_DL_Return* RETURN, Ruru_VM_Shred*) { RETURN->v_int = 3; }

// Like the product's: a static function without a class of its own.
struct PetalRegisterer : ITQRuruFunctionsRegisterer {
    bool addRuruFunctions(Ruru_Env* env) override
    {
        order.push_back('P');
        // f owns the description and frees it on return, whether or not the import succeeds; the
        // import gets a plain pointer.
        std::unique_ptr<Ruru_DL_Func> f(make_new_sfun("int", "getPetalState", petal_state));
        // No class is opened here, so the function lands in the class open at that moment, which
        // the test finds to be TQIgn.
        return type_engine_import_sfun(env, f.get());
    }
    std::vector<char> order;
};

// Like the song model's: classes of its own.
struct SongRegisterer : ITQRuruFunctionsRegisterer {
    explicit SongRegisterer(std::vector<char>& o) : order(o) {}
    bool addRuruFunctions(Ruru_Env* env) override
    {
        order.push_back('S');
        // A failed begin skips the end. The pair has to be complete before the next registerer
        // runs, since PetalRegisterer adds to whatever class is open.
        return type_engine_import_class_begin(env, "SongThing", "Object", env->global(), nullptr, nullptr) &&
               type_engine_import_class_end(env);
    }
    std::vector<char>& order;
};

struct Failing : ITQRuruFunctionsRegisterer {
    bool addRuruFunctions(Ruru_Env*) override { return false; }
};

class TQIgnTest : public ImportTest {
protected:
    Ruru_String* str(const char* text)
    {
        auto* s = new Ruru_String;
        s->str = text;
        // This reference belongs to the fixture and is dropped by the deleter below, so the string
        // lives until the test object is destroyed, even if a call takes and releases references
        // of its own.
        s->add_ref();
        m_strings.emplace_back(s, [](Ruru_String* p) { p->release(); });
        return s;
    }

    // Imports the classes with the process's registry (once per process).
    void import_with_registerers()
    {
        Tarvo_Integration& reg = Tarvo_Integration::instance();
        // Added before petal, which is why the expected order is S, P.
        reg.add_ruru_function_registerer(&song);
        reg.add_ruru_function_registerer(&petal);
        Ruru_DL_Query q;
        ASSERT_EQ(tqign_query(&q), 1u) << log();
        tqign = find_type("TQIgn");
        queue = find_type("TQign_Queue");
        ASSERT_NE(tqign, nullptr);
        ASSERT_NE(queue, nullptr);
    }

    double call_float(const char* name, Ruru_String* key)
    {
        // The kind given here and the type read by result go together: kind_FLOAT with double,
        // kind_WORD with int64_t.
        call_static(func(tqign, name), kind_FLOAT, [&](t_RRBYTE*& sp) { rr_push_ptr(sp, key); });
        return result<double>();
    }
    int64_t call_int(const char* name, Ruru_String* key)
    {
        call_static(func(tqign, name), kind_WORD, [&](t_RRBYTE*& sp) { rr_push_ptr(sp, key); });
        return result<int64_t>();
    }

    PetalRegisterer petal;
    // Writes into petal's vector, so one sequence records both registerers. petal is declared
    // first and therefore outlives song.
    SongRegisterer song{petal.order};
    Ruru_Type* tqign = nullptr;
    Ruru_Type* queue = nullptr;

private:
    std::vector<std::unique_ptr<Ruru_String, void (*)(Ruru_String*)>> m_strings;
};

void bump_int(void* data, const std::string& key)
{
    auto* reg = static_cast<Tarvo_Integration*>(data);
    // Runs before setInt returns; what it leaves is what setInt answers.
    if (reg->get_int(key) != 7) reg->set_int(key, 7);
}

int g_raised = 0;
void raised(void*, const std::string&) { g_raised++; }

// The whole import runs once per process: one test covers the classes and
// every function, in the order a program would use them.
TEST_F(TQIgnTest, ClassesRegisterersAndFunctions)
{
    import_with_registerers();

    // TQIgn: five static functions, then what the registerers added.
    EXPECT_EQ(petal.order, (std::vector<char>{'S', 'P'})) << "registerers ran once, in order";
    EXPECT_EQ(tqign->parent, t_object);
    EXPECT_FALSE(tqign->has_constructor);
    for (const char* name : {"getFloat", "setFloat", "getInt", "setInt", "callExternal", "getPetalState"}) {
        Ruru_Func* f = func(tqign, name);
        ASSERT_NE(f, nullptr) << name;
        EXPECT_FALSE(f->is_member) << name;
    }
    EXPECT_NE(find_type("SongThing"), nullptr);
    call_static(func(tqign, "getPetalState"), kind_WORD, no_args);
    EXPECT_EQ(result<int64_t>(), 3);

    // TQign_Queue: a constructor, the hidden "@me" and six member functions in order.
    EXPECT_TRUE(queue->has_constructor);
    EXPECT_EQ(g_TQign_Queue_offset_data, 0u);
    // The hidden pointer is the object's only data, hence offset 0 and a size of one word.
    EXPECT_EQ(queue->obj_size, sz_WORD);
    const char* members[] = {"register", "hasMore", "next", "getFloatByName", "getFloatByParamIndex", "getInt"};
    for (t_RRUINT i = 0; i < 6; i++) {
        Ruru_Func* f = func(queue, members[i]);
        ASSERT_NE(f, nullptr) << members[i];
        // The index follows the position in the list above, so "next" must have 2; reordering the
        // imported functions breaks this check.
        EXPECT_EQ(f->vt_index, i) << members[i];
    }

    // Values and callbacks through TQIgn.
    Tarvo_Integration& reg = Tarvo_Integration::instance();
    EXPECT_EQ(call_float("getFloat", str("never set")), 0.0);
    call_static(func(tqign, "setFloat"), kind_FLOAT, [&](t_RRBYTE*& sp) {
        rr_push_ptr(sp, str("k"));
        rr_push_float(sp, 2.5);
    });
    EXPECT_EQ(result<double>(), 2.5);
    EXPECT_EQ(call_float("getFloat", str("k")), 2.5);
    EXPECT_EQ(reg.get_float("k"), 2.5);

    reg.register_set_callback("count", {bump_int, &reg});
    call_static(func(tqign, "setInt"), kind_WORD, [&](t_RRBYTE*& sp) {
        rr_push_ptr(sp, str("count"));
        rr_push_int(sp, -2);
    });
    // The program passed -2, the callback replaced it with 7, and setInt answers with the stored
    // value instead of its argument.
    EXPECT_EQ(result<int64_t>(), 7) << "the set callback ran before setInt read the value back";
    EXPECT_EQ(call_int("getInt", str("count")), 7);

    g_raised = 0;
    call_static(func(tqign, "callExternal"), kind_VOID, [&](t_RRBYTE*& sp) { rr_push_ptr(sp, str("nobody")); });
    reg.register_key_callback("iPhone: ruru ready", {raised, nullptr});
    call_static(func(tqign, "callExternal"), kind_VOID, [&](t_RRBYTE*& sp) { rr_push_ptr(sp, str("iPhone: ruru ready")); });
    EXPECT_EQ(g_raised, 1);

    // A null key names nothing.
    EXPECT_EQ(call_float("getFloat", nullptr), 0.0);
    EXPECT_EQ(call_int("getInt", nullptr), 0);
    call_static(func(tqign, "setInt"), kind_WORD, [&](t_RRBYTE*& sp) {
        rr_push_ptr(sp, nullptr);
        rr_push_int(sp, 4);
    });
    // Nothing is stored under a null key, so the answer is 0 and not the 4 that was passed.
    EXPECT_EQ(result<int64_t>(), 0);

    // A queue object: unbound, then registered under a name with no queue.
    Ruru_Object* q = instantiate_and_initialize_object(queue, shred);
    ASSERT_NE(q, nullptr);
    // Held by the test through all the calls below and given back by the release at the end.
    q->add_ref();
    // A junk pointer is planted first, so the null found afterwards proves that pre_ctor cleared
    // the member and not that the memory happened to be zero.
    rr_set_member_ptr(q, g_TQign_Queue_offset_data, reinterpret_cast<void*>(0x1));
    call_code(queue->info->pre_ctor, q, kind_VOID, no_args);
    EXPECT_EQ(OBJ_MEMBER_PTR(q, g_TQign_Queue_offset_data), nullptr) << "a new object is bound to no queue";
    // Round 0 runs before any name is registered, round 1 after "notes" was registered at the end
    // of round 0. The answers must be the same zeros, since that name has no queue.
    for (int round = 0; round < 2; round++) {
        call_member(func(queue, "hasMore"), q, kind_WORD, no_args);
        EXPECT_EQ(result<int64_t>(), 0);
        call_member(func(queue, "next"), q, kind_VOID, no_args);
        call_member(func(queue, "getFloatByName"), q, kind_FLOAT, [&](t_RRBYTE*& sp) { rr_push_ptr(sp, str("x")); });
        EXPECT_EQ(result<double>(), 0.0);
        call_member(func(queue, "getFloatByParamIndex"), q, kind_FLOAT, [](t_RRBYTE*& sp) { rr_push_int(sp, 0); });
        EXPECT_EQ(result<double>(), 0.0);
        call_member(func(queue, "getInt"), q, kind_WORD, [&](t_RRBYTE*& sp) { rr_push_ptr(sp, str("x")); });
        EXPECT_EQ(result<int64_t>(), 0);
        call_member(func(queue, "register"), q, kind_VOID, [&](t_RRBYTE*& sp) { rr_push_ptr(sp, str("notes")); });
    }
    EXPECT_TRUE(reg.has_queue_entry("notes"));

    // Bound to a native queue (no component of this system makes one).
    TQign_Queue native(4, 8);
    // Two 4-byte fields at offsets 0 and 4 fill the 8-byte record.
    native.describe("pitch", kTQIgnTypeFloat, 0);
    native.describe("valve", kTQIgnTypeInt, 4);
    unsigned char record[8];
    // 440.5 has an exact float representation, so the comparisons with a double below can be
    // exact.
    const float pitch = 440.5f;
    const int32_t valve = -2;
    std::memcpy(record, &pitch, 4);
    std::memcpy(record + 4, &valve, 4);
    ASSERT_TRUE(native.put(record));
    // The object only borrows the address of this local queue, and q is released before native
    // goes out of scope.
    rr_set_member_ptr(q, g_TQign_Queue_offset_data, &native);
    call_member(func(queue, "hasMore"), q, kind_WORD, no_args);
    EXPECT_EQ(result<int64_t>(), 1);
    call_member(func(queue, "next"), q, kind_VOID, no_args);
    call_member(func(queue, "hasMore"), q, kind_WORD, no_args);
    // The only record has become the current one: hasMore counts what still waits, while the
    // getters below read the current record.
    EXPECT_EQ(result<int64_t>(), 0);
    call_member(func(queue, "getFloatByName"), q, kind_FLOAT, [&](t_RRBYTE*& sp) { rr_push_ptr(sp, str("pitch")); });
    EXPECT_EQ(result<double>(), 440.5);
    call_member(func(queue, "getFloatByParamIndex"), q, kind_FLOAT, [](t_RRBYTE*& sp) { rr_push_int(sp, 0); });
    EXPECT_EQ(result<double>(), 440.5);
    call_member(func(queue, "getInt"), q, kind_WORD, [&](t_RRBYTE*& sp) { rr_push_ptr(sp, str("valve")); });
    // A negative 32-bit field must keep its sign when widened to the 64-bit result.
    EXPECT_EQ(result<int64_t>(), -2);
    q->release();
}

TEST(TQignQueue, ProgramMistakesReadZeroInsteadOfEndingTheProcess)
{
    TQign_Queue native(2, 8);
    native.describe("pitch", kTQIgnTypeFloat, 0);
    native.describe("valve", kTQIgnTypeInt, 4);
    const float record[2] = {1.5f, 0.0f};
    ASSERT_TRUE(native.put(record));
    // put only queues the record; the getters have something to read once next has made it
    // current.
    native.next();
    EXPECT_EQ(native.getFloat("pitch"), 1.5);
    EXPECT_EQ(native.getFloat(5), 0.0) << "an index outside the described fields";
    EXPECT_EQ(native.getFloat(-1), 0.0) << "a negative index, taken as unsigned";
    EXPECT_EQ(native.getFloat("valve"), 0.0) << "a float read of an int field";
    // Index 1 is "valve", the second field described, so the type mismatch is refused by index as
    // well as by name.
    EXPECT_EQ(native.getFloat(1), 0.0);
    EXPECT_EQ(native.getInt("pitch"), 0) << "an int read of a float field";
    EXPECT_EQ(native.getInt("absent"), 0);
    native.next(); // empty: the current record stays
    EXPECT_EQ(native.getFloat("pitch"), 1.5);
}

// A failing registerer fails the whole module, with the message on
// standard error; run in a fresh process, as registerers run once.
TEST_F(TQIgnTest, AFailingRegistererFailsTheImport)
{
    // In this style the child starts the test program afresh, so its import is the first in its
    // process even when the other test has already run here.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child exits with 0 only if tqign_query returned 0 and env->class_def is null, meaning no
    // class was left open; otherwise it exits with 1. The registerer is static so that its address
    // stays valid until the child ends.
    EXPECT_EXIT(
        {
            static Failing failing;
            Tarvo_Integration::instance().add_ruru_function_registerer(&failing);
            Ruru_DL_Query q;
            std::exit(tqign_query(&q) == 0 && !env->class_def ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "class import error!");
}

} // namespace
