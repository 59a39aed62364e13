// The Petal's slide strip and its curl, in 16-bit fixed point.
#include "PetalSlide.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kHalfWidth = 10.0f;

void setRow(float (*row)[6], float y, float z, float ny, float nz)
{
    const float left[6] = {-kHalfWidth, y, z, 0.0f, ny, nz};
    const float right[6] = {kHalfWidth, y, z, 0.0f, ny, nz};
    std::copy(left, left + 6, row[0]);
    std::copy(right, right + 6, row[1]);
}

} // namespace

void PetalSlide::initTextureCoords()
{
    for (int i = 0; i < kRows; ++i) {
        const auto t = static_cast<int16_t>(std::lround((1.0 - 0.005 * i) * 1024.0));
        vertices[2 * i].s = 0;
        vertices[2 * i].t = t;
        vertices[2 * i + 1].s = 1024;
        vertices[2 * i + 1].t = t;
    }
}

void PetalSlide::rebuild(float currentHeight)
{
    pitchIndicatorHeight = (240.0f - currentHeight) * 0.3f;
    const float length = std::clamp((520.0f - currentHeight) * 0.3f, 0.0f, 198.0f);
    slideLength = length;
    const int n = static_cast<int>(200.0f - length);
    curlRows = n;
    const float r0 = (200.0f - length) * 0.1f;
    curlRadius = r0;
    const int inwardRows = n > 69 ? 15 : 5;

    // The straight part rises one unit per row and sinks to the curl's depth.
    const int straight = kRows - n;
    for (int j = 0; j < straight; ++j)
        setRow(&staging[2 * j], float(j), -r0 * float(j) / float(200 - n), 0.0f, 1.0f);

    // The curl winds inward from (length, -r0) to radius 0, one unit of arc per row.
    float r = r0;
    float theta = 1.5f * kPi;
    const float step = r0 / float(n);
    for (int i = 0; i < n; ++i) {
        const float c = std::cos(theta), s = std::sin(theta);
        const float sign = i < inwardRows ? -1.0f : 1.0f;
        setRow(&staging[2 * (straight + i)], length + r * c, r * s, sign * c, sign * s);
        const float next = r - step;
        theta += 1.0f / ((r + next) / 2.0f);
        if (theta >= 2.0f * kPi)
            theta -= 2.0f * kPi;
        r = next;
    }

    for (int v = 0; v < kVertices; ++v) {
        const float* in = staging[v];
        auto fixed = [in](int k) { return static_cast<int16_t>(in[k] * 64.0f); }; // toward zero
        PetalSlideVertex& out = vertices[v];
        out.x = fixed(0), out.y = fixed(1), out.z = fixed(2);
        out.nx = fixed(3), out.ny = fixed(4), out.nz = fixed(5);
    }
}
