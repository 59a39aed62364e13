// The virtual machine: code bodies, shreds, the shreduler and control messages.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ruru_alloc.h"
#include "ruru_native_call.h"
#include "ruru_oo.h"
#include "ruru_owned_slot.h"
#include "ruru_wake_queue.h"
#include "util_buffers.h"

struct Ruru_Instr;
class Ruru_Instr_Pool;
class Ruru_Unit;
struct Ruru_UGen;
struct Ruru_Event;
struct Ruru_Decoded_Code;
struct Ruru_VM_Shreduler;
class BBQ;

// One compiled code body.
struct Ruru_VM_Code : Ruru_Object {
    ~Ruru_VM_Code() override;

    std::vector<Ruru_Instr*> instr; // owned
    // The pool the emitter took the instructions from (counted), or null
    // when they all came from the heap.
    Ruru_Instr_Pool* instr_pool = nullptr;
    t_RRUINT num_instr = 0;
    std::string name;
    t_RRUINT stack_depth = 0; // bytes of arguments a call copies, `this` included
    // What one activation needs of the shred's stacks, as the emitter
    // sized it: the bytes of its frame's variables above its arguments at
    // their most, and the bytes it pushes on the operand stack at most above
    // where it starts. A call enters the code, and a shred starts it, only
    // when both fit below the stacks' overflow limits (the callees' own
    // needs are checked when they are called).
    t_RRUINT frame_bytes = 0;
    t_RRUINT operand_bytes = 0;
    bool need_this = false;
    void* native_func = nullptr;
    t_RRUINT native_func_type = rr_native_ordinary;
    // Objects the instructions refer to without a count of their own (string
    // literals, the code bodies of spork calls); counted, released with the code.
    std::vector<Ruru_Object*> held;
    // Its block-scoped object locals, latest declaration last: what a shred
    // that ends inside this code (an exception, a removal) still releases.
    // The normal path never reads it.
    std::vector<Ruru_Owned_Slot> owned_slots;
    // The instructions decoded for the machine's loop (ruru_vm_decode.h);
    // made once, owned.
    std::atomic<Ruru_Decoded_Code*> decoded{nullptr};
    // The compiled unit whose records the instructions name (not counted;
    // none for native code). A shred running the code keeps it in use, and
    // so does a file's top-level code for as long as it lives.
    Ruru_Unit* unit = nullptr;
    bool keeps_unit = false;
};

// Stack sizes are given in the language's classic 4-byte-word bytes and
// scaled to this build's word width.
constexpr size_t rr_scaled_bytes(size_t classic) { return classic / 4 * sz_WORD; }
constexpr size_t RR_MEM_STACK_CLASSIC = 65536;
constexpr size_t RR_REG_STACK_CLASSIC = 16384;

// A shred's memory or operand stack: four zero words below the start, a
// top pointer at the next free byte, and an overflow limit near the end.
//
// A stack may start in a smaller room (`room_bytes` with the four words
// below) and hold nothing that points into it: the operand stack, in the
// first page of the block it shares with its memory stack. Its limit is then the room's, and before a code is
// entered make_room() moves it to a block of its full size when the
// code's pushes do not fit in the room; the overflow limit a call is then
// checked against is the full size's, as for a stack that started there.
struct Ruru_VM_Stack {
    ~Ruru_VM_Stack() { shutdown(); }
    // Takes a block of its own for the stack, or starts in `room` (zeroed)
    // when one is given.
    bool initialize(size_t size, t_RRBYTE* room = nullptr, size_t room_bytes = 0);
    void shutdown();
    // True when `need` bytes can be pushed above the top before the limit,
    // or when the stack is in its full size; false only when it is in its
    // room and no block can be had.
    bool make_room(size_t need);

    t_RRBYTE* stack = nullptr; // start of the stack area
    t_RRBYTE* sp = nullptr;
    t_RRBYTE* sp_max = nullptr; // overflow limit (the room's while in it)
    bool is_init = false;

private:
    t_RRBYTE* m_block = nullptr; // the block it took; null when it uses a room given
    size_t m_bytes = 0;          // its full size with the four words below
    bool m_in_room = false;      // in a room smaller than its full size
};

// One thread of language code.
struct Ruru_VM_Shred : Ruru_Object {
    Ruru_VM_Shred();
    ~Ruru_VM_Shred() override;

