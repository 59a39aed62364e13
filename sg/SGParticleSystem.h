// A particle system that allocates nothing per frame: a fixed pool of
// records on two linked lists, emitters that create particles at a rate,
// one animator and one renderer.
#pragma once

#include "SGMath.h"
#include "SGRenderObject.h"

#include <cstdint>
#include <list>
#include <vector>

class SGParticleSystem;

struct SGParticle {
    Vector3 position;
    uint8_t color[4] = {0, 0, 0, 0};
    float size = 0;
    Vector3 velocity;
    float life = 0;
    float initialLife = 0;
    int frame = 0;
    SGParticleSystem* system = nullptr;
    uint32_t isEmitter = 0;
};

using SGParticleList = std::list<SGParticle*>;

class SGParticleEmitter : public SGParticle {
public:
    virtual ~SGParticleEmitter() = default;
    virtual unsigned _getEmissionCount(float dt) = 0;
    virtual void _initParticle(SGParticle* particle) = 0;
    // An emitter to emit instead of a plain particle; none here.
    virtual SGParticleEmitter* getNewEmitter() { return nullptr; }
    // Whether this emitter emits emitters; none here.
    virtual SGParticleEmitter* getEmittedEmitter() { return nullptr; }
};

class SGParticleEmitterPoint : public SGParticleEmitter {
public:
    explicit SGParticleEmitterPoint(SGParticleSystem* owner);
    unsigned _getEmissionCount(float dt) override;
    void _initParticle(SGParticle* particle) override;
    virtual void initWithParticleSystem(SGParticleSystem* owner) { system = owner; }

    float rate = 20;           // emits rate x rate particles per second
    float accumulator = 0;
    uint8_t particleColor[4] = {255, 255, 255, 255};
    Vector3 direction{0, 1, 0};
    bool useDirection = false;
    float spread = 0;
    float speed = 1;
    float particleSize = 0;
    float particleLife = 0;
    bool randomFrame = false;
    int maxFrame = 0;
};

class SGParticleEmitterBox : public SGParticleEmitterPoint {
public:
    explicit SGParticleEmitterBox(SGParticleSystem* owner) : SGParticleEmitterPoint(owner) {}
    void _initParticle(SGParticle* particle) override;

    Vector3 boxSize{10, 10, 10};
};

class SGParticleAnimator {
public:
    virtual ~SGParticleAnimator() = default;
    virtual void _update(SGParticleList& particles, float dt) = 0;
    virtual void _initParticle(SGParticle*) {}
};

class SGParticleRenderer {
public:
    virtual ~SGParticleRenderer() = default;
    virtual void render(SGParticleList& particles) = 0;
};

// Two triangles per particle, facing along its motion (or a fixed
// direction), all drawn with one call.
class SGParticleRendererQuadOptimized : public SGParticleRenderer {
public:
    explicit SGParticleRendererQuadOptimized(int maxParticles);
    void render(SGParticleList& particles) override;
    void setParticleColor(float red, float green, float blue, float alpha);
    // Quads written by the last render.
    int quadsWritten() const { return m_written; }

    struct Vertex {
        float x, y, z, u, v;
    };

    Vector3 up{0, 1, 0};
    bool depthTest = true;
    unsigned texture = 0;
    bool useFrames = false;
    int frameRows = 1, frameColumns = 1;
    bool useFixedDirection = false;
    Vector3 fixedDirection{0, 0, 1};
    float particleColor[4] = {1, 1, 1, 1};
    int maxParticles;
    std::vector<Vertex> vertexBuffer;

private:
    int m_written = 0;
};

class SGParticleSystem : public SGAbstractRenderObject {
public:
    SGParticleSystem() = default;
    ~SGParticleSystem() override;
    SGParticleSystem(const SGParticleSystem&) = delete;
    SGParticleSystem& operator=(const SGParticleSystem&) = delete;

    // Takes ownership of the animator and renderer; the pool only grows.
    void init(SGParticleAnimator* animator, SGParticleRenderer* renderer, unsigned maxParticles);
    void configureRenderer();
    void increasePool(unsigned n);
    void addEmitter(SGParticleEmitter* emitter);
    void removeAllEmitters();
    SGParticle* createParticle();
    SGParticle* createEmitterParticle(SGParticleEmitter* emitter);
    void removeFromActiveEmittedEmitters(SGParticleEmitter* emitter);
    void clear();
    void update(float dt);
    void render() override;

    SGParticleList activeParticles;
    SGParticleList freeParticles;
    std::vector<SGParticle*> pool;
    std::vector<SGParticleEmitter*> emitters;
    std::list<SGParticleEmitter*> emittedEmitters;
    SGParticleRenderer* renderer = nullptr;
    SGParticleAnimator* animator = nullptr;
    unsigned maxParticles = 0;

private:
    void expire(float dt);
    void applyMotion(float dt);
    void triggerEmitters(float dt);
    void executeTriggerEmitters(SGParticleEmitter* emitter, unsigned count, float dt);
};

// random() mapped to [-1, 1).
float SG_randomSigned();
