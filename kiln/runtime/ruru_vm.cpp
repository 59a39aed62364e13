// The virtual machine: start-up, the run loop over shreds and the graph,
// control messages, spork and free, and shut-down.
#include "ruru_vm.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <cassert>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <semaphore>
#include <stdexcept>

#include "digiio_rtaudio.h"
#include "ruru_call_frame.h"
#include "ruru_errmsg.h"
#include "ruru_event.h"
#include "ruru_instantiate.h"
#include "ruru_instr.h"
#include "ruru_type.h"
#include "ruru_ugen.h"
#include "ruru_unit.h"
#include "ruru_vm_decode.h"

Ruru_VM* g_vm = nullptr;
void (*g_all_detach)() = nullptr;

namespace {
volatile std::sig_atomic_t s_detach_requested = 0;
} // namespace

void rr_request_detach() { s_detach_requested = 1; }
t_RRINT Ruru_VM::our_priority = 0x7fffffff;

namespace {

constexpr t_RRUINT QUEUE_RECORDS = 1024;

} // namespace

// --- the machine -------------------------------------------------------------

struct Ruru_VM::Idle_Wake {
    std::counting_semaphore<> posted{0};
};

Ruru_VM::Ruru_VM() : m_idle_wake(std::make_unique<Idle_Wake>()) {}

Ruru_VM::~Ruru_VM()
{
    if (m_init) shutdown();
}

t_RRUINT Ruru_VM::srate() const { return Digitalio::m_sampling_rate; }

bool Ruru_VM::initialize(t_RRUINT enable_audio, t_RRUINT halt, t_RRUINT srate, t_RRUINT buffer_size,
                         t_RRUINT num_buffers, t_RRUINT dac, t_RRUINT adc, t_RRUINT dac_chan, t_RRUINT adc_chan,
                         t_RRUINT block, t_RRUINT adaptive)
{
    if (m_init) {
        m_last_error = "VM already initialized!";
        return false;
    }
    // Nothing drives a device handshake in blocking mode: the output side
    // would wait for the device forever.
    if (enable_audio && block) {
        m_last_error = "blocking mode runs without real-time audio only (use --silent/-s or --callback)";
        return false;
    }
    EM_log(2, "initializing virtual machine...");
    EM_pushlog();
    EM_log(2, "behavior: %s", halt ? "HALT" : "LOOP");

    Ruru_VM_Object::lock_all();
    m_bbq = new BBQ;
    m_halt = halt != 0;
    m_audio = enable_audio != 0;
    m_block = block != 0;

    EM_log(2, "allocating shreduler...");
    m_shreduler = new Ruru_VM_Shreduler;
    m_shreduler->add_ref();
    m_shreduler->bbq = m_bbq;
    m_shreduler->rt_audio = m_audio;
    t_RRUINT adaptive_size = adaptive > 1 ? adaptive : 0;
    m_shreduler->m_max_block_size = adaptive_size;
    m_shreduler->m_adaptive = adaptive_size > 1;
    m_shreduler->m_samps_until_next = -1;

    EM_log(2, "allocating messaging buffers...");
    m_msg_buffer = new CBufferSimple;
    m_msg_buffer->initialize(QUEUE_RECORDS, sizeof(Ruru_Msg*));
    m_reply_buffer = new CBufferSimple;
    m_reply_buffer->initialize(QUEUE_RECORDS, sizeof(Ruru_Msg*));
    m_event_buffer = new CBufferSimple;
    m_event_buffer->initialize(QUEUE_RECORDS, sizeof(Ruru_Event*));

    EM_log(2, "real-time audio: %s", m_audio ? "YES" : "NO");
    EM_log(2, "mode: %s", m_block ? "BLOCKING" : "CALLBACK");
    EM_log(2, "sample rate: %ld", static_cast<long>(srate));
    EM_log(2, "buffer size: %ld", static_cast<long>(buffer_size));
    if (m_audio) {
        EM_log(2, "num buffers: %ld", static_cast<long>(num_buffers));
        EM_log(2, "devices adc: %ld dac: %d (default 0)", static_cast<long>(adc), dac);
        EM_log(2, "adaptive block processing: %ld", static_cast<long>(adaptive_size));
    }
    EM_log(2, "channels in: %ld out: %ld", static_cast<long>(adc_chan), static_cast<long>(dac_chan));

    m_num_adc_channels = adc_chan;
    m_num_dac_channels = dac_chan;
    m_bbq->set_srate(srate);
    m_bbq->set_bufsize(buffer_size);
    m_bbq->set_numbufs(num_buffers);
    m_bbq->set_inouts(adc, dac);
    m_bbq->set_chans(adc_chan, dac_chan);

    EM_poplog();
    m_init = true;
    return true;
}

