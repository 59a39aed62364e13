// The particle system: pool and lists, ageing, motion and emission scaled
// to the free records.
#include "SGParticleSystem.h"

#include <algorithm>
#include <cstdlib>

// Simulates particles drawn from a preallocated pool. Plain records move between freeParticles and
// activeParticles, while emitted emitters are separate heap objects listed in both activeParticles
// and emittedEmitters. update() expires old particles, runs the animator, applies motion and emits
// last, so new particles are not aged or moved by that update's earlier steps. When emitters ask
// for more than the free records, their requests are scaled down together.
float SG_randomSigned()
{
    return float(double(random()) * (1.0 / 1073741824.0) - 1.0);
}

SGParticleSystem::~SGParticleSystem()
{
    removeAllEmitters();
    for (SGParticleEmitter* emitter : emittedEmitters)
        delete emitter;
    // The pool owns the plain records and the two lists only refer to them, so each is freed once
    // whichever list it is on.
    for (SGParticle* particle : pool)
        delete particle;
    delete renderer;
    delete animator;
}

void SGParticleSystem::init(SGParticleAnimator* newAnimator, SGParticleRenderer* newRenderer, unsigned max)
{
    animator = newAnimator;
    renderer = newRenderer;
    if (pool.size() < max) {
        maxParticles = max;
        configureRenderer();
    }
}

void SGParticleSystem::configureRenderer()
{
    size_t before = pool.size();
    if (before >= maxParticles)
        return;
    increasePool(maxParticles);
    // Only the new records are added; listing an old one again would let it be handed out twice.
    for (size_t i = before; i < pool.size(); ++i)
        freeParticles.push_back(pool[i]);
}

void SGParticleSystem::increasePool(unsigned n)
{
    size_t before = pool.size();
    // The pool stores pointers, so growing it leaves the records in place and the list entries
    // valid.
    pool.resize(n);
    for (size_t i = before; i < pool.size(); ++i)
        pool[i] = new SGParticle();
}

void SGParticleSystem::addEmitter(SGParticleEmitter* emitter)
{
    emitters.push_back(emitter);
}

void SGParticleSystem::removeAllEmitters()
{
    for (SGParticleEmitter* emitter : emitters)
        delete emitter;
    emitters.clear();
}

SGParticle* SGParticleSystem::createParticle()
{
    if (freeParticles.empty())
        return nullptr;
    // Splicing moves the list node itself, so taking a particle allocates nothing.
    activeParticles.splice(activeParticles.end(), freeParticles, freeParticles.begin());
    SGParticle* particle = activeParticles.back();
    particle->system = this;
    return particle;
}

SGParticle* SGParticleSystem::createEmitterParticle(SGParticleEmitter* emitter)
{
    // expire() and clear() rely on this flag to tell an emitter, which they remove and delete,
    // from a pool record, which they return to the free list.
    emitter->isEmitter = 1;
    activeParticles.push_back(emitter);
    emittedEmitters.push_back(emitter);
    emitter->system = this;
    return emitter;
}

void SGParticleSystem::removeFromActiveEmittedEmitters(SGParticleEmitter* emitter)
{
    emittedEmitters.remove(emitter);
}

void SGParticleSystem::clear()
{
    for (auto it = activeParticles.begin(); it != activeParticles.end();) {
        // Taken beforehand because erase invalidates the iterator and splice carries it into the
        // other list.
        auto next = std::next(it);
        if ((*it)->isEmitter)
            activeParticles.erase(it);
        else
            freeParticles.splice(freeParticles.end(), activeParticles, it);
        it = next;
    }
    for (SGParticleEmitter* emitter : emittedEmitters)
        delete emitter;
    emittedEmitters.clear();
}

void SGParticleSystem::update(float dt)
{
    expire(dt);
    if (animator)
        animator->_update(activeParticles, dt);
    applyMotion(dt);
    triggerEmitters(dt);
}

void SGParticleSystem::expire(float dt)
{
    for (auto it = activeParticles.begin(); it != activeParticles.end();) {
        auto next = std::next(it);
        SGParticle* particle = *it;
        // A particle whose life equals dt survives this update with life 0 and goes at the next
        // one with a positive dt.
        if (particle->life >= dt) {
            particle->life -= dt;
        } else if (particle->isEmitter) {
            auto* emitter = static_cast<SGParticleEmitter*>(particle);
            // Must come before the delete, or emittedEmitters would keep a dangling pointer that
            // is used for emission and deleted again later.
            removeFromActiveEmittedEmitters(emitter);
            activeParticles.erase(it);
            delete emitter;
        } else {
            freeParticles.splice(freeParticles.end(), activeParticles, it);
        }
        it = next;
    }
}

