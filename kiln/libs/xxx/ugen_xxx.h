// Module "xxx": the basic unit generators. The multi-channel and stereo
// bases with the machine's output and input classes, panning and mixing,
// gain, white and coloured noise, impulse and step sources, rectifiers,
// the delay whose write head glides (ugen_xxx_delayp.h), the dynamics
// processor (ugen_xxx_dyno.h) and the live sampler (ugen_xxx_lisa.h).
#pragma once

#include "ruru_def.h"
#include "ruru_ugen.h" // g_t_dac and g_t_adc, which the module sets

struct Ruru_DL_Query;
struct Ruru_Object;
struct Ruru_Type;
struct Ruru_VM_Shred;

namespace rr_xxx {
// The machine's rate, copied when the module registers.
extern t_RRUINT g_srate;
} // namespace rr_xxx

// Byte offsets of the stereo class's `left`, `right` and hidden "@pan"
// members; invalid until the class registers.
extern t_RRUINT stereo_offset_left;
extern t_RRUINT stereo_offset_right;
extern t_RRUINT stereo_offset_pan;

// Registration of the module; nonzero on success.
t_RRUINT xxx_query(Ruru_DL_Query* query);

// The virtual machine runs these on its dac and adc objects.
void multi_ctor(Ruru_Object* self, void* args, Ruru_VM_Shred* shred);
void stereo_ctor(Ruru_Object* self, void* args, Ruru_VM_Shred* shred);

// Pan in force after clamping p to -1..1 (NaN counts as 0): the left
// channel's pan factor becomes 1 - p for p >= 0, the right one's 1 + p for
// p <= 0, the other stays at 1.
double stereo_set_pan(Ruru_Object* self, double p);
