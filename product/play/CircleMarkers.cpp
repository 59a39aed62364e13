// The note markers' scene: the pegs drawn from a fixed 16-bit quad buffer,
// the melody lane filled from the note queue each frame, and the glow.
#include "CircleMarkers.h"

#include "CircleMarkerNotes.h"
#include "CirclePegs.h"
#include "PlayOutlets.h"
#include "PSLRuruBridge.h"
#include "SGMatrixFunctions.h"
#include "SGMesh.h"
#include "SGNode.h"
#include "SGRenderObject.h"
#include "SGTexture.h"
#include "TQMediaClock.h"
#include "TQMusicalInstrument.h"

#include <GLES/gl.h>
#include <algorithm>
#include <cstdint>

namespace {

constexpr int kPegCount = 8;
// Bounds what packPegs writes: 8 pegs times 2 quads fills the 16 slots exactly, so another quad
// per peg needs more slots here.
constexpr int kPegQuadSlots = 16; // every peg drawn twice when all light
constexpr int kQuadVertices = 6;
// One more than CMLanePlan::kMaxQuads (49), so every bar fillLane copies fits in noteBuffer. Raise
// both together.
constexpr int kLaneQuads = 50;
constexpr float kPegX = 178.0f;
// Touch heights the pegs follow: the slide's pitch range.
constexpr float kTouchTop = 78.0f, kTouchBottom = 414.0f;

// pos.y is the peg's middle and pos.x its left edge. size is not the drawn width;
// CircleMarkers_pegWidth turns it into that.
struct CMarker {
    Vector2 pos;
    float size;
};

// One peg vertex: screen point and texture coordinates in fixed point
// (times 64 and times 1024), colour in bytes.
struct CMarkerMesh {
    // At 64 steps a point an int16_t reaches just under 512 points, so a larger screen coordinate
    // would overflow.
    int16_t sx, sy;
    uint8_t r, g, b, a;
    int16_t su, sv;
};
// render passes this size as the stride of all three vertex arrays.
static_assert(sizeof(CMarkerMesh) == 12);

// The result indexes pegTextures without a check, so pegOctave must stay within -1..1. Code that
// stores an octave from outside tests it with isOctave first.
int octaveSlot(int octave) { return octave + 1; } // -1, 0, +1 -> 0, 1, 2
bool isOctave(int octave) { return octave >= -1 && octave <= 1; }

float degreeOffset(int degree) { return TQMusicalMode_getOffset(TQMM_IONIAN, unsigned(degree)); }

} // namespace

// The constructor hands the meshes' and objects' addresses to the objects and nodes, so a Scene
// has to stay where it was built and must not be copied.
struct CircleMarkers::Scene {
    CMarker pegs[kPegCount];
    CMarkerMesh pegVertices[kPegQuadSlots * kQuadVertices] = {};
    bool touchPresent = false;
    // relaxPegs uses this only while touchPresent is true; noTouch leaves the old point in place.
    Vector2 touchPos;
    int mode = kFreeplayMode;
    CircleMarkerNotes notes;

    SGMesh laneTemplate;
    SGRenderObject noteObject;
    SGNode noteNode;
    SGMesh noteBuffer;
    // Keeps its last value when free play stops filling the lane, which is why noteVertexCount
    // answers 0 in that mode.
    int noteVertices = 0;
    CMLanePlan plan; // rebuilt every frame, kept here so a frame allocates nothing

    unsigned pegTextures[3] = {0, 0, 0}; // orange, green, blue
    int pegOctave = 0;

    SGMesh glowMesh;
    SGRenderObject glowObject;
    SGNode glowNode;
    // Turned on by a sounding note and not turned off when the note ends: the glow stays at its
    // height until another note sounds, the melody is reset, free play starts or initOnLoad runs.
    bool glowVisible = false;
    unsigned glowTexture = 0;
    unsigned noteTexture = 0;

    int sentOctaveMarker = 0;
    PlayOutlets* outlets = &PlayOutlets::idle();
    float sentSlideY = -1.0f;

