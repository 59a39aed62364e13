// The stack instructions: pushes, pops, variables, assignment,
// allocation of locals and the numeric casts.
#include "ruru_instr_stack.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "ruru_int32.h"
#include "ruru_vm.h"

namespace {

constexpr size_t W = sz_WORD;

// Operand texts of the classes with two operands, one buffer per thread:
// valid until the next call.
thread_local char t_params[64];

// Taken afresh on each access, because the memory stack's top moves: an offset means something
// only while its own frame is the running one.
inline t_RRBYTE* frame(Ruru_VM_Shred* shred) { return shred->mem->sp; }

inline t_RRBYTE* variable(Ruru_VM_Shred* shred, t_RRWORD src, t_RRWORD base)
{
    // src counts bytes, not words, and any nonzero base selects the globals. With src 16 and base
    // 0 the result is 16 bytes above the frame base.
    return (base ? shred->base_ref : frame(shred)) + src;
}

// -> `bytes` bytes copied from p.
inline void push_bytes(Ruru_VM_Shred* shred, const void* p, size_t bytes)
{
    // A raw copy: an object reference pushed this way carries no count of its own and relies on
    // its variable or a temporary to keep the object alive.
    std::memcpy(shred->reg->sp, p, bytes);
    shred->reg->sp += bytes;
}

// Zeroes `bytes` at p and pushes p.
inline void declare(Ruru_VM_Shred* shred, t_RRBYTE* p, size_t bytes)
{
    // The zeroes matter for object variables: the assignment that follows loads the old reference
    // from the slot and must find null there, not stale bits that it would release.
    std::memset(p, 0, bytes);
    rr_push_ptr(shred->reg->sp, p);
}

inline t_RRBYTE* member_data(Ruru_VM_Shred* shred)
{
    // The first frame word must already hold a live object, since it is dereferenced to reach the
    // data block.
    return static_cast<Ruru_Object*>(rr_load_ptr(frame(shred)))->data;
}

// v &x -> v: stores `bytes` of v into x.
inline void assign(Ruru_VM_Shred* shred, size_t bytes)
{
    t_RRBYTE*& sp = shred->reg->sp;
    void* x = rr_pop_ptr(sp);
    // The pop has moved the shred's own stack pointer to just past v, so v starts `bytes` below
    // it. The pointer is not lowered further, which leaves v as the result of the assignment.
    std::memcpy(x, sp - bytes, bytes);
}

// Replaces the top value of type From by a value of type To.
template <class From, class To, class Op>
inline void cast(Ruru_VM_Shred* shred, Op op)
{
    t_RRBYTE*& sp = shred->reg->sp;
    sp -= sizeof(From);
    // Computed into a local before the store, as both values start at the same address and may
    // differ in size. With sp at 40, int to complex reads the word at 32, writes 16 bytes there
    // and leaves sp at 48.
    const To r = op(rr_load<From>(sp));
    rr_store(sp, r);
    sp += sizeof(To);
}

// An int cast result as the sign-extended word that ints occupy.
inline int64_t int_word(t_RRINT v) { return v; }
// Narrows before any conversion, so that the result depends on the int alone and not on the rest
// of its word.
inline t_RRINT word_int(int64_t w) { return static_cast<t_RRINT>(w); }

} // namespace

using VM = Ruru_VM;
using Shred = Ruru_VM_Shred;

const char* Ruru_Instr_Mem_Operand_Op::params() const
{
    // Two values of 20 characters each still fit: 4 + 20 + 7 + 20 is 51, plus the terminator.
    std::snprintf(t_params, sizeof t_params, "src=%" PRId64 ", base=%" PRId64, static_cast<int64_t>(m_operand),
                  static_cast<int64_t>(m_base));
    return t_params;
}

const char* Ruru_Instr_Mem_Set_Imm::params() const
{
    std::snprintf(t_params, sizeof t_params, "offset=%" PRId64 ", value=%" PRId64, static_cast<int64_t>(m_offset),
                  static_cast<int64_t>(m_value));
    return t_params;
}

