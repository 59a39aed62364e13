// Type-system start-up: built-in types, global values, reserved words, shut-down.
#include <gtest/gtest.h>

#include "type_fixture.h"

namespace {

// Reads the cell behind addr as a float whatever the value's declared type is, so the caller must
// know that a float was stored there.
double stored_float(Ruru_Value* v) { return rr_load_float(v->addr); }

TEST_F(TypeSystemTest, DurationsCountSamplesAtTheMachineRate)
{
    // The numbers assume 16000 samples a second: a minute is 60 * 16000 = 960000, a day 24 *
    // 57600000 = 1382400000 and a week seven times that, 9676800000. The week no longer fits in 32
    // bits, hence the double.
    struct Case {
        const char* key;
        double samples;
    } cases[] = {
        {"samp", 1}, {"ms", 16}, {"second", 16000}, {"minute", 960000}, {"hour", 57600000},
        {"day", 1382400000}, {"week", 9676800000.0}, {"d_zero", 0},
    };
    for (const Case& c : cases) {
        Ruru_Value* v = env->global()->lookup_value(c.key, -1);
        ASSERT_NE(v, nullptr) << c.key;
        EXPECT_TRUE(equals(v->type, t_dur)) << c.key;
        EXPECT_DOUBLE_EQ(stored_float(v), c.samples) << c.key;
        EXPECT_TRUE(v->is_const && v->is_decl_checked) << c.key;
    }
}

TEST_F(TypeSystemTest, GlobalValuesHaveTheirKeysNamesTypesAndContents)
{
    // key is what the value is looked up by and name is what the value itself carries. They differ
    // for the two zeros: "t_zero" finds a value named "time_zero".
    struct Case {
        const char* key;
        const char* name;
        Ruru_Type* type;
        bool is_const;
    } cases[] = {
        {"null", "null", t_null, true},        {"NULL", "NULL", t_null, true},
        {"t_zero", "time_zero", t_time, true}, {"d_zero", "dur_zero", t_dur, true},
        {"true", "true", t_int, true},         {"false", "false", t_int, true},
        {"maybe", "maybe", t_int, false},      {"pi", "pi", t_float, true},
        {"global", "global", t_class, true},
    };
    for (const Case& c : cases) {
        Ruru_Value* v = env->global()->lookup_value(c.key, -1);
        ASSERT_NE(v, nullptr) << c.key;
        EXPECT_EQ(v->name, c.name);
        EXPECT_EQ(v->type, c.type) << c.key;
        EXPECT_EQ(v->is_const, c.is_const) << c.key;
        EXPECT_FALSE(v->is_member || v->is_static || v->is_context_global) << c.key;
    }
    EXPECT_EQ(env->global()->lookup_value("time_zero", 1), nullptr) << "entered under its key only";
    EXPECT_EQ(rr_load_int(env->global()->lookup_value("true", -1)->addr), 1);
    // "maybe" has type int in the table above, yet its cell holds the float 0.5, so it is read
    // with stored_float and not with rr_load_int as "true" is.
    EXPECT_DOUBLE_EQ(stored_float(env->global()->lookup_value("maybe", -1)), 0.5);
    EXPECT_DOUBLE_EQ(stored_float(env->global()->lookup_value("pi", -1)), 3.141592653589793);
    // Here addr is the namespace itself rather than a cell holding a pointer to it, so nothing is
    // loaded through it.
    EXPECT_EQ(env->global()->lookup_value("global", -1)->addr, env->global());
    EXPECT_TRUE(env->global()->value.commit_map.empty()) << "start-up commits what it entered";
}

TEST_F(TypeSystemTest, DurationsKeepTheRateOfStartUp)
{
    // The length of "second" was worked out when the environment was set up. Were it derived from
    // the rate at each lookup, it would now read 44100.
    Digitalio::m_sampling_rate = 44100;
    EXPECT_DOUBLE_EQ(stored_float(env->global()->lookup_value("second", -1)), 16000);
}

TEST_F(TypeSystemTest, BuiltInTypesAreEnteredUnderTheirNamesExceptNull)
{
    Ruru_Type* entered[] = {t_void,   t_int,    t_float, t_time,     t_dur,   t_complex, t_polar,
                            t_object, t_string, t_ugen,  t_uana,     t_uanablob, t_shred, t_thread,
                            t_function, t_class, t_array, t_event,  t_io,    t_fileio};
    for (Ruru_Type* t : entered) {
        // Compares pointers, so an equal copy entered under the same name would fail.
        EXPECT_EQ(env->global()->lookup_type(t->name, -1), t) << t->name;
        EXPECT_TRUE(t->locked()) << t->name;
    }
    // The null type exists as t_null but cannot be found by its name.
    EXPECT_EQ(env->global()->lookup_type("@null", 1), nullptr);
    // Built-in types do not all get a namespace at start-up: class and thread have one, void and
    // fileio have none, so code that follows info has to allow for null.
    EXPECT_NE(t_class->info, nullptr);
    EXPECT_NE(t_thread->info, nullptr);
    EXPECT_EQ(t_void->info, nullptr);
    EXPECT_EQ(t_fileio->info, nullptr);
}

TEST_F(TypeSystemTest, ReservedWordsAreRefusedWithTheirMessages)
{
    // The wording of the message tells which group refused the name: keyword, reserved value or
    // reserved type id.
    struct Case {
        const char* name;
        const char* message;
    } cases[] = {
        {"fun", "illegal use of keyword 'fun'."},
        {"pure", "illegal use of keyword 'pure'."},
        {"implements", "illegal use of keyword 'implements'."},
        {"second", "illegal re-declaration of reserved value 'second'."},
        {"maybe", "illegal re-declaration of reserved value 'maybe'."},
        {"global", "illegal re-declaration of reserved value 'global'."},
        {"blackhole", "illegal re-declaration of reserved value 'blackhole'."},
        {"int", "illegal use of reserved type id 'int'."},
        {"float", "illegal use of reserved type id 'float'."},
        {"void", "illegal use of reserved type id 'void'."},
        {"same", "illegal use of reserved type id 'same'."},
    };
    // By text, and by symbol (the scan passes' way, which looks the name up
    // among the reserved symbols first).
    for (const Case& c : cases)
        for (bool by_symbol : {false, true}) {
            // Cleared for each call, so the comparison below sees the output of one check and
            // would also catch a message logged twice.
            LogCapture::text().clear();
            // The check returns true when the name is refused. The 7 is the source line and comes
            // back in the message as "line(7)".
            EXPECT_TRUE(by_symbol ? type_engine_check_reserved(env, insert_symbol(c.name), 7)
                                  : type_engine_check_reserved(env, c.name, 7))
                << c.name;
            EXPECT_EQ(log(), std::string("[ruru]:line(7): ") + c.message + "\n");
        }
    // The rows above touch only some of the keywords and values, so the totals catch an entry that
    // was added or lost elsewhere. Reserving another word means updating these counts.
    EXPECT_EQ(env->key_words.size(), 19u);
    EXPECT_EQ(env->key_values.size(), 21u);
    EXPECT_EQ(env->key_types.size(), 4u);
}

TEST_F(TypeSystemTest, OrdinaryTypeNamesAreNotReserved)
{
    // Most of these name built-in types, but being entered as a type does not make a name
    // reserved.
    for (const char* name : {"string", "Object", "time", "dur", "complex", "polar", "x"}) {
        EXPECT_FALSE(type_engine_check_reserved(env, insert_symbol(name), 1)) << name;
    }
    EXPECT_EQ(log(), "");
}

TEST_F(TypeSystemTest, ANameReservedAfterAFirstCheckIsRefusedBySymbol)
{
    // This first answer must not be remembered as final for the symbol, or the check after the
    // word is added would still let it through.
    EXPECT_FALSE(type_engine_check_reserved(env, insert_symbol("later"), 1));
    env->key_words["later"] = 1;
    EXPECT_TRUE(type_engine_check_reserved(env, insert_symbol("later"), 3));
    EXPECT_EQ(log(), "[ruru]:line(3): illegal use of keyword 'later'.\n");
}

TEST_F(TypeSystemTest, StartUpLogsItsSteps)
{
    // The fixture has already started the type system, so it is shut down and started again with
    // finer logging on. The level must be set before type_engine_init, and env is reassigned
    // because the old environment is gone.
    type_engine_shutdown(env);
    LogLevel level(RR_LOG_FINER);
    LogCapture::text().clear();
    env = type_engine_init(&vm);
    for (const char* line : {"initializing type checker...", "adding base classes...", "class 'class'",
                             "committing namespace: 'global'..."})
        EXPECT_NE(log().find(line), std::string::npos) << line;
}

// The base-class initialisers run in their order with the right types.
std::vector<std::string>& init_calls()
{
    // The initialisers are plain functions without state of their own, so they record their calls
    // in this shared list, which a test must clear before use.
    static std::vector<std::string> calls;
    return calls;
}
bool record_init(Ruru_Env* env, Ruru_Type* type)
{
    // The environment is already registered as the instance while the initialisers run, so they
    // may reach it either way.
    EXPECT_EQ(env, Ruru_Env::instance());
    init_calls().push_back(type->name);
    return true;
}

TEST(TypeStartUp, BaseClassInitialisersRunInOrder)
{
    Ruru_VM vm;
    // The table is global, so it is copied here and put back right after start-up, before the
    // check, to keep the recorder out of later tests. With the same function in all nine slots,
    // the list proves the order of the types but not which slot served which type.
    Ruru_Base_Class_Inits saved = g_base_class_inits;
    g_base_class_inits = {record_init, record_init, record_init, record_init, record_init,
                          record_init, record_init, record_init, record_init};
    init_calls().clear();
    Ruru_Env* env = type_engine_init(&vm);
    g_base_class_inits = saved;
    EXPECT_EQ(init_calls(), (std::vector<std::string>{"Object", "@array", "string", "UGen", "UAnaBlob", "UAna",
                                                      "Shred", "Event", "IO"}));
    type_engine_shutdown(env);
}

TEST(TypeStartUp, ShutDownForgetsTheEnvironmentAndReleasesBuiltInNamespaces)
{
    Ruru_VM vm;
    Ruru_Env* env = type_engine_init(&vm);
    // A namespace a base class would have received.
    t_string->info = env->context->new_Ruru_Namespace();
    // Takes a counted reference for the pointer in t_string, so that shut-down finds a namespace
    // there to release.
    t_string->info->add_ref();
    type_engine_shutdown(env);
    EXPECT_EQ(Ruru_Env::instance(), nullptr);
    // The built-in types can still be read after shut-down, but a namespace left in info would
    // outlive its environment and be met by the next start-up.
    EXPECT_EQ(t_string->info, nullptr);
    EXPECT_EQ(t_class->info, nullptr);
    EXPECT_EQ(t_thread->info, nullptr);
    EXPECT_EQ(rr_type_records_alive(), 0u);

    // A second start-up works from scratch.
    env = type_engine_init(&vm);
    ASSERT_NE(env, nullptr);
    EXPECT_NE(env->global()->lookup_type("int", -1), nullptr);
    type_engine_shutdown(env);
}

TEST(TypeStartUp, StaticParentLinksHoldBeforeStartUp)
{
    // The links are only proved static if no environment exists, so each test that ran earlier in
    // this process must have shut its own down.
    ASSERT_EQ(Ruru_Env::instance(), nullptr);
    EXPECT_TRUE(isa(t_uana, t_ugen));
    EXPECT_TRUE(isa(t_fileio, t_io));
    EXPECT_TRUE(isa(t_string, t_object));
}

TEST(TypeStartUpDeathTest, ShutDownWithoutEnvironmentIsAnInternalError)
{
    // The statement runs in a child process, so its abort does not end the test run, and the text
    // is matched against what the child writes to stderr.
    EXPECT_DEATH(type_engine_shutdown(nullptr), "our_instance != NULL");
}

} // namespace
