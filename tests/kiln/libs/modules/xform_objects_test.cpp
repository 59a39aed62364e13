// The transform analyzers' native state: sizes, windows, frames, the
// FFT -> IFFT, DCT -> IDCT and Flip -> pilF chains, and failed allocations.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ruru_array.h"
#include "ruru_instantiate.h"
#include "uana_xform_objects.h"

namespace {

using Floats = std::vector<float>;

// Assigning the vector replaces whatever the constructor argument 8 set up, so the array ends up
// exactly as long as the values, down to length 0 for an empty list. The caller owns it and must
// keep it alive for as long as it passes the raw pointer on.
std::unique_ptr<Ruru_Array8> array_of(const std::vector<double>& values)
{
    auto a = std::make_unique<Ruru_Array8>(8);
    a->m_vector = values;
    return a;
}

// Makes library buffers fail while it lives.
struct BufferFailure {
    // The hook answers true for rr_alloc_buffer and false for other sites. The destructor clears
    // the hook instead of putting back an earlier one, so two of these must not be nested.
    BufferFailure() { g_alloc_fails = [](rr_alloc_site site) { return site == rr_alloc_buffer; }; }
    ~BufferFailure() { g_alloc_fails = nullptr; }
};

// Runs the callable between the start and the end of one stderr capture and returns the text.
// gtest allows one stderr capture at a time, so calls must not be nested. Where a test drops the
// result, the call just keeps expected messages out of the test output.
std::string stderr_of(const std::function<void()>& run)
{
    testing::internal::CaptureStderr();
    run();
    return testing::internal::GetCapturedStderr();
}

// Two sines whose periods do not fit the frame sizes used below, so a result shifted by a sample
// or taken from the wrong frame differs visibly. The amplitudes add up to at most 0.8.
double signal(long t) { return 0.5 * std::sin(0.05 * t) + 0.3 * std::sin(0.31 * t + 1); }

// A request that is not a power of two goes up to the next one, as 300 to 512 and 513 to 1024,
// while 2 and 1024 stay as they are. With no window set, the window size and the ring follow the
// rounded size, not the one asked for.
TEST(XformObjects, FftSizesAreRaisedToPowersOfTwo)
{
    FFT_object fft;
    EXPECT_EQ(fft.m_size, 512);
    EXPECT_EQ(fft.m_window_size, 512);
    EXPECT_EQ(fft.m_ring.size(), 512);
    const std::pair<long, t_RRINT> cases[] = {{300, 512}, {513, 1024}, {2, 2}, {3, 4}, {1024, 1024}};
    for (auto [asked, got] : cases) {
        EXPECT_EQ(fft.resize(asked), 1);
        EXPECT_EQ(fft.m_size, got) << asked;
        EXPECT_EQ(fft.m_window_size, got) << asked;
        EXPECT_EQ(fft.m_ring.size(), got) << asked;
    }
    IFFT_object ifft;
    EXPECT_EQ(ifft.resize(300), 1);
    EXPECT_EQ(ifft.m_size, 512);
    EXPECT_EQ(ifft.m_ring.size(), 512);
}

TEST(XformObjects, FftOfImpulseAndConstant)
{
    FFT_object fft;
    fft.resize(8);
    for (float s : {1, 0, 0, 0, 0, 0, 0, 0}) fft.put(s);
    fft.transform();
    const t_RRCOMPLEX impulse[] = {{0.125, 0.125}, {0.125, 0}, {0.125, 0}, {0.125, 0}};
    for (int k = 0; k < 4; k++) {
        EXPECT_NEAR(fft.m_spectrum[k].re, impulse[k].re, 1e-7) << k;
        EXPECT_NEAR(fft.m_spectrum[k].im, impulse[k].im, 1e-7) << k;
    }
    // Eight puts replace the whole ring, so nothing of the impulse is left. The mean of eight ones
    // is 1, and their alternating sum, kept in the im of entry 0, is 0.
    for (int i = 0; i < 8; i++) fft.put(1);
    fft.transform();
    EXPECT_NEAR(fft.m_spectrum[0].re, 1, 1e-7);
    EXPECT_NEAR(fft.m_spectrum[0].im, 0, 1e-7);
    for (int k = 1; k < 4; k++) EXPECT_NEAR(std::hypot(fft.m_spectrum[k].re, fft.m_spectrum[k].im), 0, 1e-7);
}

TEST(XformObjects, ShortWindowTakesTheNewestSamplesAndPads)
{
    Flip_object flip;
    flip.resize(8);
    const auto win = array_of({1, 0.5, 0.5, 1});
    EXPECT_EQ(flip.window(win.get(), 4), 1);
    EXPECT_EQ(flip.m_window_size, 4);
    // Ten puts into a ring of 8 leave 3 to 10, and the window of 4 takes the newest four. 7, 8, 9,
    // 10 times 1, 0.5, 0.5, 1 gives 7, 4, 4.5, 10 at the start of the frame, and the other four
    // places are zero.
    for (int i = 1; i <= 10; i++) flip.put(static_cast<SAMPLE>(i));
    flip.transform();
    EXPECT_EQ(Floats(flip.m_buffer, flip.m_buffer + 8), (Floats{7, 4, 4.5f, 10, 0, 0, 0, 0}));
    // No window: the whole size again; a later size change keeps a set window.
    EXPECT_EQ(flip.window(nullptr, 0), 1);
    EXPECT_EQ(flip.m_window_size, 8);
    flip.window(win.get(), 4);
    flip.resize(16);
    EXPECT_EQ(flip.m_window_size, 4);
}

// A window longer than the size is kept whole, when set and when the size
// shrinks under it: frames stay inside their buffers, shaped by its first
// size values (with a line, once), and a size that fits it again uses all
// of it.
TEST(XformObjects, LongWindowIsKeptWholeAndFramesStayInsideTheSize)
{
    const auto long_window = array_of(std::vector<double>(16, 2.0));
    FFT_object fft;
    fft.resize(8);
    fft.window(long_window.get(), 16);
    EXPECT_EQ(fft.m_window_size, 16);
    EXPECT_EQ(fft.m_ring.size(), 8);
    for (int i = 0; i < 20; i++) fft.put(1);
    // Both transforms run inside one capture, so the exact match below also shows that the second
    // one prints nothing.
    const std::string err = stderr_of([&] {
        fft.transform();
        fft.transform();
    });
    EXPECT_EQ(err, "[ruru](FFT): window of 16 longer than the size 8 ... using its first 8 values!\n");
    // Each input of 1 is shaped by a window value of 2, and the forward scaling turns the sum of
    // 16 over 8 samples into 2.
    EXPECT_NEAR(fft.m_spectrum[0].re, 2, 1e-6);

    Flip_object flip;
    flip.resize(8);
    const auto ramp = array_of({1, 2, 3, 4, 5, 6, 7, 8});
    flip.window(ramp.get(), 8);
    // Shrinking changes the ring to 4 but leaves the window at 8. With ones as input, the frame
    // shows directly which window values were used: 1 to 4 here, and 1 to 8 after the size goes
    // back up, which would fail if the shrink had cut the window.
    flip.resize(4);
    EXPECT_EQ(flip.m_window_size, 8);
    EXPECT_EQ(flip.m_ring.size(), 4);
    for (int i = 0; i < 4; i++) flip.put(1);
    stderr_of([&] { flip.transform(); });
    EXPECT_EQ(Floats(flip.m_buffer, flip.m_buffer + 4), (Floats{1, 2, 3, 4}));
    flip.resize(8);
    EXPECT_EQ(flip.m_ring.size(), 8);
    for (int i = 0; i < 8; i++) flip.put(1);
    EXPECT_EQ(stderr_of([&] { flip.transform(); }), "");
    EXPECT_EQ(Floats(flip.m_buffer, flip.m_buffer + 8), (Floats{1, 2, 3, 4, 5, 6, 7, 8}));

    IFFT_object ifft;
    ifft.resize(4);
    ifft.window(long_window.get(), 16);
    EXPECT_EQ(ifft.m_window_size, 16);
    // Two complex entries describe four samples. A constant part of 1 comes back as four ones,
    // because the inverse does not divide, and the window makes them 2.
    const t_RRCOMPLEX bins[] = {{1, 0}, {0, 0}};
    stderr_of([&] { ifft.transform(bins, 2); });
    EXPECT_EQ(Floats(ifft.m_frame, ifft.m_frame + 4), (Floats{2, 2, 2, 2}));
}

// Sizes beyond the class's limit are refused with a line; the size in
// force stays, and so do its buffers.
TEST(XformObjects, SizesAboveTheLimitAreRefused)
{
    struct Case {
        std::unique_ptr<Xform_Object> object;
        long limit;
    };
    Case cases[] = {{std::make_unique<FFT_object>(), k_most_transform_size},
                    {std::make_unique<IFFT_object>(), k_most_transform_size},
                    {std::make_unique<Flip_object>(), k_most_transform_size},
                    {std::make_unique<UnFlip_object>(), k_most_transform_size},
                    {std::make_unique<DCT_object>(), k_most_matrix_size},
                    {std::make_unique<IDCT_object>(), k_most_matrix_size}};
    for (Case& c : cases) {
        Xform_Object& x = *c.object;
        // One size just above the limit and the largest signed 32-bit value, whose next power of
        // two would no longer fit that type.
        for (long size : {c.limit + 1, 2147483647L}) {
            const std::string err = stderr_of([&] { EXPECT_EQ(x.resize_within(size), 0) << x.m_name; });
            EXPECT_EQ(err, std::string("[ruru]: ") + x.m_name + " size " + std::to_string(size) + " above the limit " +
                               std::to_string(c.limit) + " ... ignored!\n");
            // 512 is the size each of these objects has from construction, so finding it here
            // shows that the refusal came before the old size or buffers were touched.
            EXPECT_EQ(x.m_size, 512) << x.m_name;
            EXPECT_TRUE(x.has_buffers()) << x.m_name;
        }
    }
    // An inverse analyzer given more values than its limit allows keeps its
    // size and takes the values it holds.
    IDCT_object idct;
    // Ten values more than the limit, so growing to fit the input would need a refused size. The
    // object must stay at 512 even though the input is much longer.
    std::vector<double> many(static_cast<size_t>(k_most_matrix_size) + 10, 0.0);
    many[0] = 1.0;
    stderr_of([&] { idct.transform(many.data(), static_cast<long>(many.size())); });
    EXPECT_EQ(idct.m_size, 512);
}

TEST(XformObjects, EmptyWindowArrayIsIgnoredWithAMessage)
{
    FFT_object fft;
    fft.resize(8);
    const auto empty = array_of({});
    // An empty window counts as success, unlike a failed allocation, and leaves the earlier state
    // of no window at size 8. The ones put in afterwards are therefore unshaped and average to 1.
    const std::string err = stderr_of([&] { EXPECT_EQ(fft.window(empty.get(), 0), 1); });
    EXPECT_EQ(err, "[ruru](FFT): ignoring a window of length 0...\n");
    EXPECT_EQ(fft.m_window_size, 8);
    EXPECT_EQ(fft.m_ring.size(), 8);
    for (int i = 0; i < 8; i++) fft.put(1);
    fft.transform();
    EXPECT_NEAR(fft.m_spectrum[0].re, 1, 1e-7);
}

// FFT -> IFFT without windows: hop = size gives the input back, delayed by
// one size; hop = size / 2 gives twice the input where frames overlap.
TEST(XformObjects, FftToIfftRoundTrip)
{
    for (long hop_divisor : {1, 2}) {
        const long size = 64, hop = size / hop_divisor, total = 8 * size;
        FFT_object fft;
        IFFT_object ifft;
        fft.resize(size);
        ifft.resize(size);
        std::vector<double> out;
        for (long t = 0; t < total; t++) {
            // The order inside a step sets the delay: transform, then take, then put. At t = 64
            // with hop 64 the ring holds samples 0 to 63, so the take returns sample 0, exactly
            // one size late. Putting first would move the frame on by one sample.
            if (t > 0 && t % hop == 0) {
                fft.transform();
                // The count is in complex entries, half the size, since entry 0 carries both the
                // constant and the half-rate part.
                ifft.transform(fft.m_spectrum, size / 2);
            }
            out.push_back(ifft.take());
            fft.put(static_cast<SAMPLE>(signal(t)));
        }
        // At hop 32 each output sample is the sum of two frames: at t = 64 the frame made at 32
        // adds its second half to the first half of the new one, and both hold sample 0. The
        // factor is therefore the hop divisor. Starting at 128 leaves out the first frames.
        for (long t = 2 * size; t < total; t++)
            EXPECT_NEAR(out[t], hop_divisor * signal(t - size), 1e-5) << "hop " << hop << " at " << t;
    }
}

TEST(XformObjects, DctToIdctAndFlipToPilFReproduceTheInput)
{
    // 48 is not a power of two, and these four classes must use it as it is. If one of them
    // rounded it up, the frames would no longer line up with the hop of 48.
    const long size = 48, total = 6 * size;
    DCT_object dct;
    IDCT_object idct;
    Flip_object flip;
    UnFlip_object unflip;
    for (Xform_Object* x : std::initializer_list<Xform_Object*>{&dct, &idct, &flip, &unflip}) x->resize(size);
    std::vector<double> via_dct, via_flip, coefficients(size), samples(size);
    for (long t = 0; t < total; t++) {
        if (t > 0 && t % size == 0) {
            dct.transform();
            // The inverse takes doubles while the forward buffers hold single-precision samples,
            // so each frame is copied and widened before it is passed on.
            coefficients.assign(dct.m_coefficients, dct.m_coefficients + size);
            idct.transform(coefficients.data(), size);
            flip.transform();
            samples.assign(flip.m_buffer, flip.m_buffer + size);
            unflip.transform(samples.data(), size);
        }
        via_dct.push_back(idct.take());
        via_flip.push_back(unflip.take());
        dct.put(static_cast<SAMPLE>(signal(t)));
        flip.put(static_cast<SAMPLE>(signal(t)));
    }
    for (long t = size; t < total; t++) {
        EXPECT_NEAR(via_dct[t], signal(t - size), 1e-4) << t;
        EXPECT_NEAR(via_flip[t], signal(t - size), 1e-6) << t;
    }
}

TEST(XformObjects, InverseAnalyzersGrowToTheirInputAndPadShortOnes)
{
    UnFlip_object unflip;
    std::vector<double> short_frame(256, 1.0);
    // 256 values do not shrink the object: it stays at 512, index 255 holds the last value given
    // and index 256 is the first padded zero. The 1024 values that follow do make it grow.
    unflip.transform(short_frame.data(), 256);
    EXPECT_EQ(unflip.m_size, 512);
    EXPECT_EQ(unflip.m_buffer[255], 1.0f);
    EXPECT_EQ(unflip.m_buffer[256], 0.0f);
    std::vector<double> long_frame(1024, 1.0);
    unflip.transform(long_frame.data(), 1024);
    EXPECT_EQ(unflip.m_size, 1024);

    IFFT_object ifft;
    std::vector<t_RRCOMPLEX> bins(512, t_RRCOMPLEX{0, 0});
    // 512 complex entries stand for 1024 samples, so the default size of 512 has to double.
    ifft.transform(bins.data(), 512);
    EXPECT_EQ(ifft.m_size, 1024);

    // Each complex entry gives the IDCT two coefficients.
    IDCT_object idct;
    idct.resize(4);
    const t_RRCOMPLEX pairs[] = {{4, 0}, {0, 0}, {0, 0}};
    // Three pairs make six coefficients, so the size grows from 4 to 6 with no rounding to 8. The
    // first coefficient alone gives a constant frame, divided by the size: 4 / 6.
    idct.transform(pairs, 3);
    EXPECT_EQ(idct.m_size, 6);
    for (int i = 0; i < 6; i++) EXPECT_NEAR(idct.m_frame[i], 4.0 / 6, 1e-6) << i;
}

TEST(XformObjects, FailedResizeLeavesNoBuffersAndFramesAreSkipped)
{
    FFT_object fft;
    IFFT_object ifft;
    DCT_object dct;
    IDCT_object idct;
    std::string err;
    {
        // The inner block ends the failure before the recovery at the end of the test, where
        // resize(8) needs working allocation.
        BufferFailure fail;
        err = stderr_of([&] {
            EXPECT_EQ(fft.resize(1024), 0);
            EXPECT_EQ(ifft.resize(1024), 0);
            EXPECT_EQ(dct.resize(100), 0);
            EXPECT_EQ(idct.resize(100), 0);
        });
    }
    EXPECT_EQ(err, "[ruru]: FFT failed to allocate 1024, 512 buffers...\n"
                   "[ruru]: IFFT failed to allocate 512, 1024 buffers...\n"
                   "[ruru]: DCT failed to allocate 100, 50 buffers...\n"
                   "[ruru]: IDCT failed to allocate 100, 100, 100x100 buffers...\n");
    for (Xform_Object* x : std::initializer_list<Xform_Object*>{&fft, &ifft, &dct, &idct}) {
        EXPECT_EQ(x->m_size, 0) << x->m_name;
        EXPECT_FALSE(x->has_buffers()) << x->m_name;
    }
    // Samples can still arrive after a failed resize, so put must cope with an object that has no
    // ring storage.
    for (int i = 0; i < 10; i++) fft.put(1);
    err = stderr_of([&] {
        fft.transform();
        ifft.transform();
        dct.transform();
        idct.transform();
    });
    EXPECT_EQ(err, "[ruru]: FFT failure due to NULL buffer...\n[ruru]: IFFT failure due to NULL buffer...\n"
                   "[ruru]: DCT failure due to NULL buffer...\n[ruru]: IDCT failure due to NULL buffer...\n");
    // With no buffers, the inverse side yields silence.
    EXPECT_EQ(ifft.take(), 0.0f);
    // A later resize recovers.
    EXPECT_EQ(fft.resize(8), 1);
    EXPECT_TRUE(fft.has_buffers());
}

TEST(XformObjects, FailedWindowLeavesNoWindow)
{
    FFT_object fft;
    const auto win = array_of({1, 1});
    // Declared after the object and the array, so both are built while allocation still works. The
    // expected line names 512, the size in force, although the window asked for has 2 values.
    BufferFailure fail;
    const std::string err = stderr_of([&] { EXPECT_EQ(fft.window(win.get(), 2), 0); });
    EXPECT_EQ(err, "[ruru]: FFT failed to allocate 512xSAMPLE window...\n");
    EXPECT_EQ(fft.m_window, nullptr);
    EXPECT_EQ(fft.m_window_size, 0);
}

} // namespace
