// The octave valves' scene: two triangular buttons sharing one mesh, the
// glow on the marked one, and the valve state their touches give the engine.
#include "ValveVisuals.h"

#include "CurrentTouches.h"
#include "PlayOutlets.h"
#include "PSLRuruBridge.h"
#include "PlayMaterial.h"
#include "SGMesh.h"
#include "SGNode.h"
#include "SGRenderObject.h"
#include "SGTexture.h"
#include "ValveTouches.h"
#include "resources_dir.h"

#include <GLES/gl.h>

namespace {

// Turns the current touches into an octave choice and shows it as two buttons, one of which may
// sink and glow. touchEvent works out the press, sends it to the engine bridge and the outlets,
// and stores it in Scene. The next update turns the stored press into a depth, and render places
// the nodes from it. The glow marks are shared: both touches and setOctaveMarker write them, and
// the latest call wins.
constexpr float kValveX = -30.0f;
constexpr float kUpperValveY = 45.0f, kLowerValveY = 15.0f;
constexpr float kPressedDepth = -8.0f; // a pressed button sinks away from the viewer
constexpr float kPi = 3.14159265358979323846f;

// The object is given the mesh's address, so the mesh must live as long as the button. With depth
// neither tested nor written, the draw order alone decides what covers what.
void makeButton(SGRenderObject& object, SGMesh& mesh, unsigned texture)
{
    object.addMesh(&mesh);
    object.setTexture(texture);
    object.m_useMaterial = true;
    PlayMaterial_setBrass(object.m_material, 5);
    object.m_writeDepth = false;
    object.m_checkDepth = false;
}

// The state valves and play view are left in before and after the valves.
void setSceneState()
{
    glEnable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_LIGHTING);
    glShadeModel(GL_SMOOTH);
}

} // namespace

struct ValveVisuals::Scene {
    SGMesh buttonMesh; // shared by both buttons
    SGRenderObject upperObject;
    SGNode upperNode;
    SGRenderObject lowerObject;
    SGNode lowerNode;
    // Written by update, not by the touch itself, so a press shows its depth only after the next
    // update.
    float lowerDepth = 0.0f, upperDepth = 0.0f;
    bool lowerPressed = false, upperPressed = false;
    bool upperMarked = false, lowerMarked = false;
    SGMesh glowMesh;
    SGRenderObject glowObject;
    SGNode glowNode;
    unsigned plusTexture = 0, minusTexture = 0, glowTexture = 0;
    bool loaded = false;
    // Borrowed, and used without a null check; whatever setOutlets is given must outlive the
    // valves.
    PlayOutlets* outlets = &PlayOutlets::idle();

    // Names still 0 were never loaded and are skipped.
    ~Scene()
    {
        for (unsigned texture : {plusTexture, minusTexture, glowTexture})
            if (texture)
                SGTexture::releaseTexture(texture);
    }
};

ValveVisuals::ValveVisuals() : m_scene(new Scene) {}

ValveVisuals::~ValveVisuals() { delete m_scene; }

void ValveVisuals::setOutlets(PlayOutlets& outlets) { m_scene->outlets = &outlets; }

