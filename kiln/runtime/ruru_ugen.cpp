// The unit-generator graph: connecting and disconnecting nodes, pulling
// them per sample and per block, and the analyzers' upruru.
#include "ruru_ugen.h"

#include <atomic>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "ruru_errmsg.h"
#include "ruru_simd.h"
#include "ruru_vm.h"

ruru_blob_proxy_getter g_get_blob_proxy = nullptr;
ruru_blob_time_setter g_set_blob_time = nullptr;
Ruru_Type* g_t_dac = nullptr;
Ruru_Type* g_t_adc = nullptr;
void (*g_root_ugen_ctor)(Ruru_Object* root) = nullptr;

namespace {

// Values inside (1e-15, 1e15) in magnitude pass; others become 0, so that
// denormals and runaway values do not spread. NaN passes unchanged.
inline SAMPLE guard(SAMPLE x)
{
    SAMPLE a = std::fabs(x);
    if (a < 1e-15f || a > 1e15f) return 0;
    return x;
}

inline void combine(t_RRINT op, SAMPLE& sum, SAMPLE v)
{
    switch (op) {
    case 2: sum -= v; break;
    case 3: sum *= v; break;
    case 4: sum /= v; break;
    default: sum += v; break;
    }
}

// Every operation but subtract, multiply and divide adds its sources.
inline bool sums(t_RRINT op) { return op < 2 || op > 4; }

// Block loops that vectorize; the arithmetic per sample is that of the
// sample-by-sample forms.
[[gnu::always_inline]] inline void add_body(SAMPLE* __restrict sum, const SAMPLE* __restrict v, t_RRUINT n)
{
    for (t_RRUINT j = 0; j < n; j++) sum[j] += v[j];
}

// Four sources at once, added to each sample in their order: the same
// additions as four passes, with one pass over the sum.
[[gnu::always_inline]] inline void add4_body(SAMPLE* __restrict sum, const SAMPLE* __restrict a,
                                             const SAMPLE* __restrict b, const SAMPLE* __restrict c,
                                             const SAMPLE* __restrict d, t_RRUINT n)
{
    for (t_RRUINT j = 0; j < n; j++) {
        SAMPLE s = sum[j];
        s += a[j];
        s += b[j];
        s += c[j];
        s += d[j];
        sum[j] = s;
    }
}

[[gnu::always_inline]] inline void add_scaled_body(SAMPLE* __restrict sum, const SAMPLE* __restrict v, SAMPLE scale,
                                                   t_RRUINT n)
{
    for (t_RRUINT j = 0; j < n; j++) sum[j] += scale * v[j];
}

[[gnu::always_inline]] inline void gain_body(SAMPLE* __restrict v, SAMPLE g, t_RRUINT n)
{
    for (t_RRUINT j = 0; j < n; j++) {
        const SAMPLE x = g * v[j];
        const SAMPLE a = std::fabs(x);
        v[j] = (a < 1e-15f || a > 1e15f) ? 0 : x; // guard(), without a branch
    }
}

RR_TARGET_BASE void add_base(SAMPLE* sum, const SAMPLE* v, t_RRUINT n) { add_body(sum, v, n); }
RR_TARGET_WIDE void add_wide(SAMPLE* sum, const SAMPLE* v, t_RRUINT n) { add_body(sum, v, n); }
RR_TARGET_BASE void add4_base(SAMPLE* sum, const SAMPLE* const* v, t_RRUINT n) { add4_body(sum, v[0], v[1], v[2], v[3], n); }
RR_TARGET_WIDE void add4_wide(SAMPLE* sum, const SAMPLE* const* v, t_RRUINT n) { add4_body(sum, v[0], v[1], v[2], v[3], n); }
RR_TARGET_BASE void add_scaled_base(SAMPLE* sum, const SAMPLE* v, SAMPLE s, t_RRUINT n) { add_scaled_body(sum, v, s, n); }
RR_TARGET_WIDE void add_scaled_wide(SAMPLE* sum, const SAMPLE* v, SAMPLE s, t_RRUINT n) { add_scaled_body(sum, v, s, n); }
RR_TARGET_BASE void gain_base(SAMPLE* v, SAMPLE g, t_RRUINT n) { gain_body(v, g, n); }
RR_TARGET_WIDE void gain_wide(SAMPLE* v, SAMPLE g, t_RRUINT n) { gain_body(v, g, n); }

// 256-bit vectors where the processor has them (512 bits gain nothing on
// loops this short).
bool wide() { return rr_vector_width() != Ruru_Vector_Width::base; }

void add_block(SAMPLE* sum, const SAMPLE* v, t_RRUINT n) { wide() ? add_wide(sum, v, n) : add_base(sum, v, n); }
void add4_block(SAMPLE* sum, const SAMPLE* const* v, t_RRUINT n) { wide() ? add4_wide(sum, v, n) : add4_base(sum, v, n); }

// Collects the blocks of valid sources and adds them to the sum four at a
// time, in source order.
struct Block_Adder {
    SAMPLE* sum;
    t_RRUINT frames;
    const SAMPLE* pending[4] = {};
    t_RRUINT count = 0;
    void add(const SAMPLE* v)
    {
        pending[count++] = v;
        if (count == 4) {
            add4_block(sum, pending, frames);
            count = 0;
        }
    }
    void finish()
    {
        for (t_RRUINT i = 0; i < count; i++) add_block(sum, pending[i], frames);
        count = 0;
    }
};
void add_scaled_block(SAMPLE* sum, const SAMPLE* v, SAMPLE scale, t_RRUINT n)
{
    wide() ? add_scaled_wide(sum, v, scale, n) : add_scaled_base(sum, v, scale, n);
}
void gain_block(SAMPLE* v, SAMPLE g, t_RRUINT n) { wide() ? gain_wide(v, g, n) : gain_base(v, g, n); }

} // namespace

