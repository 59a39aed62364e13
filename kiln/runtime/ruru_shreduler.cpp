// The shreduler: the wake-time list, blocked shreds and the logical clock.
#include <algorithm>
#include <cstdio>
#include <string>

#include "TQLog.h"
#include "digiio_rtaudio.h"
#include "ruru_errmsg.h"
#include "ruru_event.h"
#include "ruru_ugen.h"
#include "ruru_vm.h"

Ruru_VM_Shreduler::~Ruru_VM_Shreduler() = default;

// Stores the three roots as plain pointers and adds no count to them. The frame buffers get at
// least one sample even with zero channels, so their data pointers can still be handed to the
// audio calls.
void Ruru_VM_Shreduler::set_roots(Ruru_UGen* dac, Ruru_UGen* adc, Ruru_UGen* bunghole, t_RRUINT num_out,
                                  t_RRUINT num_in)
{
    m_dac = dac;
    m_adc = adc;
    m_bunghole = bunghole;
    m_num_dac_channels = num_out;
    m_num_adc_channels = num_in;
    m_frame_out.assign(num_out ? num_out : 1, 0);
    m_frame_in.assign(num_in ? num_in : 1, 0);
}

// A wake time of now makes the shred due at once, since `get` accepts it without the clock moving.
bool Ruru_VM_Shreduler::shredule(Ruru_VM_Shred* shred) { return shredule(shred, now_system); }

bool Ruru_VM_Shreduler::shredule(Ruru_VM_Shred* shred, t_RRTIME wake_time)
{
    // A shred may wait in the queue once only, and never while it waits on
    // an event.
    if (shred->wake_group || shred->in_blocked) {
        EM_error3("[ruru](VM): internal sanity check failed in shredule()");
        EM_error3("[ruru](VM): (shred shreduled while shreduled)");
        return false;
    }
    // Half a sample of slack absorbs fractional times: with the clock at 100, a wake time of 99.6
    // is accepted and 99.4 is refused.
    if (wake_time < now_system - 0.5) {
        EM_error3("[ruru](VM): internal sanity check failed in shredule()");
        EM_error3("[ruru](VM): (wake time is past) - %f : %f", wake_time, now_system);
        return false;
    }
    shred->wake_time = wake_time;
    shred->wake_seq = m_next_seq++;
    m_wake.push(shred);
    // Measured from the head of the queue, which may be an earlier shred than the one just added.
    // A head slightly in the past counts as 0, because a negative countdown means no limit to
    // `advance_v`.
    double diff = earliest()->wake_time - now_system;
    m_samps_until_next = diff < 0 ? 0 : diff;
    return true;
}

std::vector<Ruru_VM_Shred*> Ruru_VM_Shreduler::scheduled() const
{
    std::vector<Ruru_VM_Shred*> all;
    m_wake.collect(all);
    return all;
}

// Hands out one due shred per call and takes it off the queue, so a caller repeats it until it
// returns null. Taking the last one leaves the countdown as it was; the next call finds the queue
// empty and sets -1.
Ruru_VM_Shred* Ruru_VM_Shreduler::get()
{
    Ruru_VM_Shred* shred = earliest();
    if (!shred) {
        m_samps_until_next = -1;
        return nullptr;
    }
    // With the clock at 100, a shred due at 100.5 runs now and one due at 100.6 stays queued.
    if (shred->wake_time > now_system + 0.5) return nullptr;
    m_wake.pop();
    if (Ruru_VM_Shred* next = earliest()) {
        double diff = next->wake_time - now_system;
        m_samps_until_next = diff < 0 ? 0 : diff;
    }
    return shred;
}

bool Ruru_VM_Shreduler::remove(Ruru_VM_Shred* shred)
{
    if (shred->event || shred->in_blocked) return remove_blocked(shred);
    if (!shred->wake_group) return false;
    m_wake.remove(shred);
    return true;
}

// The flag mirrors membership of the map, and `shredule` refuses the shred while it is set:
// `remove_blocked` has to come first.
bool Ruru_VM_Shreduler::add_blocked(Ruru_VM_Shred* shred)
{
    blocked[shred] = shred;
    shred->in_blocked = true;
    return true;
}

bool Ruru_VM_Shreduler::remove_blocked(Ruru_VM_Shred* shred)
{
    blocked.erase(shred);
    shred->in_blocked = false;
    if (shred->event) {
        Ruru_Event* e = shred->event;
        e->remove(shred); // also drops the count the shred held
    }
    return true;
}

// The running shred is checked on its own because `get` has already taken it off the queue.
Ruru_VM_Shred* Ruru_VM_Shreduler::lookup(t_RRUINT id)
{
    if (m_current_shred && m_current_shred->xid == id) return m_current_shred;
    for (Ruru_VM_Shred* s : scheduled())
        if (s->xid == id) return s;
    for (auto& kv : blocked)
        if (kv.first->xid == id) return kv.first;
    return nullptr;
}

t_RRUINT Ruru_VM_Shreduler::highest()
{
    t_RRUINT high = 0;
    for (Ruru_VM_Shred* s : scheduled()) high = std::max(high, s->xid);
    for (auto& kv : blocked) high = std::max(high, kv.first->xid);
    return high;
}

