// An object local's live range in its code body, as the emitter records it
// and a shred that ends early reads it (Ruru_VM_Code::owned_slots).
#pragma once

#include "ruru_def.h"

// The frame slot at `offset` owns a count while the body's program counter
// lies in [from, to): from just after its declaration (which stores null)
// to the end of its block's releases. Any pc in that range is reached only
// through the declaration, and every jump out of the block releases the
// slot and stores null, so the slot then holds null or an object it owns.
struct Ruru_Owned_Slot {
    t_RRUINT offset; // bytes from the frame base
    t_RRUINT from;
    t_RRUINT to;
};
