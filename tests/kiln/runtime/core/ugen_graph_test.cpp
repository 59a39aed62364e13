/*
 * Wires small unit generator graphs by hand, ticks one node for a chosen time and compares
 * outputs, tick counts, connection lists and reference counts with worked values. Source supplies
 * known constants; Graph holds one reference to each node it is given and cuts the connections
 * when a test ends. The direct tests call system_tick themselves, while the later ones hang nodes
 * on the roots of a TestMachine and let run pull them, up to the point where a shred ends and its
 * nodes must leave the graph.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine_fixture.h"

namespace {

// A node that outputs a constant and counts its ticks.
struct Source : Ruru_UGen {
    // The tick is a static function behind a plain pointer, so do_tick gets the node as self and
    // casts it back to Source. The cast holds because this constructor is what installs the
    // function.
    explicit Source(SAMPLE v) : value(v) { tick = &Source::do_tick; }
    static bool do_tick(Ruru_Object* self, SAMPLE, SAMPLE* out, Ruru_VM_Shred*)
    {
        auto* s = static_cast<Source*>(self);
        s->ticks++;
        *out = s->value;
        // A false return makes the sample invalid. The tests below expect it to count as 0 in a
        // sum or difference and to be left out of a product.
        return s->valid_flag;
    }
    SAMPLE value;
    int ticks = 0;
    bool valid_flag = true;
};

// Passes its input through (a unit delay in a feedback loop shows up as the
// previous sample of the other node).
const f_tick pass_through = __ugen_tick;

// Holds one reference to each node passed to own. In tests with a TestMachine it is declared after
// the machine, so it is destroyed first and cuts its nodes off while the roots still exist.
struct Graph {
    ~Graph()
    {
        for (Ruru_UGen* u : owned) {
            // A connection holds a count on both of its ends, so nodes in a loop would keep each
            // other alive if they were only released. Cutting comes first, while the test's own
            // reference still keeps the node valid.
            u->disconnect(true);
            u->release();
        }
    }
    template <class T>
    T* own(T* u)
    {
        // A node that brings its own tick, such as Source, keeps it; a bare Ruru_UGen gets the
        // default.
        if (!u->tick) u->tick = __ugen_tick;
        u->add_ref();
        owned.push_back(u);
        return u;
    }
    std::vector<Ruru_UGen*> owned;
};

} // namespace

TEST(UGenGraph, CombiningSourcesByOp)
{
    // Worked from 8, 2 and 4 in the order they are added: op 1 gives 8 + 2 + 4 = 14, op 2 gives 8
    // - 2 - 4 = 2, op 3 gives 64 and op 4 gives 8 / 2 / 4 = 1. With b invalid, op 2 gives 8 - 0 -
    // 4 = 4, but op 3 gives 8 x 4 = 32, not 0. Op -1 must give 14 although the gain is 100.
    struct Row {
        t_RRINT op;
        bool b_valid;
        SAMPLE expected;
    };
    // Sources 8, 2, 4 into a pass-through node.
    const Row rows[] = {
        {1, true, 14},  {2, true, 2},  {2, false, 4},  {3, true, 64},   {4, true, 1},
        {5, true, 14},  {0, true, 0},  {-1, true, 14}, {1, false, 12},  {3, false, 32},
    };
    for (const Row& r : rows) {
        Graph g;
        auto* a = g.own(new Source(8));
        auto* b = g.own(new Source(2));
        auto* c = g.own(new Source(4));
        auto* node = g.own(new Ruru_UGen);
        node->tick = pass_through;
        node->m_gain = -1 == r.op ? 100 : 1; // op -1 ignores gain
        b->valid_flag = r.b_valid;
        node->add(a, false);
        node->add(b, false);
        node->add(c, false);
        node->m_op = r.op;
        node->system_tick(1);
        EXPECT_EQ(node->m_current, r.expected) << "op " << r.op << " b valid " << r.b_valid;
        EXPECT_EQ(c->ticks, 1) << "sources are computed whatever the op";
    }
}

TEST(UGenGraph, FirstSourceStartsTheSumEvenWhenInvalid)
{
    Graph g;
    auto* a = g.own(new Source(5));
    auto* b = g.own(new Source(3));
    auto* node = g.own(new Ruru_UGen);
    node->tick = pass_through;
    a->valid_flag = false; // its output is 0 once invalid
    node->add(a, false);
    node->add(b, false);
    node->m_op = 2;
    node->system_tick(1);
    // 0 - 3 = -3. If the invalid first source were skipped, b would start the difference and the
    // result would be 3.
    EXPECT_EQ(node->m_current, -3);
}

TEST(UGenGraph, SharedSourceIsComputedOncePerSample)
{
    Graph g;
    auto* src = g.own(new Source(1));
    auto* x = g.own(new Ruru_UGen);
    auto* y = g.own(new Ruru_UGen);
    auto* top = g.own(new Ruru_UGen);
    x->add(src, false);
    y->add(src, false);
    top->add(x, false);
    top->add(y, false);
    // Both x and y pull src at each time t, but the second pull must reuse the sample already
    // computed for t. So five times give 5 ticks, not 10, and top sums 1 + 1.
    for (int t = 1; t <= 5; t++) top->system_tick(t);
    EXPECT_EQ(src->ticks, 5);
    EXPECT_EQ(top->m_current, 2);
}

TEST(UGenGraph, FeedbackReadsThePreviousSample)
{
    Graph g;
    auto* one = g.own(new Source(1));
    auto* a = g.own(new Ruru_UGen);
    auto* b = g.own(new Ruru_UGen);
    a->tick = pass_through;
    b->tick = pass_through;
    a->add(one, false);
    a->add(b, false); // a = 1 + b[n-1]
    b->add(a, false); // b = a[n]
    std::vector<SAMPLE> out;
    // Each pull of a reaches b, which leads back to a; the loop must end there with the value from
    // one sample before. The outputs are therefore 1 + 0, 1 + 1, 1 + 2 and 1 + 3.
    for (int t = 1; t <= 4; t++) {
        a->system_tick(t);
        out.push_back(a->m_current);
    }
    EXPECT_EQ(out, (std::vector<SAMPLE>{1, 2, 3, 4}));
}

TEST(UGenGraph, GuardSilencesTinyAndHugeValues)
{
    // The expected output is the input times the gain, or 0 when it is too small or too large. The
    // last row becomes too large through its gain: 1e14 x 100 = 1e16.
    struct Row {
        SAMPLE in, gain, out;
    };
    const Row rows[] = {{1e-16f, 1, 0}, {2e15f, 1, 0}, {0.5f, 2, 1.0f}, {-3, 1, -3}, {1e14f, 100, 0}};
    for (const Row& r : rows) {
        Graph g;
        auto* s = g.own(new Source(r.in));
        s->m_gain = r.gain;
        s->system_tick(1);
        EXPECT_EQ(s->m_current, r.out) << r.in << " x " << r.gain;
        EXPECT_EQ(s->m_last, r.out);
    }
    // NaN compares false with any limit, and it is expected to come through, not to be silenced
    // like the huge values.
    Graph g;
    auto* s = g.own(new Source(std::nanf("")));
    s->system_tick(1);
    EXPECT_TRUE(std::isnan(s->m_current));
}

TEST(UGenGraph, BlockComputationMatchesPerSample)
{
    for (t_RRINT op : {1, 2, 3}) {
        Graph g;
        auto* a = g.own(new Source(3));
        auto* b = g.own(new Source(2));
        auto* node = g.own(new Ruru_UGen);
        // Each node in the graph needs its block buffer before system_tick_v runs, and the size
        // matches the 16 samples asked for below.
        for (Ruru_UGen* u : std::vector<Ruru_UGen*>{a, b, node}) u->alloc_v(16);
        node->tick = pass_through;
        node->m_op = op;
        node->m_gain = 0.5f;
        node->add(a, false);
        node->add(b, false);
        node->system_tick_v(16, 16);
        // The gain of 0.5 applies after combining: (3 + 2) x 0.5 = 2.5, (3 - 2) x 0.5 = 0.5 and 3
        // x 2 x 0.5 = 3. The sources have only a per-sample tick, so each is still called 16
        // times.
        SAMPLE expected = op == 1 ? 2.5f : op == 2 ? 0.5f : 3.0f;
        for (int j = 0; j < 16; j++) EXPECT_EQ(node->m_current_v[j], expected) << "op " << op;
        EXPECT_EQ(node->m_last, expected);
        EXPECT_EQ(a->ticks, 16);
    }
}

TEST(UGenGraph, ConnectionLimitAndDuplicates)
{
    Graph g;
    auto* src = g.own(new Source(1));
    auto* dst = g.own(new Ruru_UGen);
    EXPECT_TRUE(dst->add(src, false));
    EXPECT_TRUE(dst->add(src, false)); // duplicates are allowed
    EXPECT_EQ(dst->m_src.count, 2u);
    // One count is the Graph's and two come from the two connections, so after the remove just 1
    // is left.
    EXPECT_EQ(src->ref_count(), 3u);
    EXPECT_TRUE(dst->remove(src)); // one remove takes both entries
    EXPECT_EQ(src->m_dest.count, 0u);
    EXPECT_FALSE(dst->is_connected_from(src));
    EXPECT_EQ(dst->m_src.count, 0u);
    EXPECT_EQ(src->ref_count(), 1u);
    EXPECT_EQ(dst->ref_count(), 1u);
    EXPECT_FALSE(dst->remove(src));

    // The list is empty again at this point, so a limit of 1 lets the first add in and refuses the
    // second.
    dst->m_max_src = 1;
    EXPECT_TRUE(dst->add(src, false));
    EXPECT_FALSE(dst->add(src, false));
}

TEST(UGenGraph, ListsGrowFromEightByDoubling)
{
    Graph g;
    auto* dst = g.own(new Ruru_UGen);
    auto* src = g.own(new Source(1));
    // Duplicates take an entry each, so one source is enough to fill the list; the ninth entry no
    // longer fits in eight.
    for (int i = 0; i < 9; i++) dst->add(src, false);
    EXPECT_EQ(dst->m_src.cap, 16u);
}

TEST(UGenGraph, ChannelFanOutThroughTheRoots)
{
    TestMachine m(0, 2, 2, false);
    Graph g;
    auto* mono = g.own(new Source(0.25f));
    m.vm->m_dac->add(mono, false); // a mono source feeds both channels
    EXPECT_TRUE(m.vm->m_dac->is_connected_from(mono));
    m.vm->run(1);
    EXPECT_EQ(m.vm->m_dac->m_multi_chan[0]->m_current, 0.25f);
    EXPECT_EQ(m.vm->m_dac->m_multi_chan[1]->m_current, 0.25f);
    // Two channels read the source in the same sample, yet it is computed once.
    EXPECT_EQ(mono->ticks, 1);
    m.vm->m_dac->remove(mono);
    EXPECT_FALSE(m.vm->m_dac->is_connected_from(mono));
}

TEST(UGenGraph, StereoToStereoAndStereoToMono)
{
    TestMachine m(0, 2, 2, false);
    Graph g;
    // A stereo node built like the roots: channels 0.5 and 1.0.
    auto* stereo = g.own(static_cast<Ruru_UGen*>(instantiate_and_initialize_object(m.types.dac, nullptr)));
    auto* left = g.own(new Source(0.5f));
    auto* right = g.own(new Source(1.0f));
    // Each source goes to one channel of the stereo node, not to the node itself, which would feed
    // both channels alike.
    stereo->m_multi_chan[0]->add(left, false);
    stereo->m_multi_chan[1]->add(right, false);

    m.vm->m_dac->add(stereo, false);
    m.vm->run(1);
    EXPECT_EQ(m.vm->m_dac->m_multi_chan[0]->m_current, 0.5f);
    EXPECT_EQ(m.vm->m_dac->m_multi_chan[1]->m_current, 1.0f);
    // Taken off the dac so that the second half tests the path through mono alone.
    m.vm->m_dac->remove(stereo);

    auto* mono = g.own(new Ruru_UGen);
    mono->add(stereo, false);
    // Nothing else pulls mono, so it hangs on a root to be computed by run. Its input is (0.5 +
    // 1.0) / 2 = 0.75.
    m.vm->m_bunghole->add(mono, false);
    m.vm->run(1);
    EXPECT_EQ(mono->m_current, 0.75f); // the mean of the channels
    m.vm->m_bunghole->remove(mono);
    // The stereo node's channels hold no count on it: once disconnected it
    // is freed with the test's last reference (LeakSanitizer checks).
}

TEST(UGenGraph, UnhandledChannelCountsAreRefusedWithALine)
{
    Graph g;
    auto* src = g.own(new Source(1));
    auto* dst = g.own(new Ruru_UGen);
    // No normal node has zero outputs here; the count is forced so that add meets a combination it
    // has no case for.
    src->m_num_outs = 0;
    LogCapture log;
    EXPECT_FALSE(dst->add(src, false));
    EXPECT_EQ(LogCapture::text(), "internal error: unhandled UGen add: outs: 0 ins: 1\n");
}

TEST(UGenGraph, AShredsUnitGeneratorsAreCutWhenItGoes)
{
    TestMachine m(0, 2, 2, false);
    Ruru_VM_Shred* shred = m.spork(make_code("owner", {new Test_Wait(5), new Test_End}));
    auto* u = static_cast<Ruru_UGen*>(instantiate_and_initialize_object(m.types.ugen, shred));
    // The test's own reference keeps u readable after the shred has let go of it.
    u->add_ref();
    EXPECT_EQ(u->shred, shred);
    m.vm->m_dac->add(u, false);
    m.vm->run(10); // the shred ends and is released
    EXPECT_EQ(u->shred, nullptr);
    EXPECT_FALSE(m.vm->m_dac->is_connected_from(u));
    u->release();
}

// Every connection of a shred's nodes goes with the shred, whichever end
// they are, also repeated and analysis connections to a node the shred
// does not own; each connection's counts are released once.
TEST(UGenGraph, AShredsUnitGeneratorsLeaveEveryListTheyWereIn)
{
    TestMachine m(0, 2, 2, false);
    Graph g;
    Ruru_UGen* outside = g.own(new Source(1));
    Ruru_VM_Shred* shred = m.spork(make_code("owner", {new Test_Wait(5), new Test_End}));
    auto* a = static_cast<Ruru_UGen*>(instantiate_and_initialize_object(m.types.ugen, shred));
    auto* b = static_cast<Ruru_UGen*>(instantiate_and_initialize_object(m.types.ugen, shred));
    a->add_ref();
    b->add_ref();
    // The wiring is outside to a, a to b and b to the dac, then back from b to outside as an
    // analysis connection and from a to outside twice. It covers both ends, both kinds of list, a
    // duplicate and a loop.
    ASSERT_TRUE(b->add(a, false));
    ASSERT_TRUE(m.vm->m_dac->add(b, false));
    ASSERT_TRUE(a->add(outside, false));
    ASSERT_TRUE(outside->add(b, true));
    ASSERT_TRUE(outside->add(a, false));
    ASSERT_TRUE(outside->add(a, false));
    // Taken once the wiring is complete: the Graph's one reference plus four connections make 5,
    // which must fall to 1. A connection released twice or left behind would show as another
    // number.
    const t_RRUINT outside_count = outside->ref_count();
    m.vm->run(10); // the shred ends and is released

    EXPECT_FALSE(m.vm->m_dac->is_connected_from(b));
    for (const Ruru_UGen* u : {a, b, outside}) {
        EXPECT_EQ(u->m_src.count, 0u);
        EXPECT_EQ(u->m_dest.count, 0u);
        EXPECT_EQ(u->m_src_uana.count, 0u);
        EXPECT_EQ(u->m_dest_uana.count, 0u);
    }
    // Four connections held a count on the outside node each.
    EXPECT_EQ(outside->ref_count(), outside_count - 4);
    // Just the reference taken by the test above is left.
    EXPECT_EQ(a->ref_count(), 1u);
    EXPECT_EQ(b->ref_count(), 1u);
    a->release();
    b->release();
}
