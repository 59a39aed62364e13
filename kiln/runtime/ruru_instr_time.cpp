// The time instructions: advancing time, waiting on an event, pushing the
// root unit generators, and connecting and disconnecting unit generators.
#include "ruru_instr_time.h"

#include "ruru_errmsg.h"
#include "ruru_event.h"
#include "ruru_ugen.h"
#include "ruru_vm.h"

void Ruru_Instr_Time_Advance::execute(Ruru_VM* vm, Ruru_VM_Shred* shred)
{
    t_RRBYTE*& sp = shred->reg->sp;
    t_RRTIME when = rr_pop_float(sp);
    // A time that is not at or after now (NaN included) would corrupt the
    // wake-time order: it is refused like a past time.
    if (!(when >= shred->now)) {
        EM_printf("[ruru](VM): DestTimeNegativeException: '%.6f' in shred[id=%u:%s], PC=[%u]\n", when, shred->xid,
                  shred->name.c_str(), shred->pc);
        rr_end_shred(shred);
        return;
    }
    vm->shreduler()->shredule(shred, when);
    shred->is_running = false;
    rr_push_float(sp, when);
}

void Ruru_Instr_Event_Wait::execute(Ruru_VM* vm, Ruru_VM_Shred* shred)
{
    auto* event = static_cast<Ruru_Event*>(rr_pop_ptr(shred->reg->sp));
    if (!event) {
        rr_throw(shred, "NullPointerException: (null Event wait)");
        return;
    }
    event->wait(shred, vm);
}

void Ruru_Instr_ADC::execute(Ruru_VM* vm, Ruru_VM_Shred* shred) { rr_push_ptr(shred->reg->sp, vm->m_adc); }

void Ruru_Instr_DAC::execute(Ruru_VM* vm, Ruru_VM_Shred* shred) { rr_push_ptr(shred->reg->sp, vm->m_dac); }

void Ruru_Instr_Bunghole::execute(Ruru_VM* vm, Ruru_VM_Shred* shred) { rr_push_ptr(shred->reg->sp, vm->m_bunghole); }

// Pops b (on top) and a; null when either is null, after the line.
static Ruru_UGen* pop_pair(Ruru_VM_Shred* shred, Ruru_UGen*& src)
{
    t_RRBYTE*& sp = shred->reg->sp;
    auto* dest = static_cast<Ruru_UGen*>(rr_pop_ptr(sp));
    src = static_cast<Ruru_UGen*>(rr_pop_ptr(sp));
    if (!dest || !src) {
        rr_throw(shred, "NullPointerException: (UGen link)");
        return nullptr;
    }
    return dest;
}

void Ruru_Instr_UGen_Link::execute(Ruru_VM*, Ruru_VM_Shred* shred)
{
    Ruru_UGen* src = nullptr;
    Ruru_UGen* dest = pop_pair(shred, src);
    if (!dest) return;
    dest->add(src, m_analysis_link != 0);
    rr_push_ptr(shred->reg->sp, dest);
}

void Ruru_Instr_UGen_UnLink::execute(Ruru_VM*, Ruru_VM_Shred* shred)
{
    Ruru_UGen* src = nullptr;
    Ruru_UGen* dest = pop_pair(shred, src);
    if (!dest) return;
    dest->remove(src);
    rr_push_ptr(shred->reg->sp, dest);
}