namespace {

struct Hold {
    explicit Hold(Ruru_VM_Object* o) : obj(o) { obj->add_ref(); }
    ~Hold() { obj->release(); }
    Ruru_VM_Object* obj;
};

} // namespace

bool __ugen_tick(Ruru_Object*, SAMPLE in, SAMPLE* out, Ruru_VM_Shred*)
{
    *out = in;
    return true;
}

namespace {
// Counts the changes to every node's lists of connections: results worked
// out from them hold while it stays the same. Machines in other threads
// change it too, hence atomic.
std::atomic<uint64_t> g_graph_changes{1};
} // namespace

void Ruru_UGen::List::append(Ruru_UGen* u)
{
    g_graph_changes.fetch_add(1, std::memory_order_relaxed);
    if (count == cap) {
        t_RRUINT ncap = cap == 0 ? 8 : cap * 2;
        auto* n = new Ruru_UGen*[ncap];
        if (count) std::memcpy(n, items, count * sizeof(Ruru_UGen*));
        delete[] items;
        items = n;
        cap = ncap;
    }
    items[count++] = u;
}

void Ruru_UGen::List::erase_at(t_RRUINT i)
{
    g_graph_changes.fetch_add(1, std::memory_order_relaxed);
    for (t_RRUINT j = i + 1; j < count; j++) items[j - 1] = items[j];
    count--;
}

void Ruru_UGen::Due_Releases::give_back()
{
    // A release that frees a node may sweep the graph again: a node owed
    // further along this chain is owed one more there, one already given
    // back here starts a chain of that sweep's own.
    while (Ruru_UGen* u = first) {
        first = u->m_release_next;
        t_RRUINT due = u->m_releases_due;
        u->m_release_next = nullptr;
        u->m_releases_due = 0;
        for (; due; due--) u->release();
    }
}

void Ruru_UGen::List::drop_leaving(bool owner_leaving, Due_Releases* dropped)
{
    t_RRUINT kept = 0;
    for (t_RRUINT i = 0; i < count; i++) {
        Ruru_UGen* u = items[i];
        if (!owner_leaving && !u->m_leaving) items[kept++] = u;
        else if (dropped) dropped->add(u);
    }
    if (kept == count) return;
    g_graph_changes.fetch_add(1, std::memory_order_relaxed);
    count = kept;
}

