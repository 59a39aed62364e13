/*
 * Keeps the shared dac and adc types and the stereo offsets, and has the constructor that stores a
 * stereo object's left and right channels.
 */
#include "ugen_xxx.h"

#include "ruru_ugen.h"

Ruru_Type* g_t_dac = nullptr;
Ruru_Type* g_t_adc = nullptr;
long g_stereo_offset_left = -1;
long g_stereo_offset_right = -1;

void multi_ctor(Ruru_Object*, void*, Ruru_VM_Shred*) {}

void stereo_ctor(Ruru_Object* self, void*, Ruru_VM_Shred*)
{
    if (g_stereo_offset_left < 0 || g_stereo_offset_right < 0) return;
    auto* ugen = static_cast<Ruru_UGen*>(self);
    Ruru_Object* left = ugen;
    Ruru_Object* right = ugen;
    // With one channel both sides refer to it; with none both refer to the object itself.
    if (ugen->m_multi_chan_size) {
        left = ugen->m_multi_chan[0];
        right = ugen->m_multi_chan_size > 1 ? ugen->m_multi_chan[1] : ugen->m_multi_chan[0];
    }
    rr_store_ptr(self->data + g_stereo_offset_left, left);
    rr_store_ptr(self->data + g_stereo_offset_right, right);
}
