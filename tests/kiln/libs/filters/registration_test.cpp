// What filter_query puts into the language: classes, parents, channel
// counts, the module's rate, deprecated names and the native records'
// lifetime.
#include <cmath>

#include "filter_fixture.h"

namespace {

TEST_F(FilterTest, ClassesAndParents)
{
    const std::pair<const char*, const char*> rows[] = {
        {"FilterBasic", "UGen"}, {"BPF", "FilterBasic"},    {"BRF", "FilterBasic"}, {"LPF", "FilterBasic"},
        {"HPF", "FilterBasic"},  {"ResonZ", "FilterBasic"}, {"BiQuad", "UGen"},     {"Teabox", "FilterBasic"},
    };
    for (const auto& [name, parent] : rows) {
        Ruru_Type* t = type(name);
        ASSERT_NE(t, nullptr) << name;
        ASSERT_NE(t->parent, nullptr) << name;
        EXPECT_EQ(t->parent->name, parent) << name;
        ASSERT_NE(t->ugen_info, nullptr) << name;
        EXPECT_EQ(t->ugen_info->num_ins, 1u) << name;
        EXPECT_EQ(t->ugen_info->num_outs, 1u) << name;
    }
}

TEST_F(FilterTest, ModuleKeepsTheQueryRecordsRate)
{
    EXPECT_EQ(rr_filter::g_srate, 16000u);
    EXPECT_EQ(rr_filter::g_radians_per_sample, 6.283185307179586 / 16000);
    EXPECT_EQ(biquad_state(make("BiQuad"))->srate, 16000u);
}

TEST_F(FilterTest, DeprecatedBiquadNamesBiQuad)
{
    EXPECT_EQ(type("biquad"), type("BiQuad"));
    EXPECT_NE(log().find("deprecated: 'biquad' --> use: 'BiQuad'..."), std::string::npos) << log();
}

TEST_F(FilterTest, HiddenMembersHoldTheNativeRecords)
{
    ASSERT_NE(FilterBasic_offset_data, RR_INVALID_OFFSET);
    ASSERT_NE(biquad_offset_data, RR_INVALID_OFFSET);
    EXPECT_EQ(member_type(type("FilterBasic"), "@FilterBasic_data"), t_int);
    EXPECT_EQ(member_type(type("BiQuad"), "@biquad_data"), t_int);
    for (const char* cls : {"BPF", "BRF", "LPF", "HPF", "ResonZ", "Teabox"})
        EXPECT_NE(rr_load_ptr(make(cls)->data + FilterBasic_offset_data), nullptr) << cls;
    EXPECT_EQ(rr_load_ptr(make("FilterBasic")->data + FilterBasic_offset_data), nullptr);
    EXPECT_NE(biquad_state(make("BiQuad")), nullptr);
}

// The destructor frees the record (the leak checker sees it otherwise) and
// clears the member; a control then answers 0, a tick gives no sample, and
// a second destruction finds nothing to free.
TEST_F(FilterTest, DestructorFreesAndClearsTheRecord)
{
    for (const char* cls : {"BPF", "LPF", "ResonZ", "BiQuad"}) {
        Ruru_Object* obj = make(cls);
        run_destructors(obj);
        const bool biquad = std::string(cls) == "BiQuad";
        EXPECT_EQ(rr_load_ptr(obj->data + (biquad ? biquad_offset_data : FilterBasic_offset_data)), nullptr) << cls;
        EXPECT_EQ(value(obj, biquad ? "prad" : "Q", {2.0}), 0.0) << cls;
        bool valid = true;
        tick(obj, 1.0f, &valid);
        EXPECT_FALSE(valid) << cls;
    }
    Ruru_Object* box = make("Teabox");
    run_destructors(box);
    EXPECT_EQ(rr_load_ptr(box->data + FilterBasic_offset_data), nullptr);
    EXPECT_EQ(tick(box, 0.5f), 0.5f) << "Teabox passes its input through";
    EXPECT_EQ(value(box, "analog", {0}), 0.0);
}

} // namespace
