// Memory blocks for shred stacks.
//
// A stack block is a run of zeroed pages straight from the system: a shred
// holds only the pages it touches. A block let go is kept for the next
// shred of the same thread, with just its touched pages cleared, so that
// sporking and ending shreds costs neither mapping nor page faults nor the
// clearing of whole blocks. Blocks beyond those kept go back to the system
// in batches, a run of neighbouring blocks at a time: every unmapping costs
// each processor running the process a flush of its address translations.
//
// Each block is followed by a guard page that can be neither read nor
// written, after the rest of its last page: a stack that ever ran past its
// end stops the process there instead of changing any other memory. A
// block starts on a page boundary: the bottom of each stack, where a
// waking shred works, lies in one page.
#pragma once

#include <cstddef>

// A zeroed block of `bytes` on a page boundary, with the guard page after
// its last page; null when the system has no memory or mappings left.
void* rr_stack_block_take(size_t bytes);
// Gives back a block rr_stack_block_take(bytes) returned.
void rr_stack_block_give(void* block, size_t bytes);
