// The filters of the module "stk": a direct-form filter with up to three
// feed-forward and three feedback coefficients, in 4-byte floats, and the
// resonance and notch placements of the two-pole and two-zero filters.
#pragma once

namespace rr_stk {

class Filter {
public:
    // A filter with `b_count` feed-forward and `a_count` feedback
    // coefficients (a[0] included), each 1 to 3; the others stay 0.
    explicit Filter(int b_count = 3, int a_count = 3) : m_b_count(b_count), m_a_count(a_count) {}

    // out = gain * (b0 in[n] + b1 in[n-1] + b2 in[n-2]) - a1 out[n-1] - a2 out[n-2],
    // with only the terms the filter has: a term it lacks is not computed,
    // so a bad sample (not a number, infinite) leaves a filter without
    // feedback once it has passed through the feed-forward terms.
    float tick(float in)
    {
        const float x = gain * in;
        float y = b[0] * x;
        if (m_b_count > 1) y += b[1] * m_x1;
        if (m_b_count > 2) y += b[2] * m_x2;
        if (m_a_count > 1) y -= a[1] * m_y1;
        if (m_a_count > 2) y -= a[2] * m_y2;
        m_x2 = m_x1;
        m_x1 = x;
        m_y2 = m_y1;
        m_y1 = y;
        return y;
    }
    void clear() { m_x1 = m_x2 = m_y1 = m_y2 = 0.0f; }

    float gain = 1.0f;
    float b[3] = {1.0f, 0.0f, 0.0f};
    float a[3] = {1.0f, 0.0f, 0.0f};

private:
    int m_b_count, m_a_count;
    float m_x1 = 0.0f, m_x2 = 0.0f, m_y1 = 0.0f, m_y2 = 0.0f;
};

// b[0] = 1 - p (p > 0) or 1 + p, a[1] = -p.
void set_one_pole(Filter& f, float pole);
// a[2] = r^2, a[1] = -2 r cos(theta); with `normalize`, b[0] scales the
// peak gain to about 1.
void set_resonance(Filter& f, float frequency, float radius, bool normalize);
// b[2] = r^2, b[1] = -2 r cos(theta), scaled by b[0] = 1 / (1 + |b[1]| + b[2]).
void set_notch(Filter& f, float frequency, float radius);

} // namespace rr_stk
