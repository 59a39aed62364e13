// The waveguide mesh: junction velocities from the incoming waves, outgoing
// waves into the other set of arrays, filtered reflections on two edges and
// plain ones on the other two; the output sums the waves at the far corner.
#include "ugen_stk_mesh.h"

#include <cstdio>

#include "ruru_errmsg.h"
#include "ugen_stk_common.h"

namespace rr_stk {

namespace {

// Each tick adds the input to two wave arrays at the input junction, then step() reads the current
// set of arrays and fills the other. The lowest bit of m_counter names the current set, and tick,
// noteOn and energy must agree on it. The size setters clamp to 2..12, which keeps indices inside
// the fixed arrays, and pull the input junction along. k_vscale is 2/4 for four waves: a lone wave
// of 1 gives velocity 0.5 and leaves as -0.5, 0.5, 0.5, 0.5, so the sum of squares stays 1.
constexpr float k_vscale = 0.5f;

void say(const char* line) { EM_printf("[ruru](via STK): %s\n", line); }

} // namespace

Mesh2D::Mesh2D(short nx, short ny)
{
    setNX(nx);
    setNY(ny);
    // All twelve filters of each edge are set up, not only those inside nx and ny, so a later
    // resize finds them ready.
    for (int i = 0; i < k_max; i++) {
        for (Filter* f : {&m_filter_x[i], &m_filter_y[i]}) {
            set_one_pole(*f, 0.05f);
            f->gain = 0.99f;
        }
    }
    clear();
}

void Mesh2D::clear()
{
    for (int x = 0; x < k_max; x++) {
        for (int y = 0; y < k_max; y++) {
            m_vxp[x][y] = m_vxm[x][y] = m_vyp[x][y] = m_vym[x][y] = 0.0f;
            m_vxp1[x][y] = m_vxm1[x][y] = m_vyp1[x][y] = m_vym1[x][y] = 0.0f;
            // m_v is one shorter each way than the wave arrays, hence the guard.
            if (x < k_max - 1 && y < k_max - 1) m_v[x][y] = 0.0f;
        }
        m_filter_x[x].clear();
        m_filter_y[x].clear();
    }
    // Back to an even count, which makes the first set of arrays current again.
    m_counter = 0;
}

void Mesh2D::setNX(short nx)
{
    // step() reads index nx - 2, so a size of 1 would reach index -1.
    if (nx < 2) {
        EM_printf("[ruru](via STK): Mesh2D::setNX(%d): Minimum length is 2!\n", nx);
        nx = 2;
    } else if (nx > k_max) {
        EM_printf("[ruru](via STK): Mesh2D::setNX(%d): Maximum length is %d!\n", nx, k_max);
        nx = k_max;
    }
    m_nx = nx;
    // The input junction must stay inside the mesh: with the input at 9, a cut to 5 moves it to 4.
    if (m_x_input > m_nx - 1) m_x_input = m_nx - 1;
}

void Mesh2D::setNY(short ny)
{
    if (ny < 2) {
        EM_printf("[ruru](via STK): Mesh2D::setNY(%d): Minimum length is 2!\n", ny);
        ny = 2;
    } else if (ny > k_max) {
        EM_printf("[ruru](via STK): Mesh2D::setNY(%d): Maximum length is %d!\n", ny, k_max);
        ny = k_max;
    }
    m_ny = ny;
    if (m_y_input > m_ny - 1) m_y_input = m_ny - 1;
}

void Mesh2D::setInputPosition(float x, float y)
{
    if (x < 0.0f) {
        say("Mesh2D::setInputPosition xFactor value is less than 0.0!");
        x = 0.0f;
    } else if (x > 1.0f) {
        say("Mesh2D::setInputPosition xFactor value is greater than 1.0!");
        x = 1.0f;
    }
    if (y < 0.0f) {
        say("Mesh2D::setInputPosition yFactor value is less than 0.0!");
        y = 0.0f;
    } else if (y > 1.0f) {
        say("Mesh2D::setInputPosition yFactor value is greater than 1.0!");
        y = 1.0f;
    }
    // A NaN fails both comparisons above and so passes the clamps; converting it to int would be
    // undefined.
    if (x != x) x = 0.0f;
    if (y != y) y = 0.0f;
    // The fraction is cut off: 0.5 with nx 12 gives 5.5, so index 5. The index is stored, not the
    // factor, so a later resize does not rescale it.
    m_x_input = static_cast<int>(x * static_cast<float>(m_nx - 1));
    m_y_input = static_cast<int>(y * static_cast<float>(m_ny - 1));
}

void Mesh2D::setDecay(float decay)
{
    if (decay < 0.0f) {
        say("Mesh2D::setDecay decayFactor value is less than 0.0!");
        decay = 0.0f;
    } else if (decay > 1.0f) {
        say("Mesh2D::setDecay decayFactor value is greater than 1.0!");
        decay = 1.0f;
    }
    for (int i = 0; i < k_max; i++) m_filter_x[i].gain = m_filter_y[i].gain = decay;
}

void Mesh2D::noteOn(float, float amplitude)
{
    // The amplitude goes into the set the next tick reads; in the other set, step() would
    // overwrite most of it. The frequency is ignored.
    if (m_counter & 1) {
        m_vxp1[m_x_input][m_y_input] += amplitude;
        m_vyp1[m_x_input][m_y_input] += amplitude;
    } else {
        m_vxp[m_x_input][m_y_input] += amplitude;
        m_vyp[m_x_input][m_y_input] += amplitude;
    }
}

void Mesh2D::controlChange(int number, float value)
{
    float norm = value / 128.0f;
    if (norm < 0.0f) {
        say("Mesh2D: Control value less than zero!");
        norm = 0.0f;
    } else if (norm > 1.0f) {
        say("Mesh2D: Control value greater than 128.0!");
        norm = 1.0f;
    }
    switch (number) {
    case 1: setInputPosition(norm, norm); break;
    // The scaled value runs from 2 to 12, the range setNX accepts: 64 gives 0.5 and so 7.
    case 2: setNX(static_cast<short>(2 + norm * 10)); break;
    case 4: setNY(static_cast<short>(2 + norm * 10)); break;
    // Only the top tenth of the decay range is reachable here: 64 gives 0.95.
    case 11: setDecay(0.9f + 0.1f * norm); break;
    // Accepted without effect, so it writes no message.
    case 128: break;
    default: EM_printf("[ruru](via STK): Mesh2D: Undefined Control Number (%d)!!\n", number);
    }
}

float Mesh2D::energy() const
{
    // Sums the set the next tick will read and changes nothing; a noteOn of amplitude 1 on a
    // silent new mesh gives 2.
    const bool second = m_counter & 1;
    const auto& vxp = second ? m_vxp1 : m_vxp;
    const auto& vxm = second ? m_vxm1 : m_vxm;
    const auto& vyp = second ? m_vyp1 : m_vyp;
    const auto& vym = second ? m_vym1 : m_vym;
    float e = 0.0f;
    for (int x = 0; x < m_nx; x++)
        for (int y = 0; y < m_ny; y++)
            e += vxp[x][y] * vxp[x][y] + vxm[x][y] * vxm[x][y] + vyp[x][y] * vyp[x][y] + vym[x][y] * vym[x][y];
    return e;
}

float Mesh2D::step(float (&vxp)[k_max][k_max], float (&vxm)[k_max][k_max], float (&vyp)[k_max][k_max],
                   float (&vym)[k_max][k_max], float (&vxp1)[k_max][k_max], float (&vxm1)[k_max][k_max],
                   float (&vyp1)[k_max][k_max], float (&vym1)[k_max][k_max])
{
    const int nx = m_nx, ny = m_ny;
    for (int x = 0; x < nx - 1; x++)
        for (int y = 0; y < ny - 1; y++) m_v[x][y] = (vxp[x][y] + vxm[x + 1][y] + vyp[x][y] + vym[x][y + 1]) * k_vscale;
    for (int x = 0; x < nx - 1; x++) {
        for (int y = 0; y < ny - 1; y++) {
            const float v = m_v[x][y];
            // Each outgoing wave is the junction velocity less the wave that came in from the same
            // side.
            vxp1[x + 1][y] = v - vxm[x + 1][y];
            vyp1[x][y + 1] = v - vym[x][y + 1];
            vxm1[x][y] = v - vxp[x][y];
            vym1[x][y] = v - vyp[x][y];
        }
    }
    for (int y = 0; y < ny - 1; y++) {
        // The edges at index 0 reflect through their filters, which is where the decay acts; the
        // far edges return the wave unchanged.
        vxp1[0][y] = m_filter_y[y].tick(vxm[0][y]);
        vxm1[nx - 1][y] = vxp[nx - 1][y];
    }
    for (int x = 0; x < nx - 1; x++) {
        vyp1[x][0] = m_filter_x[x].tick(vym[x][0]);
        vym1[x][ny - 1] = vyp[x][ny - 1];
    }
    // Read from the incoming set, so the output is what reached the far edges before this step.
    return vxp[nx - 1][ny - 2] + vyp[nx - 2][ny - 1];
}

float Mesh2D::tick0() { return step(m_vxp, m_vxm, m_vyp, m_vym, m_vxp1, m_vxm1, m_vyp1, m_vym1); }
float Mesh2D::tick1() { return step(m_vxp1, m_vxm1, m_vyp1, m_vym1, m_vxp, m_vxm, m_vyp, m_vym); }

float Mesh2D::tick(float in)
{
    if (m_counter & 1) {
        m_vxp1[m_x_input][m_y_input] += in;
        m_vyp1[m_x_input][m_y_input] += in;
        m_last = tick1();
    } else {
        m_vxp[m_x_input][m_y_input] += in;
        m_vyp[m_x_input][m_y_input] += in;
        m_last = tick0();
    }
    // Flips the current set, so it must follow the step.
    m_counter++;
    return m_last;
}

} // namespace rr_stk
