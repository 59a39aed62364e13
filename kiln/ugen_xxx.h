// The basic unit-generator library: the audio roots' classes.
#pragma once

struct Ruru_Object;
struct Ruru_Type;
struct Ruru_VM_Shred;

// Types of "DAC" and "ADC"; null until the library registers them.
extern Ruru_Type* g_t_dac;
extern Ruru_Type* g_t_adc;

// Byte offsets of the stereo class's `left` and `right` members; -1 until
// the class registers.
extern long g_stereo_offset_left;
extern long g_stereo_offset_right;

void multi_ctor(Ruru_Object* self, void* args, Ruru_VM_Shred* shred);
void stereo_ctor(Ruru_Object* self, void* args, Ruru_VM_Shred* shred);
