// Material colours shared by the play view's lit pieces: the brass of the
// pitch indicator and the valve buttons.
#pragma once

#include "SGRenderObject.h"

inline void PlayMaterial_setRGBA(float* out, float r, float g, float b, float a)
{
    out[0] = r, out[1] = g, out[2] = b, out[3] = a;
}

// Warm brass: ambient (0.7, 0.5, 0.3), diffuse (0.9, 0.8, 0.5), specular
// (1, 0.9, 0.7), no emission.
inline void PlayMaterial_setBrass(SGMaterial& m, float shininess)
{
    PlayMaterial_setRGBA(m.m_ambient, 0.7f, 0.5f, 0.3f, 1);
    PlayMaterial_setRGBA(m.m_diffuse, 0.9f, 0.8f, 0.5f, 1);
    PlayMaterial_setRGBA(m.m_specular, 1, 0.9f, 0.7f, 1);
    PlayMaterial_setRGBA(m.m_emission, 0, 0, 0, 0);
    m.m_shininess = shininess;
}
