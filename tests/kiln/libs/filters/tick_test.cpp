// Per-sample behaviour of the filters: silence until set, LPF's next value,
// memory that survives coefficient changes, the feedback guard, unusable
// settings, FilterBasic's complaint and the message functions.
#include <cmath>
#include <limits>

#include "filter_fixture.h"

namespace {

const char* const k_two_pole[] = {"BPF", "BRF", "LPF", "HPF", "ResonZ"};

TEST_F(FilterTest, UnsetFiltersAreSilentButResonZResonates)
{
    const std::vector<SAMPLE> input = {1.0f, -0.5f, 0.25f, 0.8f, 0.0f, -1.0f};
    for (const char* cls : {"BPF", "BRF", "LPF", "HPF"}) {
        Ruru_Object* f = make(cls);
        for (SAMPLE out : run(f, input, 64)) ASSERT_EQ(out, 0.0f) << cls;
    }
    Ruru_Object* z = make("ResonZ");
    const std::vector<SAMPLE> out = run(z, {1.0f}, 64);
    EXPECT_GT(out[0], 0.0f);
    EXPECT_NE(out[10], 0.0f);
}

TEST_F(FilterTest, LPFNextEntersExactlyOneSample)
{
    Ruru_Object* nexted = make("LPF");
    Ruru_Object* fed = make("LPF");
    for (Ruru_Object* f : {nexted, fed}) call(f, "set", {1200, 3});

    EXPECT_EQ(value(nexted, "next", {1.0}), 1.0);
    const std::vector<SAMPLE> by_next = run(nexted, {}, 128);
    EXPECT_EQ(value(nexted, "next"), 0.0);
    EXPECT_EQ(by_next, run(fed, {1.0f}, 128));

    // Added to the input, not in place of it.
    call(nexted, "next", {0.5});
    call(fed, "next", {0.0});
    EXPECT_EQ(run(nexted, {0.25f}, 64), run(fed, {0.75f}, 64));
}

// A control that leaves the setting as it was changes nothing: the memory
// is neither cleared nor touched.
TEST_F(FilterTest, ControlsKeepTheMemory)
{
    struct Row {
        const char* cls;
        std::vector<std::pair<const char*, double>> setup;
        const char* repeat;
        double value;
    };
    const Row rows[] = {
        {"BPF", {{"freq", 900}, {"Q", 3}}, "freq", 900},   {"BRF", {{"freq", 900}, {"Q", 3}}, "Q", 3},
        {"LPF", {{"freq", 900}, {"Q", 3}}, "freq", 900},   {"HPF", {{"freq", 900}, {"Q", 3}}, "Q", 3},
        {"ResonZ", {{"freq", 900}, {"Q", 3}}, "freq", 900}, {"BiQuad", {{"prad", 0.9}, {"pfreq", 900}}, "pfreq", 900},
        {"BiQuad", {{"zrad", 0.5}, {"zfreq", 900}}, "zrad", 0.5},
    };
    for (const Row& row : rows) {
        Ruru_Object* touched = make(row.cls);
        Ruru_Object* left = make(row.cls);
        for (Ruru_Object* f : {touched, left})
            for (const auto& [member, v] : row.setup) call(f, member, {v});
        run(touched, {1.0f, 0.5f}, 5);
        run(left, {1.0f, 0.5f}, 5);
        call(touched, row.repeat, {row.value});
        EXPECT_EQ(run(touched, {}, 32), run(left, {}, 32)) << row.cls << "." << row.repeat;
    }
}

TEST_F(FilterTest, ANewSettingWorksOnTheOldMemory)
{
    Ruru_Object* f = make("BPF");
    call(f, "set", {1000, 2});
    run(f, {1.0f}, 3);
    call(f, "freq", {3000});
    // Zero input: whatever comes out comes from the memory.
    const std::vector<SAMPLE> tail = run(f, {}, 4);
    EXPECT_NE(tail[0], 0.0f);
    EXPECT_NE(tail[3], 0.0f);
}

// The value a tick feeds back is kept only strictly between 1e-15 and 1e15
// in magnitude; the output itself is not guarded. Each filter's memory is
// loaded with the value through an input of that size and a0 = 1.
TEST_F(FilterTest, FeedbackGuardDropsTinyHugeAndNaNValues)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        float v;
        float kept;
    };
    const Row rows[] = {{1e-16f, 0}, {-1e-16f, 0}, {1e-15f, 0}, {2e-15f, 2e-15f}, {-3e-15f, -3e-15f},
                        {0.5f, 0.5f}, {5e14f, 5e14f}, {1e15f, 0}, {-2e15f, 0}, {nan, 0}};
    for (const char* cls : k_two_pole) {
        for (const Row& row : rows) {
            Ruru_Object* f = make(cls);
            FilterState* s = filter_state(f);
            s->a0 = 1;
            const SAMPLE out = tick(f, row.v);
            if (std::isnan(row.v)) EXPECT_TRUE(std::isnan(out)) << cls;
            else EXPECT_EQ(out, row.v) << cls << " passes its output on";
            EXPECT_EQ(s->y1, row.kept) << cls << " keeps " << row.v;
            tick(f, 0);
            EXPECT_EQ(s->y2, row.kept) << cls << " moves " << row.v;
        }
    }
    for (const Row& row : rows) {
        Ruru_Object* q = make("BiQuad");
        call(q, "b0", {row.v});
        const SAMPLE out = tick(q, 1.0f);
        if (std::isnan(row.v)) EXPECT_TRUE(std::isnan(out));
        else EXPECT_EQ(out, row.v);
        EXPECT_EQ(biquad_state(q)->y1, row.kept) << "BiQuad keeps " << row.v;
        // Feed the memory back out: y0 = -a1 y1.
        call(q, "b0", {0});
        call(q, "a1", {-1});
        EXPECT_EQ(tick(q, 0), row.kept);
    }
}

