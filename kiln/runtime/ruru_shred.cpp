// Code bodies, stacks and shreds.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

#include "ruru_call_frame.h"
#include "ruru_errmsg.h"
#include "ruru_event.h"
#include "ruru_instantiate.h"
#include "ruru_instr.h"
#include "ruru_instr_pool.h"
#include "ruru_stack_blocks.h"
#include "ruru_type.h"
#include "ruru_ugen.h"
#include "ruru_unit.h"
#include "ruru_vm.h"
#include "ruru_vm_decode.h"

Ruru_VM_Code::~Ruru_VM_Code()
{
    if (keeps_unit) unit->unuse_code();
    delete decoded.load();
    for (Ruru_Instr* i : instr) rr_drop_instr(i, instr_pool);
    instr.clear();
    if (instr_pool) instr_pool->release();
    instr_pool = nullptr;
    for (Ruru_Object* obj : held) obj->release();
    held.clear();
}

namespace {

constexpr size_t k_stack_pad = rr_words(4);

// Below the stack area lie four zero words; the overflow limit keeps a
// sixteenth of the full size free at the top of the area, a room's as a
// block's: pushes a code makes beyond what it was sized for land there.
t_RRBYTE* limit_of(t_RRBYTE* stack, size_t area_bytes, size_t full_bytes)
{
    return stack + area_bytes - full_bytes / 16;
}

} // namespace

bool Ruru_VM_Stack::initialize(size_t size, t_RRBYTE* room, size_t room_bytes)
{
    if (is_init) return false;
    m_bytes = size + k_stack_pad;
    if (rr_alloc_fails(rr_alloc_stack)) return false;
    t_RRBYTE* area = room;
    size_t bytes = room_bytes < m_bytes ? room_bytes : m_bytes;
    if (!area) {
        // Zeroed pages of which a shred holds only those it touches
        // (ruru_stack_blocks.h).
        m_block = static_cast<t_RRBYTE*>(rr_stack_block_take(m_bytes));
        if (!m_block) return false;
        area = m_block;
        bytes = m_bytes;
    }
    m_in_room = bytes < m_bytes;
    stack = area + k_stack_pad;
    sp = stack;
    sp_max = limit_of(stack, bytes, m_bytes);
    is_init = true;
    return true;
}

bool Ruru_VM_Stack::make_room(size_t need)
{
    if (!m_in_room || static_cast<ptrdiff_t>(need) <= sp_max - sp) return true;
    if (rr_alloc_fails(rr_alloc_stack)) return false;
    auto* block = static_cast<t_RRBYTE*>(rr_stack_block_take(m_bytes));
    if (!block) return false;
    // The words below and those pushed keep their places from the start.
    const t_RRBYTE* area = stack - k_stack_pad;
    std::memcpy(block, area, static_cast<size_t>(sp - area));
    sp = block + (sp - area);
    stack = block + k_stack_pad;
    sp_max = limit_of(stack, m_bytes, m_bytes);
    m_block = block;
    m_in_room = false;
    return true;
}

void Ruru_VM_Stack::shutdown()
{
    rr_stack_block_give(m_block, m_bytes);
    m_block = stack = sp = sp_max = nullptr;
    m_in_room = false;
    is_init = false;
}

namespace {

// The block of a shred of the usual stack sizes: the operand stack's first
// room, then the memory stack, each with its four words below. A shred
// that sleeps between two statements holds a few words of each, all in
// the block's first page.
constexpr size_t k_operand_room_bytes = 2816; // above its limit, the free top of a stack of the usual size
constexpr size_t k_mem_stack_bytes = rr_scaled_bytes(RR_MEM_STACK_CLASSIC);
constexpr size_t k_block_bytes = k_operand_room_bytes + k_stack_pad + k_mem_stack_bytes;
static_assert(k_operand_room_bytes > k_stack_pad + (rr_scaled_bytes(RR_REG_STACK_CLASSIC) + k_stack_pad) / 16 + 64 * sz_WORD,
              "the operand stack's room holds what a sleeping shred keeps there");
static_assert(k_operand_room_bytes + k_stack_pad + 64 * sz_WORD <= 4096,
              "the bottoms of both stacks lie in the block's first page");

} // namespace

Ruru_VM_Shred::Ruru_VM_Shred() = default;

Ruru_VM_Shred::~Ruru_VM_Shred() { shutdown(); }

bool Ruru_VM_Shred::initialize(Ruru_VM_Code* c, size_t mem_stack_size, size_t reg_stack_size)
{
    if (mem->is_init || reg->is_init) return false;
    // Stacks of the usual sizes share one block (a block each when it
    // cannot be had).
    if (mem_stack_size == k_mem_stack_bytes && !m_stacks_block)
        m_stacks_block = static_cast<t_RRBYTE*>(rr_stack_block_take(k_block_bytes));
    t_RRBYTE* room = m_stacks_block;
    if (!mem->initialize(mem_stack_size, room ? room + k_operand_room_bytes : nullptr, k_stack_pad + mem_stack_size)) {
        EM_printf("[ruru](VM): OutOfMemory: while allocating stack '%s'\n", "memory");
        return false;
    }
    if (!reg->initialize(reg_stack_size, room, k_operand_room_bytes)) {
        EM_printf("[ruru](VM): OutOfMemory: while allocating stack '%s'\n", "operand");
        mem->shutdown();
        return false;
    }
    pc = 0;
    next_pc = 1;
    code = code_orig = c;
    code_orig->add_ref();
    if (c->unit) c->unit->use_code();
    instr = c->instr.data();
    is_done = is_running = is_dumped = is_started = false;
    is_abort = false;
    xid = 0;
    if (t_shred->info) initialize_object(this, t_shred);
    return true;
}

