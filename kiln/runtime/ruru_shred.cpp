// Code bodies, stacks and shreds.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "ruru_call_frame.h"
#include "ruru_errmsg.h"
#include "ruru_event.h"
#include "ruru_instantiate.h"
#include "ruru_instr.h"
#include "ruru_instr_pool.h"
#include "ruru_stack_blocks.h"
#include "ruru_type.h"
#include "ruru_ugen.h"
#include "ruru_vm.h"
#include "ruru_vm_decode.h"

Ruru_VM_Code::~Ruru_VM_Code()
{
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

// A shred's block: its first line says where the record came from, the
// record follows on lines of its own, then the operand stack's first room
// and the memory stack, each with its four words below. A shred that
// sleeps between two statements holds a few words of each, all in the
// block's first page.
enum class Record_From : uint64_t { block = 1, heap = 2 };
constexpr size_t k_line = 64;
constexpr size_t k_record_at = k_line;
constexpr size_t k_room_at = k_record_at + (sizeof(Ruru_VM_Shred) + k_line - 1) / k_line * k_line;
constexpr size_t k_operand_room_bytes = 2816; // above its limit, the free top of a stack of the usual size
constexpr size_t k_mem_stack_bytes = rr_scaled_bytes(RR_MEM_STACK_CLASSIC);
constexpr size_t k_block_bytes = k_room_at + k_operand_room_bytes + k_stack_pad + k_mem_stack_bytes;
static_assert(k_operand_room_bytes > k_stack_pad + (rr_scaled_bytes(RR_REG_STACK_CLASSIC) + k_stack_pad) / 16 + 64 * sz_WORD,
              "the operand stack's room holds what a sleeping shred keeps there");
static_assert(k_room_at + k_operand_room_bytes + k_stack_pad + 64 * sz_WORD <= 4096,
              "the bottoms of both stacks lie in the block's first page");

// The record operator new made last on this thread and its stack room,
// for the constructor that follows.
struct Made {
    void* record;
    t_RRBYTE* room;
};
thread_local Made t_made{};

} // namespace

void* Ruru_VM_Shred::operator new(size_t bytes, const std::nothrow_t&) noexcept
{
    char* at = nullptr;
    Record_From from = Record_From::block;
    t_RRBYTE* room = nullptr;
    if (bytes == sizeof(Ruru_VM_Shred)) at = static_cast<char*>(rr_stack_block_take(k_block_bytes));
    if (at) {
        room = reinterpret_cast<t_RRBYTE*>(at + k_room_at);
#if defined(__SANITIZE_ADDRESS__)
        // The leak checker reads the heap blocks the record points to only
        // when it knows the record's memory.
        __lsan_register_root_region(at + k_record_at, bytes);
#endif
    } else {
        from = Record_From::heap;
        at = static_cast<char*>(::operator new(k_record_at + bytes, std::nothrow));
        if (!at) return nullptr;
    }
    *reinterpret_cast<Record_From*>(at) = from;
    t_made = {at + k_record_at, room};
    return at + k_record_at;
}

void* Ruru_VM_Shred::operator new(size_t bytes)
{
    void* record = operator new(bytes, std::nothrow);
    if (!record) throw std::bad_alloc();
    return record;
}

void Ruru_VM_Shred::operator delete(void* record)
{
    if (!record) return;
    char* at = static_cast<char*>(record) - k_record_at;
    if (*reinterpret_cast<Record_From*>(at) == Record_From::heap) {
        ::operator delete(at);
        return;
    }
#if defined(__SANITIZE_ADDRESS__)
    __lsan_unregister_root_region(record, sizeof(Ruru_VM_Shred));
#endif
    rr_stack_block_give(at, k_block_bytes);
}

Ruru_VM_Shred::Ruru_VM_Shred()
{
    if (t_made.record == this) m_home_stack = t_made.room;
    t_made = {};
}

Ruru_VM_Shred::~Ruru_VM_Shred() { shutdown(); }

bool Ruru_VM_Shred::initialize(Ruru_VM_Code* c, size_t mem_stack_size, size_t reg_stack_size)
{
    if (mem->is_init || reg->is_init) return false;
    t_RRBYTE* room = mem_stack_size == k_mem_stack_bytes ? m_home_stack : nullptr;
    t_RRBYTE* mem_room = room ? room + k_operand_room_bytes : nullptr;
    if (!mem->initialize(mem_stack_size, mem_room, k_stack_pad + mem_stack_size)) {
        std::fprintf(stderr, "[ruru](VM): OutOfMemory: while allocating stack '%s'\n", "memory");
        return false;
    }
    if (!reg->initialize(reg_stack_size, room, k_operand_room_bytes)) {
        std::fprintf(stderr, "[ruru](VM): OutOfMemory: while allocating stack '%s'\n", "operand");
        mem->shutdown();
        return false;
    }
    if (room) m_home_stack = nullptr; // used: stacks made again take blocks of their own
    pc = 0;
    next_pc = 1;
    code = code_orig = c;
    code_orig->add_ref();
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
    // last counts once the shred's variables let go), which then asks this
    // shred to forget it: take them out one at a time, each kept alive by a
    // count of its own while its connections are cut.
    while (!m_ugen_map.empty()) {
        Ruru_UGen* ugen = m_ugen_map.begin()->first;
        m_ugen_map.erase(m_ugen_map.begin());
        ugen->shred = nullptr;
        ugen->add_ref();
        ugen->disconnect(true);
        ugen->release();
    }
    if (event) { // a shred freed while waiting still holds its event's count
        Ruru_Event* e = event;
        e->remove(this);
        event = nullptr;
    }
    release_frame_locals();
    release_top_locals();
    release_temps(nullptr); // those of a statement an exception or a removal cut short
    mem->shutdown();
    reg->shutdown();
    base_ref = nullptr;
    // Last: what these held may be freed now, and nothing of this shred runs any more.
    std::vector<Ruru_Object*> held;
    held.swap(m_held);
    for (Ruru_Object* obj : held) obj->release();
    if (code_orig) code_orig->release();
    code_orig = code = nullptr;
    instr = nullptr;
    return true;
}

void Ruru_VM_Shred::keep_temp(Ruru_Object* obj)
{
    temps.push_back({obj, mem ? mem->sp : nullptr}); // first: it may run out of memory
    obj->add_ref();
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
    // caller's code and return index. The shred's own code is the bottom.
    if (!mem->is_init || !code || !code_orig) return;
    Ruru_VM_Code* c = code;
    t_RRUINT at = pc;
    t_RRBYTE* fp = mem->sp;
    for (;;) {
        release_live_slots(c, at, fp);
        if (c == code_orig || fp <= mem->stack) return;
        c = rr_pop_frame(fp, at);
    }
}

void Ruru_VM_Shred::release_temps(const t_RRBYTE* frame)
{
    // Released one at a time from the top: a destructor that runs here may
    // make and keep temporaries of its own.
    while (!temps.empty() && temps.back().frame >= frame) {
        Ruru_Object* obj = temps.back().obj;
        temps.pop_back();
        obj->release();
    }
}

bool Ruru_VM_Shred::add(Ruru_UGen* ugen)
{
    return m_ugen_map.emplace(ugen, ugen).second;
}

void Ruru_VM_Shred::hold(Ruru_Object* obj)
{
    // The shred itself is never held: it would keep itself alive forever.
    if (!obj || obj == this) return;
    obj->add_ref();
    m_held.push_back(obj);
}

bool Ruru_VM_Shred::remove(Ruru_UGen* ugen)
{
    return m_ugen_map.erase(ugen) != 0;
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