void Ruru_UGen::List::free_all()
{
    g_graph_changes.fetch_add(1, std::memory_order_relaxed);
    delete[] items;
    items = nullptr;
    cap = count = 0;
}

Ruru_UGen::Ruru_UGen() { init(); }

Ruru_UGen::~Ruru_UGen() { done(); }

void Ruru_UGen::init()
{
    tick = nullptr;
    tickv = nullptr;
    pmsg = nullptr;
    m_multi_chan = nullptr;
    m_multi_chan_size = 0;
    m_num_ins = m_num_outs = 1;
    m_src = m_dest = m_src_uana = m_dest_uana = List{};
    m_cut.clear();
    m_has_cuts = m_is_cut = false;
    m_cut_entries = 0;
    m_max_src = 0xFFFFFFFFu;
    m_time = 0;
    m_valid = true;
    m_use_next = false;
    m_ahead_left = 0;
    m_ahead = nullptr;
    m_next = m_sum = m_current = m_last = 0;
    m_gain = m_pan = 1;
    m_op = 1;
    m_sum_v = m_current_v = nullptr;
    m_block_size = 0;
    m_sum_v_clear = false;
    shred = nullptr;
    owner = nullptr;
    m_is_uana = false;
    m_twin_of = nullptr;
    m_twin_checked = 0;
}

void Ruru_UGen::done()
{
    if (shred) shred->remove(this);
    assert(this->ref_count() == 0 && "this->m_ref_count == 0");
    // Holding a temporary count keeps this node from being freed again
    // while the connections that name it are cut.
    m_ref_count.fetch_add(1);
    disconnect(true);
    m_ref_count.fetch_sub(1);
    m_valid = false;
    m_src.free_all();
    m_dest.free_all();
    m_src_uana.free_all();
    m_dest_uana.free_all();
    delete[] m_sum_v;
    delete[] m_current_v;
    m_sum_v = m_current_v = nullptr;
    m_block_size = 0;
    if (m_multi_chan_size) {
        for (t_RRUINT i = 0; i < m_multi_chan_size; i++)
            if (Ruru_UGen* ch = m_multi_chan[i]) {
                if (ch->owner == this) ch->owner = nullptr;
                ch->release();
            }
    }
    delete[] m_multi_chan;
    m_multi_chan = nullptr;
    m_multi_chan_size = 0;
}

bool Ruru_UGen::alloc_v(t_RRUINT size)
{
    delete[] m_sum_v;
    delete[] m_current_v;
    m_sum_v = m_current_v = nullptr;
    m_block_size = 0;
    if (size == 0) return true;
    m_sum_v = new (std::nothrow) SAMPLE[size]();
    m_current_v = new (std::nothrow) SAMPLE[size]();
    if (!m_sum_v || !m_current_v) {
        delete[] m_sum_v;
        delete[] m_current_v;
        m_sum_v = m_current_v = nullptr;
        return false;
    }
    m_block_size = size;
    m_sum_v_clear = true;
    return true;
}

bool Ruru_UGen::alloc_multi_chan(t_RRUINT num_ins, t_RRUINT num_outs)
{
    t_RRUINT n = num_ins > num_outs ? num_ins : num_outs;
    delete[] m_multi_chan;
    m_multi_chan = n ? new (std::nothrow) Ruru_UGen*[n]() : nullptr;
    if (n && !m_multi_chan) {
        m_multi_chan_size = 0;
        return false;
    }
    if (n == 1) {
        m_multi_chan_size = 0;
        m_multi_chan[0] = this;
    } else {
        m_multi_chan_size = n;
    }
    m_num_ins = num_ins;
    m_num_outs = num_outs;
    return true;
}

