// The batched quad renderer of the particle system.
#include "SGParticleSystem.h"

#include <GLES/gl.h>

// Draws a particle list as textured quads in a single call. render() rebuilds the vertex buffer
// from the particles on each call, then sets the OpenGL state and draws what was written. The
// buffer is sized once for the maximum count, and particles beyond it are left out.
SGParticleRendererQuadOptimized::SGParticleRendererQuadOptimized(int max)
    : maxParticles(max), vertexBuffer(size_t(max > 0 ? max : 0) * 6)
{
}

void SGParticleRendererQuadOptimized::setParticleColor(float red, float green, float blue, float alpha)
{
    particleColor[0] = red;
    particleColor[1] = green;
    particleColor[2] = blue;
    particleColor[3] = alpha;
}

void SGParticleRendererQuadOptimized::render(SGParticleList& particles)
{
    int written = 0;
    Vertex* out = vertexBuffer.data();
    for (const SGParticle* p : particles) {
        if (written >= maxParticles)
            break;
        Vector3 d = useFixedDirection ? fixedDirection : p->velocity.normalisedOrSelf();
        // a and b are both perpendicular to d, so the quad faces along d; its sides are twice the
        // particle size.
        Vector3 a = up.crossProduct(d).normalisedOrSelf();
        Vector3 b = a.crossProduct(d) * p->size;
        Vector3 L = p->position - a * p->size;
        Vector3 R = p->position + a * p->size;
        float uMin = 0, uMax = 1, vMin = 0, vMax = 1;
        if (useFrames) {
            // Frames run row by row: frame 5 with 4 columns and 2 rows has u from 0.25 to 0.5 and
            // v from 0.5 to 1.
            uMin = float(p->frame % frameColumns) / float(frameColumns);
            vMin = float(p->frame / frameColumns) / float(frameRows);
            uMax = uMin + 1.0f / float(frameColumns);
            vMax = vMin + 1.0f / float(frameRows);
        }
        auto put = [&out](const Vector3& v, float u, float t) { *out++ = Vertex{v.x, v.y, v.z, u, t}; };
        put(L - b, uMin, vMin);
        put(L + b, uMin, vMax);
        put(R + b, uMax, vMax);
        put(L - b, uMin, vMin);
        put(R + b, uMax, vMax);
        put(R - b, uMax, vMin);
        ++written;
    }
    m_written = written;
    if (written == 0)
        return;
    if (depthTest) {
        // Scene depth hides the quads, but they write none and so cannot hide each other; the mask
        // is restored after drawing.
        glDepthMask(GL_FALSE);
        glEnable(GL_DEPTH_TEST);
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    glDisable(GL_LIGHTING);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(Vertex), &vertexBuffer[0].x);
    glTexCoordPointer(2, GL_FLOAT, sizeof(Vertex), &vertexBuffer[0].u);
    glEnable(GL_TEXTURE_2D);
    if (texture)
        glBindTexture(GL_TEXTURE_2D, texture);
    // With the colour array off, this one colour applies to the whole batch.
    glColor4f(particleColor[0], particleColor[1], particleColor[2], particleColor[3]);
    glDrawArrays(GL_TRIANGLES, 0, 6 * written);
    if (depthTest)
        glDepthMask(GL_TRUE);
}