    bool initialize(Ruru_VM_Code* c, size_t mem_stack_size = rr_scaled_bytes(RR_MEM_STACK_CLASSIC),
                    size_t reg_stack_size = rr_scaled_bytes(RR_REG_STACK_CLASSIC));
    bool shutdown();
    // Lists a unit generator that has no shred yet as this shred's.
    void add(Ruru_UGen* ugen);
    // Takes one of its unit generators off its list.
    void remove(Ruru_UGen* ugen);
    bool is_scheduled() const;
    // Keeps an object alive until the shred is shut down: the `this` of a
    // sporked member function, which the child's frame holds uncounted.
    void hold(Ruru_Object* obj);

    // The two stacks' records lie in the shred's own: a waking shred reads
    // them first, and one record is one miss less than three.
    Ruru_VM_Stack m_mem_stack;
    Ruru_VM_Stack m_reg_stack;
    Ruru_VM_Stack* const mem = &m_mem_stack;
    Ruru_VM_Stack* const reg = &m_reg_stack;
    t_RRBYTE* base_ref = nullptr; // start of the memory stack holding the globals
    Ruru_VM_Code* code = nullptr;
    Ruru_VM_Code* code_orig = nullptr; // counted
    Ruru_Instr** instr = nullptr;
    Ruru_VM_Shred* parent = nullptr;
    std::map<t_RRUINT, Ruru_VM_Shred*> children;
    t_RRUINT pc = 0;
    Ruru_VM* vm_ref = nullptr;
    t_RRTIME now = 0;
    t_RRTIME start = 0;
    t_RRTIME wake_time = 0;
    t_RRUINT next_pc = 1;
    bool is_done = false;
    bool is_running = false;
    bool is_started = false; // its first run has begun
    volatile bool is_abort = false;
    bool is_dumped = false;
    Ruru_Event* event = nullptr; // counted while the shred waits on it
    // The unit generators made while it ran, which leave the graph when it
    // ends; linked through their records (Ruru_UGen::m_shred_next), so
    // that making one allocates nothing here.
    Ruru_UGen* m_ugens = nullptr;
    std::vector<Ruru_Object*> m_held; // counted; see hold()
    // Temporaries: objects made while this shred runs (new objects, strings
    // made by operators, arrays, results of natives), each with one count
    // and the frame (memory-stack base) whose statement made it. The end
    // of a statement drops the counts of its frame's temporaries; an object
    // that the statement kept elsewhere lives on, one that it did not is
    // freed. A frame that returns hands its temporaries to its caller's
    // statement (the returned object among them), so no temporary is ever
    // tagged with a frame deeper than the running one: a later call, whose
    // frame starts where the returned one did, cannot end them. The
    // shred's end drops them all.
    struct Temp {
        Ruru_Object* obj;
        const t_RRBYTE* frame;
    };
    std::vector<Temp> temps;
    // The slots of the top-level code's object locals declared so far. The
    // code's end releases them and stores null; a shred that ends before
    // (an exception, a removal) has them released by shutdown().
    std::vector<t_RRBYTE*> top_locals;
    // The element lists of arrays whose objects are being constructed,
    // innermost last: the construction's end frees its list, and a shred
    // cut short in a constructor (an exception, a removal) frees the rest.
    std::vector<t_RRWORD*> ctor_lists;
    // Makes `obj` a temporary of the running statement, adding its count;
    // false (and no count) when memory has run out.
    [[nodiscard]] bool keep_temp(Ruru_Object* obj);
    void release_temps(const t_RRBYTE* frame);
    void release_top_locals();
    // Releases the object locals that the shred's active frames own where
    // they stand (each code's owned_slots at its frame's pc), innermost
    // frame first: for a shred that ends before its code does.
    void release_frame_locals();
    // Gives the temporaries of frames deeper than `frame` to `frame`: called
    // when control comes back to it from a function or a native.
    void adopt_temps(const t_RRBYTE* frame)
    {
        for (size_t i = temps.size(); i-- > 0 && temps[i].frame > frame;) temps[i].frame = frame;
    }
    t_RRUINT xid = 0;
    std::string name;
    std::vector<std::string> args;
    uint64_t wake_seq = 0;                     // scheduling number: orders equal wake times
    Ruru_Wake_Group* wake_group = nullptr;     // where it waits for a time; null when it does not
    size_t wake_index = 0;                     // its place in that group
    bool in_blocked = false;
    Ruru_VM_Shred* dump_next = nullptr; // the next ended shred (Ruru_VM::m_shred_dump)

private:
    // The block that stacks of the usual sizes share: the operand stack's
    // first room and the memory stack, so that a waking shred finds the
    // tops of both in one page. Null while the stacks have blocks of their
    // own, or none.
    t_RRBYTE* m_stacks_block = nullptr;
};

