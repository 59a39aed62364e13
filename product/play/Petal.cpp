// The Petal scene: the slide strip drawn from 16-bit vertices, the pitch
// indicator and glow riding with it, and the breath particles.
#include "Petal.h"

#include "PSLPrefs.h"
#include "PSLRuruBridge.h"
#include "PlayOutlets.h"
#include "PlayMaterial.h"
#include "PetalPitch.h"
#include "PetalSlide.h"
#include "SGMesh.h"
#include "SGNode.h"
#include "SGParticleAnimatorPetal.h"
#include "SGParticleSystem.h"
#include "SGRenderObject.h"
#include "SGTexture.h"
#include "resources_dir.h"

#include <GLES/gl.h>
#include <cmath>
#include <cstddef>

namespace {

// Takes touches and the engine's breath and turns them into a moving slide, its indicator and
// glow, and a stream of particles. A touch stores a target height and passes the matching pitch
// state to the engine bridge. Petal::update then eases the current height toward the target,
// rebuilds the strip and feeds the smoothed breath to the particle system, and render draws what
// the last rebuild left. Scene holds the state these steps share. initOnLoad has to come first,
// since it makes the textures, the meshes and the particle objects.
constexpr float kPetalX = 28.0f;       // scene x of the instrument
// Chosen to match PetalSlide::rebuild: the straight part ends at -84 + (520 - h) * 0.3, which
// equals the indicator's (240 - h) * 0.3 while the length is not clamped. At h = 240 the length is
// 84 and both lie at 0. Changing one of these numbers alone separates the indicator from the curl.
constexpr float kSlideBottom = -84.0f; // scene height where the strip starts, below the screen
constexpr int kMaxParticles = 250;
constexpr float kStartHeight = 240.0f;

// What the preferences say; no preferences mean wind mode and radius 10.
unsigned touchMode(const PSLPrefs* prefs) { return prefs ? prefs->touchMode : 0; }
float pitchRadius(const PSLPrefs* prefs) { return prefs ? prefs->pitchRadius : 10.0f; }

} // namespace

struct Petal::Scene {
    PetalSlide slide;
    SGMaterial slideMaterial;
    unsigned petalTexture = 0;
    float targetHeight = kStartHeight;
    float currentHeight = kStartHeight;

    SGMesh indicatorMesh;
    SGRenderObject indicatorObject;
    SGNode indicatorNode;
    unsigned indicatorTexture = 0;

    SGMesh glowMesh;
    SGRenderObject glowObject;
    SGNode glowNode;

    // The system owns the emitter, the animator and the renderer.
    SGParticleSystem particles;
    SGParticleEmitterBox* emitter = nullptr;
    SGParticleAnimatorPetal* animator = nullptr;
    SGParticleRendererQuadOptimized* renderer = nullptr;
    unsigned particleTexture = 0;
    float breathEnergy = 0.0f;
    bool loaded = false;
    // Borrowed and read without a null check, so the owner's outlets must outlive the Petal.
    PlayOutlets* outlets = &PlayOutlets::idle();

    // A name of 0 means the texture was never loaded. The particle pointers are not deleted here
    // because their system owns them.
    ~Scene()
    {
        for (unsigned texture : {petalTexture, indicatorTexture, particleTexture})
            if (texture)
                SGTexture::releaseTexture(texture);
    }

    void buildIndicator();
    void buildGlow();
    void buildParticles();
};

// The node and the object are given addresses of Scene members, so a Scene must stay where it was
// allocated.
void Petal::Scene::buildIndicator()
{
    SGMesh::readOBJ(indicatorMesh, resource_path("pitch_indicator4.obj").c_str());
    indicatorTexture = SGTexture::loadCompressedTexture("Icon1b-Tri_BG.pvr");
    indicatorObject.addMesh(&indicatorMesh);
    indicatorObject.setTexture(indicatorTexture);
    indicatorObject.m_useMaterial = true;
    PlayMaterial_setBrass(indicatorObject.m_material, 5);
    indicatorNode.addRenderObject(&indicatorObject);
}

void Petal::Scene::buildGlow()
{
    SGMesh::generateQuadZ(glowMesh, 0, -9.3f, 25, 10, 10);
    glowObject.addMesh(&glowMesh);
    glowObject.setColor(125, 125, 125, 150);
    glowObject.m_useBlending = true;
    // Adds the source, scaled by its alpha, to an unscaled destination, so the glow can only
    // brighten what lies behind it.
    glowObject.m_blendSrcFactor = GL_SRC_ALPHA;
    glowObject.m_blendDstFactor = GL_ONE;
    glowNode.addRenderObject(&glowObject);
}