static Ruru_UGen* make_root(Ruru_Type* type, t_RRUINT channels)
{
    type->ugen_info->num_ins = channels;
    type->ugen_info->num_outs = channels;
    auto* root = static_cast<Ruru_UGen*>(instantiate_and_initialize_object(type, nullptr));
    if (!root) return nullptr;
    if (g_object_ctor) g_object_ctor(root, nullptr, nullptr);
    if (g_root_ugen_ctor) g_root_ugen_ctor(root);
    root->add_ref();
    root->lock();
    return root;
}

bool Ruru_VM::initialize_synthesis()
{
    if (!m_init) {
        m_last_error = "VM initialize_synthesis() called on raw VM";
        return false;
    }
    if (!g_t_dac || !g_t_adc) {
        m_last_error = "VM initialize_synthesis() called before type system initialized";
        return false;
    }
    if (m_dac) {
        m_last_error = "VM synthesis already initialized";
        return false;
    }
    EM_log(2, "initializing synthesis engine...");
    EM_pushlog();

    EM_log(3, "initializing 'dac'...");
    m_dac = make_root(g_t_dac, m_num_dac_channels);
    EM_log(3, "initializing 'adc'...");
    m_adc = make_root(g_t_adc, m_num_adc_channels);
    EM_log(3, "initializing 'blackhole'...");
    m_bunghole = new Ruru_UGen;
    m_bunghole->add_ref();
    m_bunghole->lock();
    if (t_ugen->info) initialize_object(m_bunghole, t_ugen);
    m_bunghole->tick = nullptr;
    m_bunghole->alloc_v(m_shreduler->m_max_block_size);

    m_shreduler->set_roots(m_dac, m_adc, m_bunghole, m_num_dac_channels, m_num_adc_channels);

    EM_log(2, "initializing '%s' audio...", m_audio ? "real-time" : "fake-time");
    bool ok = m_bbq->initialize(m_num_dac_channels, m_num_adc_channels, Digitalio::m_sampling_rate, 16,
                                Digitalio::m_buffer_size, Digitalio::m_num_buffers, Digitalio::m_dac_n,
                                Digitalio::m_adc_n, m_block, this, m_audio, nullptr, nullptr);
    if (!ok) m_last_error = "cannot initialize audio device (try using --silent/-s)";
    EM_poplog();
    return ok;
}

bool Ruru_VM::run()
{
    if (!m_dac) {
        m_last_error = "VM and/or synthesis not initialized...";
        return false;
    }
    if (m_is_running) {
        m_last_error = "virtual machine already running...";
        return false;
    }
    m_is_running = true;
    // A stop asked for before the flag was set (by a thread that started
    // with the machine) must not be lost.
    if (m_stop_requested.exchange(false)) {
        m_is_running = false;
        EM_log(2, "virtual machine stopped...");
        return true;
    }
    bool ok = run_started();
    // A stop that ended this run is spent: the machine may be run again.
    m_stop_requested = false;
    return ok;
}

bool Ruru_VM::run_started()
{
    EM_log(2, "running virtual machine...");
    EM_pushlog();
    EM_log(3, "initializing audio buffers...");
    if (!initialize_audio_sides()) {
        m_last_error = "cannot open audio output (option: use --silent/-s)";
        EM_poplog();
        m_is_running = false;
        return false;
    }
    EM_log(3, "virtual machine running...");
    EM_poplog();

    if (m_block) {
        // A buffer at a time, so that a stop from another thread ends the run.
        while (m_is_running && !run(static_cast<t_RRINT>(Digitalio::m_buffer_size))) sleep_while_idle();
        return true;
    }
    if (!compute()) {
        m_is_running = false;
        EM_log(2, "virtual machine stopped...");
        return true;
    }
    if (!m_audio_started && !start_audio()) {
        m_is_running = false;
        return false;
    }
    while (m_is_running) {
        // A device that has run out (a file-driven run reaching its end)
        // calls back no more: the machine would wait forever.
        if (Digitalio::device_finished()) {
            EM_log(2, "audio device finished...");
            stop();
            break;
        }
        usleep(10000);
    }
    return true;
}

