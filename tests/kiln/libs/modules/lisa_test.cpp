// LiSa: looping, back-and-forth, fades, recording, voices and the checks
// that keep positions inside the buffer; a sweep of out-of-range settings
// must finish (under a watchdog) without touching memory outside.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <thread>

#include "lib_fixture.h"
#include "ugen_xxx_lisa.h"

namespace {

// A sampler with a buffer whose cell i holds i, so a voice's output is the
// position it read.
struct Ramp {
    explicit Ramp(double samples = 1000)
    {
        d.set_duration(samples);
        // The loop runs up to and including length, because the buffer has one extra cell after
        // the last sample. With 1000 samples the cells are 0..1000.
        for (t_RRINT i = 0; i <= d.length; i++) d.buffer[i] = static_cast<float>(i);
    }
    LiSa_Voice& v(int i = 0) { return d.voices[i]; }
    LiSaMulti_Data d;
};

} // namespace

TEST(LiSa, NewSamplerIsSilentWithNoVoices)
{
    LiSaMulti_Data d;
    EXPECT_EQ(d.getVoice(), -1);
    // Without a buffer the input is not passed through: 0.5 goes in and 0 comes out.
    EXPECT_EQ(d.tick(0.5f), 0.0f);
    d.clear(); // no buffer: nothing to clear
    EXPECT_EQ(d.set_duration(100), 100.0);
    EXPECT_EQ(d.maxVoices, 10);
    // The two ends are counted differently. Recording may run up to the length, 100, while a
    // voice's loop ends at the last index, 99.
    EXPECT_EQ(d.loopEndRec, 100);
    // Voice 199 is the last one. set_duration prepares it too, although only 10 voices are in use
    // by default.
    EXPECT_EQ(d.voices[199].loopEnd, 99);
    EXPECT_EQ(d.voices[199].rate, 1.0);
}