    // The lane and the glow need no OpenGL until drawn: built with the
    // markers, so notes may arrive and be advanced before initOnLoad.
    Scene()
    {
        // This first quad only supplies the vertex count and drawing mode that size noteBuffer;
        // fillLane regenerates the template for each bar.
        SGMesh::generateQuadZInterleaved(laneTemplate, -0.5f, 0.0f, 0.0f, 1.0f, 16.0f, SGColor{255, 255, 255, 255});
        noteBuffer.createMeshBuffer_PosColorUV(kLaneQuads * laneTemplate.nrOfIndices, laneTemplate.m_mode);
        // The buffer has room but no bars yet, so a render before the first fillLane draws an
        // empty lane.
        noteBuffer.nrOfIndices = 0;
        noteObject.m_checkDepth = false;
        noteObject.m_useBlending = true;
        noteObject.m_blendSrcFactor = GL_SRC_ALPHA;
        noteObject.m_blendDstFactor = GL_ONE;
        noteObject.setColor(255, 255, 255, 255);
        noteObject.addMesh(&noteBuffer);
        noteNode.addRenderObject(&noteObject);
        // In the node's frame x is time (the future at negative x) and y the
        // pitch's scene height; the turn makes the future recede into the scene.
        noteNode.setOrientation(Quaternion::fromAngleAxis(-0.46f * SGMath::PI, Vector3::UNIT_Y));
        // This point is the turn's pivot, so time 0 stays at x 7.5 whatever the angle. fillLane
        // places the glow at the same x; move both together.
        noteNode.setPosition(7.5f, 0.0f, 0.0f);

        SGMesh::generateQuadZ(glowMesh, -0.5f, 0.25f, 0.0f, 8.0f, 8.0f);
        glowObject.setColor(255, 255, 255, 200);
        glowObject.m_checkDepth = false;
        glowObject.m_useBlending = true;
        glowObject.m_blendSrcFactor = GL_SRC_ALPHA;
        glowObject.m_blendDstFactor = GL_ONE;
        glowObject.addMesh(&glowMesh);
        glowNode.addRenderObject(&glowObject);
    }

    // Sends even an unchanged octave: octaveAction calls this on each update whose plan has an
    // octave note.
    void sendOctaveMarker(int octave)
    {
        sentOctaveMarker = octave;
        outlets->setOctaveMarker(octave);
    }
    void fillLane();
    void octaveAction();
    void relaxPegs();
    int packPegs(float petalState);
};

CircleMarkers::CircleMarkers() : m_scene(new Scene)
{
    // Uses the same scale as CircleMarkers_screenY, so a peg lines up with notes of its pitch: an
    // offset of 4 semitones gives 78 + 112 = 190.
    for (int k = 0; k < kPegCount; ++k)
        m_scene->pegs[k] = {Vector2(kPegX, 78.0f + 28.0f * degreeOffset(k)), kPegRestSize};
}

// Keeps only the address, so the outlets must outlive their use here. Call it before initOnLoad if
// the owner is to receive the octave marker sent there.
void CircleMarkers::setOutlets(PlayOutlets& outlets) { m_scene->outlets = &outlets; }

CircleMarkers::~CircleMarkers()
{
    delete m_scene;
}

// Loads textures, so it needs a current OpenGL context. Queued notes are left as they are.
void CircleMarkers::initOnLoad()
{
    Scene& s = *m_scene;
    // The order must follow octaveSlot: -1, 0, +1.
    s.pegTextures[0] = SGTexture::loadCompressedTexture("peg_org.pvr", true);
    s.pegTextures[1] = SGTexture::loadCompressedTexture("peg_gr.pvr", true);
    s.pegTextures[2] = SGTexture::loadCompressedTexture("peg_bl.pvr", true);
    s.pegOctave = 0;

    // Every quad slot shares the same texture corners; only positions and
    // colours change per frame.
    static const int16_t corners[kQuadVertices][2] = {{0, 1}, {0, 0}, {1, 0}, {0, 1}, {1, 0}, {1, 1}};
    // Fills all 16 slots because packPegs packs quads without gaps, so any slot may hold any peg.
    for (int q = 0; q < kPegQuadSlots; ++q)
        for (int v = 0; v < kQuadVertices; ++v) {
            CMarkerMesh& vertex = s.pegVertices[q * kQuadVertices + v];
            vertex.su = int16_t(corners[v][0] * 1024);
            vertex.sv = int16_t(corners[v][1] * 1024);
        }

    s.noteTexture = SGTexture::loadCompressedTexture("note_petalall.pvr", false);
    s.noteObject.setTexture(s.noteTexture);
    s.glowTexture = SGTexture::loadCompressedTexture("circle_glow.pvr", false);
    s.glowObject.setTexture(s.glowTexture);

    s.mode = kFreeplayMode;
    s.glowVisible = false;
    s.sendOctaveMarker(0);
}