// With no shred waiting for a time, advancing fake time changes nothing a
// program can see: only a message or an event posted from another thread
// (a device, the shell) can wake a shred. The machine then sleeps until one
// is posted, logical time standing still; a stop is noticed within 100 ms.
void Ruru_VM::sleep_while_idle()
{
    using namespace std::chrono_literals;
    while (m_is_running && !m_shreduler->has_timed_shreds() && m_msg_buffer->empty() && m_event_buffer->empty())
        m_idle_wake->posted.try_acquire_for(100ms);
}

bool Ruru_VM::initialize_audio_sides()
{
    if (!m_bbq->digi_out()->initialize()) return false;
    m_bbq->digi_in()->initialize();
    return true;
}

bool Ruru_VM::run(t_RRINT num_samps)
{
    t_RRUINT left = static_cast<t_RRUINT>(num_samps);
    while (num_samps != 0) {
        if (!m_is_running) return true; // stopped from another thread
        if (!compute()) {
            m_is_running = false;
            EM_log(2, "virtual machine stopped...");
            return true;
        }
        if (!m_audio_started) start_audio();
        if (m_shreduler->m_adaptive) {
            m_shreduler->advance_v(left);
            num_samps = static_cast<t_RRINT>(left);
        } else {
            m_shreduler->advance();
            if (num_samps > 0) num_samps--;
        }
    }
    return false;
}

void Ruru_VM::run_shred(Ruru_VM_Shred* shred)
{
    shred->instr = shred->code->instr.data();
    shred->is_running = true;
    if (!shred->is_started) {
        // Its code is entered as a call's is: only when the frame and the
        // operand pushes it was sized for fit on its stacks (a sporked
        // shred's arguments lie there already).
        shred->is_started = true;
        const Ruru_VM_Code* code = shred->code;
        const Ruru_VM_Stack* mem = shred->mem;
        Ruru_VM_Stack* reg = shred->reg;
        if (!reg->make_room(code->operand_bytes)) return rr_throw(shred, "OutOfMemory");
        if (!rr_call_fits(mem->sp, rr_words(rr_arg_words(code)) + code->frame_bytes, mem->sp_max, reg->sp,
                          code->operand_bytes, reg->sp_max))
            return rr_throw(shred, "Exception StackOverflow");
        // Its variables hold zero (null) until their declarations run: a
        // file's functions and shreds may read one before (the stack may
        // come from an ended shred).
        std::memset(mem->sp + code->stack_depth, 0, code->frame_bytes);
    }
    // Memory running out in an instruction (an array or a string too large,
    // a native's allocation) ends only this shred: the exception stops here,
    // and nothing of the machine throws. The shred stands at that
    // instruction with its frames as they were, which is what its end
    // releases.
    try {
        rr_run_decoded(this, shred);
    } catch (const std::bad_alloc&) {
        rr_throw(shred, "OutOfMemory");
    } catch (const std::length_error&) { // a size beyond what a container can hold
        rr_throw(shred, "OutOfMemory");
    }
}

