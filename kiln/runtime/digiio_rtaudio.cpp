// The audio glue between the machine and the platform audio layer: the
// device front (BBQ), the slice callback, and the watchdog.
#include "digiio_rtaudio.h"

#include <pthread.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cstring>

#include "TQALL.h"
#include "ruru_errmsg.h"
#include "ruru_vm.h"
#include "util_thread.h"

bool Digitalio::m_init = false;
// Atomic because the device callback and the host side both use these: m_start says the device was
// started, m_go that a first block has arrived, and m_end makes run_slice put out silence.
std::atomic<bool> Digitalio::m_start{false};
std::atomic<bool> Digitalio::m_go{false};
std::atomic<bool> Digitalio::m_end{false};
bool Digitalio::m_block = true;
bool Digitalio::m_use_cb = true;
t_RRUINT Digitalio::m_sampling_rate = 44100;
t_RRUINT Digitalio::m_bps = 16;
t_RRUINT Digitalio::m_buffer_size = 256;
t_RRUINT Digitalio::m_num_buffers = 8;
t_RRUINT Digitalio::m_num_channels_in = 2;
t_RRUINT Digitalio::m_num_channels_out = 2;
t_RRUINT Digitalio::m_dac_n = 0;
t_RRUINT Digitalio::m_adc_n = 0;
SAMPLE* Digitalio::m_buffer_in = nullptr;
SAMPLE* Digitalio::m_buffer_out = nullptr;
t_RRUINT Digitalio::m_available_in = 0;
t_RRUINT Digitalio::m_needed_out = 0;
SAMPLE** Digitalio::m_read_ptr = nullptr;
SAMPLE** Digitalio::m_write_ptr = nullptr;
volatile bool Digitalio::m_in_ready = false;
volatile bool Digitalio::m_out_ready = false;

volatile bool g_do_watchdog = false;
double g_watchdog_timeout = 0.5;
t_RRINT g_watchdog_countermeasure_priority = 10;
// The heartbeat: cb2 stores the time of each block here and watch_dog compares it with the
// present.
volatile double g_watchdog_time = 0;
t_RRINT g_watchdog_state = 0;
static XThread* g_watchdog_thread = nullptr;
// Holds a real thread id only while g_tid_known is true, so that flag is tested before each use.
static pthread_t g_tid_synthesis;
static bool g_tid_known = false;

// The output side currently installed, rewound by the render callback.
static DigitalOut* s_digi_out = nullptr;

static double wall_seconds()
{
    timeval tv;
    gettimeofday(&tv, nullptr);
    return tv.tv_sec + tv.tv_usec / 1e6;
}

bool Digitalio::initialize(t_RRUINT num_dac_channels, t_RRUINT num_adc_channels, t_RRUINT sampling_rate,
                           t_RRUINT bps, t_RRUINT buffer_size, t_RRUINT num_buffers, t_RRUINT block, Ruru_VM*,
                           bool rt_audio, void*, void*)
{
    // A second call is refused until shutdown has cleared m_init; the settings in use are not
    // disturbed.
    if (m_init) return false;
    buffer_size = std::clamp(buffer_size, RR_MIN_BUFFER_SIZE, RR_MAX_BUFFER_SIZE);
    m_num_channels_out = num_dac_channels;
    m_num_channels_in = num_adc_channels;
    m_sampling_rate = sampling_rate;
    m_bps = bps;
    m_buffer_size = buffer_size;
    m_num_buffers = num_buffers;
    m_available_in = 0;
    m_start = false;
    m_go = false;
    m_end = false;
    m_block = rt_audio ? block != 0 : false;

    // A failure here leaves m_init false, so the caller may try again with other settings.
    if (!TQALL::init(static_cast<double>(sampling_rate), buffer_size, num_dac_channels)) {
        EM_error2(0, "(ruru)error: unable to initialize TQALL...");
        return false;
    }
    if (m_use_cb) {
        // Both buffers use the larger channel count, as run_slice copies a frame of output width
        // into the input buffer too. With 2 channels and 256 frames each holds 512 samples.
        t_RRUINT n = std::max(num_dac_channels, num_adc_channels);
        EM_log(3, "allocating buffers for %d x %d samples...", m_buffer_size, n);
        // shutdown keeps these buffers, so the ones of an earlier run are released here. A
        // DigitalOut that points into the old one has to be initialized again afterwards.
        delete[] m_buffer_in;
        delete[] m_buffer_out;
        m_buffer_in = new SAMPLE[static_cast<size_t>(n) * m_buffer_size]();
        m_buffer_out = new SAMPLE[static_cast<size_t>(n) * m_buffer_size]();
        m_read_ptr = nullptr;
        m_write_ptr = nullptr;
    }
    m_init = true;
    m_in_ready = false;
    m_out_ready = false;
    return true;
}