struct Ruru_VM_Shred_Status : Ruru_Object {
    Ruru_VM_Shred_Status(t_RRUINT id, const std::string& n, t_RRTIME s, bool w)
        : xid(id), name(n), start(s), has_event(w)
    {
    }
    t_RRUINT xid;
    std::string name;
    t_RRTIME start;
    bool has_event;
};

struct Ruru_VM_Status : Ruru_Object {
    ~Ruru_VM_Status() override { clear(); }
    void clear();

    t_RRUINT srate = 0;
    t_RRTIME now_system = 0;
    t_RRUINT t_second = 0, t_minute = 0, t_hour = 0;
    std::vector<Ruru_VM_Shred_Status*> list;
};

struct Ruru_VM_Shreduler : Ruru_Object {
    ~Ruru_VM_Shreduler() override;

    bool shredule(Ruru_VM_Shred* shred);
    bool shredule(Ruru_VM_Shred* shred, t_RRTIME wake_time);
    Ruru_VM_Shred* get(); // the next due shred, unlinked; null when none
    // Whether any shred waits for a time (rather than on an event).
    bool has_timed_shreds() const { return earliest() != nullptr; }
    bool remove(Ruru_VM_Shred* shred);
    void advance();
    void advance_v(t_RRUINT& num_left);
    bool add_blocked(Ruru_VM_Shred* shred);
    bool remove_blocked(Ruru_VM_Shred* shred);
    Ruru_VM_Shred* lookup(t_RRUINT id);
    t_RRUINT highest();
    void status(Ruru_VM_Status* status);
    void status();

    t_RRTIME now_system = 0;
    bool rt_audio = false;
    BBQ* bbq = nullptr;
    // Scheduled shreds wake in order of wake time, equal times in the order
    // they were scheduled (ruru_wake_queue.h).
    Ruru_Wake_Queue m_wake;
    uint64_t m_next_seq = 0;
    // Every scheduled shred, for walks that need them all.
    std::vector<Ruru_VM_Shred*> scheduled() const;
    std::map<Ruru_VM_Shred*, Ruru_VM_Shred*> blocked;
    Ruru_VM_Shred* m_current_shred = nullptr;
    Ruru_UGen* m_dac = nullptr;
    Ruru_UGen* m_adc = nullptr;
    Ruru_UGen* m_bunghole = nullptr;
    t_RRUINT m_num_dac_channels = 0;
    t_RRUINT m_num_adc_channels = 0;
    Ruru_VM_Status m_status;
    t_RRUINT m_max_block_size = 0;
    bool m_adaptive = false;
    double m_samps_until_next = -1;

private:
    Ruru_VM_Shred* earliest() const { return m_wake.front(); }
    std::vector<SAMPLE> m_frame_in, m_frame_out; // sized when the roots are set
public:
    void set_roots(Ruru_UGen* dac, Ruru_UGen* adc, Ruru_UGen* bunghole, t_RRUINT num_out, t_RRUINT num_in);
};

// Control message codes.
enum {
    MSG_TYPE_ADD = 1,
    MSG_TYPE_REMOVE = 2,
    MSG_TYPE_REMOVEALL = 3,
    MSG_TYPE_REPLACE = 4,
    MSG_TYPE_STATUS = 5,
    MSG_TYPE_KILL = 7,
    MSG_TYPE_TIME = 8,
    MSG_TYPE_RESET_ID = 9,
    MSG_TYPE_DONE = 10,
    MSG_TYPE_ABORT = 11,
};

constexpr t_RRUINT RR_MSG_NO_RESULT = 0xFFFFFFF0u;
constexpr t_RRUINT RR_MSG_MOST_RECENT = 0xFFFFFFFFu;

struct Ruru_Msg;
typedef void (*ruru_msg_func)(const Ruru_Msg*);

struct Ruru_Msg {
    t_RRUINT type = 0;
    t_RRUINT param = 0;
    Ruru_VM_Code* code = nullptr;
    Ruru_VM_Shred* shred = nullptr;
    t_RRTIME when = 0;
    void* user = nullptr;
    ruru_msg_func reply = nullptr;
    t_RRUINT replyA = 0;
    t_RRUINT replyB = 0;
    void* replyC = nullptr;
    std::vector<std::string>* args = nullptr; // owned
    bool holds_code = false; // the message holds one count on `code`

    ~Ruru_Msg()
    {
        delete args;
        if (holds_code && code) code->release();
    }
};

