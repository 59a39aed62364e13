// The module's 52 classes after a full engine start: found in the type
// environment in the module's registration order, each with its parent
// and its own hidden member (or none), and FM's copy of the base's offset.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "digiio_rtaudio.h"
#include "log_capture.h"
#include "ruru_compile.h"
#include "ruru_engine_build.h"
#include "ruru_env.h"
#include "ruru_lang.h"
#include "ruru_type.h"
#include "ugen_stk_instrument.h"

namespace {

// One expected row. A null `hidden` means the class must declare no member of its own and must
// reach one through an ancestor.
struct Registered {
    const char* name;
    const char* parent;
    const char* hidden; // declared by the class itself, or null
};

// Row order is part of the test, because each search starts after the previous match. Every parent
// that is itself in the table stands before its children, such as FM before BeeThree.
const Registered k_order[] = {
    {"StkInstrument", "UGen", "@Instrmnt_data"},
    {"BandedWG", "StkInstrument", nullptr}, {"BlowBotl", "StkInstrument", nullptr},
    {"BlowHole", "StkInstrument", nullptr}, {"Bowed", "StkInstrument", nullptr},
    {"Brass", "StkInstrument", nullptr},    {"Clarinet", "StkInstrument", nullptr},
    {"Flute", "StkInstrument", nullptr},    {"Mandolin", "StkInstrument", nullptr},
    {"ModalBar", "StkInstrument", nullptr}, {"Moog", "StkInstrument", nullptr},
    {"Saxofony", "StkInstrument", nullptr}, {"Shakers", "StkInstrument", nullptr},
    {"Sitar", "StkInstrument", nullptr},    {"StifKarp", "StkInstrument", nullptr},
    {"VoicForm", "StkInstrument", nullptr}, {"FM", "StkInstrument", nullptr},
    {"BeeThree", "FM", nullptr},            {"FMVoices", "FM", nullptr},
    {"HevyMetl", "FM", nullptr},            {"PercFlut", "FM", nullptr},
    {"Rhodey", "FM", nullptr},              {"TubeBell", "FM", nullptr},
    {"Wurley", "FM", nullptr},              {"Delay", "UGen", "@Delay_data"},
    {"DelayA", "UGen", "@DelayA_data"},     {"DelayL", "UGen", "@DelayL_data"},
    {"Echo", "UGen", "@Echo_data"},         {"Envelope", "UGen", "@Envelope_data"},
    {"ADSR", "Envelope", nullptr},          {"FilterStk", "UGen", "@FilterStk_data"},
    {"OnePole", "UGen", "@OnePole_data"},   {"TwoPole", "UGen", "@TwoPole_data"},
    {"OneZero", "UGen", "@OneZero_data"},   {"TwoZero", "UGen", "@TwoZero_data"},
    {"PoleZero", "UGen", "@PoleZero_data"}, {"JCRev", "UGen", "@JCRev_data"},
    {"NRev", "UGen", "@NRev_data"},         {"PRCRev", "UGen", "@PRCRev_data"},
    {"Chorus", "UGen", "@Chorus_data"},     {"Modulate", "UGen", "@Modulate_data"},
    {"PitShift", "UGen", "@PitShift_data"}, {"SubNoise", "UGen", "@SubNoise_data"},
    {"WvIn", "UGen", "@WvIn_data"},         {"WaveLoop", "WvIn", nullptr},
    {"WvOut", "UGen", "@WvOut_data"},       {"BLT", "UGen", "@BLT_data"},
    {"Blit", "BLT", nullptr},               {"BlitSaw", "BLT", nullptr},
    {"BlitSquare", "BLT", nullptr},         {"JetTabl", "UGen", "@JetTabl_data"},
    {"Mesh2D", "UGen", "@Mesh2D_data"},
};

// Builds a whole engine for the test instead of registering the one module by hand, so the classes
// are seen among those of everything else that start-up loads.
class StkRegistrationOrder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The rate is a static that outlives the engine, so it is saved before the build and put
        // back in TearDown for later tests in the same process.
        m_prev_rate = Digitalio::m_sampling_rate;
        Ruru_Host_Settings settings;
        settings.srate = 16000;
        // A failure here skips the test body, but TearDown still runs and restores the rate.
        ASSERT_TRUE(engine.build_compiler(settings)) << engine.error();
    }
    void TearDown() override
    {
        engine.teardown();
        Digitalio::m_sampling_rate = m_prev_rate;
    }

    // A member the class declares itself (not one it inherits).
    static Ruru_Value* own(Ruru_Type* t, const std::string& name) { return t->info ? t->info->lookup_value(name, 0) : nullptr; }

    // The hidden member the nearest ancestor in the table declares.
    static std::string hidden_of_ancestor(Ruru_Type* t)
    {
        // Starts at the parent, never at `t` itself, and climbs until a table row with a hidden
        // member matches. For BeeThree, FM has none, so the climb goes on to StkInstrument and
        // gives "@Instrmnt_data".
        for (Ruru_Type* a = t->parent; a; a = a->parent)
            for (const Registered& r : k_order)
                if (r.hidden && a->name == r.name) return r.hidden;
        return "";
    }

    // Declared before the engine, so it is constructed first and destroyed after it.
    LogCapture capture;
    Ruru_Engine engine;
    t_RRUINT m_prev_rate = 0;
};