bool Ruru_VM::compute()
{
    for (;;) {
        Ruru_VM_Shreduler* sh = m_shreduler;
        while (Ruru_VM_Shred* shred = sh->get()) {
            sh->m_current_shred = shred;
            shred->now = shred->wake_time;
            // A shred ended from elsewhere (another shred's exit) runs no more.
            if (!shred->is_done) run_shred(shred);
            if (shred->is_abort) {
                EM_log(2, "aborting shred (id: %d)", shred->xid);
                shred->is_done = true;
            }
            if (shred->is_done) {
                free(shred, true, true);
                sh->m_current_shred = nullptr;
                if (m_num_shreds == 0 && m_halt) return false;
            } else if (shred->is_running && !m_is_running) {
                // The machine stopped under this shred: keep it listed, to
                // resume or be freed with the others.
                shred->is_running = false;
                sh->shredule(shred, shred->now);
                sh->m_current_shred = nullptr;
                return false;
            }
            sh->m_current_shred = nullptr;
            // Ended shreds go in batches here too: shreds that spork and
            // yield without moving time on keep this loop going, and would
            // otherwise keep every shred that ended meanwhile.
            if (m_num_dumped_shreds >= k_dumped_shreds_batch) release_dump();
        }

        bool handled = false;
        Ruru_Event* event = nullptr;
        while (m_event_buffer->get(&event, 1)) {
            event->broadcast();
            event->release(); // the count the queued record held
            handled = true;
        }
        Ruru_Msg* msg = nullptr;
        while (m_msg_buffer->get(&msg, 1)) {
            process_msg(msg);
            handled = true;
        }
        if (m_num_dumped_shreds) release_dump();
        else rr_free_unused_units(); // what objects and compiles let go meanwhile
        if (s_detach_requested) {
            s_detach_requested = 0;
            if (g_all_detach) g_all_detach();
        }
        if (!handled) return true;
    }
}

bool Ruru_VM::stop()
{
    EM_log(3, "requesting STOP virtual machine...");
    request_stop();
    return true;
}

void Ruru_VM::request_stop()
{
    m_stop_requested = true;
    m_is_running = false;
    Digitalio::m_end = true;
}

bool Ruru_VM::start_audio()
{
    if (m_audio_started) return true;
    // Marked before the device starts: its first callbacks run the machine
    // at once and must not start it again. Tried once only, so the audio
    // path never retries a failing device.
    m_audio_started = true;
    if (!m_audio) return true;
    EM_log(3, "starting real-time audio...");
    // Once the device runs, the application may shut the machine down from
    // its own thread: nothing of the machine is read after the start.
    DigitalOut* out = m_bbq->digi_out();
    DigitalIn* in = m_bbq->digi_in();
    bool ok = out->start() && in->start();
    if (!ok) m_last_error = "cannot start real-time audio (try using --silent/-s)";
    return ok;
}

void Ruru_VM::stop_audio()
{
    if (!m_init || !m_bbq) return;
    if (m_audio) {
        EM_log(2, "shutting down real-time audio...");
        m_bbq->digi_out()->cleanup();
        m_bbq->digi_in()->cleanup();
        m_audio = false;
    }
    m_bbq->shutdown();
}

bool Ruru_VM::shutdown()
{
    if (!m_init) return false;
    EM_log(2, "shutting down virtual machine...");
    EM_pushlog();
    Ruru_VM_Object::unlock_all();

    if (m_is_running) {
        EM_log(3, "requesting STOP virtual machine...");
        m_is_running = false;
        Digitalio::m_end = true;
        usleep(50000);
    }
    stop_audio();

    // Shreds still alive are freed like removed ones, while the shreduler
    // that lists them still exists; they are released with the dump below.
    free_live_shreds();

    EM_log(2, "freeing bbq subsystem...");
    delete m_bbq;
    m_bbq = nullptr;
    EM_log(2, "freeing shreduler...");
    m_shreduler->release();
    m_shreduler = nullptr;
    EM_log(2, "freeing msg/reply/event buffers...");
    drain_queues();
    delete m_msg_buffer;
    delete m_reply_buffer;
    delete m_event_buffer;
    m_msg_buffer = m_reply_buffer = m_event_buffer = nullptr;

    EM_log(3, "clearing shreds...");
    m_num_shreds = 0;
    EM_pushlog();
    EM_log(3, "freeing dumped shreds...");
    release_dump();
    EM_poplog();

    EM_log(2, "freeing special ugens...");
    // Links between them (`adc => dac`, made per channel) count each end:
    // cut them first, or the two would keep each other alive.
    for (Ruru_UGen* root : {m_dac, m_adc, m_bunghole}) {
        if (!root) continue;
        for (t_RRUINT c = 0; c < root->m_multi_chan_size; c++)
            if (root->m_multi_chan[c]) root->m_multi_chan[c]->disconnect(true);
        root->disconnect(true);
    }
    if (m_dac) m_dac->release();
    if (m_adc) m_adc->release();
    if (m_bunghole) m_bunghole->release();
    m_dac = m_adc = m_bunghole = nullptr;

    m_init = false;
    EM_poplog();
    return true;
}