bool Ruru_UGen::add_mono(Ruru_UGen* src, bool is_upruru)
{
    settle(); // a source cut and connected again is one entry, not one to drop
    if (m_src.count >= m_max_src) return false;
    m_src.append(src);
    src->add_ref();
    src->m_dest.append(this);
    this->add_ref();
    if (is_upruru) {
        src->m_dest_uana.append(this);
        m_src_uana.append(src);
    }
    return true;
}

bool Ruru_UGen::add(Ruru_UGen* src, bool is_upruru)
{
    t_RRUINT outs = src->m_num_outs;
    t_RRUINT ins = m_num_ins;
    if (outs >= 1 && ins == 1) return add_mono(src, is_upruru);
    if (outs == 1 && ins >= 2) {
        for (t_RRUINT i = 0; i < ins; i++)
            if (!m_multi_chan[i]->add(src, is_upruru)) return false;
        return true;
    }
    if (outs >= 2 && ins >= 2) {
        for (t_RRUINT i = 0; i < ins; i++)
            if (!m_multi_chan[i]->add(src->m_multi_chan[i % outs], is_upruru)) return false;
        return true;
    }
    EM_error3("internal error: unhandled UGen add: outs: %d ins: %d", outs, ins);
    return false;
}

bool Ruru_UGen::remove_mono(Ruru_UGen* src)
{
    // Every connection from src is an entry for this node in src's m_dest:
    // those go now, and src joins the cut sources, whose entries leave
    // m_src together (settle). The node stays alive while its entries go,
    // even when the connections held its last counts.
    Hold hold_this(this);
    for (t_RRUINT i = 0; i < m_src_uana.count;) {
        if (m_src_uana.items[i] == src) m_src_uana.erase_at(i);
        else i++;
    }
    for (t_RRUINT j = 0; j < src->m_dest_uana.count;) {
        if (src->m_dest_uana.items[j] == this) src->m_dest_uana.erase_at(j);
        else j++;
    }
    t_RRUINT cut = 0;
    for (t_RRUINT j = src->m_dest.count; j-- > 0;) {
        if (src->m_dest.items[j] != this) continue;
        src->m_dest.erase_at(j);
        cut++;
    }
    if (cut == 0) return false;
    // The entries in m_src hold src's counts until they go.
    m_cut.push_back(src);
    m_has_cuts = true;
    g_graph_changes.fetch_add(1, std::memory_order_relaxed);
    for (; cut; cut--) release();
    return true;
}

void Ruru_UGen::drop_cut_sources(Due_Releases* counts)
{
    // One pass over m_src for every source cut since the last one. Nothing
    // is allocated: this runs in the tick of the audio thread.
    std::vector<Ruru_UGen*> cut;
    cut.swap(m_cut);
    m_has_cuts = false;
    for (Ruru_UGen* s : cut) s->m_is_cut = true;
    t_RRUINT kept = 0;
    for (t_RRUINT i = 0; i < m_src.count; i++) {
        Ruru_UGen* u = m_src.items[i];
        if (u->m_is_cut) u->m_cut_entries++;
        else m_src.items[kept++] = u;
    }
    m_src.count = kept;
    g_graph_changes.fetch_add(1, std::memory_order_relaxed);
    for (Ruru_UGen* s : cut) s->m_is_cut = false;
    // Released last, as a release may free a node, or handed to `counts`;
    // each cut source is listed once (it is cut again only after a new
    // connection, which settles the list first).
    for (Ruru_UGen* s : cut) {
        t_RRUINT entries = s->m_cut_entries;
        s->m_cut_entries = 0;
        for (; entries; entries--) {
            if (counts) counts->add(s);
            else s->release();
        }
    }
    cut.clear();
    if (m_cut.empty()) m_cut.swap(cut); // keeps the room for the next cuts
}

bool Ruru_UGen::remove(Ruru_UGen* src)
{
    t_RRUINT outs = src->m_num_outs;
    t_RRUINT ins = m_num_ins;
    if (outs >= 1 && ins == 1) return remove_mono(src);
    if (outs == 1 && ins >= 2) {
        for (t_RRUINT i = 0; i < ins; i++)
            if (!m_multi_chan[i]->remove(src)) return false;
        return true;
    }
    if (outs >= 2 && ins >= 2) {
        for (t_RRUINT i = 0; i < ins; i++)
            if (!m_multi_chan[i]->remove(src->m_multi_chan[i % outs])) return false;
        return true;
    }
    return false;
}