struct Ruru_VM : Ruru_Object {
    Ruru_VM();
    ~Ruru_VM() override;

    bool initialize(t_RRUINT enable_audio, t_RRUINT halt, t_RRUINT srate, t_RRUINT buffer_size,
                    t_RRUINT num_buffers, t_RRUINT dac, t_RRUINT adc, t_RRUINT dac_chan, t_RRUINT adc_chan,
                    t_RRUINT block, t_RRUINT adaptive);
    bool initialize_synthesis();
    bool shutdown();
    bool run();
    // Opens the output and input sides for a driver that calls run(N) itself.
    bool initialize_audio_sides();
    bool run(t_RRINT num_samps);
    bool compute();
    bool stop();
    // What stop does without logging: safe in a signal handler. A request
    // made before run sets the running flag still ends that run.
    void request_stop();
    // Starts the audio device once; false (with the last error) when it
    // would not start.
    bool start_audio();
    // Stops the audio device; it returns once a callback in progress has
    // finished, so nothing after it runs under the audio thread.
    void stop_audio();
    bool abort_current_shred();

    Ruru_VM_Shred* spork(Ruru_VM_Code* code, Ruru_VM_Shred* parent);
    Ruru_VM_Shred* spork(Ruru_VM_Shred* shred);
    bool free(Ruru_VM_Shred* shred, bool cascade, bool dec = true);
    void release_dump();

    t_RRUINT process_msg(Ruru_Msg* msg);
    t_RRUINT queue_msg(Ruru_Msg* msg, int count);
    t_RRUINT queue_event(Ruru_Event* event, int count);
    Ruru_Msg* get_reply();

    Ruru_VM_Shreduler* shreduler() const { return m_shreduler; }
    t_RRUINT srate() const;
    const std::string& last_error() const { return m_last_error; }
    bool is_running() const { return m_is_running.load(); }

    static bool set_priority(t_RRINT priority, Ruru_VM* vm);
    static t_RRINT our_priority;

    Ruru_UGen* m_adc = nullptr;
    Ruru_UGen* m_dac = nullptr;
    Ruru_UGen* m_bunghole = nullptr;
    t_RRUINT m_num_adc_channels = 0;
    t_RRUINT m_num_dac_channels = 0;
    bool m_halt = true;
    bool m_audio = false;
    bool m_block = true;
    bool m_init = false;
    bool m_audio_started = false;
    std::string m_last_error;

    t_RRUINT m_num_shreds = 0;
    t_RRUINT m_shred_id = 0;
    Ruru_VM_Shreduler* m_shreduler = nullptr;
    // Ended shreds waiting to be released, in the order they ended, linked
    // through their `dump_next`: ending a shred allocates nothing, also
    // when memory has run out.
    Ruru_VM_Shred* m_shred_dump = nullptr;
    Ruru_VM_Shred* m_shred_dump_tail = nullptr;
    t_RRUINT m_num_dumped_shreds = 0;
    static constexpr t_RRUINT k_dumped_shreds_batch = 16;
    BBQ* m_bbq = nullptr;
    CBufferSimple* m_msg_buffer = nullptr;
    CBufferSimple* m_reply_buffer = nullptr;
    CBufferSimple* m_event_buffer = nullptr;
    // Written by stop, shutdown, the interrupt handler and the exit hook on
    // any thread; read after every instruction.
    std::atomic<bool> m_is_running{false};
    // Set by a stop request, cleared when the run it ended returns.
    std::atomic<bool> m_stop_requested{false};

private:
    // The rest of run() once the running flag is set.
    bool run_started();
    // Wakes a fake-time machine that sleeps while no shred waits for a time.
    struct Idle_Wake;
    std::unique_ptr<Idle_Wake> m_idle_wake;
    void sleep_while_idle();
    void run_shred(Ruru_VM_Shred* shred);
    bool take_out(Ruru_VM_Shred* shred);
    t_RRUINT replace_shred(Ruru_Msg* msg);
    t_RRUINT remove_shred(t_RRUINT id);
    t_RRUINT remove_recent();
    void remove_all();
    void free_live_shreds();
    void drain_queues();
};

extern Ruru_VM* g_vm;

// Detaches every resource before the process ends; installed by the host.
extern void (*g_all_detach)();

// Asks the machine to run `g_all_detach` on its own thread, between two
// samples, where nothing else touches the resources. Async-signal-safe: a
// signal handler calls this instead of detaching itself.
void rr_request_detach();