// Runs one sample. The clock moves first, so input, sinks and output all carry the new time; the
// sinks are ticked after the input is in place.
void Ruru_VM_Shreduler::advance()
{
    now_system += 1;
    if (rt_audio) {
        bbq->digi_in()->tick_in(m_frame_in.data(), m_num_adc_channels);
        SAMPLE sum = 0;
        for (t_RRUINT i = 0; i < m_num_adc_channels; i++) {
            Ruru_UGen* ch = m_adc->m_multi_chan[i];
            ch->m_current = m_frame_in[i] * ch->m_gain * m_adc->m_gain;
            ch->m_last = ch->m_current;
            ch->m_time = now_system;
            sum += ch->m_current;
        }
        // The parent carries the mean of its channels; the test avoids dividing by zero channels.
        if (m_num_adc_channels) m_adc->m_current = m_adc->m_last = sum / m_num_adc_channels;
        m_adc->m_time = now_system;
    }

    m_dac->system_tick(now_system);
    for (t_RRUINT i = 0; i < m_num_dac_channels; i++) m_frame_out[i] = m_dac->m_multi_chan[i]->m_current;
    m_bunghole->system_tick(now_system);
    bbq->digi_out()->tick_out(m_frame_out.data(), m_num_dac_channels);
}

// Runs one block and takes its length off `num_left`, which must be at least 1.
void Ruru_VM_Shreduler::advance_v(t_RRUINT& num_left)
{
    t_RRUINT n = std::min(num_left, m_max_block_size);
    if (m_samps_until_next >= 0) {
        // The block stops short of the next wake time. With 256 left, a maximum of 128 and a
        // countdown of 40.7, n is 40 and 0.7 remains; the next call truncates that to 0, so n is
        // raised to 1 to keep the clock moving. The countdown is then -0.3, which reads as no
        // limit until `get` or `shredule` sets it again.
        double m = std::min(static_cast<double>(n), m_samps_until_next);
        n = static_cast<t_RRUINT>(m);
        if (n == 0) n = 1;
        m_samps_until_next -= n;
    }
    num_left -= n;
    // The clock jumps to the end of the block, and that end time stamps the whole block.
    now_system += n;

    if (rt_audio) {
        for (t_RRUINT i = 0; i < m_num_adc_channels; i++) m_adc->m_multi_chan[i]->m_time = now_system;
        for (t_RRUINT j = 0; j < n; j++) {
            bbq->digi_in()->tick_in(m_frame_in.data(), m_num_adc_channels);
            SAMPLE sum = 0;
            for (t_RRUINT i = 0; i < m_num_adc_channels; i++) {
                Ruru_UGen* ch = m_adc->m_multi_chan[i];
                ch->m_current_v[j] = m_frame_in[i] * ch->m_gain * m_adc->m_gain;
                sum += ch->m_current_v[j];
            }
            if (m_num_adc_channels) m_adc->m_current_v[j] = sum / m_num_adc_channels;
        }
        // After a block, the last value is that of its final sample, as if the samples had run
        // singly.
        for (t_RRUINT i = 0; i < m_num_adc_channels; i++) {
            Ruru_UGen* ch = m_adc->m_multi_chan[i];
            ch->m_last = ch->m_current_v[n - 1];
        }
        m_adc->m_last = m_adc->m_current_v[n - 1];
        m_adc->m_time = now_system;
    }

    m_dac->system_tick_v(now_system, n);
    m_bunghole->system_tick_v(now_system, n);
    for (t_RRUINT j = 0; j < n; j++) {
        for (t_RRUINT i = 0; i < m_num_dac_channels; i++) m_frame_out[i] = m_dac->m_multi_chan[i]->m_current_v[j];
        bbq->digi_out()->tick_out(m_frame_out.data(), m_num_dac_channels);
    }
}

static bool by_id(const Ruru_VM_Shred* a, const Ruru_VM_Shred* b) { return a->xid < b->xid; }

void Ruru_VM_Shreduler::status(Ruru_VM_Status* record)
{
    t_RRUINT rate = Digitalio::m_sampling_rate;
    // Whole samples split by integer division: at a rate of 44100, 164272500 samples give 1 h, 2
    // min and 5 s.
    t_RRUINT s = static_cast<t_RRUINT>(now_system);
    t_RRUINT h = s / (rate * 3600);
    t_RRUINT m = (s - h * rate * 3600) / (rate * 60);
    t_RRUINT sec = (s - h * rate * 3600 - m * rate * 60) / rate;
    record->srate = rate;
    record->now_system = now_system;
    record->t_second = sec;
    record->t_minute = m;
    record->t_hour = h;

    std::vector<Ruru_VM_Shred*> all = scheduled();
    for (auto& kv : blocked) all.push_back(kv.first);
    if (m_current_shred) all.push_back(m_current_shred);
    std::sort(all.begin(), all.end(), by_id);

    // Frees the entries of the previous report, so one record can be filled repeatedly; it owns
    // the new ones.
    record->clear();
    for (Ruru_VM_Shred* sh : all)
        record->list.push_back(new Ruru_VM_Shred_Status(sh->xid, sh->name, sh->start, sh->event != nullptr));
}

void Ruru_VM_Shreduler::status()
{
    status(&m_status);
    t_RRUINT rate = m_status.srate;
    // The whole report goes to standard output through the log's route in
    // one piece: the machine runs on the audio thread, which never waits for
    // the terminal.
    std::string report;
    char line[512];
    std::snprintf(line, sizeof line, "[ruru](VM): status (now == %ldh%ldm%lds, %.1f samps) ...\n",
                  static_cast<long>(m_status.t_hour), static_cast<long>(m_status.t_minute),
                  static_cast<long>(m_status.t_second), m_status.now_system);
    report += line;
    for (Ruru_VM_Shred_Status* s : m_status.list) {
        // Age is in samples over the rate: 88200 at 44100 prints 2.00s. Text beyond 511 characters
        // is cut.
        std::snprintf(line, sizeof line, "    [shred id]: %ld  [source]: %s  [spork time]: %.2fs ago%s\n",
                      static_cast<long>(s->xid), mini(s->name.c_str()), (now_system - s->start) / rate,
                      s->has_event ? " (blocked)" : "");
        report += line;
    }
    TQ_out(true, "%s", report.c_str());
}