TEST_F(StkRegistrationOrder, TheModulesClassesStandInOrderWithParentsAndHiddenMembers)
{
    // Every type made from the module's first class on, in the order the
    // type system made its records.
    Ruru_Type* first = engine.compiler().env->global()->lookup_type("StkInstrument", 1);
    // The walk below starts from this record, so nothing can be checked without it.
    ASSERT_NE(first, nullptr);
    std::vector<std::string> made;
    // The links chain records of several kinds. The cast keeps the types and passes over the rest,
    // and the walk ends at a null link or one without a record.
    for (Ruru_Record_Link* link = first; link && link->record_self; link = link->record_next)
        if (auto* t = dynamic_cast<Ruru_Type*>(link->record_self)) made.push_back(t->name);
    // Index just past the last match. StkInstrument is found at 0, so BandedWG is looked for from
    // 1 on.
    size_t at = 0;
    for (const Registered& r : k_order) {
        // Other types may stand between two rows, but a class made earlier than its row says lies
        // before `at` and is not found.
        auto it = std::find(made.begin() + static_cast<long>(at), made.end(), r.name);
        // Must stop the test: with no match there is no position from which to search for the next
        // row.
        ASSERT_NE(it, made.end()) << r.name << " missing or out of order";
        at = static_cast<size_t>(it - made.begin()) + 1;

        Ruru_Type* t = engine.compiler().env->global()->lookup_type(r.name, 1);
        ASSERT_NE(t, nullptr) << r.name;
        ASSERT_NE(t->parent, nullptr) << r.name;
        EXPECT_EQ(t->parent->name, r.parent) << r.name;
        if (r.hidden) {
            // Looks only in the class's own members, so an inherited one of the same name would
            // not satisfy it.
            Ruru_Value* v = own(t, r.hidden);
            ASSERT_NE(v, nullptr) << r.name;
            EXPECT_EQ(v->type->name, "int") << r.name;
        } else {
            // It uses its ancestor's member and declares none.
            EXPECT_EQ(own(t, "@" + std::string(r.name) + "_data"), nullptr) << r.name;
            // These belong to the four table classes that declare a hidden member and also have
            // children.
            for (const char* inherited : {"@Instrmnt_data", "@Envelope_data", "@WvIn_data", "@BLT_data"})
                EXPECT_EQ(own(t, inherited), nullptr) << r.name << " " << inherited;
            // The loop above showed that the class does not declare this name itself, so a hit
            // here has to come from an ancestor.
            EXPECT_NE(type_engine_find_value(t, hidden_of_ancestor(t)), nullptr) << r.name;
        }
    }
    // Checked first because the comparison below would also hold if both offsets were still
    // invalid.
    EXPECT_NE(Instrmnt_offset_data, RR_INVALID_OFFSET);
    EXPECT_EQ(FM_offset_data, Instrmnt_offset_data);
}

} // namespace