void Ruru_VM::free_live_shreds()
{
    if (!m_shreduler) return;
    std::vector<Ruru_VM_Shred*> live = m_shreduler->scheduled();
    for (auto& kv : m_shreduler->blocked) live.push_back(kv.first);
    if (m_shreduler->m_current_shred) live.push_back(m_shreduler->m_current_shred);
    for (Ruru_VM_Shred* s : live) {
        if (s->is_dumped) continue; // freed already as a child
        free(s, true, true);
    }
    m_shreduler->m_current_shred = nullptr;
}

void Ruru_VM::drain_queues()
{
    Ruru_Msg* msg = nullptr;
    while (m_msg_buffer && m_msg_buffer->get(&msg, 1)) delete msg;
    while (m_reply_buffer && m_reply_buffer->get(&msg, 1)) delete msg;
    Ruru_Event* event = nullptr;
    while (m_event_buffer && m_event_buffer->get(&event, 1)) event->release();
}

bool Ruru_VM::abort_current_shred()
{
    Ruru_VM_Shred* shred = m_shreduler ? m_shreduler->m_current_shred : nullptr;
    if (!shred) {
        EM_log(3, "cannot abort shred: nothing currently running!");
        return false;
    }
    EM_log(3, "trying to abort current shred (id: %d)", shred->xid);
    shred->is_abort = true;
    return true;
}

bool Ruru_VM::set_priority(t_RRINT priority, Ruru_VM* vm)
{
    EM_log(5, "setting thread priority to: %ld...", static_cast<long>(priority));
    sched_param param{};
    int policy;
    pthread_t tid = pthread_self();
    if (pthread_getschedparam(tid, &policy, &param) != 0) {
        if (vm) vm->m_last_error = "could not get current scheduling parameters";
        return false;
    }
    param.sched_priority = priority;
    if (pthread_setschedparam(tid, SCHED_RR, &param) != 0) {
        if (vm) vm->m_last_error = "could not set new scheduling parameters";
        return false;
    }
    return true;
}

// --- queues ---------------------------------------------------------------

t_RRUINT Ruru_VM::queue_msg(Ruru_Msg* msg, int count)
{
    assert(count == 1 && "count == 1");
    // A full queue refuses the record instead of overwriting an unread one.
    // Wake first: once the record is in the queue the machine may take it
    // and even end, so the sender must touch nothing of the machine after
    // the put. A machine woken a moment early sees the record on its next
    // look (within its 100 ms idle check).
    m_idle_wake->posted.release();
    if (!m_msg_buffer->put(&msg, 1)) return 0;
    return count;
}

t_RRUINT Ruru_VM::queue_event(Ruru_Event* event, int count)
{
    assert(count == 1 && "count == 1");
    // Wake first: once the record is in the queue the machine may take it
    // and even end, so the sender must touch nothing of the machine after
    // the put. A machine woken a moment early sees the record on its next
    // look (within its 100 ms idle check).
    m_idle_wake->posted.release();
    if (!m_event_buffer->put(&event, 1)) return 0;
    return count;
}

Ruru_Msg* Ruru_VM::get_reply()
{
    Ruru_Msg* msg = nullptr;
    if (m_reply_buffer && m_reply_buffer->get(&msg, 1)) return msg;
    return nullptr;
}

// --- shred lifecycle --------------------------------------------------------

Ruru_VM_Shred* Ruru_VM::spork(Ruru_VM_Code* code, Ruru_VM_Shred* parent)
{
    auto* shred = new Ruru_VM_Shred;
    if (!shred->initialize(code)) { // its line is written; it never starts
        delete shred;
        return nullptr;
    }
    shred->name = code->name;
    shred->parent = parent;
    shred->base_ref = parent ? parent->base_ref : shred->mem->stack;
    return spork(shred);
}

Ruru_VM_Shred* Ruru_VM::spork(Ruru_VM_Shred* shred)
{
    shred->start = shred->wake_time = shred->now = m_shreduler->now_system;
    shred->xid = ++m_shred_id;
    shred->vm_ref = this;
    shred->add_ref();
    if (shred->parent) shred->parent->children[shred->xid] = shred;
    m_shreduler->shredule(shred, m_shreduler->now_system);
    m_num_shreds++;
    return shred;
}