// --- moves -------------------------------------------------------------------------------
void Ruru_Instr_Reg_Push_Imm::execute(VM*, Shred* s) { rr_push_word(s->reg->sp, m_operand); }
void Ruru_Instr_Reg_Push_Imm2::execute(VM*, Shred* s) { rr_push_float(s->reg->sp, m_operand); }
void Ruru_Instr_Reg_Dup_Last::execute(VM*, Shred* s) { push_bytes(s, s->reg->sp - W, W); }
void Ruru_Instr_Reg_Push_Now::execute(VM*, Shred* s) { rr_push_float(s->reg->sp, s->now); }
void Ruru_Instr_Reg_Push_Me::execute(VM*, Shred* s) { rr_push_ptr(s->reg->sp, s); }
void Ruru_Instr_Reg_Push_This::execute(VM*, Shred* s) { push_bytes(s, frame(s), W); }

void Ruru_Instr_Reg_Push_Maybe::execute(VM*, Shred* s)
{
    // Scales by 2 to the power -31: a rand() of 1610612736 becomes 0.75 and pushes 1, while
    // 1073741824 becomes exactly 0.5 and, the test being strict, pushes 0.
    const float draw = static_cast<float>(std::rand()) * (1.0f / 2147483648.0f);
    rr_push_int(s->reg->sp, draw > 0.5f ? 1 : 0);
}

// m_size is a value kind and not a byte count, hence the conversion.
void Ruru_Instr_Reg_Push_Deref::execute(VM*, Shred* s) { push_bytes(s, frame(s) + m_operand, rr_kind_bytes(m_size)); }

void Ruru_Instr_Reg_Push_Mem::execute(VM*, Shred* s) { push_bytes(s, variable(s, m_operand, m_base), rr_kind_bytes(kind_WORD)); }
void Ruru_Instr_Reg_Push_Mem2::execute(VM*, Shred* s) { push_bytes(s, variable(s, m_operand, m_base), rr_kind_bytes(kind_FLOAT)); }
void Ruru_Instr_Reg_Push_Mem4::execute(VM*, Shred* s) { push_bytes(s, variable(s, m_operand, m_base), rr_kind_bytes(kind_PAIR)); }
// The address points into the frame or the globals, so one taken from a frame must be used before
// that frame ends.
void Ruru_Instr_Reg_Push_Mem_Addr::execute(VM*, Shred* s) { rr_push_ptr(s->reg->sp, variable(s, m_operand, m_base)); }

void Ruru_Instr_Reg_Pop_Word::execute(VM*, Shred* s) { s->reg->sp -= rr_kind_bytes(kind_WORD); }
void Ruru_Instr_Reg_Pop_Word2::execute(VM*, Shred* s) { s->reg->sp -= rr_kind_bytes(kind_FLOAT); }
void Ruru_Instr_Reg_Pop_Word3::execute(VM*, Shred* s) { s->reg->sp -= rr_words(m_operand); }

void Ruru_Instr_Mem_Set_Imm::execute(VM*, Shred* s) { rr_store(frame(s) + m_offset, m_value); }
// This moves the memory stack's top, and with it the base that frame() gives to the instructions
// after it.
void Ruru_Instr_Mem_Push_Imm::execute(VM*, Shred* s) { rr_push_word(s->mem->sp, m_operand); }