bool Ruru_UGen::disconnect(bool recursive)
{
    if (recursive) {
        Ruru_UGen* self = this;
        disconnect_all(&self, 1);
        return true;
    }
    while (m_dest.count) {
        Ruru_UGen* d = m_dest.items[0];
        if (!d->remove(this)) m_dest.erase_at(0);
    }
    return true;
}

template <class Each>
void Ruru_UGen::disconnect_each(Each each_node)
{
    // The lists to sweep: the leaving nodes' own and their neighbours',
    // each once. A connection is an entry at each end (a source in the
    // destination's m_src, the destination in the source's m_dest), so
    // sweeping both ends of every connection of a leaving node removes it
    // whole.
    Ruru_UGen* swept = nullptr;
    auto sweep = [&swept](Ruru_UGen* u) {
        if (u->m_swept) return;
        u->m_swept = true;
        u->m_sweep_next = swept;
        swept = u;
    };
    each_node([](Ruru_UGen* u) { u->m_leaving = true; });
    each_node([&sweep](Ruru_UGen* u) {
        sweep(u);
        for (const List* list : {&u->m_src, &u->m_dest, &u->m_src_uana, &u->m_dest_uana})
            for (t_RRUINT k = 0; k < list->count; k++) sweep(list->items[k]);
    });
    // Each m_src entry held a count on its source and each m_dest entry one
    // on its destination: released once every list is swept.
    Due_Releases counts;
    // Entries of cut sources go first: theirs are no connections to drop.
    for (Ruru_UGen* u = swept; u; u = u->m_sweep_next)
        if (u->m_has_cuts) u->drop_cut_sources(&counts);
    for (Ruru_UGen* u = swept; u; u = u->m_sweep_next) {
        u->m_src.drop_leaving(u->m_leaving, &counts);
        u->m_dest.drop_leaving(u->m_leaving, &counts);
        u->m_src_uana.drop_leaving(u->m_leaving, nullptr);
        u->m_dest_uana.drop_leaving(u->m_leaving, nullptr);
    }
    while (Ruru_UGen* u = swept) {
        swept = u->m_sweep_next;
        u->m_sweep_next = nullptr;
        u->m_swept = u->m_leaving = false;
    }
    counts.give_back();
}

void Ruru_UGen::disconnect_all(Ruru_UGen* const* nodes, size_t count)
{
    disconnect_each([nodes, count](auto&& visit) {
        for (size_t i = 0; i < count; i++) visit(nodes[i]);
    });
}

void Ruru_UGen::disconnect_listed(Ruru_UGen* first)
{
    disconnect_each([first](auto&& visit) {
        for (Ruru_UGen* u = first; u; u = u->m_shred_next) visit(u);
    });
}

bool Ruru_UGen::is_connected_from(Ruru_UGen* src)
{
    settle();
    for (t_RRUINT c = 0; c < m_multi_chan_size; c++) m_multi_chan[c]->settle();
    for (t_RRUINT i = 0; i < m_src.count; i++)
        if (m_src.items[i] == src) return true;
    for (t_RRUINT c = 0; c < m_multi_chan_size; c++) {
        Ruru_UGen* ch = m_multi_chan[c];
        for (t_RRUINT i = 0; i < ch->m_src.count; i++)
            if (ch->m_src.items[i] == src) return true;
    }
    return false;
}