static void watchdog_set_priority(t_RRINT priority)
{
    sched_param param{};
    int policy;
    // Without the current parameters the priority is left as it is.
    if (pthread_getschedparam(g_tid_synthesis, &policy, &param) != 0) return;
    param.sched_priority = priority;
    pthread_setschedparam(g_tid_synthesis, SCHED_RR, &param);
}

static void* watch_dog(void*)
{
    t_RRINT p = Ruru_VM::our_priority;
    EM_log(3, "starting real-time watch dog processs...");
    EM_pushlog();
    EM_log(5, "watchdog timeout: %f::second", g_watchdog_timeout);
    EM_log(5, "watchdog thread priority: %d", p);
    EM_log(5, "watchdog countermeasure priority: %d", g_watchdog_countermeasure_priority);
    EM_poplog();
    // A priority of 0x7fffffff turns off priority changes, here and in the two steps below.
    if (p != 0x7fffffff) Ruru_VM::set_priority(p, nullptr);
    while (g_do_watchdog) {
        double now = wall_seconds();
        if (g_watchdog_state == 0) {
            // No block for longer than the timeout: the synthesis thread moves to the
            // countermeasure priority once, and state 1 keeps this from repeating on each round.
            if (now - g_watchdog_time > g_watchdog_timeout) {
                EM_log(3, "real-time watchdog counter-measure activating...");
                if (g_tid_known && p != 0x7fffffff) {
                    EM_log(7, "setting thread priority to: %ld...", static_cast<long>(g_watchdog_countermeasure_priority));
                    watchdog_set_priority(g_watchdog_countermeasure_priority);
                }
                g_watchdog_state = 1;
            }
        } else if (now - g_watchdog_time < g_watchdog_timeout) {
            // Blocks arrive again, so the thread gets its normal priority back and state 0 arms
            // the check anew.
            EM_log(3, "real-time watchdog resting...");
            if (g_tid_known && p != 0x7fffffff) {
                EM_log(7, "setting thread priority to: %ld...", static_cast<long>(p));
                watchdog_set_priority(p);
            }
            g_watchdog_state = 0;
        }
        // 40 ms between looks, so a stall is noticed within about 0.54 seconds at the default
        // timeout.
        usleep(40000);
    }
    EM_log(3, "stopping real-time watch dog process...");
    return nullptr;
}

int Digitalio::cb2(SAMPLE* buffer, t_RRUINT frames, Ruru_VM* vm)
{
    // The first block only prepares the thread and returns silence; the machine does not run yet.
    // With priority 0x7fffffff this step is skipped, so no watchdog starts and the machine runs
    // from the first block.
    if (!m_go && Ruru_VM::our_priority != 0x7fffffff) {
        g_tid_synthesis = pthread_self();
        g_tid_known = true;
        // A device that runs as fast as it can has no deadline to meet:
        // real-time priority (and the watchdog that guards it) would only
        // keep the rest of the machine waiting. Its thread runs at normal
        // priority, even when it inherited the real-time priority of the
        // thread that started it.
        const bool real_time = TQALL::deviceKeepsRealTime();
        if (real_time) {
            Ruru_VM::set_priority(Ruru_VM::our_priority, nullptr);
        } else {
            const sched_param normal{};
            pthread_setschedparam(pthread_self(), SCHED_OTHER, &normal);
        }
        std::memset(buffer, 0, sizeof(SAMPLE) * frames * m_num_channels_out);
        m_go = true;
        if (g_do_watchdog && real_time) {
            // Set before the thread starts; from the initial 0 the watchdog would see a huge delay
            // and react at once.
            g_watchdog_time = wall_seconds();
            if (!g_watchdog_thread) {
                g_watchdog_thread = new XThread;
                g_watchdog_thread->start(watch_dog, nullptr);
            }
        }
        return 0;
    }
    m_go = true;
    if (g_do_watchdog) g_watchdog_time = wall_seconds();
    // The slice buffers hold m_buffer_size frames, so a longer block is cut up: 600 frames at size
    // 256 run as 256, 256 and 88.
    for (t_RRUINT done = 0; done < frames;) {
        t_RRUINT n = std::min(frames - done, m_buffer_size);
        run_slice(buffer + static_cast<size_t>(done) * m_num_channels_out, n, vm);
        done += n;
    }
    // A machine that stopped here (its last shred ended) ends the device at
    // this block: a fast file-driven device would otherwise go on writing
    // silence until the host thread next looks.
    if (!vm->m_is_running) TQALL::stop();
    return 0;
}