// BiQuad's two past inputs are not guarded, so its NaN passes through the
// feed-forward taps for two more samples; nothing stays in the feedback.
TEST_F(FilterTest, ANaNInputLeavesNoTrace)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const char* cls : {"BPF", "BRF", "LPF", "HPF", "ResonZ", "BiQuad"}) {
        Ruru_Object* f = make(cls);
        if (std::string(cls) == "BiQuad") {
            call(f, "prad", {0.9});
            call(f, "pfreq", {700});
        } else {
            call(f, "set", {700, 2});
        }
        EXPECT_TRUE(std::isnan(tick(f, nan))) << cls;
        const size_t taps = std::string(cls) == "BiQuad" ? 2 : 0;
        run(f, {}, taps);
        for (SAMPLE out : run(f, {1.0f}, 16)) ASSERT_TRUE(std::isfinite(out)) << cls;
    }
}

// A Q of 0 or a BPF at 0 Hz gives no usable coefficients: the filter is
// silent, its memory stays finite, and the next usable setting works as on
// a new filter.
TEST_F(FilterTest, UnusableSettingsSilenceTheFilterUntilAUsableOne)
{
    struct Row {
        const char* cls;
        double freq, Q;
    };
    const Row rows[] = {{"BPF", 1000, 0}, {"BPF", 0, 2},   {"BPF", 0, 0},    {"BRF", 1000, 0},
                        {"LPF", 1000, 0}, {"HPF", 1000, 0}, {"ResonZ", 1000, 0}};
    for (const Row& row : rows) {
        Ruru_Object* bad = make(row.cls);
        call(bad, "set", {row.freq, row.Q});
        const FilterState* s = filter_state(bad);
        EXPECT_EQ(s->a0, 0.0f) << row.cls << " " << row.freq << " " << row.Q;
        EXPECT_EQ(s->b1, 0.0f) << row.cls;
        EXPECT_EQ(s->b2, 0.0f) << row.cls;

        Ruru_Object* recovering = make(row.cls);
        call(recovering, "set", {row.freq, row.Q});
        call(recovering, "set", {2000, 3});
        Ruru_Object* fresh = make(row.cls);
        call(fresh, "set", {2000, 3});
        EXPECT_EQ(run(recovering, {1.0f}, 64), run(fresh, {1.0f}, 64)) << row.cls;

        for (SAMPLE out : run(bad, {1.0f, -1.0f, 0.5f}, 32)) ASSERT_EQ(out, 0.0f) << row.cls;
        EXPECT_TRUE(std::isfinite(s->y1) && std::isfinite(s->y2)) << row.cls;
    }
}