// --- declarations ------------------------------------------------------------------------
void Ruru_Instr_Alloc_Word::execute(VM*, Shred* s) { declare(s, frame(s) + m_operand, rr_kind_bytes(kind_WORD)); }
void Ruru_Instr_Alloc_Word2::execute(VM*, Shred* s) { declare(s, frame(s) + m_operand, rr_kind_bytes(kind_FLOAT)); }
void Ruru_Instr_Alloc_Word4::execute(VM*, Shred* s) { declare(s, frame(s) + m_operand, rr_kind_bytes(kind_PAIR)); }
// The offset counts from the object's data block here, so the frame's first word must be `this`
// before a member is declared.
void Ruru_Instr_Alloc_Member_Word::execute(VM*, Shred* s) { declare(s, member_data(s) + m_operand, rr_kind_bytes(kind_WORD)); }
void Ruru_Instr_Alloc_Member_Word2::execute(VM*, Shred* s) { declare(s, member_data(s) + m_operand, rr_kind_bytes(kind_FLOAT)); }
void Ruru_Instr_Alloc_Member_Word4::execute(VM*, Shred* s) { declare(s, member_data(s) + m_operand, rr_kind_bytes(kind_PAIR)); }

void Ruru_Instr_Release_Object_Local::execute(VM*, Shred* s)
{
    t_RRBYTE* slot = frame(s) + m_operand;
    auto* obj = static_cast<Ruru_Object*>(rr_load_ptr(slot));
    rr_store_ptr(slot, nullptr);
    // Null first: whatever the release runs (a destructor) never sees the
    // slot still naming the object.
    if (obj) obj->release();
}

void Ruru_Instr_Clear_Locals::execute(VM*, Shred* s)
{
    // Overwrites without releasing, so it must run while the slots own nothing; a counted
    // reference here would lose its release.
    for (t_RRUINT offset : m_offsets) rr_store_ptr(frame(s) + offset, nullptr);
}

const char* Ruru_Instr_Clear_Locals::params() const
{
    // The longest list the buffer takes whole; a longer one ends in "...".
    size_t used = 0;
    // Makes an empty list print as an empty text instead of what the last call left in the buffer.
    t_params[0] = '\0';
    for (t_RRUINT offset : m_offsets) {
        // snprintf returns the length it needed even when it wrote less, which is how the next
        // test detects a cut. Offsets 8 and 16 add 1 and then 4 characters, giving "8, 16".
        const int n = std::snprintf(t_params + used, sizeof t_params - used, used ? ", %u" : "%u", offset);
        if (n < 0 || used + static_cast<size_t>(n) >= sizeof t_params) {
            // The cut write has filled the buffer, so the dots replace its last three characters,
            // possibly in the middle of a number.
            std::snprintf(t_params + (sizeof t_params - 4), 4, "...");
            break;
        }
        used += static_cast<size_t>(n);
    }
    return t_params;
}

void Ruru_Instr_Own_Object_Arg::execute(VM*, Shred* s)
{
    // A null argument gains no count, and Release_Object_Local skips null too, so the pair stays
    // balanced.
    if (auto* obj = static_cast<Ruru_Object*>(rr_load_ptr(frame(s) + m_operand))) obj->add_ref();
}

// Records the slot's address rather than the object, so a later assignment to the variable needs
// no new entry.
void Ruru_Instr_Own_Top_Local::execute(VM*, Shred* s) { s->top_locals.push_back(frame(s) + m_operand); }

void Ruru_Instr_Release_Temps::execute(VM*, Shred* s) { s->release_temps(frame(s)); }

void Ruru_Instr_Keep_Temp::execute(VM*, Shred* s)
{
    // Read in place without a pop, so the object stays on top for the next instruction.
    auto* obj = static_cast<Ruru_Object*>(rr_load_ptr(s->reg->sp - sz_WORD));
    if (obj && !s->keep_temp(obj)) rr_throw(s, "OutOfMemory");
}

// --- assignment --------------------------------------------------------------------------
void Ruru_Instr_Assign_Primitive::execute(VM*, Shred* s) { assign(s, rr_kind_bytes(kind_WORD)); }
void Ruru_Instr_Assign_Primitive2::execute(VM*, Shred* s) { assign(s, rr_kind_bytes(kind_FLOAT)); }
void Ruru_Instr_Assign_Primitive4::execute(VM*, Shred* s) { assign(s, rr_kind_bytes(kind_PAIR)); }