void SGParticleSystem::applyMotion(float dt)
{
    for (SGParticle* particle : activeParticles)
        particle->position += particle->velocity * dt;
}

void SGParticleSystem::triggerEmitters(float dt)
{
    // Shared by every system: updates all run on the main thread.
    static std::vector<unsigned> requested;
    static std::vector<unsigned> requestedEmitted;
    const size_t n = freeParticles.size();
    requested.resize(emitters.size());
    requestedEmitted.resize(emittedEmitters.size());
    double sum = 0;
    for (size_t i = 0; i < emitters.size(); ++i) {
        requested[i] = emitters[i]->_getEmissionCount(dt);
        sum += requested[i];
    }
    size_t k = 0;
    for (SGParticleEmitter* emitter : emittedEmitters) {
        requestedEmitted[k] = emitter->_getEmissionCount(dt);
        sum += requestedEmitted[k++];
    }
    // With 30 free records and requests of 40 and 20, x is 0.5 and the counts become 20 and 10.
    // Fractions are cut off so the total stays within the free records.
    if (sum > double(n)) {
        float x = float(n) / float(sum);
        for (unsigned& count : requested)
            count = unsigned(x * float(count));
        for (unsigned& count : requestedEmitted)
            count = unsigned(x * float(count));
    }
    for (size_t i = 0; i < emitters.size(); ++i)
        executeTriggerEmitters(emitters[i], requested[i], dt);
    k = 0;
    // Emission may append to emittedEmitters during this loop. List iterators stay valid, and the
    // bound on k stops before the newcomers, which have no count yet.
    for (auto it = emittedEmitters.begin(); it != emittedEmitters.end() && k < requestedEmitted.size(); ++it)
        executeTriggerEmitters(*it, requestedEmitted[k++], dt);
}

void SGParticleSystem::executeTriggerEmitters(SGParticleEmitter* emitter, unsigned count, float dt)
{
    if (count == 0)
        return;
    // Spreads the births over the frame: dt 0.1 and count 4 advance the particles by 0, 0.025,
    // 0.05 and 0.075 seconds of motion.
    const float step = dt / float(count);
    float t = 0;
    for (unsigned i = 0; i < count; ++i) {
        SGParticle* particle = emitter->getEmittedEmitter() ? createEmitterParticle(emitter->getNewEmitter())
                                                            : createParticle();
        // The pool has run dry, so the rest of the request is dropped.
        if (!particle)
            break;
        emitter->_initParticle(particle);
        particle->position += particle->velocity * t;
        t += step;
        if (animator)
            animator->_initParticle(particle);
    }
}

void SGParticleSystem::render()
{
    if (!activeParticles.empty() && renderer)
        renderer->render(activeParticles);
}

SGParticleEmitterPoint::SGParticleEmitterPoint(SGParticleSystem* owner)
{
    system = owner;
    size = 5;
}

unsigned SGParticleEmitterPoint::_getEmissionCount(float dt)
{
    if (rate == 0)
        return 0;
    // The fraction is carried over to keep the average rate: rate 20 at dt 1/60 gives about 6.67,
    // so 6 are emitted and 0.67 stays.
    float a = accumulator + dt * rate * rate;
    unsigned result = uint16_t(unsigned(a));
    accumulator = a - float(result);
    return result;
}

void SGParticleEmitterPoint::_initParticle(SGParticle* p)
{
    p->position = position;
    if (useDirection) {
        // direction is not normalised here, so its length scales the speed too; spread then shifts
        // each component by up to that amount either way.
        p->velocity = direction * speed;
        p->velocity.x += spread * SG_randomSigned();
        p->velocity.y += spread * SG_randomSigned();
        p->velocity.z += spread * SG_randomSigned();
    } else {
        // Separate statements fix the order of the random calls, which C++ leaves open for
        // function arguments.
        float x = SG_randomSigned();
        float y = SG_randomSigned();
        float z = SG_randomSigned();
        p->velocity = Vector3(x, y, z).normalisedOrSelf() * speed;
    }
    std::copy(particleColor, particleColor + 4, p->color);
    p->life = p->initialLife = particleLife;
    p->size = particleSize;
    // maxFrame is included: 7 gives frames 0 to 7.
    if (randomFrame)
        p->frame = int(random() % (maxFrame + 1));
}

void SGParticleEmitterBox::_initParticle(SGParticle* p)
{
    // Must run first because it sets the position the offsets are added to; a box side of 10
    // shifts it by -5 up to 5.
    SGParticleEmitterPoint::_initParticle(p);
    p->position.x += SG_randomSigned() * boxSize.x * 0.5f;
    p->position.y += SG_randomSigned() * boxSize.y * 0.5f;
    p->position.z += SG_randomSigned() * boxSize.z * 0.5f;
}