// With no sample rate the pole and zero angles are not numbers; the
// placements then leave the affected coefficient at 0.
TEST_F(FilterTest, BiQuadWithoutSampleRateKeepsFiniteCoefficients)
{
    Ruru_Object* q = make("BiQuad");
    biquad_state(q)->srate = 0;
    call(q, "prad", {0.5});
    call(q, "pfreq", {100});
    call(q, "zrad", {0.5});
    call(q, "zfreq", {100});
    EXPECT_EQ(value(q, "a1"), 0.0);
    EXPECT_EQ(value(q, "a2"), 0.25);
    EXPECT_EQ(value(q, "b1"), 0.0);
    EXPECT_EQ(value(q, "b2"), 0.25);
    for (SAMPLE out : run(q, {1.0f}, 16)) ASSERT_TRUE(std::isfinite(out));
}

TEST_F(FilterTest, BiQuadGains)
{
    const std::vector<SAMPLE> input = {1.0f, -0.5f, 0.25f, 0.75f};
    Ruru_Object* plain = make("BiQuad");
    EXPECT_EQ(run(plain, input, 4), input);

    const std::vector<SAMPLE> half = {0.5f, -0.25f, 0.125f, 0.375f};
    Ruru_Object* pregain = make("BiQuad");
    call(pregain, "pregain", {0.5});
    EXPECT_EQ(run(pregain, input, 4), half);
    Ruru_Object* a0 = make("BiQuad");
    call(a0, "a0", {0.5});
    EXPECT_EQ(run(a0, input, 4), half);
}

TEST_F(FilterTest, FilterBasicComplainsOncePerSampleAndOutputsNothing)
{
    Ruru_Object* f = make("FilterBasic");
    auto* ugen = static_cast<Ruru_UGen*>(f);
    ugen->m_current = 0.25f;
    LogCapture::mark();
    bool valid = false;
    const SAMPLE out = tick(f, 1.0f, &valid);
    const std::string once = LogCapture::since_mark();
    EXPECT_TRUE(valid);
    EXPECT_EQ(out, 0.25f) << "the tick writes no output";
    EXPECT_EQ(once, "FilterBasic.tick() --> FitlerBasic is virtual!\n");
    EXPECT_EQ(once.size(), 47u);

    ugen->m_current = 0;
    LogCapture::mark();
    for (int t = 1; t <= 3; t++) ugen->system_tick(t);
    const std::string thrice = LogCapture::since_mark();
    EXPECT_EQ(thrice, once + once + once);
    EXPECT_EQ(ugen->m_current, 0.0f);
}

TEST_F(FilterTest, MessagesAreRefused)
{
    for (const char* cls : {"FilterBasic", "BPF", "BRF", "LPF", "HPF", "ResonZ", "Teabox"}) {
        auto* ugen = static_cast<Ruru_UGen*>(make(cls));
        ASSERT_NE(ugen->pmsg, nullptr) << cls;
        EXPECT_FALSE(ugen->pmsg(ugen, "anything", nullptr, nullptr)) << cls;
    }
}

// Through the runtime's graph: gain applies after the tick, and the output
// of one filter feeds the next.
TEST_F(FilterTest, FiltersRunInTheGraph)
{
    Ruru_Object* direct = make("LPF");
    call(direct, "set", {1500, 2});
    const std::vector<SAMPLE> expected = run(direct, {0.5f}, 32);

    auto* step = static_cast<Ruru_UGen*>(make("Step"));
    auto* lpf = static_cast<Ruru_UGen*>(make("LPF"));
    auto* bq = static_cast<Ruru_UGen*>(make("BiQuad"));
    call(lpf, "set", {1500, 2});
    call(bq, "pregain", {2});
    bq->m_gain = 0.5f;
    ASSERT_TRUE(lpf->add(step, false));
    ASSERT_TRUE(bq->add(lpf, false));
    call(step, "next", {0.5});
    for (int t = 1; t <= 32; t++) {
        bq->system_tick(t);
        ASSERT_EQ(bq->m_current, expected[t - 1]) << "sample " << t;
        if (t == 1) call(step, "next", {0.0});
    }
    bq->remove(lpf);
    lpf->remove(step);
}

} // namespace
