// The modules "xform" and "extract" as the language sees them: classes and
// their hidden members, and the Windowing functions' shared storage.
#include <gtest/gtest.h>

#include "lib_fixture.h"
#include "ruru_array.h"
#include "ruru_instantiate.h"
#include "uana_extract.h"
#include "uana_xform.h"

namespace {

class AnalyzerLibTest : public LibTest {
protected:
    void SetUp() override
    {
        LibTest::SetUp();
        import_base(t_array); // the type of Windowing's shared array
        ASSERT_EQ(xform_query(&m_xform_record), 1u) << log();
        ASSERT_EQ(extract_query(&m_extract_record), 1u) << log();
        ASSERT_EQ(env->class_def, nullptr) << "every class is closed";
    }

    // One Windowing call with the size as its argument block.
    Ruru_Array8* windowing(void (*fn)(void*, Ruru_DL_Return*, Ruru_VM_Shred*), t_RRINT size)
    {
        t_RRBYTE args[sz_WORD];
        t_RRBYTE* at = args;
        rr_push_int(at, size);
        Ruru_DL_Return ret{};
        fn(args, &ret, nullptr);
        return static_cast<Ruru_Array8*>(ret.v_object);
    }

    Ruru_DL_Query m_xform_record;
    Ruru_DL_Query m_extract_record;
};

TEST_F(AnalyzerLibTest, ClassesAndHiddenMembers)
{
    struct Case {
        const char* name;
        const char* hidden; // null: none
    };
    const Case cases[] = {
        {"FFT", "@FFT_data"},         {"IFFT", "@IFFT_data"},         {"Flip", "@Flip_data"},
        {"pilF", "@UnFlip_data"},     {"DCT", "@DCT_data"},           {"IDCT", "@IDCT_data"},
        {"FeatureCollector", nullptr}, {"Centroid", nullptr},         {"Flux", "@Flux_data"},
        {"RMS", nullptr},             {"RollOff", "@RollOff_data"},   {"AutoCorr", "@AutoCorr_data"},
        {"XCorr", "@XCorr_data"},     {"ZeroX", "@ZeroX_data"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Ruru_Type* t = type(k.name);
        ASSERT_NE(t, nullptr);
        ASSERT_NE(t->parent, nullptr);
        EXPECT_EQ(t->parent->name, "UAna");
        ASSERT_NE(t->ugen_info, nullptr);
        EXPECT_NE(t->ugen_info->tock, nullptr);
        if (k.hidden) {
            EXPECT_NE(member_type(t, k.hidden), nullptr);
        }
    }
    // Windowing is recorded for the loader, not imported directly.
    ASSERT_EQ(m_xform_record.classes.size(), 1u);
    EXPECT_EQ(m_xform_record.classes[0]->name, "Windowing");
    EXPECT_EQ(m_xform_record.classes[0]->sfuns.size(), 5u);
}

TEST_F(AnalyzerLibTest, WindowingSharesOneArray)
{
    Ruru_Array8* hann = windowing(Windowing_hann, 8);
    ASSERT_NE(hann, nullptr);
    Ruru_Array8* hamming = windowing(Windowing_hamming, 4);
    EXPECT_EQ(hann, hamming);
    EXPECT_EQ(hamming->m_vector, (std::vector<double>{0.08f, 0.54f, 1, 0.54f}));
    EXPECT_EQ(windowing(Windowing_hann, 0), nullptr);
    EXPECT_EQ(windowing(Windowing_hann, -3), nullptr);
}

// The scratch buffer only grows, and its capacity changes only once the
// bigger buffer exists: a failed growth reports the capacity still in force.
TEST_F(AnalyzerLibTest, WindowingScratchGrowsAndSurvivesAFailedGrowth)
{
    ASSERT_NE(windowing(Windowing_triangle, 20000), nullptr);
    EXPECT_EQ(windowing_scratch_size(), 20000);
    ASSERT_NE(windowing(Windowing_triangle, 100), nullptr);
    EXPECT_EQ(windowing_scratch_size(), 20000);

    g_alloc_fails = [](rr_alloc_site site) { return site == rr_alloc_buffer; };
    LogCapture::mark();
    Ruru_Array8* failed = windowing(Windowing_hann, 30000);
    const std::string err = LogCapture::since_mark();
    g_alloc_fails = nullptr;
    EXPECT_EQ(failed, nullptr);
    EXPECT_EQ(err, "[ruru](Windowing): OutOfMemoryException (allocating FLOAT[20000])\n");
    EXPECT_EQ(windowing_scratch_size(), 20000);
    Ruru_Array8* small = windowing(Windowing_rectangle, 3);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->m_vector, (std::vector<double>{1, 1, 1}));
    ASSERT_NE(windowing(Windowing_hann, 30000), nullptr);
    EXPECT_EQ(windowing_scratch_size(), 30000);
}

} // namespace