namespace {

// The end of a sample's tick, once m_sum holds the input: the node's own
// tick, then its gain and the guard.
inline bool finish_tick(Ruru_UGen* u)
{
    if (u->m_op < 0) {
        u->m_current = u->m_last = u->m_sum;
        return true;
    }
    if (u->m_op == 0) {
        u->m_current = u->m_last = 0;
        return true;
    }
    if (u->tick == __ugen_tick) u->m_current = u->m_sum; // the plain node's copy, without the call
    else if (u->m_ahead_left && !u->m_src.count) { // an input makes the tick take them back
        u->m_current = u->take_ahead();
        u->m_valid = true;
    } else if (u->tick) u->m_valid = u->tick(u, u->m_sum, &u->m_current, nullptr);
    if (!u->m_valid) u->m_current = 0;
    u->m_current = u->m_last = guard(u->m_gain * u->m_pan * u->m_current);
    return u->m_valid;
}

// Ticks a source not yet ticked this sample. One without inputs of its own
// (an oscillator, most of a wide mix) is ticked here, without the call.
inline void tick_source(Ruru_UGen* s, t_RRTIME now)
{
    if (s->m_time >= now) return;
    if (s->m_src.count == 0 && s->m_multi_chan_size == 0 && !s->owner) {
        s->m_time = now;
        s->m_sum = 0;
        finish_tick(s);
    } else {
        s->system_tick(now);
    }
}

// A source's tick out of line, so that the loop over the sources keeps its
// running sum in a register: in a loop with a call on its hot path the sum
// would go through memory, lengthening the chain of additions each sample
// waits on.
thread_local Ruru_Walk t_walk;

[[gnu::noinline, gnu::cold]] void tick_source_cold(Ruru_UGen* const* src, t_RRUINT at, t_RRUINT count, t_RRTIME now)
{
    t_walk = {src, at, count, now, 0};
    tick_source(src[at], now);
    t_walk.src = nullptr;
}

// A source's block tick, with the walk it is part of made known to it.
inline void tick_source_v(Ruru_UGen* const* src, t_RRUINT at, t_RRUINT count, t_RRTIME now, t_RRUINT frames)
{
    Ruru_UGen* s = src[at];
    if (s->m_time >= now) return;
    t_walk = {src, at, count, now, frames};
    s->system_tick_v(now, frames);
    t_walk.src = nullptr;
}

// Ticks a source with nothing feeding it that holds a sample made ahead
// (a sine left alone, most of a wide mix) as finish_tick would, inline;
// false for any other. Only a sine's tick makes samples ahead, and a sine
// is a mono node without an owner whose tick never fails: its m_valid
// stays true and its m_sum is set before any tick reads it, so neither is
// written here.
inline bool tick_ahead(Ruru_UGen* s, t_RRTIME now, SAMPLE& out)
{
    if (!(s->m_ahead_left && s->m_src.count == 0 && s->m_op > 0)) return false;
    s->m_time = now;
    const SAMPLE x = s->m_gain * s->m_pan * s->take_ahead();
    out = s->m_current = s->m_last = guard(x);
    return true;
}

// How many sources ahead the walk asks for the nodes' fields, and for the
// samples made ahead that those fields point to: in a wide mix every node
// lies outside the first-level cache by the time its turn comes again.
constexpr t_RRUINT k_fetch_node_ahead = 16;
constexpr t_RRUINT k_fetch_sample_ahead = 8;

// The sum of a node's sources, each ticked first if it is not yet.
template <bool Sums>
inline SAMPLE sum_sources(Ruru_UGen* const* src, t_RRUINT count, t_RRINT op, t_RRTIME now)
{
    Ruru_UGen* first = src[0];
    tick_source(first, now);
    SAMPLE sum = first->m_current;
    for (t_RRUINT i = 1; i < count; i++) {
        Ruru_UGen* s = src[i];
        if (i + k_fetch_node_ahead < count) __builtin_prefetch(&src[i + k_fetch_node_ahead]->m_time);
        if (i + k_fetch_sample_ahead < count) __builtin_prefetch(src[i + k_fetch_sample_ahead]->m_ahead);
        SAMPLE v;
        if (s->m_time < now) {
            if (!tick_ahead(s, now, v)) {
                tick_source_cold(src, i, count, now);
                if (!s->m_valid) continue;
                v = s->m_current;
            }
        } else {
            if (!s->m_valid) continue;
            v = s->m_current;
        }
        if constexpr (Sums) sum += v; // the common case, without the operation's switch
        else combine(op, sum, v);
    }
    return sum;
}

// True when `c` adds up the same samples `p` has just added: the same
// sources in the same order, the same operation, and nothing else feeding
// either (p's sum is then its sources' alone, and a plain node's tick
// leaves it as it is). The dac's channels, each fed every voice, are such.
inline bool same_sum(Ruru_UGen* c, const Ruru_UGen* p)
{
    if (!(c->m_src.count == p->m_src.count && c->m_src.count && c->m_op == p->m_op && c->m_multi_chan_size == 0 &&
          p->m_multi_chan_size == 0 && (p->tick == __ugen_tick || !p->tick)))
        return false;
    const uint64_t changes = g_graph_changes.load(std::memory_order_relaxed);
    if (c->m_twin_of != p || c->m_twin_checked != changes) {
        c->m_twin_of = p;
        c->m_twin_checked = changes;
        c->m_twin_same = std::memcmp(c->m_src.items, p->m_src.items, c->m_src.count * sizeof(Ruru_UGen*)) == 0;
    }
    return c->m_twin_same;
}

} // namespace

