// The particle system: emission by rate, scaling to the free records,
// ageing, sub-frame offsets, box bounds, the atlas frames of the quads and
// clearing, with a seeded random source.
#include "SGParticleSystem.h"
#include "sg_fixture.h"

#include <cstdlib>

namespace {

// Records what the system asks of its animator.
class CountingAnimator : public SGParticleAnimator {
public:
    void _update(SGParticleList& particles, float) override { lastSeen = int(particles.size()); }
    void _initParticle(SGParticle*) override { ++born; }
    int lastSeen = 0;
    int born = 0;
};

// A fixed number of particles per frame, placed at the origin with a speed.
class FixedEmitter : public SGParticleEmitter {
public:
    explicit FixedEmitter(unsigned n) : count(n) {}
    unsigned _getEmissionCount(float) override { return count; }
    void _initParticle(SGParticle* p) override
    {
        p->position = Vector3::ZERO;
        p->velocity = Vector3(10, 0, 0);
        p->life = p->initialLife = life;
        p->size = 1;
    }
    unsigned count;
    float life = 1;
};

class SGParticles : public ::testing::Test {
protected:
    SGParticles() { srandom(1234); }
    void make(unsigned pool, int rendererCapacity = 64)
    {
        animator = new CountingAnimator();
        renderer = new SGParticleRendererQuadOptimized(rendererCapacity);
        system.init(animator, renderer, pool);
    }
    SGParticleSystem system;
    CountingAnimator* animator = nullptr;
    SGParticleRendererQuadOptimized* renderer = nullptr;
};

TEST_F(SGParticles, PointEmitterEmitsTheSquareOfItsRateCarryingFractions)
{
    make(100);
    auto* point = new SGParticleEmitterPoint(&system);
    point->particleLife = 100;
    point->rate = 2;
    system.addEmitter(point);
    std::vector<size_t> counts;
    for (int frame = 0; frame < 30; ++frame) {
        system.update(1.0f / 30);
        counts.push_back(system.activeParticles.size());
    }
    EXPECT_EQ(counts.back(), 4u);
    // One at a time, about every 7.5 frames.
    EXPECT_EQ(counts[6], 0u);
    EXPECT_EQ(counts[7], 1u);
    EXPECT_EQ(counts[15], 2u);

    point->rate = 0;
    float kept = point->accumulator;
    EXPECT_EQ(point->_getEmissionCount(1), 0u);
    EXPECT_EQ(point->accumulator, kept);
    point->rate = 2.5f;
    point->accumulator = 0;
    EXPECT_EQ(point->_getEmissionCount(1), 6u);
    EXPECT_FLOAT_EQ(point->accumulator, 0.25f);
}

TEST_F(SGParticles, CountsAreScaledDownToTheFreeRecords)
{
    make(10);
    system.addEmitter(new FixedEmitter(15));
    system.addEmitter(new FixedEmitter(5));
    system.update(0.1f);
    // Scale 0.5: 7 and 2; the last record stays free.
    EXPECT_EQ(system.activeParticles.size(), 9u);
    EXPECT_EQ(system.freeParticles.size(), 1u);
    EXPECT_EQ(animator->born, 9);
    EXPECT_EQ(system.pool.size(), 10u);
}

TEST_F(SGParticles, ALifeEqualToTheStepSurvivesOneUpdate)
{
    make(4);
    auto* emitter = new FixedEmitter(1);
    emitter->life = 0.1f;
    system.addEmitter(emitter);
    system.update(0.1f);
    ASSERT_EQ(system.activeParticles.size(), 1u);
    SGParticle* first = system.activeParticles.front();
    emitter->count = 0;
    system.update(0.1f);
    ASSERT_EQ(system.activeParticles.size(), 1u);
    EXPECT_EQ(first->life, 0.0f);
    system.update(0.05f);
    EXPECT_TRUE(system.activeParticles.empty());
    EXPECT_EQ(system.freeParticles.back(), first);
}

TEST_F(SGParticles, ParticlesBornInAFrameStartTheirShareOfItAhead)
{
    make(8);
    system.addEmitter(new FixedEmitter(4));
    system.update(0.04f);
    ASSERT_EQ(system.activeParticles.size(), 4u);
    auto it = system.activeParticles.begin();
    std::advance(it, 2);
    EXPECT_FLOAT_EQ((*it)->position.x, 10 * 0.02f);
    EXPECT_EQ(system.activeParticles.front()->position.x, 0.0f);
    EXPECT_EQ(animator->lastSeen, 0); // new ones are not animated in their first frame
}

TEST_F(SGParticles, BoxEmittersPlaceParticlesInsideTheBox)
{
    make(500);
    auto* box = new SGParticleEmitterBox(&system);
    box->boxSize = Vector3(12, 140, 2);
    box->rate = 100;
    box->particleLife = 10;
    box->useDirection = true;
    box->direction = Vector3(0, 0, 1);
    box->spread = 0.5f;
    box->speed = 3;
    system.addEmitter(box);
    system.update(0.01f);
    ASSERT_EQ(system.activeParticles.size(), 100u);
    for (const SGParticle* p : system.activeParticles) {
        // The sub-frame offset moves a particle at most 0.01 s of its velocity.
        EXPECT_LE(std::abs(p->position.x), 6 + 0.01f);
        EXPECT_LE(std::abs(p->position.y), 70 + 0.01f);
        EXPECT_LE(std::abs(p->position.z), 1 + 0.04f);
        EXPECT_NEAR(p->velocity.z, 3, 0.5f);
        EXPECT_EQ(p->life, 10.0f);
    }
}

TEST_F(SGParticles, RandomDirectionsAreUnitVectorsTimesTheSpeed)
{
    make(50);
    auto* point = new SGParticleEmitterPoint(&system);
    point->rate = 10;
    point->speed = 4;
    point->particleLife = 1;
    point->randomFrame = true;
    point->maxFrame = 3;
    system.addEmitter(point);
    system.update(0.2f);
    ASSERT_EQ(system.activeParticles.size(), 20u);
    bool frames[4] = {};
    for (const SGParticle* p : system.activeParticles) {
        EXPECT_NEAR(p->velocity.length(), 4, 1e-4f);
        ASSERT_GE(p->frame, 0);
        ASSERT_LE(p->frame, 3);
        frames[p->frame] = true;
    }
    EXPECT_TRUE(frames[0] && frames[1] && frames[2] && frames[3]);
}

TEST_F(SGParticles, ClearFreesEveryParticleForTheNextUpdate)
{
    make(6);
    auto* emitter = new FixedEmitter(6);
    system.addEmitter(emitter);
    system.update(0.1f);
    EXPECT_EQ(system.freeParticles.size(), 0u);
    system.clear();
    EXPECT_TRUE(system.activeParticles.empty());
    EXPECT_EQ(system.freeParticles.size(), 6u);
    system.update(0.1f);
    EXPECT_EQ(system.activeParticles.size(), 6u);
    system.removeAllEmitters();
    EXPECT_TRUE(system.emitters.empty());
}

class SGParticleQuads : public SGContext {};

TEST_F(SGParticleQuads, AtlasFramesAndTheRendererCapacity)
{
    auto* renderer = new SGParticleRendererQuadOptimized(3);
    renderer->useFrames = true;
    renderer->frameRows = renderer->frameColumns = 2;
    SGParticleSystem system;
    system.init(new CountingAnimator(), renderer, 5);
    for (int i = 0; i < 5; ++i) {
        SGParticle* p = system.createParticle();
        p->frame = 3;
        p->size = 2;
        p->velocity = Vector3(0, 0, 1);
        p->position = Vector3(1, 1, 0);
    }
    system.render();
    EXPECT_EQ(renderer->quadsWritten(), 3);
    const auto& v = renderer->vertexBuffer;
    // Frame 3 of a 2 x 2 atlas: u 0.5..1, v 0.5..1.
    EXPECT_EQ(v[0].u, 0.5f);
    EXPECT_EQ(v[0].v, 0.5f);
    EXPECT_EQ(v[2].u, 1.0f);
    EXPECT_EQ(v[2].v, 1.0f);
    // A square of side 4 around (1, 1) facing +z: a = up x d = +x, b = a x d = -y (x size).
    EXPECT_EQ(v[0].x, -1.0f); // L - b
    EXPECT_EQ(v[0].y, 3.0f);
    EXPECT_EQ(v[2].x, 3.0f);  // R + b
    EXPECT_EQ(v[2].y, -1.0f);
    EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
    GLboolean mask = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    EXPECT_EQ(mask, GL_TRUE); // restored after drawing
    // A particle at rest without a fixed direction gives a degenerate quad.
    system.activeParticles.front()->velocity = Vector3::ZERO;
    system.render();
    EXPECT_EQ(v[0].x, v[2].x);
}

} // namespace