namespace {

// o &x -> : stores o into x with its count; returns x.
void* assign_object(Shred* s)
{
    t_RRBYTE*& sp = s->reg->sp;
    void* x = rr_pop_ptr(sp);
    auto* o = static_cast<Ruru_Object*>(rr_pop_ptr(sp));
    // Must be read before the store below overwrites the only record of the old reference.
    auto* old = static_cast<Ruru_Object*>(rr_load_ptr(x));
    rr_store_ptr(x, o);
    // Add before release, so an object assigned to the variable that already
    // holds it stays alive.
    if (o) o->add_ref();
    // Last, because a release may run a destructor, which by then finds the new object in the
    // variable.
    if (old) old->release();
    return x;
}

} // namespace

void Ruru_Instr_Assign_Object::execute(VM*, Shred* s)
{
    void* x = assign_object(s);
    // The pushed reference is uncounted; the count belongs to the variable.
    rr_push_ptr(s->reg->sp, rr_load_ptr(x));
}

// The push works on the stack pointer itself, so it sees the two pops made by assign_object and
// the address lands where o was.
void Ruru_Instr_Assign_Object_Addr::execute(VM*, Shred* s) { rr_push_ptr(s->reg->sp, assign_object(s)); }

// --- casts -------------------------------------------------------------------------------
void Ruru_Instr_Cast_double2int::execute(VM*, Shred* s)
{
    // 2.9 gives 2 and -2.9 gives -2; int_word then widens the int so that the whole word is
    // written.
    cast<double, int64_t>(s, [](double f) { return int_word(rr_double_to_int(f)); });
}
void Ruru_Instr_Cast_int2double::execute(VM*, Shred* s)
{
    cast<int64_t, double>(s, [](int64_t i) { return static_cast<double>(word_int(i)); });
}
void Ruru_Instr_Cast_int2complex::execute(VM*, Shred* s)
{
    cast<int64_t, t_RRCOMPLEX>(s, [](int64_t i) { return t_RRCOMPLEX{static_cast<double>(word_int(i)), 0.0}; });
}
// No normalisation: -3 becomes the magnitude -3 with the phase 0.
void Ruru_Instr_Cast_int2polar::execute(VM*, Shred* s)
{
    cast<int64_t, t_RRPOLAR>(s, [](int64_t i) { return t_RRPOLAR{static_cast<double>(word_int(i)), 0.0}; });
}
void Ruru_Instr_Cast_double2complex::execute(VM*, Shred* s)
{
    cast<double, t_RRCOMPLEX>(s, [](double f) { return t_RRCOMPLEX{f, 0.0}; });
}
void Ruru_Instr_Cast_double2polar::execute(VM*, Shred* s)
{
    // The sign stays in the modulus: -2.5 becomes modulus -2.5 with phase 0, whereas the same
    // value cast through complex gets modulus 2.5 and phase π.
    cast<double, t_RRPOLAR>(s, [](double f) { return t_RRPOLAR{f, 0.0}; });
}
// hypot is √(re² + im²) without overflow or underflow in the squares.
void Ruru_Instr_Cast_complex2polar::execute(VM*, Shred* s)
{
    // atan2 uses the signs of both parts, so the phase covers the full circle: 3+4i gives 5 and
    // about 0.927, -1+0i gives 1 and π.
    cast<t_RRCOMPLEX, t_RRPOLAR>(s, [](t_RRCOMPLEX c) { return t_RRPOLAR{std::hypot(c.re, c.im), std::atan2(c.im, c.re)}; });
}
void Ruru_Instr_Cast_polar2complex::execute(VM*, Shred* s)
{
    cast<t_RRPOLAR, t_RRCOMPLEX>(s, [](t_RRPOLAR p) {
        // The phase is in radians. A negative modulus needs no special case: -3 with phase 0 gives
        // the real part -3 again.
        return t_RRCOMPLEX{p.modulus * std::cos(p.phase), p.modulus * std::sin(p.phase)};
    });
}
