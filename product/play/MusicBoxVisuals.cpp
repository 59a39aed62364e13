// The music box's scene: the wooden cylinder turned by the media clock, the
// pins copied from two templates into one preallocated buffer, the plectrum.
#include "MusicBoxVisuals.h"

#include "MusicBoxPins.h"
#include "SGMesh.h"
#include "SGNode.h"
#include "SGRenderObject.h"
#include "SGTexture.h"
#include "TQMediaClock.h"
#include "resources_dir.h"

#include <GLES/gl.h>

namespace {

constexpr int kMaxDrawnPins = 200;
const Vector3 kCentre(-58.0f, -30.0f, 0.0f);
constexpr float kStemBase = 18.0f; // radius where a stem leaves the rim
constexpr float kStemLength = 9.0f; // the 5-unit template stretched 1.8 times

void setWoodMaterial(SGRenderObject& object, unsigned texture)
{
    object.m_useMaterial = true;
    SGMaterial& m = object.m_material;
    const float ambient[4] = {0.7f, 0.5f, 0.3f, 1.0f}, diffuse[4] = {0.9f, 0.8f, 0.5f, 1.0f},
                specular[4] = {1.0f, 0.9f, 0.7f, 1.0f};
    for (int i = 0; i < 4; ++i) {
        m.m_ambient[i] = ambient[i];
        m.m_diffuse[i] = diffuse[i];
        m.m_specular[i] = specular[i];
    }
    m.m_shininess = 10.0f;
    object.setTexture(texture);
}

} // namespace

struct MusicBoxVisuals::Scene {
    MusicBoxPins pins;

    SGMesh cylinderMesh;
    SGRenderObject cylinderObject;
    SGNode cylinderNode;

    SGMesh stemTemplate;
    SGRenderObject pinsObject;
    SGNode pinsNode;
    SGMesh headTemplate;
    SGMesh pinBuffer;

    SGMesh plectrumMesh;
    SGRenderObject plectrumObject;
    SGNode plectrumNode;

    unsigned woodTexture = 0;
    int pinsDrawn = 0;

    // The pin templates and buffer need no OpenGL until drawn: built with
    // the box, so pins may be added and aged before initOnLoad.
    Scene()
    {
        SGMesh::generateCylinderHullColor(stemTemplate, 0.4f, 5.0f, 3, 1, 2.5f, SGColor{255, 229, 153, 255});
        const MBColor head = MusicBoxPins::kHeadColor;
        SGMesh::generateCylinderHullColor(headTemplate, 0.9f, 2.0f, 5, 1, 1.0f,
                                          SGColor{head.r, head.g, head.b, head.a});
        pinBuffer.createMeshBuffer_PosColorUV(
            kMaxDrawnPins * (stemTemplate.nrOfIndices + headTemplate.nrOfIndices), stemTemplate.m_mode);
        pinBuffer.nrOfIndices = 0;
        pinsObject.addMesh(&pinBuffer);
        pinsNode.addRenderObject(&pinsObject);
    }

    int fillPinBuffer();
};

MusicBoxVisuals::MusicBoxVisuals() : m_scene(new Scene) {}

MusicBoxVisuals::~MusicBoxVisuals()
{
    delete m_scene;
}

void MusicBoxVisuals::initOnLoad()
{
    Scene& s = *m_scene;
    s.woodTexture = SGTexture::loadCompressedTexture("wooden.pvr", false);

    SGMesh::readOBJ(s.cylinderMesh, resource_path("mbw1.obj").c_str());
    setWoodMaterial(s.cylinderObject, s.woodTexture);
    s.cylinderObject.addMesh(&s.cylinderMesh);
    s.cylinderNode.addRenderObject(&s.cylinderObject);
    s.cylinderNode.setScale(1.3f, 1.3f, 1.3f);
    s.cylinderNode.setOrientation(Quaternion::fromAngleAxis(SGMath::PI_HALF, Vector3::UNIT_X));
    s.cylinderNode.setPosition(kCentre);

    s.pinsObject.setTexture(s.woodTexture);

    SGMesh::readOBJ(s.plectrumMesh, resource_path("mb_plectrum.obj").c_str());
    setWoodMaterial(s.plectrumObject, s.woodTexture);
    s.plectrumObject.addMesh(&s.plectrumMesh);
    s.plectrumNode.addRenderObject(&s.plectrumObject);
    s.plectrumNode.setPosition(-27.0f, -30.0f, 0.0f);

    resetMusicBox(getCurrentMediaTime());
}

