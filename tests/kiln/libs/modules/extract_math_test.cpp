// Features on the worked frames: centroid, RMS, roll-off, zero crossings,
// flux and correlation, with the correlation buffers' failure and regrowth.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ruru_array.h"
#include "ruru_instantiate.h"
#include "uana_extract_math.h"

namespace {

using Frame = std::vector<double>;

TEST(ExtractMath, ScalarFeaturesOnWorkedFrames)
{
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing. That is
        // also why each roll-off fraction has its own lambda.
        double (*feature)(const Frame&);
        Frame frame;
        double want;
    };
    auto centroid = [](const Frame& x) { return compute_centroid(x.data(), static_cast<long>(x.size())); };
    auto rms = [](const Frame& x) { return compute_rms(x.data(), static_cast<long>(x.size())); };
    auto zerox = [](const Frame& x) { return compute_zerox(x.data(), static_cast<long>(x.size())); };
    auto rolloff85 = [](const Frame& x) { return compute_rolloff(x.data(), static_cast<long>(x.size()), 0.85); };
    auto rolloff0 = [](const Frame& x) { return compute_rolloff(x.data(), static_cast<long>(x.size()), 0.0); };
    auto rolloff1 = [](const Frame& x) { return compute_rolloff(x.data(), static_cast<long>(x.size()), 1.0); };
    auto rolloff_over = [](const Frame& x) { return compute_rolloff(x.data(), static_cast<long>(x.size()), 1.5); };
    // A peak at index 2 of 4 has its centroid at 2 / 4 = 0.5, the value silence gets too. Roll-off
    // 0.85 of four ones needs a sum of 3.4, reached at index 3, so 3 / 4. Alternating ones change
    // sign three times, and the expected 3.5 includes the 0.5 that an empty frame also gives.
    const Case cases[] = {
        {"centroid of a peak at 2", centroid, {0, 0, 1, 0}, 0.5},
        {"centroid of DC", centroid, {1, 0, 0, 0}, 0},
        {"centroid of silence", centroid, {0, 0, 0, 0}, 0.5},
        {"rms of alternating ones", rms, {1, -1, 1, -1}, 1},
        {"rms of 3, 4", rms, {3, 4}, std::sqrt(12.5)},
        {"rolloff 0.85 of flat", rolloff85, {1, 1, 1, 1}, 0.75},
        {"rolloff 0 of flat", rolloff0, {1, 1, 1, 1}, 0},
        {"rolloff 1 of a low frame", rolloff1, {1, 1, 0, 0}, 0.25},
        {"rolloff above 1 is taken as 1", rolloff_over, {1, 1, 0, 0}, 0.25},
        {"zero crossings of alternating", zerox, {1, -1, 1, -1}, 3.5},
        {"zero crossings of a ramp from 0", zerox, {0, 1, 2}, 0.5},
        {"zero crossings of nothing", zerox, {}, 0.5},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(c.feature(c.frame), c.want) << c.name;
    // A length of 0 gives NaN here, unlike for zero crossings. NaN equals nothing, not even
    // itself, so these two cannot sit in the table above.
    EXPECT_TRUE(std::isnan(compute_centroid(nullptr, 0)));
    EXPECT_TRUE(std::isnan(compute_rms(nullptr, 0)));
}

TEST(ExtractMath, FluxComparesSuccessiveNormalisedFrames)
{
    Flux_State flux;
    // Divided by their length of 5, a and b become {0.6, 0.8, 0} and {0, 0.8, 0.6}. They differ by
    // 0.6 in the first and last places, which gives the square root of 0.72 below.
    const Frame a{3, 4, 0}, b{0, 4, 3}, longer{1, 1, 1, 1};
    EXPECT_EQ(flux.next(a.data(), 3), 0.0) << "the first frame";
    EXPECT_NEAR(flux.next(b.data(), 3), std::sqrt(0.6 * 0.6 + 0.6 * 0.6), 1e-12);
    EXPECT_EQ(flux.next(b.data(), 3), 0.0) << "an identical frame";
    flux.reset();
    EXPECT_EQ(flux.next(a.data(), 3), 0.0) << "the first frame after reset";
    // The frame after a reset is compared with that frame, not an older one.
    EXPECT_NEAR(flux.next(a.data(), 3), 0.0, 1e-12);
    EXPECT_EQ(flux.next(longer.data(), 4), 0.0) << "a new frame length starts over";
    // The four ones were kept as 0.5 each, so every one of the four differences is 0.5 and the
    // flux is 1.
    EXPECT_NEAR(flux.next(Frame{1, 0, 0, 0}.data(), 4), std::sqrt(0.25 + 3 * 0.25), 1e-12);
    // Negative values count as 0; silence normalises to zeros.
    Flux_State quiet;
    // A silent first frame has length 0 and must be stored as zeros, not NaN, for the next
    // comparison to give a number.
    quiet.next(Frame{0, 0}.data(), 2);
    // The -1 still counts in the length, the square root of 5, and only then becomes 0. Dropping
    // it first would give 1 instead of about 0.894.
    EXPECT_NEAR(quiet.next(Frame{-1, 2}.data(), 2), 2 / std::sqrt(5.0), 1e-12);
}

TEST(ExtractMath, CorrelationLagsAndScaling)
{
    Corr_Object corr;
    Ruru_Array8 out(8);
    const Frame f{1, 2, 3}, g{0, 1, 0.5};
    // Both frames and the result are passed in by the caller; corr keeps its work buffers and its
    // normalize setting from one call to the next.
    ASSERT_TRUE(corr.compute(f.data(), 3, g.data(), 3, out));
    // numpy.correlate([1, 2, 3], [0, 1, 0.5], "full")
    const Frame want{0.5, 2, 3.5, 3, 0};
    // The result has 3 + 3 - 1 = 5 lags with lag 0 in the middle: 1 * 0 + 2 * 1 + 3 * 0.5 = 3.5.
    // The first entry pairs only f[0] with g[2], giving 0.5.
    ASSERT_EQ(out.m_vector.size(), want.size());
    for (size_t i = 0; i < want.size(); i++) EXPECT_NEAR(out.m_vector[i], want[i], 1e-5) << i;

    corr.normalize = 1;
    ASSERT_TRUE(corr.compute(f.data(), 3, g.data(), 3, out));
    // The divisor is the sum of both frames' energies, 1 + 4 + 9 and 1 + 0.25, plus a small term
    // that keeps it above 0 for silent frames. The middle lag becomes about 3.5 / 15.25 = 0.23.
    const double energy = 1e-6 + 14 + 1.25;
    for (size_t i = 0; i < want.size(); i++) EXPECT_NEAR(out.m_vector[i], want[i] / energy, 1e-6) << i;

    // One value each: the product.
    const Frame one{2}, other{-3};
    corr.normalize = 0;
    ASSERT_TRUE(corr.compute(one.data(), 1, other.data(), 1, out));
    ASSERT_EQ(out.m_vector.size(), 1u);
    EXPECT_NEAR(out.m_vector[0], -6, 1e-5);
    // An empty frame gives fn + gn - 1 zeros.
    ASSERT_TRUE(corr.compute(nullptr, 0, f.data(), 3, out));
    EXPECT_EQ(out.m_vector, (Frame{0, 0}));
}

// A buffer's capacity changes only with its storage: after a failed
// allocation all three are gone (capacity 0), the frame is skipped and the
// next frame allocates again.
TEST(ExtractMath, CorrelationBuffersAfterAFailedAllocation)
{
    Corr_Object corr;
    EXPECT_EQ(corr.fcap, 1024);
    Ruru_Array8 out(8);
    // Old values in the result make the later check for an empty array meaningful: compute itself
    // has to clear it.
    out.m_vector = {9, 9};
    // Two frames of 1500 give 2999 lags, which need 4096 elements as the next power of two. That
    // is more than the initial 1024, so compute has to allocate.
    const Frame big(1500, 1.0);
    g_alloc_fails = [](rr_alloc_site site) { return site == rr_alloc_buffer; };
    testing::internal::CaptureStderr();
    EXPECT_FALSE(corr.compute(big.data(), 1500, big.data(), 1500, out));
    const std::string err = testing::internal::GetCapturedStderr();
    // The hook is global, so it is cleared before the checks; left in place it would also fail the
    // allocations further down.
    g_alloc_fails = nullptr;
    EXPECT_EQ(err, "[ruru]: Corr failed to allocate 4096-element buffer(s)...");
    EXPECT_EQ(corr.fbuf, nullptr);
    EXPECT_EQ(corr.fcap + corr.gcap + corr.ycap, 0);
    EXPECT_TRUE(out.m_vector.empty());

    const Frame f{1, 2, 3};
    ASSERT_TRUE(corr.compute(f.data(), 3, f.data(), 3, out));
    // Five lags round up to 8. The capacity grows from 0 to what this frame needs and does not
    // return to the initial 1024.
    EXPECT_EQ(corr.fcap, 8);
    EXPECT_NEAR(out.m_vector[2], 14, 1e-5);
    ASSERT_TRUE(corr.compute(big.data(), 1500, big.data(), 1500, out));
    EXPECT_EQ(corr.ycap, 4096);
    // Lag 0 sits at index 1500 - 1 and sums 1500 products of 1. The tolerance is wider because the
    // sum is, at about 7e-6 of the value.
    EXPECT_NEAR(out.m_vector[1499], 1500, 1e-2);
}

} // namespace
