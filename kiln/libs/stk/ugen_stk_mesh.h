// The two-dimensional waveguide mesh of the module "stk": NX by NY
// junctions (2 to 12 each), travelling waves in two sets of arrays used on
// alternate ticks, one-pole decay filters on two edges.
#pragma once

#include "ugen_stk_filters.h"

namespace rr_stk {

class Mesh2D {
public:
    static constexpr int k_max = 12;

    Mesh2D(short nx, short ny);

    void setNX(short nx);
    void setNY(short ny);
    void setInputPosition(float x, float y);
    void setDecay(float decay);
    void noteOn(float frequency, float amplitude);
    void noteOff(float) {}
    void controlChange(int number, float value);
    float energy() const;
    void clear();

    // One step with the input added at the input junction.
    float tick(float in);

    int nx() const { return m_nx; }
    int ny() const { return m_ny; }

private:
    float tick0();
    float tick1();
    // One step from one set of arrays into the other.
    float step(float (&vxp)[k_max][k_max], float (&vxm)[k_max][k_max], float (&vyp)[k_max][k_max],
               float (&vym)[k_max][k_max], float (&vxp1)[k_max][k_max], float (&vxm1)[k_max][k_max],
               float (&vyp1)[k_max][k_max], float (&vym1)[k_max][k_max]);

    int m_nx = 2, m_ny = 2;
    int m_x_input = 0, m_y_input = 0;
    unsigned long m_counter = 0;
    float m_v[k_max - 1][k_max - 1] = {};
    float m_vxp[k_max][k_max] = {}, m_vxm[k_max][k_max] = {}, m_vyp[k_max][k_max] = {}, m_vym[k_max][k_max] = {};
    float m_vxp1[k_max][k_max] = {}, m_vxm1[k_max][k_max] = {}, m_vyp1[k_max][k_max] = {}, m_vym1[k_max][k_max] = {};
    Filter m_filter_x[k_max];
    Filter m_filter_y[k_max];
    float m_last = 0.0f;
};

} // namespace rr_stk
