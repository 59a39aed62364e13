// Module "xform": the transform analyzers.
#pragma once

#include "ruru_def.h"

struct Ruru_DL_Query;
struct Ruru_VM_Shred;
union Ruru_DL_Return;

// Registration of the module; nonzero on success.
t_RRUINT xform_query(Ruru_DL_Query* query);

// The static functions of Windowing: each returns the one shared array,
// filled with a window of the int argument's size (null for a size of 0 or
// less, or when memory runs out).
void Windowing_rectangle(void* args, Ruru_DL_Return* ret, Ruru_VM_Shred* shred);
void Windowing_triangle(void* args, Ruru_DL_Return* ret, Ruru_VM_Shred* shred);
void Windowing_hann(void* args, Ruru_DL_Return* ret, Ruru_VM_Shred* shred);
void Windowing_hamming(void* args, Ruru_DL_Return* ret, Ruru_VM_Shred* shred);
void Windowing_blackmanHarris(void* args, Ruru_DL_Return* ret, Ruru_VM_Shred* shred);
// The capacity of the scratch buffer the Windowing functions share.
long windowing_scratch_size();