void CircleMarkers::addNote(float pitch, float onset, float duration, int octave)
{
    m_scene->notes.addNote(pitch, onset, duration, octave);
}

void CircleMarkers::resetMelody(double t)
{
    m_scene->notes.resetMelody(t);
    // The note the glow marked is gone from the queue, and nothing else would hide it before
    // another note sounds.
    m_scene->glowVisible = false;
}

void CircleMarkers::setGameMode() { m_scene->mode = kGameMode; }
void CircleMarkers::setPreviewMode() { m_scene->mode = kPreviewMode; }

void CircleMarkers::setFreeplayMode()
{
    // update leaves the lane, glow and touch alone in this mode, so whatever a preview left must
    // be cleared here; its simulated finger would otherwise keep a peg wide.
    Scene& s = *m_scene;
    s.mode = kFreeplayMode;
    s.touchPresent = false;
    s.glowVisible = false;
    s.pegOctave = 0;
    s.sendOctaveMarker(0);
}

int CircleMarkers::mode() const { return m_scene->mode; }

void CircleMarkers::setOctaveMode(int octave)
{
    if (isOctave(octave))
        m_scene->pegOctave = octave;
}

void CircleMarkers::setCurrentTouchPos(float x, float y)
{
    m_scene->touchPresent = true;
    // A finger beyond the range counts as at its end: y 40 becomes 78 and still widens the peg
    // there.
    m_scene->touchPos = Vector2(x, std::clamp(y, kTouchTop, kTouchBottom));
}

void CircleMarkers::noTouch() { m_scene->touchPresent = false; }

void CircleMarkers::Scene::fillLane()
{
    notes.planLane(plan);
    const int quadVertices = laneTemplate.nrOfIndices;
    int copied = 0;
    for (int i = 0; i < plan.quadCount; ++i) {
        const CMBar& bar = plan.quads[i];
        // u runs along the bar from its far end (left, the future) to its near end.
        SGMesh::generateQuadZInterleaved(laneTemplate, bar.centreX, bar.centreY, 0.0f, bar.width, bar.height,
                                         SGColor{255, 255, 255, bar.alpha}, bar.u0, bar.v0, bar.u1, bar.v1);
        // copied is both the write position and the running total, so the bars lie end to end from
        // vertex 0.
        noteBuffer.copyGeometry_PosColorUV(copied, laneTemplate);
        copied += quadVertices;
    }
    // Vertices of an earlier, longer lane remain in the buffer; this count keeps them from being
    // drawn.
    noteBuffer.nrOfIndices = copied;
    noteVertices = copied;
    if (plan.sounding) {
        glowNode.setPosition(7.5f, plan.glowHeight, 0.0f);
        glowVisible = true;
    }
}

// The valves show the octave of the last sounding note, else of the next
// one in the window; in a preview the slide and the pegs follow it too.
void CircleMarkers::Scene::octaveAction()
{
    // With no note in the window, the last marker, slide height and peg colour stand.
    if (!plan.hasOctaveNote)
        return;
    if (mode == kPreviewMode) {
        sentSlideY = plan.octaveNoteY;
        outlets->slidePetalTo(kPegX, plan.octaveNoteY);
        // An octave outside -1..1 would index past pegTextures, so the pegs keep their colour.
        if (isOctave(plan.octave))
            pegOctave = plan.octave;
    }
    sendOctaveMarker(plan.octave);
}

void CircleMarkers::Scene::relaxPegs()
{
    for (CMarker& peg : pegs) {
        // The halving shows only once the finger is gone: during a touch the next step replaces
        // every peg's size, and pegs out of reach go straight to rest.
        peg.size = CircleMarkers_relaxPegSize(peg.size);
        if (touchPresent)
            peg.size = CircleMarkers_pegSizeForTouch(peg.pos.y, touchPos.y);
    }
}

void CircleMarkers::update(float)
{
    Scene& s = *m_scene;
    const bool notesRun = s.mode == kGameMode || s.mode == kPreviewMode;
    // Called in free play too, so the queue's clock keeps up and the time spent there is not taken
    // as one large step later.
    s.notes.update(getCurrentMediaTime(), notesRun);
    if (notesRun) {
        s.fillLane();
        // Reads the plan that fillLane has just rebuilt, so it must come second.
        s.octaveAction();
        if (s.mode == kPreviewMode) {
            // A preview has no finger; the sounding note stands in for one, and the pegs widen at
            // its height. This must precede relaxPegs to show in the same frame.
            s.touchPresent = s.plan.sounding;
            if (s.plan.sounding)
                s.touchPos = Vector2(kPegX, std::clamp(s.plan.soundingY, kTouchTop, kTouchBottom));
        }
    }
    s.relaxPegs();
}

