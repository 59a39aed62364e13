// Module "xxx": the basic unit generators, among them the classes of the
// machine's output and input objects.
#pragma once

#include "ruru_def.h"

struct Ruru_DL_Query;
struct Ruru_Object;
struct Ruru_Type;
struct Ruru_VM_Shred;

// Types of "DAC" and "ADC"; null until the module registers them.
extern Ruru_Type* g_t_dac;
extern Ruru_Type* g_t_adc;

// Byte offsets of the stereo class's `left` and `right` members; -1 until
// the class registers.
extern long g_stereo_offset_left;
extern long g_stereo_offset_right;

// Registration of the module; nonzero on success.
t_RRUINT xxx_query(Ruru_DL_Query* query);

void multi_ctor(Ruru_Object* self, void* args, Ruru_VM_Shred* shred);
void stereo_ctor(Ruru_Object* self, void* args, Ruru_VM_Shred* shred);