void Petal::Scene::buildParticles()
{
    particleTexture = SGTexture::loadCompressedTexture("Petalmap.pvr");
    renderer = new SGParticleRendererQuadOptimized(kMaxParticles);
    renderer->depthTest = true;
    renderer->texture = particleTexture;
    renderer->useFrames = true;
    renderer->frameRows = 2;
    renderer->frameColumns = 2;
    renderer->setParticleColor(0.7f, 0.7f, 0.7f, 1);
    renderer->useFixedDirection = false;
    animator = new SGParticleAnimatorPetal();
    particles.init(animator, renderer, kMaxParticles);

    emitter = new SGParticleEmitterBox(&particles);
    emitter->position = Vector3(kPetalX, -20, 5);
    emitter->boxSize = Vector3(12, 140, 2);
    emitter->direction = Vector3(0, 4, 6);
    emitter->useDirection = true;
    emitter->spread = 0.3f;
    // Equal to the animator's speed at energy 0, so a particle does not change pace when the
    // animator takes over its velocity in still air.
    emitter->speed = 6;
    emitter->particleLife = 8;
    // A starting value: Petal::update replaces it with 0.5 to 2, by breath, before it advances the
    // particles.
    emitter->rate = 2;
    // SGParticleAnimatorPetal::sizeFor also gives 0 at full life, so particles swell from nothing.
    emitter->particleSize = 0;
    emitter->randomFrame = true;
    // The last index of the 2 x 2 frames, counted from 0.
    emitter->maxFrame = 3;
    particles.addEmitter(emitter);
}

Petal::Petal() : m_scene(new Scene) {}

Petal::~Petal() { delete m_scene; }

void Petal::setOutlets(PlayOutlets& outlets) { m_scene->outlets = &outlets; }

void Petal::initOnLoad()
{
    Scene& s = *m_scene;
    // A second load would overwrite the texture names without releasing them and add the same
    // objects to their nodes again.
    if (s.loaded)
        return;
    s.loaded = true;
    s.slide.initTextureCoords();
    s.petalTexture = SGTexture::loadCompressedTexture("PSF_petal1.pvr", true);
    SGMaterial& m = s.slideMaterial;
    PlayMaterial_setRGBA(m.m_ambient, 0.2f, 0.2f, 0.2f, 1);
    PlayMaterial_setRGBA(m.m_diffuse, 0.5f, 0.5f, 0.5f, 1);
    PlayMaterial_setRGBA(m.m_specular, 0.85f, 0.85f, 0.85f, 1);
    PlayMaterial_setRGBA(m.m_emission, 0, 0, 0, 1);
    m.m_shininess = 10;
    s.buildGlow();
    s.buildIndicator();
    s.buildParticles();
    s.targetHeight = s.currentHeight = kStartHeight;
    // Fills the vertices and the indicator height so that a render before the first update has a
    // valid strip.
    s.slide.rebuild(s.currentHeight);
}

void Petal::setCurrentTouchPos(float /*x*/, float y)
{
    if (!std::isfinite(y))
        return; // a corrupt touch leaves the slide and the pitch as they are
    Scene& s = *m_scene;
    // Held to 53..389 by the table. The engine is given this target rather than the eased height,
    // so the pitch does not lag behind the slide in the other touch modes.
    s.targetHeight = Petal_slideTargetForTouch(y);
    if (touchMode(s.outlets->playPrefs()) == 0)
        s.currentHeight = s.targetHeight; // wind mode: the slide jumps to the finger
    updateRuru(s.targetHeight);
}

void Petal::setSlideToPos(float /*x*/, float y)
{
    // A non-finite height would make the slide's row counts undefined.
    if (!std::isfinite(y))
        return;
    // Not clamped to the touch range. Only the target changes, so the slide eases there even in
    // wind mode.
    m_scene->targetHeight = y - kPetalIndicatorLift;
}

// With radius 10, h = 185 gives 205 - 78 = 127 points above the root line: row 4 and 15 over. That
// lies between the snap zones, so the state is 4 + 5 / 8 = 4.625. Without a bridge nothing is
// sent.
void Petal::updateRuru(float h)
{
    if (PSLRuruBridge* bridge = PSLRuruBridge::instance())
        bridge->setCurrentPetalState(Petal_stateForHeight(h, pitchRadius(m_scene->outlets->playPrefs())));
}

