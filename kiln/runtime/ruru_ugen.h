// Unit-generator graph: nodes computed by pulling from the roots.
#pragma once

#include <vector>

#include "ruru_native_call.h"
#include "ruru_oo.h"

struct Ruru_UAnaBlobProxy;

struct Ruru_UGen : Ruru_Object {
    Ruru_UGen();
    ~Ruru_UGen() override;

    virtual void init();
    virtual void done();

    bool add(Ruru_UGen* src, bool is_upruru);
    bool remove(Ruru_UGen* src);
    bool disconnect(bool recursive);
    // Cuts every connection of each of `count` nodes (sources and
    // destinations), as disconnect(true) on each would, but in time linear
    // in the connections: a shred's thousands of nodes on one root leave it
    // with one pass over the root's lists instead of one per node. The
    // counts the connections held are released last. Nothing is allocated
    // (the nodes' own records keep the marks), so that nodes leave the
    // graph also when memory has run out.
    static void disconnect_all(Ruru_UGen* const* nodes, size_t count);
    // The same for the nodes listed from `first` on through m_shred_next.
    static void disconnect_listed(Ruru_UGen* first);
    bool is_connected_from(Ruru_UGen* src);
    bool system_tick(t_RRTIME now);
    bool system_tick_v(t_RRTIME now, t_RRUINT frames);
    bool alloc_v(t_RRUINT size);
    // The channel slots for the larger of the two counts; false (and no
    // slots) when memory has run out.
    bool alloc_multi_chan(t_RRUINT num_ins, t_RRUINT num_outs);

    // Counts owed to nodes once a sweep of the graph is over, chained
    // through the nodes owed them (m_release_next, m_releases_due): a
    // release may free a node, so none is given back while lists are swept.
    struct Due_Releases {
        Ruru_UGen* first = nullptr;
        void add(Ruru_UGen* u)
        {
            if (u->m_releases_due++ == 0) {
                u->m_release_next = first;
                first = u;
            }
        }
        void give_back();
    };

    // A growable list of node references (capacity 8, then doubling).
    struct List {
        Ruru_UGen** items = nullptr;
        t_RRUINT cap = 0;
        t_RRUINT count = 0;
        void append(Ruru_UGen* u);
        void erase_at(t_RRUINT i);
        void free_all();
        // Drops every entry that is leaving, or all of them when the list's
        // owner is; each dropped entry is owed a release in `dropped` when given.
        void drop_leaving(bool owner_leaving, Due_Releases* dropped);
    };

    // What a sample's tick reads and writes comes first, close together:
    // a graph of many nodes is walked every sample. The inline tick of a
    // sine's samples made ahead (see tick_ahead in the .cpp) finds all it
    // needs in the first cache line.
    alignas(64) t_RRTIME m_time = 0;
    // Samples the node's tick has made ahead of time, taken one per sample
    // in its place while any are left; the node's class takes them back
    // (m_ahead_left = 0) whenever what they were made from changes.
    const SAMPLE* m_ahead = nullptr;
    t_RRINT m_op = 1;
    SAMPLE m_gain = 1;
    SAMPLE m_pan = 1;
    SAMPLE m_current = 0;
    SAMPLE m_last = 0;
    t_RRUINT m_ahead_left = 0;
    bool m_valid = true;
    bool m_use_next = false;
    // Whether m_cut names sources whose entries in m_src are still to go.
    bool m_has_cuts = false;
    List m_src;
    Ruru_UGen* owner = nullptr;
    t_RRUINT m_multi_chan_size = 0; // 0 for a mono node
    SAMPLE m_sum = 0;
    f_tick tick = nullptr;
    SAMPLE m_next = 0;
    f_tickv tickv = nullptr; // used in blocks instead of `tick` when set
    f_pmsg pmsg = nullptr;
    Ruru_UGen** m_multi_chan = nullptr;
    t_RRUINT m_num_ins = 1;
    t_RRUINT m_num_outs = 1;
    List m_dest;
    List m_src_uana;
    List m_dest_uana;
    t_RRUINT m_max_src = 0xFFFFFFFFu;
    SAMPLE* m_sum_v = nullptr;
    SAMPLE* m_current_v = nullptr;
    t_RRUINT m_block_size = 0;
    // Whether all of m_sum_v is 0: a node without sources clears it only
    // after a sum was written into it.
    bool m_sum_v_clear = false;
    Ruru_VM_Shred* shred = nullptr;
    // Its neighbours in the list of the unit generators `shred` made
    // (Ruru_VM_Shred::m_ugens).
    Ruru_UGen* m_shred_prev = nullptr;
    Ruru_UGen* m_shred_next = nullptr;
    bool m_is_uana = false;
    // Whether this node's sources were those of `m_twin_of` when the graph
    // last changed (see same_sum in the .cpp): compared once per change.
    const Ruru_UGen* m_twin_of = nullptr;
    uint64_t m_twin_checked = 0;
    bool m_twin_same = false;
    // Marks of disconnect_all while it runs: the node is leaving the graph;
    // the node's lists are to be swept.
    bool m_leaving = false;
    bool m_swept = false;
    Ruru_UGen* m_sweep_next = nullptr; // the nodes to sweep, chained
    // Releases owed to this node at the end of a sweep (Due_Releases).
    Ruru_UGen* m_release_next = nullptr;
    t_RRUINT m_releases_due = 0;
    // The sources remove() cut from this node: the connections are gone at
    // the sources' end at once, and their entries in m_src (with the counts
    // they hold) go together in one pass before the list is next read
    // (settle), so that cutting sources one by one costs time linear in the
    // list rather than its square.
    std::vector<Ruru_UGen*> m_cut;
    // Marks of that pass while it runs: the node is one of the cut sources,
    // and the entries dropped for it.
    bool m_is_cut = false;
    t_RRUINT m_cut_entries = 0;