bool Ruru_VM::take_out(Ruru_VM_Shred* shred) { return m_shreduler->remove(shred); }

bool Ruru_VM::free(Ruru_VM_Shred* shred, bool cascade, bool dec)
{
    assert(cascade && "cascade");
    EM_log(8, "freeing shred (id==%d | ptr==%p)", shred->xid, static_cast<void*>(shred));
    if (shred->is_dumped) return false;
    shred->is_done = true;

    // Each child leaves the map before it is freed (nothing is allocated:
    // a spork bomb's parent ends when memory has run out). Children always
    // count down: only a replaced shred keeps its place in the count, for
    // the shred that takes its id, and its children have no successor.
    while (!shred->children.empty()) {
        Ruru_VM_Shred* child = shred->children.begin()->second;
        shred->children.erase(shred->children.begin());
        free(child, cascade, true);
    }

    if (shred->parent) shred->parent->children.erase(shred->xid);
    m_shreduler->remove(shred);

    EM_log(8, "dumping shred (id==%d | ptr==%p)", shred->xid, static_cast<void*>(shred));
    shred->dump_next = nullptr;
    if (m_shred_dump_tail) m_shred_dump_tail->dump_next = shred;
    else m_shred_dump = shred;
    m_shred_dump_tail = shred;
    shred->is_running = false;
    shred->is_done = true;
    shred->is_dumped = true;
    shred->xid = 0;
    m_num_dumped_shreds++;

    if (dec) {
        m_num_shreds--;
        if (m_num_shreds == 0) m_shred_id = 0;
    }
    return true;
}

void Ruru_VM::release_dump()
{
    EM_log(8, "releasing dumped shreds...");
    // Shreds a release ends meanwhile wait for the next batch.
    Ruru_VM_Shred* dump = m_shred_dump;
    m_shred_dump = m_shred_dump_tail = nullptr;
    m_num_dumped_shreds = 0;
    while (dump) {
        Ruru_VM_Shred* s = dump;
        dump = s->dump_next;
        s->dump_next = nullptr;
        // A program may still hold the shred's object (a stored `me`): the
        // record stays for it, but what the shred ran with goes now, its
        // unit generators leaving the graph with it.
        s->shutdown();
        s->release();
    }
    // No instruction runs here: what the ended shreds were the last to use goes.
    rr_free_unused_units();
}

// --- control messages ---------------------------------------------------------

t_RRUINT Ruru_VM::remove_shred(t_RRUINT id)
{
    Ruru_VM_Shred* shred = m_shreduler->lookup(id);
    if (!shred) {
        EM_error3("[ruru](VM): cannot remove: no shred with id %i...", id);
        return 0;
    }
    if (shred != m_shreduler->m_current_shred && !take_out(shred)) {
        EM_error3("[ruru](VM): shreduler: cannot remove shred %i...", id);
        return 0;
    }
    EM_error3("[ruru](VM): removing shred: %i (%s)...", id, mini(shred->name.c_str()));
    free(shred, true, true);
    return id;
}

t_RRUINT Ruru_VM::remove_recent()
{
    if (m_num_shreds == 0) {
        EM_error3("[ruru](VM): no shreds to remove...");
        return 0;
    }
    for (int64_t id = m_shred_id; id >= 0; id--) {
        Ruru_VM_Shred* shred = m_shreduler->lookup(static_cast<t_RRUINT>(id));
        if (!shred || !take_out(shred)) continue;
        EM_error3("[ruru](VM): removing recent shred: %i (%s)...", static_cast<t_RRUINT>(id), mini(shred->name.c_str()));
        free(shred, true, true);
        return static_cast<t_RRUINT>(id);
    }
    EM_error3("[ruru](VM): no shreds removed...");
    return 0;
}

void Ruru_VM::remove_all()
{
    EM_error3("[ruru](VM): removing all (%i) shreds...", m_num_shreds);
    for (t_RRUINT id = m_shred_id; id >= 1 && m_num_shreds != 0; id--) {
        Ruru_VM_Shred* shred = m_shreduler->lookup(id);
        if (shred && take_out(shred)) free(shred, true, true);
    }
    m_shred_id = 0;
    m_num_shreds = 0;
}