void Petal::update(float dt)
{
    Scene& s = *m_scene;
    // Eased per call, not by dt: a gap above 10 closes by 30 percent, a smaller one by 2 points,
    // and one below 2 snaps. From 240 toward 140 the first call gives 210.
    s.currentHeight = Petal_easeSlide(s.currentHeight, s.targetHeight);
    s.slide.rebuild(s.currentHeight);

    const PSLRuruBridge* bridge = PSLRuruBridge::instance();
    float blow = bridge ? bridge->blowEnergy() : 0.0f;
    if (std::isnan(blow))
        blow = 0.0f; // the smoothing would keep a NaN for good
    // Strong blowing from rest gives 0.1, then 0.198, and is capped at 1; silence fades it by 2
    // percent a call.
    s.breathEnergy = Petal_nextBreathEnergy(s.breathEnergy, blow);
    if (!s.animator)
        return; // not loaded: no particle system to drive
    s.animator->energy = s.breathEnergy;
    s.emitter->rate = Petal_emitterRate(s.breathEnergy);
    s.particles.update(dt);
    // The quads roll while the player blows; kept unit length so that
    // rounding cannot make it drift over a long session.
    const Quaternion roll = Quaternion::fromAngleAxis(s.breathEnergy * 0.01f, Vector3::UNIT_Z);
    s.renderer->up = (roll * s.renderer->up).normalisedOrSelf();
}

void Petal::renderPipes()
{
    Scene& s = *m_scene;
    glShadeModel(GL_SMOOTH);
    s.indicatorNode.setPosition(kPetalX, s.slide.pitchIndicatorHeight, 0);
    s.indicatorNode.render();
}

void Petal::render()
{
    Scene& s = *m_scene;
    glEnable(GL_CULL_FACE);
    renderPipes();

    // The slide: both sides show, drawn from fixed-point vertices that the
    // modelview and texture matrices scale back.
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, s.petalTexture);
    glEnable(GL_LIGHTING);
    s.slideMaterial.applyMaterial();
    glEnable(GL_DEPTH_TEST);
    glShadeModel(GL_SMOOTH);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const PetalSlideVertex* v = s.slide.vertices;
    constexpr GLsizei stride = sizeof(PetalSlideVertex);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    // The vertices carry no colour, so an array left enabled by another draw must not be read.
    glDisableClientState(GL_COLOR_ARRAY);
    // These are client memory addresses, which GL reads at the draw call; with an array buffer
    // bound it would take them as offsets.
    glVertexPointer(3, GL_SHORT, stride, &v->x);
    glNormalPointer(GL_SHORT, stride, &v->nx);
    glTexCoordPointer(2, GL_SHORT, stride, &v->s);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glTranslatef(kPetalX, kSlideBottom, 0);
    // Undoes the factor of 64 in the positions: 84 is stored as 5376.
    glScalef(1.0f / 64, 1.0f / 64, 1.0f / 64);
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glScalef(1.0f / 1024, 1.0f / 1024, 1);
    // GL reads a short normal as a fraction of 32767, so a stored 64 arrives near 0.002, and the
    // inverse of the 1/64 scale lifts it only to about 0.125. Without normalising, the strip would
    // be lit far too dimly.
    glEnable(GL_NORMALIZE);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, PetalSlide::kVertices);
    glDisable(GL_NORMALIZE);
    // Pops the texture matrix while that mode is still current; switching first would pop the
    // modelview stack instead.
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();

    s.glowNode.setPosition(kPetalX, s.slide.pitchIndicatorHeight, 0);
    s.glowNode.render();

    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    s.particles.render();
}

float Petal::targetSlideHeight() const { return m_scene->targetHeight; }
float Petal::currentSlideHeight() const { return m_scene->currentHeight; }
float Petal::pitchIndicatorHeight() const { return m_scene->slide.pitchIndicatorHeight; }
float Petal::breathEnergy() const { return m_scene->breathEnergy; }
// The particle objects do not exist before initOnLoad, so this and the emitter rate read 0 until
// then.
float Petal::particleEnergy() const { return m_scene->animator ? m_scene->animator->energy : 0.0f; }
float Petal::emitterRate() const { return m_scene->emitter ? m_scene->emitter->rate : 0.0f; }
const SGParticleSystem& Petal::particleSystem() const { return m_scene->particles; }
