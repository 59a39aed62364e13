// The frame a compiled call builds and a return takes down (the layout is
// described in ruru_instr_flow.h). Shared by the call instructions and the
// machine's decoded loop, so that both lay frames out the same way.
#pragma once

#include <cstring>

#include "ruru_def.h"
#include "ruru_vm.h"

inline size_t rr_words_for_bytes(t_RRWORD bytes) { return static_cast<size_t>((bytes + sz_WORD - 1) / sz_WORD); }

// Argument words of a code body.
inline size_t rr_arg_words(const Ruru_VM_Code* c) { return rr_words_for_bytes(c->stack_depth); }

// Words from the caller's frame base `base` to the header of the frame a
// call with `local_bytes` of caller slots opens. The caller's argument
// words, divided by four like the byte count, add a gap below the header
// that nothing reads or writes.
inline size_t rr_call_push_words(const t_RRBYTE* base, t_RRWORD local_bytes)
{
    const t_RRWORD caller_args = rr_load<t_RRWORD>(base - sz_WORD);
    return rr_words_for_bytes(local_bytes) + static_cast<size_t>((caller_args + 3) / 4);
}

// True when `need` bytes of the memory stack from `from` on stay within its
// overflow limit `mem_max`, and `reg_need` bytes of the operand stack from
// its top `reg` on within `reg_max`. The room is signed: a top already past
// its limit has none.
inline bool rr_call_fits(const t_RRBYTE* from, size_t need, const t_RRBYTE* mem_max, const t_RRBYTE* reg,
                         size_t reg_need, const t_RRBYTE* reg_max)
{
    return static_cast<ptrdiff_t>(need) <= mem_max - from && static_cast<ptrdiff_t>(reg_need) <= reg_max - reg;
}

// True when a call of the compiled code `c` with `args` argument words,
// whose header goes `push` words above the caller's frame base `from`,
// leaves the callee's frame and operand pushes within the stacks' limits.
inline bool rr_compiled_call_fits(const t_RRBYTE* from, size_t push, size_t args, const Ruru_VM_Code* c,
                                  const t_RRBYTE* mem_max, const t_RRBYTE* reg, const t_RRBYTE* reg_max)
{
    return rr_call_fits(from, rr_words(push + 4 + args) + c->frame_bytes, mem_max, reg, c->operand_bytes, reg_max);
}

// Copies `words` words from `from` to `to`: the few words of a usual call
// one by one, more through the library.
inline void rr_copy_words(t_RRBYTE* to, const t_RRBYTE* from, size_t words)
{
    switch (words) {
    case 4: std::memcpy(to + rr_words(3), from + rr_words(3), sz_WORD); [[fallthrough]];
    case 3: std::memcpy(to + rr_words(2), from + rr_words(2), sz_WORD); [[fallthrough]];
    case 2: std::memcpy(to + sz_WORD, from + sz_WORD, sz_WORD); [[fallthrough]];
    case 1: std::memcpy(to, from, sz_WORD); [[fallthrough]];
    case 0: return;
    default: std::memcpy(to, from, rr_words(words));
    }
}

// Pops `words` argument words and copies them to `to`. With `this_first`, the
// last popped word (the object, pushed after the arguments) goes first and
// the others follow in their order.
inline void rr_move_args(t_RRBYTE*& sp, t_RRBYTE* to, size_t words, bool this_first)
{
    if (words == 0) return;
    sp -= rr_words(words);
    if (this_first) {
        std::memcpy(to, sp + rr_words(words - 1), sz_WORD);
        rr_copy_words(to + sz_WORD, sp, words - 1);
    } else {
        rr_copy_words(to, sp, words);
    }
}

// A call whose holder of the object may change while the method runs or
// waits (another shred's assignment, the method's own, the caller's) holds
// the object from the frame's start to its end (the return, or the
// shred's end), so that dropping its last other reference frees nothing
// under it. The mark above the return index in the frame's header says
// so. A call on `this` or on a variable of the caller's frame needs none:
// that holder stays while the caller waits for the return.
constexpr t_RRWORD rr_frame_holds_this = t_RRWORD{1} << 32;

// Writes the header `push` words above `base` and returns the new frame base.
inline t_RRBYTE* rr_push_frame(t_RRBYTE* base, size_t push, const Ruru_VM_Code* caller, t_RRUINT return_pc,
                               size_t args, bool holds_this = false)
{
    t_RRBYTE* header = base + rr_words(push);
    rr_store<t_RRWORD>(header, push);
    rr_store_ptr(header + sz_WORD, caller);
    rr_store<t_RRWORD>(header + 2 * sz_WORD, return_pc | (holds_this ? rr_frame_holds_this : 0));
    rr_store<t_RRWORD>(header + 3 * sz_WORD, args);
    return header + 4 * sz_WORD;
}

// Counts the object of the frame at `frame` for the call that opens it.
inline void rr_hold_frame_this(const t_RRBYTE* frame)
{
    static_cast<Ruru_Object*>(rr_load_ptr(frame))->add_ref_here();
}

// Takes the frame at `fp` down: `fp` becomes the caller's frame base, the
// result is the caller's code and `return_pc` where it goes on; `held` is
// the object the call holds (to be released), null when it holds none.
inline Ruru_VM_Code* rr_pop_frame(t_RRBYTE*& fp, t_RRUINT& return_pc, Ruru_Object*& held)
{
    const t_RRBYTE* const frame = fp;
    fp -= 2 * sz_WORD; // the argument depth above the return index is dropped
    const t_RRWORD back = rr_load<t_RRWORD>(fp);
    return_pc = static_cast<t_RRUINT>(back);
    held = (back & rr_frame_holds_this) ? static_cast<Ruru_Object*>(rr_load_ptr(frame)) : nullptr;
    fp -= sz_WORD;
    auto* caller = static_cast<Ruru_VM_Code*>(rr_load_ptr(fp));
    fp -= sz_WORD;
    fp -= rr_words(rr_load<t_RRWORD>(fp));
    return caller;
}
