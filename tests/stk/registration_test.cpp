// The module's classes: parents, hidden members, message callbacks and the
// module's sample rate.
#include "stk_fixture.h"

namespace {

// The tests look up the module's registered classes by name and check them against tables, then
// run the module's query again to see what it does to the global sample rate. The lookups need the
// classes to have been imported already.
struct Class_Case {
    const char* name;
    const char* parent;
    const char* hidden; // own hidden member, or null
};

const Class_Case k_classes[] = {
    {"Envelope", "UGen", "@Envelope_data"},
    {"ADSR", "Envelope", nullptr},
    {"WvIn", "UGen", "@WvIn_data"},
    {"WaveLoop", "WvIn", nullptr},
    {"WvOut", "UGen", "@WvOut_data"},
};

class StkRegistration : public StkTest {};

TEST_F(StkRegistration, ClassesHaveTheirParentsAndHiddenMembers)
{
    for (const Class_Case& c : k_classes) {
        Ruru_Type* t = type(c.name);
        ASSERT_NE(t, nullptr) << c.name;
        ASSERT_NE(t->parent, nullptr) << c.name;
        EXPECT_EQ(t->parent->name, c.parent) << c.name;
        // A null entry only skips this check; it does not assert that the class lacks a hidden
        // member.
        if (c.hidden) {
            EXPECT_EQ(member_type(t, c.hidden), t_int) << c.name;
        }
    }
}

TEST_F(StkRegistration, MessageCallbacksAnswerAsTheClassesSay)
{
    const std::pair<const char*, bool> answers[] = {
        {"Envelope", false}, {"ADSR", false}, {"WvIn", true}, {"WaveLoop", true}, {"WvOut", true}};
    for (auto [name, answer] : answers) {
        Ruru_Type* t = type(name);
        ASSERT_NE(t->ugen_info, nullptr) << name;
        ASSERT_NE(t->ugen_info->pmsg, nullptr) << name;
        // The pointers passed are null, so a callback must answer without following them.
        EXPECT_EQ(t->ugen_info->pmsg(nullptr, "", nullptr, nullptr), answer) << name;
    }
}

TEST_F(StkRegistration, ARecordWithoutARateKeepsTheModulesRate)
{
    rr_stk::g_srate = 44100.0f;
    Ruru_DL_Query record;
    record.srate = 0;
    stk_query(&record); // fails on the classes already there
    while (env->class_def) type_engine_import_class_end(env);
    EXPECT_EQ(rr_stk::g_srate, 44100.0f);
    // The rate is global to the module, so the 44100 set above must not outlast this test.
    rr_stk::g_srate = 16000.0f;
}

} // namespace
