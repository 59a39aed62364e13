// Audio glue between the machine and the platform audio layer.
#pragma once

#include <atomic>

#include "ruru_def.h"

struct Ruru_VM;
class XThread;

// Frames per buffer are kept within this range: a buffer of 0 or 1 frame
// leaves the output side no room, a huge one cannot be allocated.
constexpr t_RRUINT RR_MIN_BUFFER_SIZE = 16;
constexpr t_RRUINT RR_MAX_BUFFER_SIZE = 65536;

struct Digitalio {
    static bool initialize(t_RRUINT num_dac_channels, t_RRUINT num_adc_channels, t_RRUINT sampling_rate,
                           t_RRUINT bps, t_RRUINT buffer_size, t_RRUINT num_buffers, t_RRUINT block,
                           Ruru_VM* vm, bool rt_audio, void* callback, void* data);
    static void shutdown();
    static void probe() {}
    // The render callback: runs the machine for the slice's frames, its
    // input read from and its output written to buffer (frames x output
    // channels, interleaved). Slices longer than the buffer size are run a
    // buffer at a time.
    // True once the platform device has run to its end and calls back no more.
    static bool device_finished();
    static int cb2(SAMPLE* buffer, t_RRUINT frames, Ruru_VM* vm);

    static bool m_init;
    // Flags that cross threads: the host starts the device, the render
    // thread sees the first callback, any thread asks for silence.
    static std::atomic<bool> m_start;
    static std::atomic<bool> m_go;
    static std::atomic<bool> m_end;
    static bool m_block;
    static bool m_use_cb;
    static t_RRUINT m_sampling_rate;
    static t_RRUINT m_bps;
    static t_RRUINT m_buffer_size;
    static t_RRUINT m_num_buffers;
    static t_RRUINT m_num_channels_in;
    static t_RRUINT m_num_channels_out;
    static t_RRUINT m_dac_n;
    static t_RRUINT m_adc_n;
    static SAMPLE* m_buffer_in;
    static SAMPLE* m_buffer_out;
    static t_RRUINT m_available_in;
    static t_RRUINT m_needed_out;
    static SAMPLE** m_read_ptr;
    static SAMPLE** m_write_ptr;
    static volatile bool m_in_ready;
    static volatile bool m_out_ready;

private:
    static void run_slice(SAMPLE* buffer, t_RRUINT frames, Ruru_VM* vm);
};

struct TickOut {
    virtual ~TickOut() = default;
    virtual bool reset() { return true; }
    virtual bool tick_out(SAMPLE s) = 0;
    virtual bool tick_out(SAMPLE l, SAMPLE r) = 0;
    virtual bool tick_out(const SAMPLE* samples, t_RRUINT n) = 0;
};

struct TickIn {
    virtual ~TickIn() = default;
    virtual bool reset() { return true; }
    virtual bool tick_in(SAMPLE* s) = 0;
    virtual bool tick_in(SAMPLE* l, SAMPLE* r) = 0;
    virtual bool tick_in(SAMPLE* samples, t_RRUINT n) = 0;
    SAMPLE tick()
    {
        SAMPLE s;
        return tick_in(&s) ? s : 0;
    }
};

struct DigitalOut : TickOut {
    bool initialize();
    bool start();
    void cleanup() {}
    bool tick_out(SAMPLE s) override;
    bool tick_out(SAMPLE l, SAMPLE r) override;
    bool tick_out(const SAMPLE* samples, t_RRUINT n) override;
    // Makes the next sample start a new region at the start of the buffer.
    void rewind() { m_data_ptr_out = m_data_max_out; }

    SAMPLE* m_data_ptr_out = nullptr;
    SAMPLE* m_data_max_out = nullptr;

private:
    void prepare_tick_out();
};

struct DigitalIn : TickIn {
    ~DigitalIn() override;
    bool initialize();
    bool start();
    void cleanup() {}
    bool tick_in(SAMPLE* s) override;
    bool tick_in(SAMPLE* l, SAMPLE* r) override;
    bool tick_in(SAMPLE* samples, t_RRUINT n) override;

    SAMPLE* m_data = nullptr;
    SAMPLE* m_data_ptr_in = nullptr;
    SAMPLE* m_data_max_in = nullptr;

private:
    bool capture();
    void prepare_tick_in();
};

class BBQ {
public:
    BBQ();
    ~BBQ();

    void set_srate(t_RRUINT srate);
    void set_bufsize(t_RRUINT bufsize);
    void set_numbufs(t_RRUINT numbufs);
    void set_inouts(t_RRUINT adc, t_RRUINT dac);
    void set_chans(t_RRUINT ins, t_RRUINT outs);
    bool initialize(t_RRUINT num_dac_channels, t_RRUINT num_adc_channels, t_RRUINT sampling_rate, t_RRUINT bps,
                    t_RRUINT buffer_size, t_RRUINT num_buffers, t_RRUINT dac, t_RRUINT adc, t_RRUINT block,
                    Ruru_VM* vm, bool rt_audio, void* callback, void* data);
    void shutdown();
    DigitalOut* digi_out() { return m_digi_out; }
    DigitalIn* digi_in() { return m_digi_in; }

private:
    DigitalOut* m_digi_out;
    DigitalIn* m_digi_in;
};

// The render callback handed to the platform audio layer.
void tqall_cb(float* buffer, unsigned long frames, void* user);

// Watchdog settings and state.
extern volatile bool g_do_watchdog;
extern double g_watchdog_timeout;
extern t_RRINT g_watchdog_countermeasure_priority;
extern volatile double g_watchdog_time;
extern t_RRINT g_watchdog_state;