void MusicBoxVisuals::addNote(float pitch, float onset) { m_scene->pins.addNote(pitch, onset); }

void MusicBoxVisuals::resetMusicBox(double t) { m_scene->pins.resetMusicBox(t); }

void MusicBoxVisuals::update(float)
{
    Scene& s = *m_scene;
    s.pins.turnTo(getCurrentMediaTime());
    // The node's turn about its own y axis (the viewing axis after its
    // quarter turn) is set from the kept angle rather than accumulated, so
    // it gathers no rounding over a long run.
    s.cylinderNode.setOrientation(Quaternion::fromAngleAxis(SGMath::PI_HALF, Vector3::UNIT_X) *
                                  Quaternion::fromAngleAxis(-s.pins.cylinderAngle(), Vector3::UNIT_Y));
}

// Copies a stem and a head for every pin on the near side of the cylinder,
// at most 200; returns how many.
int MusicBoxVisuals::Scene::fillPinBuffer()
{
    const int stemVertices = stemTemplate.nrOfIndices, headVertices = headTemplate.nrOfIndices;
    const float cylinderAngle = pins.cylinderAngle();
    int drawn = 0, vertices = 0;
    Matrix4 transform;
    for (const MBNote& pin : pins.pins()) {
        if (drawn == kMaxDrawnPins)
            break;
        if (!(pin.life > 0.0f))
            continue;
        const float a = MusicBoxPins::angleFromPlectrum(cylinderAngle, pin.angle);
        if (!MusicBoxPins::isShown(a))
            continue;
        const Vector3 stemPosition =
            kCentre + Quaternion::fromAngleAxis(a, Vector3::UNIT_Z) * Vector3::UNIT_X * kStemBase;
        // Bent back while it passes the plectrum.
        const Quaternion q = Quaternion::fromAngleAxis(a + MusicBoxPins::bend(pin.time), Vector3::UNIT_Z);
        transform.makeTransform(stemPosition, Vector3(1.8f, 1.0f, 1.0f), q);
        pinBuffer.copyGeometryWithTransformation_PosColorUV(vertices, stemTemplate, &transform);
        vertices += stemVertices;
        transform.makeTransform(stemPosition + q * Vector3::UNIT_X * kStemLength, Vector3::UNIT_SCALE, q);
        const MBColor c = MusicBoxPins::headColor(pin.time);
        pinBuffer.copyGeometryWithTransformation_PosColorUV_ModColor(vertices, headTemplate, &transform,
                                                                     SGColor{c.r, c.g, c.b, c.a});
        vertices += headVertices;
        ++drawn;
    }
    pinBuffer.nrOfIndices = vertices;
    return drawn;
}

void MusicBoxVisuals::render()
{
    Scene& s = *m_scene;
    glEnable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_LIGHTING);
    glShadeModel(GL_FLAT);
    glEnable(GL_NORMALIZE);
    s.cylinderNode.render();
    glDisable(GL_NORMALIZE);
    glDisable(GL_LIGHTING);

    s.pinsDrawn = s.fillPinBuffer();
    s.pinsNode.render();

    glShadeModel(GL_SMOOTH);
    s.plectrumNode.render();
}

const MusicBoxPins& MusicBoxVisuals::pins() const { return m_scene->pins; }
int MusicBoxVisuals::pinsDrawn() const { return m_scene->pinsDrawn; }
const SGMesh& MusicBoxVisuals::pinBuffer() const { return m_scene->pinBuffer; }
