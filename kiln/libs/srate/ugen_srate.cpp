// The sample-rate converter `SRateConverter`: its resampling tick, the
// trimming of its history and its language class.
#include "ugen_srate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "TQLog.h"
#include "ruru_dl.h"
#include "ruru_env.h"
#include "ruru_errmsg.h"
#include "ruru_native_class.h"

void SRate_History::push_back(float x)
{
    if (m_size == static_cast<int64_t>(m_ring.size())) {
        std::vector<float> bigger(m_ring.empty() ? 1024 : 2 * m_ring.size());
        for (int64_t i = 0; i < m_size; i++) bigger[static_cast<size_t>(i)] = (*this)[i];
        m_ring.swap(bigger);
        m_mask = static_cast<int64_t>(m_ring.size()) - 1;
        m_head = 0;
    }
    m_ring[static_cast<size_t>((m_head + m_size) & m_mask)] = x;
    m_size++;
}

void SRate_History::drop_front(int64_t n)
{
    m_head = (m_head + n) & m_mask;
    m_size -= n;
}

SAMPLE SRateState::tick(SAMPLE in)
{
    history.push_back(in);
    const auto n = static_cast<int64_t>(history.size());
    SAMPLE out = 0;
    if (pos >= 0 && pos < static_cast<float>(n)) {
        const auto i = static_cast<int64_t>(std::floor(pos));
        const float frac = pos - static_cast<float>(i);
        if (i + 1 < n) out = frac * history[i + 1] + (1 - frac) * history[i];
        else if (i < n) out = (1 - frac) * history[i]; // the next sample is not there yet
    }
    pos = static_cast<float>(pos + factor);
    drop_unreachable();
    return out;
}

void SRateState::drop_unreachable()
{
    if (!(pos >= 0)) return;
    // Measured as a float: a position far past the history (a factor above
    // 1 held for long) is more samples than a count holds.
    const double behind = std::floor(static_cast<double>(pos)) - static_cast<double>(k_keep_behind);
    if (behind < static_cast<double>(k_drop_block)) return;
    const auto kept = static_cast<int64_t>(history.size());
    const int64_t count = behind >= static_cast<double>(kept) ? kept : static_cast<int64_t>(behind);
    history.drop_front(count);
    dropped += count;
    pos = static_cast<float>(pos - static_cast<double>(count));
}

void SRateState::clear()
{
    history.clear();
    pos = 0;
    dropped = 0;
}

// --- the language class --------------------------------------------------------------

namespace {

t_RRUINT srate_offset_data = RR_INVALID_OFFSET;

SRateState* srate(Ruru_Object* self) { return rr_native_state<SRateState>(self, srate_offset_data); }

void srate_ctor(Ruru_Object* self, void*, Ruru_VM_Shred*) { rr_native_make<SRateState>(self, srate_offset_data); }
void srate_dtor(Ruru_Object* self, Ruru_VM_Shred*) { rr_native_free<SRateState>(self, srate_offset_data); }

bool srate_tick(Ruru_Object* self, SAMPLE in, SAMPLE* out, Ruru_VM_Shred*)
{
    *out = srate(self)->tick(in);
    return true;
}

bool srate_pmsg(Ruru_Object* self, const char* msg, void*, Ruru_VM_Shred*)
{
    if (!msg || std::strcmp(msg, "print") != 0) return false;
    TQ_out(true, "SRateConverter: (factor=%f)", srate(self)->factor);
    return true;
}

// A factor that is not a finite number, or beyond the read position's
// reach, is refused with a line; the factor in force is returned.
void srate_ctrl_factor(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    SRateState* s = srate(self);
    const double f = GET_NEXT_FLOAT(args);
    if (!std::isfinite(f))
        EM_printf("SRateConverter: factor is not a finite number; ignoring\n");
    else if (std::fabs(f) > SRateState::k_max_factor)
        EM_printf("SRateConverter: factor %f outside -%.0f..%.0f; ignoring\n", f, SRateState::k_max_factor,
                  SRateState::k_max_factor);
    else
        s->factor = f;
    ret->v_float = s->factor;
}

void srate_cget_factor(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    ret->v_float = srate(self)->factor;
}

void srate_clear_impl(Ruru_Object* self, void*, Ruru_DL_Return*, Ruru_VM_Shred*) { srate(self)->clear(); }

void srate_get_pos_impl(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    ret->v_float = srate(self)->position();
}

} // namespace

t_RRUINT srate_query(Ruru_DL_Query* query)
{
    query->setname(query, "srate");
    Ruru_Env* env = Ruru_Env::instance();
    Ruru_Class_Import c(env, rr_ugen_begin(env, "SRateConverter", "UGen", srate_ctor, srate_dtor, srate_tick,
                                         srate_pmsg));
    // The hidden member is declared as a float: one word, wide enough for the address.
    c.mvar("float", "@srate_data", &srate_offset_data)
        .mfun("float", "factor", srate_ctrl_factor, {{"float", "f"}})
        .mfun("float", "factor", srate_cget_factor)
        .mfun("void", "clear", srate_clear_impl)
        .mfun("float", "pos", srate_get_pos_impl);
    return c.end() ? 1 : 0;
}