t_RRUINT Ruru_VM::replace_shred(Ruru_Msg* msg)
{
    Ruru_VM_Shred* out = m_shreduler->lookup(msg->param);
    if (!out) {
        EM_error3("[ruru](VM): error replacing shred: no shred with id %i...", msg->param);
        return 0;
    }
    Ruru_VM_Shred* shred = msg->shred;
    if (!shred) {
        shred = new Ruru_VM_Shred;
        if (!shred->initialize(msg->code)) { // its line is written
            delete shred;
            return 0;
        }
        shred->name = msg->code->name;
        shred->base_ref = shred->mem->stack;
    }
    shred->add_ref();
    shred->start = shred->now = shred->wake_time = m_shreduler->now_system;
    shred->xid = msg->param;
    shred->vm_ref = this;
    if (msg->args) shred->args = *msg->args;

    if (take_out(out) && m_shreduler->shredule(shred)) {
        EM_error3("[ruru](VM): replacing shred %i (%s) with %i (%s)...", out->xid, mini(out->name.c_str()),
                  shred->xid, mini(shred->name.c_str()));
        // The outgoing shred leaves its parent's list before it is freed (its
        // parent would otherwise reach it after release); the shred count
        // stays, as the newcomer takes its id.
        if (Ruru_VM_Shred* parent = out->parent) {
            auto entry = parent->children.find(out->xid);
            if (entry != parent->children.end() && entry->second == out) parent->children.erase(entry);
            out->parent = nullptr;
        }
        free(out, true, false);
        if (shred->parent) shred->parent->children[shred->xid] = shred;
        return msg->param;
    }
    EM_error3("[ruru](VM): shreduler ERROR replacing shred %i...", out->xid);
    shred->release();
    return 0;
}

t_RRUINT Ruru_VM::process_msg(Ruru_Msg* msg)
{
    t_RRUINT result = RR_MSG_NO_RESULT;
    switch (msg->type) {
    case MSG_TYPE_ADD: {
        Ruru_VM_Shred* shred = msg->shred ? spork(msg->shred) : spork(msg->code, nullptr);
        if (!shred) {
            result = 0;
            break;
        }
        if (msg->args) shred->args = *msg->args;
        EM_error3("[ruru](VM): sporking incoming shred: %i (%s)...", shred->xid, mini(shred->name.c_str()));
        result = shred->xid;
        break;
    }
    case MSG_TYPE_REMOVE:
        result = msg->param == RR_MSG_MOST_RECENT ? remove_recent() : remove_shred(msg->param);
        break;
    case MSG_TYPE_REMOVEALL:
        remove_all();
        break;
    case MSG_TYPE_REPLACE:
        result = replace_shred(msg);
        break;
    case MSG_TYPE_STATUS:
        if (msg->user && msg->reply) m_shreduler->status(static_cast<Ruru_VM_Status*>(msg->user));
        else m_shreduler->status();
        break;
    case MSG_TYPE_KILL:
        EM_error3("[ruru](VM): KILL received....");
        if (g_all_detach) g_all_detach();
        EM_log(5, "(VM): exiting...");
        ruru_exit(1); // the host stops the machine and ends the engine
        break;
    case MSG_TYPE_TIME: {
        float r = 1.0f / static_cast<float>(Digitalio::m_sampling_rate);
        double now = m_shreduler->now_system;
        EM_printf("[ruru](VM): the values of now:\n");
        EM_printf("  now = %.6f (samp)\n", now);
        EM_printf("      = %.6f (second)\n", now * r);
        EM_printf("      = %.6f (minute)\n", now * r / 60.0);
        EM_printf("      = %.6f (hour)\n", now * r / 3600.0);
        EM_printf("      = %.6f (day)\n", now * r / 86400.0);
        EM_printf("      = %.6f (week)\n", now * r / 604800.0);
        break;
    }
    case MSG_TYPE_RESET_ID:
        m_shred_id = m_shreduler->highest();
        EM_printf("[ruru](VM): reseting shred id to %d...\n", m_shred_id + 1);
        break;
    default:
        break;
    }

    if (msg->reply) {
        msg->replyA = result;
        if (!m_reply_buffer->put(&msg, 1)) delete msg;
    } else {
        delete msg;
    }
    return result;
}