const Ruru_Walk& rr_current_walk() { return t_walk; }

bool Ruru_UGen::system_tick(t_RRTIME now)
{
    if (m_time >= now) return m_valid;
    m_time = now;
    m_sum = 0;
    settle();

    if (m_src.count)
        m_sum = sums(m_op) ? sum_sources<true>(m_src.items, m_src.count, m_op, now)
                           : sum_sources<false>(m_src.items, m_src.count, m_op, now);
    if (m_multi_chan_size) {
        SAMPLE chans = 0;
        // The last channel this loop ticked in full: a channel adding the
        // same sources takes its sum (every one of them is ticked by now).
        const Ruru_UGen* summed = nullptr;
        for (t_RRUINT i = 0; i < m_multi_chan_size; i++) {
            Ruru_UGen* ch = m_multi_chan[i];
            if (ch->m_time < now) {
                if (summed && same_sum(ch, summed)) {
                    ch->m_time = now;
                    ch->m_sum = summed->m_sum;
                    if (ch->owner) tick_source(ch->owner, now);
                    finish_tick(ch);
                } else {
                    ch->system_tick(now);
                }
                summed = ch;
            }
            chans += ch->m_current;
        }
        m_sum += chans / m_multi_chan_size;
    }
    if (owner) tick_source(owner, now);
    return finish_tick(this);
}

bool Ruru_UGen::system_tick_v(t_RRTIME now, t_RRUINT frames)
{
    if (m_time >= now) return m_valid;
    m_time = now;
    settle();

    if (m_src.count == 0) {
        if (!m_sum_v_clear) std::memset(m_sum_v, 0, m_block_size * sizeof(SAMPLE));
        m_sum_v_clear = true;
    } else {
        m_sum_v_clear = false;
        Ruru_UGen* first = m_src.items[0];
        tick_source_v(m_src.items, 0, m_src.count, now, frames);
        std::memcpy(m_sum_v, first->m_current_v, frames * sizeof(SAMPLE));
        if (sums(m_op)) {
            // A source's block is final once it has ticked (ticking a later
            // source never ticks it again), so adding can wait for three more.
            Block_Adder adder{m_sum_v, frames};
            for (t_RRUINT i = 1; i < m_src.count; i++) {
                Ruru_UGen* s = m_src.items[i];
                tick_source_v(m_src.items, i, m_src.count, now, frames);
                if (s->m_valid) adder.add(s->m_current_v);
            }
            adder.finish();
        } else {
            for (t_RRUINT i = 1; i < m_src.count; i++) {
                Ruru_UGen* s = m_src.items[i];
                tick_source_v(m_src.items, i, m_src.count, now, frames);
                if (!s->m_valid) continue;
                for (t_RRUINT j = 0; j < frames; j++) combine(m_op, m_sum_v[j], s->m_current_v[j]);
            }
        }
    }
    if (m_multi_chan_size) {
        SAMPLE scale = 1.0f / m_multi_chan_size;
        m_sum_v_clear = false;
        const Ruru_UGen* summed = nullptr; // as in system_tick
        for (t_RRUINT i = 0; i < m_multi_chan_size; i++) {
            Ruru_UGen* ch = m_multi_chan[i];
            if (ch->m_time < now) {
                if (summed && same_sum(ch, summed) && !summed->tickv) ch->tick_v_summed(now, frames, summed->m_sum_v);
                else ch->system_tick_v(now, frames);
                summed = ch;
            }
            add_scaled_block(m_sum_v, ch->m_current_v, scale, frames);
        }
    }
    if (owner && owner->m_time < now) owner->system_tick_v(now, frames);
    return finish_tick_v(frames);
}