bool Ruru_VM_Shred::shutdown()
{
    // Disconnecting may free a unit generator (the connections may hold its
    // last counts once the shred's variables let go): each is taken out of
    // the shred first and kept alive by a count of its own while all their
    // connections are cut together, in one pass over each list. Nothing is
    // allocated: a shred that ran out of memory ends the same way.
    Ruru_UGen* ugens = m_ugens;
    m_ugens = nullptr;
    for (Ruru_UGen* ugen = ugens; ugen; ugen = ugen->m_shred_next) {
        ugen->shred = nullptr;
        ugen->add_ref();
    }
    Ruru_UGen::disconnect_listed(ugens);
    while (Ruru_UGen* ugen = ugens) {
        ugens = ugen->m_shred_next;
        ugen->m_shred_next = ugen->m_shred_prev = nullptr;
        ugen->release(); // the next one is held until its own turn
    }
    if (event) { // a shred freed while waiting still holds its event's count
        Ruru_Event* e = event;
        e->remove(this);
        event = nullptr;
    }
    release_frame_locals();
    release_top_locals();
    release_temps(nullptr); // those of a statement an exception or a removal cut short
    for (t_RRWORD* list : ctor_lists) delete[] list;
    ctor_lists.clear();
    mem->shutdown();
    reg->shutdown();
    rr_stack_block_give(m_stacks_block, k_block_bytes);
    m_stacks_block = nullptr;
    base_ref = nullptr;
    // Last: what these held may be freed now, and nothing of this shred runs any more.
    std::vector<Ruru_Object*> held;
    held.swap(m_held);
    for (Ruru_Object* obj : held) obj->release();
    if (code_orig) {
        Ruru_Unit* unit = code_orig->unit;
        code_orig->release();
        if (unit) unit->unuse_code();
    }
    code_orig = code = nullptr;
    instr = nullptr;
    return true;
}

bool Ruru_VM_Shred::keep_temp(Ruru_Object* obj)
{
    try {
        temps.push_back({obj, mem ? mem->sp : nullptr}); // first: it may run out of memory
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    obj->add_ref();
    return true;
}

void Ruru_VM_Shred::release_top_locals()
{
    // Latest first, each slot nulled before its release, as at the code's
    // end: a destructor that runs here never sees a slot naming a freed
    // object, and a slot the code's end already released holds null.
    std::vector<t_RRBYTE*> slots;
    slots.swap(top_locals);
    for (auto slot = slots.rbegin(); slot != slots.rend(); ++slot) {
        auto* obj = static_cast<Ruru_Object*>(rr_load_ptr(*slot));
        rr_store_ptr(*slot, nullptr);
        if (obj) obj->release();
    }
}

namespace {

// Releases the owned slots of `code` that are live at `pc` in the frame at
// `fp`, latest declaration first; each slot is nulled before its release,
// as at a block's end.
void release_live_slots(const Ruru_VM_Code* code, t_RRUINT pc, t_RRBYTE* fp)
{
    const std::vector<Ruru_Owned_Slot>& slots = code->owned_slots;
    for (auto slot = slots.rbegin(); slot != slots.rend(); ++slot) {
        if (pc < slot->from || pc >= slot->to) continue;
        auto* obj = static_cast<Ruru_Object*>(rr_load_ptr(fp + slot->offset));
        rr_store_ptr(fp + slot->offset, nullptr);
        if (obj) obj->release();
    }
}

} // namespace

void Ruru_VM_Shred::release_frame_locals()
{
    // The machine leaves a stopped shred as between two instructions: `pc`
    // is where its running code goes on, and each frame's header names its
    // caller's code and return index. The shred's own code is the bottom;
    // every frame above it was entered by a call, which may hold its `this`.
    if (!mem->is_init || !code || !code_orig) return;
    Ruru_VM_Code* c = code;
    t_RRUINT at = pc;
    t_RRBYTE* fp = mem->sp;
    for (;;) {
        release_live_slots(c, at, fp);
        if (c == code_orig || fp <= mem->stack) return;
        Ruru_Object* held = nullptr;
        c = rr_pop_frame(fp, at, held);
        if (held) held->release();
    }
}

void Ruru_VM_Shred::release_temps(const t_RRBYTE* frame)
{
    // Released one at a time from the top: a destructor that runs here may
    // make and keep temporaries of its own.
    while (!temps.empty() && temps.back().frame >= frame) {
        Ruru_Object* obj = temps.back().obj;
        temps.pop_back();
        obj->release_here();
    }
}

void Ruru_VM_Shred::add(Ruru_UGen* ugen)
{
    ugen->shred = this;
    ugen->m_shred_prev = nullptr;
    ugen->m_shred_next = m_ugens;
    if (m_ugens) m_ugens->m_shred_prev = ugen;
    m_ugens = ugen;
}

void Ruru_VM_Shred::hold(Ruru_Object* obj)
{
    // The shred itself is never held: it would keep itself alive forever.
    if (!obj || obj == this) return;
    obj->add_ref();
    m_held.push_back(obj);
}

void Ruru_VM_Shred::remove(Ruru_UGen* ugen)
{
    if (ugen->m_shred_prev) ugen->m_shred_prev->m_shred_next = ugen->m_shred_next;
    else if (m_ugens == ugen) m_ugens = ugen->m_shred_next;
    if (ugen->m_shred_next) ugen->m_shred_next->m_shred_prev = ugen->m_shred_prev;
    ugen->m_shred_prev = ugen->m_shred_next = nullptr;
    ugen->shred = nullptr;
}

bool Ruru_VM_Shred::is_scheduled() const
{
    return wake_group != nullptr;
}

void Ruru_VM_Status::clear()
{
    for (Ruru_VM_Shred_Status* s : list) delete s;
    list.clear();
}
