// The slot allocator of one code block under construction.
//
// A code block's variables live at byte offsets from its frame base. Slots
// are handed out back to back in allocation order; a scope gives the bytes
// of its locals back when it closes, so sibling scopes reuse offsets.
// Sizes and offsets are physical bytes (rr_kind_bytes of the value kind).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ruru_def.h"

// One allocated slot.
struct Ruru_Local {
    std::string name;
    t_RRUINT size = 0;   // bytes
    t_RRUINT is_ref = 0; // holds an object reference declared as a reference
    t_RRUINT offset = 0; // bytes from the frame base
    // Holds one count on the object in it: an object local made by a
    // declaration (not an argument, `this` or a loop counter).
    t_RRUINT owns = 0;
};

struct Ruru_Frame {
    // Opens a scope: a null marker on the stack.
    void push_scope();
    // Closes the innermost scope: its locals move to `out` and their bytes
    // are given back. The marker itself stays (see the .cpp).
    void pop_scope(std::vector<Ruru_Local*>& out);
    // A new slot at the next free offset; never fails.
    Ruru_Local* alloc_local(t_RRUINT size, const std::string& name, t_RRUINT is_ref);

    std::string name;
    bool keeps_slots = false; // a closed scope's bytes are not handed out again
    t_RRUINT curr_offset = 0; // next free byte
    t_RRUINT max_offset = 0;  // the most bytes the slots ever took: the frame's size
    std::vector<Ruru_Local*> stack;

private:
    // Every slot record made by this frame; they go with it.
    std::vector<std::unique_ptr<Ruru_Local>> m_made;
};