bool Ruru_UGen::tick_v_summed(t_RRTIME now, t_RRUINT frames, const SAMPLE* sum)
{
    m_time = now;
    m_sum_v_clear = false;
    std::memcpy(m_sum_v, sum, frames * sizeof(SAMPLE));
    if (owner && owner->m_time < now) owner->system_tick_v(now, frames);
    return finish_tick_v(frames);
}

bool Ruru_UGen::finish_tick_v(t_RRUINT frames)
{
    if (m_op == 0) {
        std::memset(m_current_v, 0, frames * sizeof(SAMPLE));
        m_last = 0;
        return true;
    }
    if (m_op < 0) {
        std::memcpy(m_current_v, m_sum_v, frames * sizeof(SAMPLE));
        m_last = frames ? m_current_v[frames - 1] : m_last;
        return true;
    }
    if (tickv && frames > 0) m_valid = tickv(this, m_sum_v, m_current_v, frames, nullptr);
    else if (tick && frames > 0)
        for (t_RRUINT j = 0; j < frames; j++) m_valid = tick(this, m_sum_v[j], &m_current_v[j], nullptr);
    if (!m_valid) {
        std::memset(m_current_v, 0, frames * sizeof(SAMPLE));
    } else {
        gain_block(m_current_v, m_gain * m_pan, frames);
    }
    if (frames) m_last = m_current_v[frames - 1];
    return m_valid;
}

Ruru_UAna::Ruru_UAna()
{
    m_is_uana = true;
    m_uana_time = -1;
}

Ruru_UAnaBlobProxy* Ruru_UAna::blobProxy() const
{
    return g_get_blob_proxy ? g_get_blob_proxy(this) : nullptr;
}

bool Ruru_UAna::is_up_connected_from(Ruru_UAna* src)
{
    for (t_RRUINT i = 0; i < m_src_uana.count; i++)
        if (m_src_uana.items[i] == src) return true;
    return false;
}

Ruru_UAnaBlobProxy* Ruru_UAna::getIncomingBlob(t_RRUINT index)
{
    if (index >= m_src_uana.count) return nullptr;
    return static_cast<Ruru_UAna*>(m_src_uana.items[index])->blobProxy();
}

bool Ruru_UAna::system_tock(t_RRTIME now)
{
    if (m_uana_time >= now) return m_valid;
    m_uana_time = now;
    settle();
    if (m_src.count) m_sum = m_src.items[0]->m_current;

    auto tock_if_stale = [now](Ruru_UGen* u) {
        if (u && u->m_is_uana) {
            auto* a = static_cast<Ruru_UAna*>(u);
            if (a->m_uana_time < now) a->system_tock(now);
        }
    };
    for (t_RRUINT i = 0; i < m_src.count; i++) tock_if_stale(m_src.items[i]);
    for (t_RRUINT i = 0; i < m_multi_chan_size; i++) tock_if_stale(m_multi_chan[i]);
    tock_if_stale(owner);

    if (m_op <= 0) return true;
    Ruru_UAnaBlobProxy* blob = blobProxy();
    if (tock) m_valid = tock(this, this, blob, nullptr);
    if (blob && g_set_blob_time) g_set_blob_time(blob, now);
    return m_valid;
}