void Digitalio::run_slice(SAMPLE* buffer, t_RRUINT frames, Ruru_VM* vm)
{
    size_t samples = static_cast<size_t>(frames) * m_num_channels_out;
    // The device passes input and output in one buffer, so the input has to be saved before the
    // result overwrites it.
    if (m_num_channels_in) std::memcpy(m_buffer_in, buffer, sizeof(SAMPLE) * samples);
    m_available_in = frames;
    m_needed_out = frames;
    // This slice's samples land at the start of the output buffer, whatever
    // length the previous slice had; samples the machine does not write
    // (it stopped during the slice) stay silent.
    std::memset(m_buffer_out, 0, sizeof(SAMPLE) * samples);
    if (s_digi_out) s_digi_out->rewind();
    vm->run(static_cast<t_RRINT>(frames));
    if (m_end) std::memset(buffer, 0, sizeof(SAMPLE) * samples);
    else std::memcpy(buffer, m_buffer_out, sizeof(SAMPLE) * samples);
}

bool Digitalio::device_finished()
{
    // m_start is tested first, so the layer is not asked about a device that was not started.
    return m_start && TQALL::deviceFinished();
}

void tqall_cb(float* buffer, unsigned long frames, void* user)
{
    // user is the g_vm pointer that DigitalOut::start or DigitalIn::start gave to TQALL::start.
    Digitalio::cb2(buffer, static_cast<t_RRUINT>(frames), static_cast<Ruru_VM*>(user));
}

void Digitalio::shutdown()
{
    if (!m_init) return;
    // Returns once a callback in progress has finished; none follows.
    if (m_start) TQALL::stop();
    // Return the layer to its state at load so a later engine in this
    // process can configure it again.
    TQALL::shutdown();
    m_init = false;
    m_start = false;
    if (g_watchdog_thread) {
        // Clearing the flag is what ends the loop in watch_dog, so it comes before the delete. It
        // remains false, and a later run has no watchdog until it is set again.
        g_do_watchdog = false;
        delete g_watchdog_thread;
        g_watchdog_thread = nullptr;
    }
    g_tid_known = false;
}

bool DigitalOut::initialize()
{
    assert(Digitalio::m_use_cb && "Digitalio::m_use_cb");
    // Takes the buffer and sizes that Digitalio::initialize set up, so that call has to come
    // first.
    m_data_ptr_out = Digitalio::m_buffer_out;
    m_data_max_out = Digitalio::m_buffer_out + Digitalio::m_buffer_size * Digitalio::m_num_channels_out;
    Digitalio::m_write_ptr = &m_data_ptr_out;
    s_digi_out = this;
    return true;
}

bool DigitalOut::start()
{
    // Input and output share one device: whichever start comes first opens it, and the other only
    // reports the result.
    if (!Digitalio::m_start) Digitalio::m_start = TQALL::start(tqall_cb, g_vm);
    return Digitalio::m_start;
}

void DigitalOut::prepare_tick_out()
{
    if (m_data_ptr_out < m_data_max_out) return;
    if (Digitalio::m_block) {
        Digitalio::m_out_ready = true;
        while (Digitalio::m_out_ready) usleep(250);
    }
    m_data_ptr_out = Digitalio::m_buffer_out;
    // The limit follows the current slice and not the full buffer: 88 frames of 2 channels end
    // after 176 samples.
    m_data_max_out = Digitalio::m_buffer_out + Digitalio::m_needed_out * Digitalio::m_num_channels_out;
}

bool DigitalOut::tick_out(SAMPLE s)
{
    prepare_tick_out();
    *m_data_ptr_out++ = s;
    return true;
}

bool DigitalOut::tick_out(SAMPLE l, SAMPLE r)
{
    prepare_tick_out();
    *m_data_ptr_out++ = l;
    *m_data_ptr_out++ = r;
    return true;
}

bool DigitalOut::tick_out(const SAMPLE* samples, t_RRUINT n)
{
    prepare_tick_out();
    // A count of 0 stands for one whole frame, a sample for each output channel.
    if (n == 0) n = Digitalio::m_num_channels_out;
    // A frame never runs past the slice buffer.
    t_RRUINT room = static_cast<t_RRUINT>(m_data_max_out - m_data_ptr_out);
    if (n > room) n = room;
    for (t_RRUINT i = 0; i < n; i++) *m_data_ptr_out++ = samples[i];
    return true;
}

DigitalIn::~DigitalIn() { delete[] m_data; }