// Packs the pegs' quads, a lit peg's second quad right after it; returns
// the number of quads.
int CircleMarkers::Scene::packPegs(float petalState)
{
    int quads = 0;
    auto put = [&](const CMarker& peg, uint8_t alpha) {
        const float x = peg.pos.x, y = peg.pos.y, w = CircleMarkers_pegWidth(peg.size);
        // Two triangles, in the same corner order as the texture corners in initOnLoad. The left
        // edge stays put and the peg widens to the right: 178 to 188 at rest, to 200.8 at the
        // widest.
        const float corners[kQuadVertices][2] = {{x, y + 5}, {x, y - 5}, {x + w, y - 5},
                                                 {x, y + 5}, {x + w, y - 5}, {x + w, y + 5}};
        CMarkerMesh* v = pegVertices + quads * kQuadVertices;
        for (int i = 0; i < kQuadVertices; ++i) {
            v[i].sx = int16_t(corners[i][0] * 64.0f);
            v[i].sy = int16_t(corners[i][1] * 64.0f);
            v[i].r = v[i].g = v[i].b = 255;
            v[i].a = alpha;
        }
        ++quads;
    };
    for (int k = 0; k < kPegCount; ++k) {
        put(pegs[k], 255);
        // The second quad covers the first, and additive blending makes the peg brighter.
        if (CircleMarkers_pegLights(mode, petalState, degreeOffset(k), touchPresent))
            put(pegs[k], 155);
    }
    return quads;
}

void CircleMarkers::render()
{
    Scene& s = *m_scene;
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, s.pegTextures[octaveSlot(s.pegOctave)]);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glShadeModel(GL_FLAT);
    push2DMode();

    const PSLRuruBridge* bridge = PSLRuruBridge::instance();
    // The state is loaded once, so all pegs are judged by the same value. Without a bridge it
    // counts as 0, the root.
    const int quads = s.packPegs(bridge ? bridge->currentPetalState.load() : 0.0f);

    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    // CMarkerMesh has no normals, so an array left enabled would read through another mesh's
    // pointer.
    glDisableClientState(GL_NORMAL_ARRAY);
    glVertexPointer(2, GL_SHORT, sizeof(CMarkerMesh), &s.pegVertices[0].sx);
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(CMarkerMesh), &s.pegVertices[0].r);
    glTexCoordPointer(2, GL_SHORT, sizeof(CMarkerMesh), &s.pegVertices[0].su);
    // Undoes the fixed point: 11392 becomes 178 again. It needs the modelview matrix current, and
    // so comes before the switch to the texture matrix.
    glScalef(1.0f / 64.0f, 1.0f / 64.0f, 1.0f);
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glScalef(1.0f / 1024.0f, 1.0f / 1024.0f, 1.0f);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glDrawArrays(GL_TRIANGLES, 0, quads * kQuadVertices);
    // Without this pop, the lane and glow would be drawn with texture coordinates shrunk 1024
    // times.
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glDisableClientState(GL_COLOR_ARRAY);
    pop2DMode();

    glDisable(GL_DEPTH_TEST);
    if (s.mode == kGameMode || s.mode == kPreviewMode)
        s.noteNode.render();
    if (s.glowVisible)
        s.glowNode.render();
}

const CircleMarkerNotes& CircleMarkers::noteQueue() const { return m_scene->notes; }
int CircleMarkers::noteVertexCount() const
{
    return m_scene->mode == kFreeplayMode ? 0 : m_scene->noteVertices;
}
bool CircleMarkers::glowVisible() const { return m_scene->glowVisible; }
float CircleMarkers::glowHeight() const { return m_scene->glowNode.getPosition().y; }
int CircleMarkers::pegOctave() const { return m_scene->pegOctave; }
bool CircleMarkers::touchPresent() const { return m_scene->touchPresent; }
float CircleMarkers::touchY() const { return m_scene->touchPos.y; }
// peg must be 0 to 7; it is not checked.
float CircleMarkers::pegSize(int peg) const { return m_scene->pegs[peg].size; }
int CircleMarkers::sentOctaveMarker() const { return m_scene->sentOctaveMarker; }
float CircleMarkers::sentSlideY() const { return m_scene->sentSlideY; }