TEST(LiSa, VoicePaths)
{
    struct Case {
        const char* what;
        double start, end, rate, pos;
        int loop, bi;
        std::vector<double> expected; // outputs = positions read
    };
    // The far position shows why wrapping must not go round by round: (1e12 + 50 - 100) modulo 100
    // is 50, which lands on 150. At a turn the last position is read twice, as in 199, 199 or 100,
    // 100. A loop of length 0 stays where it is.
    const Case cases[] = {
        {"wraps 200.5 to 100.5", 100, 200, 1.5, 197.5, 1, 0, {197.5, 199, 100.5, 102}},
        {"backwards wraps under the start", 100, 200, -1, 101, 1, 0, {101, 100, 199, 198}},
        {"a far position folds in one step", 100, 200, 1, 1e12 + 50, 1, 0, {150, 151}},
        {"start equal to end holds there", 150, 150, 1, 0, 1, 0, {150, 150, 150}},
        {"back and forth turns at the end", 100, 200, 1, 198, 1, 1, {198, 199, 199, 198, 197}},
        {"back and forth turns at the start", 100, 200, -2, 102, 1, 1, {102, 100, 100, 102}},
        {"no loop stops at the buffer's end", 0, 999, 1, 997, 0, 0, {997, 998, 999, 0, 0}},
        {"no loop stops below 0", 0, 999, -1, 1, 0, 0, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Ramp r;
        LiSa_Voice& v = r.v();
        // With the end set first and then a start that does not lie after it, both keep the values
        // of the case, whatever the start was before.
        r.d.set_loopEnd(v, c.end);
        r.d.set_loopStart(v, c.start);
        v.rate = c.rate;
        // The position is written straight into the voice, past any check, so tick() itself has to
        // bring it back into the loop.
        v.playPos = c.pos;
        v.loop = c.loop;
        v.bi = c.bi;
        v.play = 1;
        std::vector<double> out;
        for (size_t i = 0; i < c.expected.size(); i++) out.push_back(r.d.tick(0));
        EXPECT_EQ(out, c.expected);
        // Turning round only flips the sign of the rate; its size must survive any number of
        // turns.
        if (c.bi) {
            EXPECT_EQ(std::fabs(v.rate), std::fabs(c.rate));
        }
    }
}

TEST(LiSa, NonLoopingVoiceStopsByItself)
{
    Ramp r(10);
    LiSa_Voice& v = r.v();
    v.loop = 0;
    v.play = 1;
    // Twelve ticks at the default rate of 1 are more than the 11 cells 0..10, so the voice runs
    // off the end and clears its own play flag.
    for (int i = 0; i < 12; i++) r.d.tick(0);
    EXPECT_EQ(v.play, 0);
}

TEST(LiSa, RampDownDuringRampUpTurnsRoundAndStops)
{
    Ramp r;
    // With 1 in each cell the output is the ramp's gain alone.
    for (t_RRINT i = 0; i <= r.d.length; i++) r.d.buffer[i] = 1;
    LiSa_Voice& v = r.v();
    // rampUp also starts the voice, so play need not be set separately.
    r.d.rampUp(v, 100);
    EXPECT_EQ(v.play, 1);
    for (int i = 0; i < 50; i++) EXPECT_NEAR(r.d.tick(0), i / 100.0, 1e-6);
    r.d.rampDown(v, 100);
    // After 50 of 100 steps up the gain is 0.5. The way down must begin at the same gain, with 50
    // steps still to go, or the output would jump.
    EXPECT_EQ(v.rampPos, 50);
    // The gains run from 0.50 down to 0.01, and after the last of them the voice stops by itself.
    for (int i = 0; i < 50; i++) EXPECT_NEAR(r.d.tick(0), (50 - i) / 100.0, 1e-6) << i;
    EXPECT_EQ(v.play, 0);
    EXPECT_EQ(r.d.tick(0), 0.0f);

    // A length of 0 or less counts as one sample.
    r.d.rampUp(v, -3);
    EXPECT_EQ(v.rampUpLength, 1);
    EXPECT_EQ(v.rampUpIncrement, 1);
}

TEST(LiSa, RecordingWrapsOrStopsAtLoopEndRec)
{
    LiSaMulti_Data d;
    d.set_duration(8);
    d.set_loopEndRec(4);
    d.record = 1;
    d.loopRec = 0;
    // Inputs 1 to 4 fill cells 0..3. The position then reaches loopEndRec, and without loopRec
    // recording ends there, so 5 and 6 are dropped.
    for (int i = 1; i <= 6; i++) d.tick(static_cast<SAMPLE>(i));
    EXPECT_EQ(d.record, 0);
    EXPECT_EQ(std::vector<float>(d.buffer, d.buffer + 6), (std::vector<float>{1, 2, 3, 4, 0, 0}));

    d.record = 1;
    d.loopRec = 1;
    // From here the old content stays in at half strength. Cell 1 held 2, so the second tick
    // stores 10 + 2 x 0.5 = 11.
    d.feedback = 0.5;
    d.tick(10); // recPos 4 >= loopEndRec wraps to 0: 10 + 1 x 0.5
    d.tick(10);
    EXPECT_EQ(d.buffer[0], 10.5f);
    EXPECT_EQ(d.buffer[1], 11.0f);
}

TEST(LiSa, VoicesGetVoiceAndMaxVoices)
{
    LiSaMulti_Data d;
    d.set_duration(10);
    for (int v : {0, 1, 2}) d.voices[v].play = 1;
    // Voices 0 to 2 are playing, so the lowest free index is 3.
    EXPECT_EQ(d.getVoice(), 3);
    const std::string err = stderr_of([&] { EXPECT_EQ(d.set_maxVoices(300), 200); });
    EXPECT_EQ(err, "LiSa: MAXVOICES limited to  200.\n");
    EXPECT_EQ(stderr_of([&] { EXPECT_EQ(d.set_maxVoices(-4), 0); }), "LiSa: maxVoices -4 below 0; using 0\n");
    // With a maximum of 0 there is no voice to hand out, even though most voices are idle.
    EXPECT_EQ(d.getVoice(), -1);
}

TEST(LiSa, DurationCapAndRefusal)
{
    LiSaMulti_Data d;
    // One sample over the limit is enough to be cut back to 44100000, and the result is the length
    // really in use.
    std::string err = stderr_of([&] { EXPECT_EQ(d.set_duration(44100001), 44100000.0); });
    EXPECT_EQ(err, "buffer size request too large, resizing\n");
    EXPECT_EQ(d.length, 44100000);
    d.set_duration(50);
    // A refused length leaves the buffer alone and returns the current 50, not the value asked
    // for.
    err = stderr_of([&] { EXPECT_EQ(d.set_duration(-10), 50.0); });
    EXPECT_NE(err.find("LiSa: cannot set a negative duration"), std::string::npos) << err;
    EXPECT_EQ(d.length, 50);
    // NaN fails each comparison, so a plain test for less than 0 would let it through. It must be
    // refused with a message like a negative length.
    err = stderr_of([&] { d.set_duration(std::nan("")); });
    EXPECT_EQ(d.length, 50);
    EXPECT_FALSE(err.empty());
}

TEST(LiSa, ValueAtReadsAndWritesInsideOnly)
{
    Ramp r(10);
    // Halfway between cells 2 and 3, the result is the mean of their values.
    EXPECT_EQ(r.d.valueAt(2.5), 2.5);
    // The last cell interpolates towards cell 0; the length itself is the extra cell.
    EXPECT_EQ(r.d.valueAt(9.5), 4.5);
    // Cell 9 holds 9 and cell 0 holds 0, so 9.5 above gives 4.5, while 10 reads the extra cell
    // directly.
    EXPECT_EQ(r.d.valueAt(10), 10);
    struct Case {
        double index;
        bool write;
    };
    // Reading 10.5 is refused because it lies past the extra cell, whereas a write drops the
    // fraction first, so 11 is the first whole index it refuses. NaN belongs to neither side of a
    // range and has to be caught as well.
    for (const Case& c : {Case{10.5, false}, Case{-0.5, false}, Case{11, true}, Case{-1, true}, Case{1e300, false},
                          Case{std::nan(""), false}, Case{std::nan(""), true}}) {
        SCOPED_TRACE(c.index);
        const std::string err = stderr_of([&] {
            // The sample comes first and the index second in set_valueAt.
            if (c.write) r.d.set_valueAt(7, c.index);
            else EXPECT_EQ(r.d.valueAt(c.index), 0);
        });
        EXPECT_EQ(err, c.write ? "LiSa: trying to put sample out of buffer range; ignoring\n"
                               : "LiSa: trying to grab sample out of buffer range; ignoring\n");
    }
    r.d.set_valueAt(7, 10.9); // truncates to the extra cell
    EXPECT_EQ(r.d.buffer[10], 7);
}

TEST(LiSa, PositionsAreKeptInsideTheBuffer)
{
    struct Case {
        const char* what;
        double value;
        t_RRINT expected;
        const char* message; // empty: none
    };
    // The length itself, 10, is a valid position, as it is the extra cell. Fractions are cut off,
    // not rounded: 5.7 becomes 5.
    const Case rec[] = {
        {"recPos inside", 5.7, 5, ""},
        {"recPos at the length", 10, 10, ""},
        {"recPos past the end", 11, 10, "LiSa: recPos 11.000000 outside the buffer (0..10); using 10\n"},
        {"recPos negative", -3, 0, "LiSa: recPos -3.000000 outside the buffer (0..10); using 0\n"},
    };
    for (const Case& c : rec) {
        SCOPED_TRACE(c.what);
        // Each case gets a new sampler, so no limit set by an earlier case can change the result.
        LiSaMulti_Data d;
        d.set_duration(10);
        // The setter returns the position it really used, which is how a caller learns that its
        // value was changed.
        EXPECT_EQ(stderr_of([&] { EXPECT_EQ(d.set_recPos(c.value), c.expected); }), c.message);
    }
    const Case end_rec[] = {
        {"loopEndRec inside", 4, 4, ""},
        {"loopEndRec past the end", 1e9, 10, "LiSa: loopEndRec 1000000000.000000 outside the buffer (0..10); using 10\n"},
        {"loopEndRec negative", -1, 0, "LiSa: loopEndRec -1.000000 outside the buffer (0..10); using 0\n"},
    };
    for (const Case& c : end_rec) {
        SCOPED_TRACE(c.what);
        LiSaMulti_Data d;
        d.set_duration(10);
        EXPECT_EQ(stderr_of([&] { EXPECT_EQ(d.set_loopEndRec(c.value), c.expected); }), c.message);
    }
}

TEST(LiSa, LoopStartNeverLiesAfterLoopEnd)
{
    LiSaMulti_Data d;
    d.set_duration(1000);
    LiSa_Voice& v = d.voices[0];
    // The documented clamps (a negative start, an end past the buffer) are silent.
    EXPECT_EQ(stderr_of([&] { EXPECT_EQ(d.set_loopStart(v, -5), 0); }), "");
    // 5000 becomes 999, the last index of 1000 samples, and not the length.
    EXPECT_EQ(stderr_of([&] { EXPECT_EQ(d.set_loopEnd(v, 5000), 999); }), "");
    // A loop end below 0 alone used to make the wrap spin for ever.
    EXPECT_EQ(stderr_of([&] { EXPECT_EQ(d.set_loopEnd(v, -5), 0); }),
              "LiSa: loopEnd -5.000000 before the buffer's start; using 0\n");
    // The start is still 0, so this end is accepted without moving anything.
    d.set_loopEnd(v, 50);
    // Moving the start past the end takes the end along, and the reverse.
    EXPECT_EQ(stderr_of([&] { EXPECT_EQ(d.set_loopStart(v, 100), 100); }),
              "LiSa: loopStart 100 after loopEnd 50; loopEnd moves to 100\n");
    EXPECT_EQ(v.loopEnd, 100);
    // The end goes back to 200 first, so that the next call brings it below a start of 100 and
    // tests the opposite direction.
    d.set_loopEnd(v, 200);
    EXPECT_EQ(stderr_of([&] { EXPECT_EQ(d.set_loopEnd(v, 20), 20); }),
              "LiSa: loopEnd 20 before loopStart 100; loopStart moves to 20\n");
    EXPECT_EQ(v.loopStart, 20);
    // Two corrections follow each other: 5000 is first cut to 999, and only then compared with the
    // end of 20, which has to move along.
    EXPECT_EQ(stderr_of([&] { EXPECT_EQ(d.set_loopStart(v, 5000), 999); }),
              "LiSa: loopStart 5000.000000 past the buffer's end; using 999\n"
              "LiSa: loopStart 999 after loopEnd 20; loopEnd moves to 999\n");
}

// Every setting a program can make, with values far outside, then playback
// in every mode: it must finish well within a second and (under ASan)
// without a read or write outside the buffer.
TEST(LiSa, OutOfRangeSweepFinishesCleanly)
{
    // Atomic because the watchdog thread reads it while the test thread writes it.
    std::atomic<bool> done{false};
    std::thread watchdog([&done] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (!done && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (!done) {
            std::fprintf(stderr, "LiSa sweep hung\n");
            // A loop that hangs cannot be interrupted from another thread, so the whole process
            // ends at once, without running destructors.
            std::_Exit(3);
        }
    });
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The values 15, 16 and 17 lie around the end of the 16-sample buffer. The rest are fractions,
    // negatives, huge numbers and the non-finite ones.
    const double values[] = {-1e12, -5, -1, -0.5, 0, 0.5, 7, 15, 16, 17, 1e12, nan, inf, -inf};
    // The settings below write a great many warnings, which are swallowed here.
    testing::internal::CaptureStderr();
    for (double len : {0.0, 1.0, 16.0}) {
        for (double a : values) {
            for (double b : values) {
                LiSaMulti_Data d;
                // A length of 0 covers the sampler without samples, and 1 the smallest buffer,
                // where the loop's start and end are the same index.
                d.set_duration(len);
                // Converting NaN or an infinity to an integer is undefined in C++, so those become
                // 3; fmod keeps the finite values within -1000..1000.
                d.set_maxVoices(static_cast<t_RRINT>(std::isfinite(a) ? std::fmod(a, 1000) : 3));
                LiSa_Voice& v = d.voices[1];
                d.set_recPos(a);
                d.set_loopEndRec(b);
                d.set_loopStart(v, a);
                d.set_loopEnd(v, b);
                d.set_recRamp(b);
                d.set_valueAt(1, a);
                d.valueAt(b);
                d.value(v, a);
                // These fields are set without the setters' checks, so the ticks have to cope with
                // any position and rate, NaN included.
                v.playPos = a;
                v.rate = b;
                v.play = 1;
                d.voices[0] = v;
                d.rampUp(d.voices[2], a);
                d.voices[2].playPos = b;
                d.record = 1;
                d.loopRec = 1;
                for (t_RRINT mode : {0, 1, 2, 3}) {
                    // Each mode runs with recording and playback on together, and the input itself
                    // switches between the two extreme values.
                    d.track = mode;
                    for (int i = 0; i < 40; i++) d.tick(static_cast<SAMPLE>(i % 2 ? a : b));
                }
                v.bi = 1;
                d.track = 0;
                for (int i = 0; i < 40; i++) d.tick(0.25f);
                // An index outside 0..199 gives a null pointer, so callers must test the result
                // before using the voice.
                EXPECT_EQ(d.voice(200), nullptr);
                EXPECT_EQ(d.voice(-1), nullptr);
            }
        }
    }
    testing::internal::GetCapturedStderr();
    // This must come before the join; otherwise the watchdog would wait until its time is up and
    // end the process.
    done = true;
    watchdog.join();
}

// --- the language class -------------------------------------------------------------------

class LiSaClass : public LibTest {
protected:
    // A sampler of 1000 samples, made through the language class. The fixture owns it and frees it
    // after the test.
    Ruru_Object* sampler()
    {
        Ruru_Object* s = make("LiSa");
        call_typed(s, "duration", {{"dur", 1000}});
        return s;
    }
    // Shorthand for members that return an int; the argument types must match an overload exactly.
    double i(Ruru_Object* s, const char* name, std::vector<Arg> args) { return call_typed(s, name, args, kind_WORD); }
};

// loop(int) and bi(int) are the getters of a voice, as loop(2) after
// loop(2, 0) reads it back; voice 0 is set with loop(0, val).
TEST_F(LiSaClass, LoopAndBiWithOneIntReadAVoice)
{
    Ruru_Object* s = sampler();
    for (const char* name : {"loop", "bi"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(i(s, name, {{"int", 2}, {"int", 0}}), 0);
        EXPECT_EQ(i(s, name, {{"int", 2}}), 0);
        EXPECT_EQ(i(s, name, {{"int", 3}, {"int", 1}}), 1);
        EXPECT_EQ(i(s, name, {{"int", 3}}), 1);
        // The start value of voice 0 is read and not assumed. The later write of 1 - voice0 is
        // then sure to change it, whether it was 0 or 1.
        const double voice0 = i(s, name, {});
        EXPECT_EQ(i(s, name, {{"int", 0}}), voice0) << "reads voice 0, sets nothing";
        EXPECT_EQ(i(s, name, {}), voice0);
        EXPECT_EQ(i(s, name, {{"int", 0}, {"int", 1 - voice0}}), 1 - voice0);
        EXPECT_EQ(i(s, name, {}), 1 - voice0);
    }
}

TEST_F(LiSaClass, VoiceMembers)
{
    Ruru_Object* s = sampler();
    EXPECT_EQ(call_typed(s, "voiceGain", {{"int", 3}, {"float", 0.5}}), 0.5);
    EXPECT_EQ(call_typed(s, "voiceGain", {{"int", 3}}), 0.5);
    EXPECT_EQ(call_typed(s, "rate", {{"int", 4}, {"float", -2.0}}), -2.0);
    EXPECT_EQ(call_typed(s, "rate", {{"int", 4}}), -2.0);
    // The type alone decides here: a float sets the rate of voice 0, while the int 4 above read
    // the rate of voice 4.
    EXPECT_EQ(call_typed(s, "rate", {{"float", 0.25}}), 0.25);
    EXPECT_EQ(call_typed(s, "rate", {}), 0.25);
    EXPECT_EQ(call_typed(s, "playPos", {{"dur", 12.5}}), 12.5);
    EXPECT_EQ(call_typed(s, "playPos", {{"int", 0}}), 12.5);
    // The end goes first, so that the start of 300 lies before it and neither limit has to move.
    // The start of 300.9 comes back as 300, as loop limits are whole samples.
    EXPECT_EQ(call_typed(s, "loopEnd", {{"int", 1}, {"dur", 400}}), 400);
    EXPECT_EQ(call_typed(s, "loopStart", {{"int", 1}, {"dur", 300.9}}), 300);
    EXPECT_EQ(call_typed(s, "loopStart", {{"int", 1}}), 300);
    EXPECT_EQ(i(s, "loopRec", {{"int", 0}}), 0);
    EXPECT_EQ(i(s, "loopRec", {}), 0);
    // sync and track are two names for one setting: what is set through the first is read back
    // through the second.
    EXPECT_EQ(i(s, "sync", {{"int", 2}}), 2);
    EXPECT_EQ(i(s, "track", {}), 2);
    EXPECT_EQ(i(s, "maxVoices", {}), 10);
    EXPECT_EQ(i(s, "getVoice", {}), 0);
    EXPECT_EQ(i(s, "play", {{"int", 0}, {"int", 1}}), 1);
    // Voice 0 is now playing, so the next free one is 1, where it was 0 before.
    EXPECT_EQ(i(s, "getVoice", {}), 1);
    EXPECT_EQ(call_typed(s, "recRamp", {{"dur", 4}}), 4);
    EXPECT_EQ(call_typed(s, "duration", {}), 1000);
}

TEST_F(LiSaClass, VoiceIndexesOutsideTheVoicesAreRefused)
{
    Ruru_Object* s = sampler();
    struct Case {
        const char* name;
        std::vector<Arg> args;
        unsigned kind;
    };
    // The limit is the fixed number of 200 voices, not the 10 in use, so 200 is the first index
    // refused at the top and -1 at the bottom.
    const Case cases[] = {
        {"play", {{"int", 200}, {"int", 1}}, kind_WORD},
        {"rate", {{"int", -1}, {"float", 2.0}}, kind_FLOAT},
        {"rate", {{"int", 1000000}}, kind_FLOAT},
        {"playPos", {{"int", 250}, {"dur", 3}}, kind_FLOAT},
        {"loopStart", {{"int", 200}, {"dur", 3}}, kind_FLOAT},
        {"loopEnd", {{"int", -7}}, kind_FLOAT},
        {"loop", {{"int", 201}, {"int", 0}}, kind_WORD},
        {"bi", {{"int", -2}}, kind_WORD},
        {"voiceGain", {{"int", 300}, {"float", 0.1}}, kind_FLOAT},
        {"rampUp", {{"int", 200}, {"dur", 10}}, kind_VOID},
        {"rampDown", {{"int", -1}, {"dur", 10}}, kind_VOID},
        {"value", {{"int", 999}, {"dur", 3}}, kind_FLOAT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const t_RRINT voice = static_cast<t_RRINT>(c.args[0].value);
        // For the two ramp calls, which return nothing, the helper itself supplies the 0, so there
        // only the message shows the refusal.
        const std::string err = stderr_of([&] { EXPECT_EQ(call_typed(s, c.name, c.args, c.kind), 0); });
        EXPECT_EQ(err, "LiSa: voice " + std::to_string(voice) + " outside 0..199; ignoring\n");
    }
}

TEST_F(LiSaClass, PlaysRecordedInputThroughTheGraphTick)
{
    Ruru_Object* s = sampler();
    i(s, "record", {{"int", 1}});
    // The ten inputs 0..9 land in cells 0..9, so that afterwards each cell holds its own index.
    for (int k = 0; k < 10; k++) tick(s, static_cast<SAMPLE>(k));
    i(s, "record", {{"int", 0}});
    i(s, "play", {{"int", 1}});
    // No input is given now, so what comes out can only be the recording, read from its first
    // cell.
    for (int k = 0; k < 10; k++) EXPECT_EQ(tick(s), static_cast<SAMPLE>(k));
    EXPECT_EQ(call_typed(s, "valueAt", {{"dur", 3.5}}), 3.5);
    EXPECT_EQ(call_typed(s, "value", {{"dur", 4.25}}), 4.25);
    call_typed(s, "clear", {}, kind_VOID);
    // The same read gave 3.5 before; 0 shows that clear() wiped the samples but kept the buffer
    // usable.
    EXPECT_EQ(call_typed(s, "valueAt", {{"dur", 3.5}}), 0);
}