bool DigitalIn::initialize()
{
    delete[] m_data;
    m_data = new SAMPLE[static_cast<size_t>(Digitalio::m_buffer_size) * Digitalio::m_num_channels_in]();
    assert(Digitalio::m_use_cb && "Digitalio::m_use_cb");
    Digitalio::m_read_ptr = &m_data_ptr_in;
    m_data_max_in = m_data + Digitalio::m_buffer_size * Digitalio::m_num_channels_in;
    // Starting at the end marks the buffer as empty, so the first tick_in calls capture.
    m_data_ptr_in = m_data_max_in;
    return true;
}

bool DigitalIn::start()
{
    if (!Digitalio::m_start) Digitalio::m_start = TQALL::start(tqall_cb, g_vm);
    return Digitalio::m_start;
}

bool DigitalIn::capture()
{
    if (Digitalio::m_block) {
        // At most 20 waits of 250 microseconds, about 5 ms; after that it copies whatever the
        // input buffer holds.
        for (int i = 0; i < 20 && !Digitalio::m_in_ready; i++) usleep(250);
    }
    size_t n = static_cast<size_t>(Digitalio::m_available_in) * Digitalio::m_num_channels_in;
    size_t cap = static_cast<size_t>(Digitalio::m_buffer_size) * Digitalio::m_num_channels_in;
    // m_data was sized for m_buffer_size frames, so a larger count is cut to fit.
    if (n > cap) n = cap;
    std::memcpy(m_data, Digitalio::m_buffer_in, n * sizeof(SAMPLE));
    Digitalio::m_in_ready = false;
    m_data_ptr_in = m_data;
    m_data_max_in = m_data + n;
    return true;
}

void DigitalIn::prepare_tick_in()
{
    if (m_data_ptr_in >= m_data_max_in) capture();
}

bool DigitalIn::tick_in(SAMPLE* s)
{
    // If capture brings no samples, as with 0 input channels, the result is 0 and nothing is read.
    prepare_tick_in();
    *s = m_data_ptr_in < m_data_max_in ? *m_data_ptr_in++ : 0;
    return true;
}

bool DigitalIn::tick_in(SAMPLE* l, SAMPLE* r)
{
    tick_in(l);
    tick_in(r);
    return true;
}

bool DigitalIn::tick_in(SAMPLE* samples, t_RRUINT n)
{
    // Refills once at the start of the call; samples asked for beyond the captured ones come back
    // as 0.
    prepare_tick_in();
    if (n == 0) n = Digitalio::m_num_channels_in;
    for (t_RRUINT i = 0; i < n; i++) samples[i] = m_data_ptr_in < m_data_max_in ? *m_data_ptr_in++ : 0;
    return true;
}

BBQ::BBQ() : m_digi_out(new DigitalOut), m_digi_in(new DigitalIn) {}

BBQ::~BBQ()
{
    // Keeps run_slice from rewinding a deleted object, while leaving another BBQ's output
    // installed. The device is not stopped here, so shutdown has to come before the destructor.
    if (s_digi_out == m_digi_out) s_digi_out = nullptr;
    delete m_digi_out;
    delete m_digi_in;
}

void BBQ::set_srate(t_RRUINT srate) { Digitalio::m_sampling_rate = srate; }
// No buffer is resized by this, so it belongs before initialize, which then stores its own size
// argument over it.
void BBQ::set_bufsize(t_RRUINT bufsize) { Digitalio::m_buffer_size = bufsize; }
void BBQ::set_numbufs(t_RRUINT numbufs) { Digitalio::m_num_buffers = numbufs; }
void BBQ::set_inouts(t_RRUINT adc, t_RRUINT dac)
{
    Digitalio::m_adc_n = adc;
    Digitalio::m_dac_n = dac;
}
void BBQ::set_chans(t_RRUINT ins, t_RRUINT outs)
{
    Digitalio::m_num_channels_in = ins;
    Digitalio::m_num_channels_out = outs;
}

bool BBQ::initialize(t_RRUINT num_dac_channels, t_RRUINT num_adc_channels, t_RRUINT sampling_rate, t_RRUINT bps,
                     t_RRUINT buffer_size, t_RRUINT num_buffers, t_RRUINT dac, t_RRUINT adc, t_RRUINT block,
                     Ruru_VM* vm, bool rt_audio, void* callback, void* data)
{
    // Mind the order: these two setters take the input side first, whereas initialize lists the
    // output side first.
    set_inouts(adc, dac);
    set_chans(num_adc_channels, num_dac_channels);
    return Digitalio::initialize(num_dac_channels, num_adc_channels, sampling_rate, bps, buffer_size, num_buffers,
                                 block, vm, rt_audio, callback, data);
}

void BBQ::shutdown() { Digitalio::shutdown(); }