    // Drops the entries of the cut sources from m_src; a no-op without any.
    void settle()
    {
        if (m_has_cuts) drop_cut_sources();
    }

    // The next sample made ahead (while m_ahead_left is not 0).
    SAMPLE take_ahead()
    {
        m_ahead_left--;
        return *m_ahead++;
    }

private:
    // A block tick whose sources' sum another node has already made.
    bool tick_v_summed(t_RRTIME now, t_RRUINT frames, const SAMPLE* sum);
    // The end of a block tick, once m_sum_v holds the input.
    bool finish_tick_v(t_RRUINT frames);
    bool add_mono(Ruru_UGen* src, bool is_upruru);
    bool remove_mono(Ruru_UGen* src);
    // Gives back the counts the dropped entries held, or owes them in
    // `counts` when given.
    void drop_cut_sources(Due_Releases* counts = nullptr);
    // disconnect_all over the nodes `each_node` visits.
    template <class Each>
    static void disconnect_each(Each each_node);
};

struct Ruru_UAna : Ruru_UGen {
    Ruru_UAna();

    bool system_tock(t_RRTIME now);
    bool is_up_connected_from(Ruru_UAna* src);
    t_RRINT numIncomingUAnae() const { return static_cast<t_RRINT>(m_src_uana.count); }
    Ruru_UAnaBlobProxy* getIncomingBlob(t_RRUINT index);
    Ruru_UAnaBlobProxy* blobProxy() const;

    f_tock tock = nullptr;
    t_RRTIME m_uana_time = -1;
};

// The walk over a node's sources in progress on this thread, set around
// each source's out-of-line tick (src is null otherwise): a tick may make
// samples ahead for the sources the walk reaches after it (see sinosc_tick
// and sinosc_tickv).
struct Ruru_Walk {
    Ruru_UGen* const* src = nullptr;
    t_RRUINT at = 0; // the source being ticked
    t_RRUINT count = 0;
    t_RRTIME now = 0;
    t_RRUINT frames = 0; // a block walk's block length; 0 sample by sample
};
const Ruru_Walk& rr_current_walk();

// The default tick of every unit generator: copies its input to its output.
bool __ugen_tick(Ruru_Object* self, SAMPLE in, SAMPLE* out, Ruru_VM_Shred* shred);

// Finds the blob proxy of an analyzer object; installed by the analyzer
// classes when they register.
typedef Ruru_UAnaBlobProxy* (*ruru_blob_proxy_getter)(const Ruru_Object* uana);
extern ruru_blob_proxy_getter g_get_blob_proxy;

// Sets a blob proxy's time stamp; installed with the getter.
typedef void (*ruru_blob_time_setter)(Ruru_UAnaBlobProxy* blob, t_RRTIME when);
extern ruru_blob_time_setter g_set_blob_time;

// An object of a unit-generator class as its unit generator.
inline Ruru_UGen* ugen_of(Ruru_Object* self) { return static_cast<Ruru_UGen*>(self); }

// The machine's output and input classes ("DAC", "ADC") and the constructor
// that readies a root object of either beyond Object's; all three are
// installed when the library that defines the classes registers, and are
// null before.
extern Ruru_Type* g_t_dac;
extern Ruru_Type* g_t_adc;
extern void (*g_root_ugen_ctor)(Ruru_Object* root);