void ValveVisuals::initOnLoad()
{
    Scene& s = *m_scene;
    // Loading again would lose the names of textures still held and add the objects to their nodes
    // twice.
    if (s.loaded)
        return;
    s.loaded = true;
    SGMesh::readOBJ(s.buttonMesh, resource_path("octave_button_tri.obj").c_str());
    s.plusTexture = SGTexture::loadCompressedTexture("icon_oct_plus.pvr", false);
    s.minusTexture = SGTexture::loadCompressedTexture("icon_oct_minus.pvr", false);
    // The upper valve bears the minus icon because pressing it alone gives state -1, an octave
    // down.
    makeButton(s.upperObject, s.buttonMesh, s.minusTexture);
    s.upperNode.addRenderObject(&s.upperObject);
    makeButton(s.lowerObject, s.buttonMesh, s.plusTexture);
    s.lowerNode.addRenderObject(&s.lowerObject);
    // The lower button points down.
    s.lowerNode.setOrientation(Quaternion::fromAngleAxis(kPi, Vector3::UNIT_Z));

    s.glowTexture = SGTexture::loadCompressedTexture("circle_glow.pvr");
    SGMesh::generateQuadZ(s.glowMesh, 0, 0, 0, 30, 30);
    s.glowObject.addMesh(&s.glowMesh);
    s.glowObject.setTexture(s.glowTexture);
    s.glowObject.setColor(155, 155, 155, 180);
    s.glowObject.m_useBlending = true;
    s.glowObject.m_blendSrcFactor = GL_SRC_ALPHA;
    // Additive: the glow brightens the button beneath it and never darkens it.
    s.glowObject.m_blendDstFactor = GL_ONE;
    s.glowNode.addRenderObject(&s.glowObject);

    s.lowerPressed = s.upperPressed = false;
    s.lowerDepth = s.upperDepth = 0.0f;
    s.upperMarked = s.lowerMarked = false;
}

// The press is worked out afresh from the whole touch record, so there is no separate release
// step: a record with no touch on a valve lifts both buttons and sends 0. The state is sent on
// every event, even when unchanged.
void ValveVisuals::touchEvent(const CurrentTouches& touches)
{
    Scene& s = *m_scene;
    const ValvePress press = ValveVisuals_pressForTouches(touches);
    s.upperPressed = press.upper;
    s.lowerPressed = press.lower;
    if (PSLRuruBridge* bridge = PSLRuruBridge::instance())
        bridge->setTopValveState(press.state);
    s.outlets->setOctaveMode(press.state);
    // Replaces a mark set for the melody. A touch event that presses neither valve, or both,
    // therefore clears the glow.
    s.upperMarked = press.upper;
    s.lowerMarked = press.lower;
}

// At most one valve is marked; a value other than -1 or 1, such as 0, clears both marks.
void ValveVisuals::setOctaveMarker(int octave)
{
    m_scene->upperMarked = octave == -1;
    m_scene->lowerMarked = octave == 1;
}

void ValveVisuals::update(float /*dt*/)
{
    Scene& s = *m_scene;
    s.lowerDepth = s.lowerPressed ? kPressedDepth : 0.0f;
    s.upperDepth = s.upperPressed ? kPressedDepth : 0.0f;
}

void ValveVisuals::render()
{
    Scene& s = *m_scene;
    // Sets the state the buttons need instead of relying on what was drawn before.
    setSceneState();
    s.lowerNode.setPosition(kValveX, kLowerValveY, s.lowerDepth);
    s.lowerNode.render();
    s.upperNode.setPosition(kValveX, kUpperValveY, s.upperDepth);
    s.upperNode.render();

    // The glow lies at its button's own depth, so it is drawn after the buttons and without a
    // depth test, which could otherwise hide it.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glShadeModel(GL_FLAT);
    if (s.upperMarked) {
        // One glow node serves both valves, so it must be placed just before each draw.
        s.glowNode.setPosition(kValveX, kUpperValveY, s.upperDepth);
        s.glowNode.render();
    }
    if (s.lowerMarked) {
        s.glowNode.setPosition(kValveX, kLowerValveY, s.lowerDepth);
        s.glowNode.render();
    }
    // Restores depth test, culling, lighting and smooth shading, which the glow pass turned off,
    // for whatever is drawn next.
    setSceneState();
}

bool ValveVisuals::upperPressed() const { return m_scene->upperPressed; }
bool ValveVisuals::lowerPressed() const { return m_scene->lowerPressed; }
float ValveVisuals::upperPressDepth() const { return m_scene->upperDepth; }
float ValveVisuals::lowerPressDepth() const { return m_scene->lowerDepth; }
bool ValveVisuals::upperMarked() const { return m_scene->upperMarked; }
bool ValveVisuals::lowerMarked() const { return m_scene->lowerMarked; }
