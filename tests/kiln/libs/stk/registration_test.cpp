// The module's classes: parents, hidden members, message callbacks and the
// module's sample rate.
#include "stk_fixture.h"

namespace {

// Expected parent and member of one class. A null `hidden` leaves the member unchecked in this
// suite.
struct Class_Case {
    const char* name;
    const char* parent;
    const char* hidden; // own hidden member, or null
};

// In the module's registration order.
const Class_Case k_classes[] = {
    {"Delay", "UGen", "@Delay_data"},       {"DelayA", "UGen", "@DelayA_data"},
    {"DelayL", "UGen", "@DelayL_data"},     {"Echo", "UGen", "@Echo_data"},
    {"Envelope", "UGen", "@Envelope_data"}, {"ADSR", "Envelope", nullptr},
    {"FilterStk", "UGen", "@FilterStk_data"}, {"OnePole", "UGen", "@OnePole_data"},
    {"TwoPole", "UGen", "@TwoPole_data"},   {"OneZero", "UGen", "@OneZero_data"},
    {"TwoZero", "UGen", "@TwoZero_data"},   {"PoleZero", "UGen", "@PoleZero_data"},
    {"JCRev", "UGen", "@JCRev_data"},       {"NRev", "UGen", "@NRev_data"},
    {"PRCRev", "UGen", "@PRCRev_data"},     {"Chorus", "UGen", "@Chorus_data"},
    {"Modulate", "UGen", "@Modulate_data"}, {"PitShift", "UGen", "@PitShift_data"},
    {"SubNoise", "UGen", "@SubNoise_data"}, {"WvIn", "UGen", "@WvIn_data"},
    {"WaveLoop", "WvIn", nullptr},          {"WvOut", "UGen", "@WvOut_data"},
    {"BLT", "UGen", "@BLT_data"},           {"Blit", "BLT", nullptr},
    {"BlitSaw", "BLT", nullptr},            {"BlitSquare", "BLT", nullptr},
    {"JetTabl", "UGen", "@JetTabl_data"},   {"Mesh2D", "UGen", "@Mesh2D_data"},
};

// Adds nothing to the base; it gives these tests their own suite name. The base registers the
// module at 16000 Hz before each test.
class StkRegistration : public StkTest {};

// Looks each class up by name, so the row order of the table does not affect the result here.
TEST_F(StkRegistration, ClassesHaveTheirParentsAndHiddenMembers)
{
    for (const Class_Case& c : k_classes) {
        Ruru_Type* t = type(c.name);
        ASSERT_NE(t, nullptr) << c.name;
        ASSERT_NE(t->parent, nullptr) << c.name;
        EXPECT_EQ(t->parent->name, c.parent) << c.name;
        if (c.hidden) {
            // Compares type pointers, so the member must have the engine's own int type and not
            // just one with the same name.
            EXPECT_EQ(member_type(t, c.hidden), t_int) << c.name;
        }
    }
}

// Calls each class's message callback directly and compares only its return value.
TEST_F(StkRegistration, MessageCallbacksAnswerAsTheClassesSay)
{
    // The first seven classes, Delay to FilterStk, answer false and all the later ones true.
    const std::pair<const char*, bool> answers[] = {
        {"Delay", false},    {"DelayA", false},   {"DelayL", false},    {"Echo", false},    {"Envelope", false},
        {"ADSR", false},     {"FilterStk", false}, {"OnePole", true},   {"TwoPole", true},  {"OneZero", true},
        {"TwoZero", true},   {"PoleZero", true},  {"JCRev", true},      {"NRev", true},     {"PRCRev", true},
        {"Chorus", true},    {"Modulate", true},  {"PitShift", true},   {"SubNoise", true}, {"WvIn", true},
        {"WaveLoop", true},  {"WvOut", true},     {"BLT", true},        {"Blit", true},     {"BlitSaw", true},
        {"BlitSquare", true}, {"JetTabl", true},  {"Mesh2D", true}};
    for (auto [name, answer] : answers) {
        Ruru_Type* t = type(name);
        // Both pointers are checked before the call, since a null one would crash the run instead
        // of failing the test.
        ASSERT_NE(t->ugen_info, nullptr) << name;
        ASSERT_NE(t->ugen_info->pmsg, nullptr) << name;
        // Everything but the message text is null, so the answer has to come without an object to
        // look at.
        EXPECT_EQ(t->ugen_info->pmsg(nullptr, "", nullptr, nullptr), answer) << name;
    }
}

// Runs the module's query a second time with a rate of 0. That run can stop inside a class
// definition, so the loop closes classes until none is open.
TEST_F(StkRegistration, ARecordWithoutARateKeepsTheModulesRate)
{
    // Differs from the fixture's 16000, so a query that set either 0 or the usual test rate would
    // show.
    rr_stk::g_srate = 44100.0f;
    Ruru_DL_Query record;
    record.srate = 0;
    stk_query(&record); // fails on the classes already there
    while (env->class_def) type_engine_import_class_end(env);
    // An EXPECT, not an ASSERT, so the line that restores the rate runs even when this fails.
    EXPECT_EQ(rr_stk::g_srate, 44100.0f);
    // The rate is a global of the module; this gives back the value that the fixture set.
    rr_stk::g_srate = 16000.0f;
}

} // namespace
