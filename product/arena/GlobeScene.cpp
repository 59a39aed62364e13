// The Arena globe's scene: loading the textures and building every object
// of the view, the texts of the loading screen, the judges' and performer's
// panels, the comments and final scores, and the panels' slides.
#include "GlobeController.h"

#include <GLES/gl.h>

#include <cstdio>

#include "EmoticonMgr.h"
#include "GlobeOutlets.h"
#include "GlobeScene.h"
#include "SGLog.h"
#include "SGParticleAnimatorPetal2.h"
#include "SGTexture.h"

namespace {

constexpr const char* kBold = kGlobeBoldFont;
constexpr const char* kBoldOblique = kGlobeBoldObliqueFont;
// The same grey as the large number in renderFinalScore; change both together.
constexpr float kScoreGrey[4] = {0.35546875f, 0.3515625f, 0.3515625f, 1.0f};
// Where a comment is drawn in its bubble's text: x, y, width, height.
constexpr float kCommentRect[4] = {10, 5, 150, 40};

// An atlas piece (pixels of its atlas) drawn into a rectangle.
void piece(SGUIElement& element, unsigned texture, float x, float y, float w, float h, float px, float py, float pw,
           float ph, float atlasW, float atlasH)
{
    // Texture coordinates are fractions of the atlas, so pixels are divided by its size: 64 pixels
    // into an atlas of 256 gives 0.25. An atlas size of 1 passes fractions through unchanged.
    element.init(x, y, w, h, px / atlasW, py / atlasH, pw / atlasW, ph / atlasH);
    element.setTexture(texture);
}

// A piece drawn at its pixel size.
void piece(SGUIElement& element, unsigned texture, float x, float y, float px, float py, float w, float h,
           float atlas)
{
    // Meant for square atlases. Mind the argument order: here the atlas position comes before the
    // width and height, in the longer form after them.
    piece(element, texture, x, y, w, h, px, py, w, h, atlas, atlas);
}

// The node receives the object's address, so the object has to live as long as the node draws it.
// Here both are members of the one GlobeScene.
void placed(SGNode& node, SGAbstractRenderObject& object, float x, float y)
{
    node.setPosition(x, y, 0);
    node.addRenderObject(&object);
}

// Clears and uploads the text at once, so that a panel drawn before its first real text shows
// nothing. The sizes passed are powers of two, as OpenGL ES 1 textures need without an extension.
void emptyText(SGText& text, int width, int height)
{
    text.init(width, height);
    text.clear();
    text.updateTexture();
}

// Additive objects add their light to what is behind them, the others cover it by their alpha.
// renderSeats switches the destination factor for its pulse and relies on GL_ONE_MINUS_SRC_ALPHA
// being the seats' normal value.
void quadObject(SGRenderObject& object, SGMesh& mesh, unsigned texture, SGColor color, bool additive)
{
    object.addMesh(&mesh);
    object.setTexture(texture);
    object.setColor(color.r, color.g, color.b, color.a);
    object.m_useBlending = true;
    object.m_blendSrcFactor = GL_SRC_ALPHA;
    object.m_blendDstFactor = additive ? GL_ONE : GL_ONE_MINUS_SRC_ALPHA;
}

} // namespace

// Builds the scene once; a later call returns at once. It needs a current OpenGL context, since it
// loads textures and uploads texts. It also resets the parts of the model that the new objects
// show, such as the slider, the buttons and the flow's state.
void GlobeController::initOnLoad()
{
    if (m_loaded)
        return;
    // The scene has to exist before the helpers called below: setFlag uses it without a check.
    m_scene = std::make_unique<GlobeScene>();
    GlobeScene& s = *m_scene;
    GlobeTextures& t = s.textures;

    t.judgeElements = SGTexture::loadTexture("JudgeElements.png");
    t.pieces03 = SGTexture::loadTexture("judgObsPieces03.png");
    t.pieces02 = SGTexture::loadTexture("JudgeObsPieces02.png");
    t.gathering = SGTexture::loadTexture("gatheringjudges03.png");
    t.finalScore = SGTexture::loadTexture("judgeFinalScore.png");
    t.finalComment = SGTexture::loadTexture("judgeFinalComment.png");
    t.callouts = SGTexture::loadTexture("callouts.png");
    t.pieces04 = SGTexture::loadTexture("judgObsPieces04.png");
    t.marker = SGTexture::loadCompressedTexture("marker_texture_sq2.pvr", false);
    t.mainUserBox = SGTexture::loadCompressedTexture("MainUserBox.pvr", true);
    t.newEarth = SGTexture::loadCompressedTexture("newEarth.pvr");
    // These three textures are not loaded here but taken from the controller's members, so they
    // must be set before this call. A missing flag texture is allowed for further down.
    t.petal = m_petalTexture;
    t.glow = m_glowTexture;
    t.flags = m_flagTexture;

    // Earth, light and camera.
    s.earth.lowResTextures = true;
    s.earth.init();
    s.earthNode.addRenderObject(&s.earth);
    const float ambient[4] = {0.25f, 0.25f, 0.25f, 1}, diffuse[4] = {0.35f, 0.35f, 0.35f, 1};
    for (int i = 0; i < 4; ++i) {
        s.light.ambient[i] = ambient[i];
        s.light.diffuse[i] = diffuse[i];
        s.light.specular[i] = 1;
    }
    // The fourth component 0 makes this a directional light in OpenGL, shining from +z, rather
    // than a lamp at a point.
    s.light.position[0] = 0, s.light.position[1] = 0, s.light.position[2] = 1, s.light.position[3] = 0;
    resetGlobe();

    // Seats and the picker icon.
    SGMesh::generateQuadY(s.seatFrameMesh, 0, 5, 0, 28, 28);
    quadObject(s.seatFrame, s.seatFrameMesh, t.mainUserBox, {255, 255, 255, 255}, false);
    s.seatFrameNode.addRenderObject(&s.seatFrame);
    SGMesh::generateQuadY(s.seatIconMesh, 0, 5, 0.1f, 21.5f, 21.5f);
    // The icon starts without a texture; renderSeats gives it the judge's emoticon before each
    // draw. The picker's icon is filled the same way in renderEmoticonPicker.
    quadObject(s.seatIcon, s.seatIconMesh, 0, {255, 255, 255, 255}, false);
    s.seatIconNode.addRenderObject(&s.seatIcon);
    SGMesh::generateQuadZ(s.pickerIconMesh, 0, 5, 0, 56, 56);
    quadObject(s.pickerIcon, s.pickerIconMesh, 0, {255, 255, 255, 255}, false);
    s.pickerNode.addRenderObject(&s.pickerIcon);
    // Half a turn about x reverses the quad's y and z. overlayState switches culling off, so the
    // icon shows whichever side faces the viewer.
    s.pickerNode.pitch(SGMath::PI);
    m_model.pickerOpen = false;

    // Note particles.
    auto* renderer = new SGParticleRendererQuadOptimized(250);
    renderer->texture = t.petal;
    renderer->useFrames = true;
    // Two rows of two columns give the frames 0 to 3, which is why maxFrame below is 3.
    renderer->frameRows = 2;
    renderer->frameColumns = 2;
    renderer->setParticleColor(0.7f, 0.7f, 0.7f, 1);
    s.particles.init(new SGParticleAnimatorPetal2(1.0f), renderer, 250);
    s.emitter = new SGParticleEmitterBox(&s.particles);
    s.emitter->position = Vector3(0, 100, 0);
    s.emitter->boxSize = Vector3(10, 20, 20);
    s.emitter->direction = Vector3(0, 1, 0);
    s.emitter->useDirection = true;
    s.emitter->spread = 5;
    s.emitter->speed = 4;
    s.emitter->rate = 2.5f;
    s.emitter->particleLife = 7;
    s.emitter->randomFrame = true;
    s.emitter->maxFrame = 3;
    s.particles.addEmitter(s.emitter);

    // Note beams.
    SGMesh::generateQuadZInterleaved(s.beamQuad, 0, 100, 0, 7, 150, {155, 155, 155, 55});
    s.beamBuffer.createMeshBuffer_PosColorUV(6 * GlobeScene::kBeamQuads, GL_TRIANGLES);
    // Nothing is drawn from the buffer until renderNotes has filled it and set the count.
    s.beamBuffer.nrOfIndices = 0;
    quadObject(s.beams, s.beamBuffer, t.marker, {155, 155, 155, 55}, true);
    s.beams.m_useColor = false; // the vertices carry the colour
    s.beamNode.addRenderObject(&s.beams);

    // The whole picture is stretched over the 480 by 320 landscape screen; the atlas size of 1
    // makes the source rectangle plain fractions.
    piece(s.background, t.newEarth, 0, 0, 480, 320, 0, 0, 1, 1, 1, 1);

    // Texts, empty until a session fills them.
    for (int k = 0; k < GlobeScene::kJudges; ++k) {
        // Each judge text is attached to two panels, the one of the performance and the one of the
        // presentation, so a single redraw updates both. The performer's text is shared in the
        // same way.
        emptyText(s.judgeText[k], 128, 64);
        emptyText(s.commentText[k], 256, 64);
    }
    emptyText(s.performerText, 256, 64);

    // Judge screens, seat areas, bubbles.
    const float screenX[3] = {55, 4, 351}, screenY[3] = {205, 100, 100};
    piece(s.judgeScreen[0], t.pieces03, -8, -10, 0, 125, 152, 88, 256);
    piece(s.judgeScreen[1], t.judgeElements, -4, -10, 0, 0, 138, 87, 256);
    piece(s.judgeScreen[2], t.pieces02, -4, -10, 0, 0, 138, 87, 256);
    const float seatRect[3][4] = {{155, 209, 175, 100}, {99, 41, 125, 100}, {268, 41, 125, 100}};
    const float bubbleX[3] = {305, 10, 305}, bubbleY[3] = {220, 14, 14};
    piece(s.bubble[0], t.judgeElements, 0, 0, 0, 100, 165, 49, 256);
    piece(s.bubble[1], t.pieces03, 0, 0, 0, 75, 165, 49, 256);
    piece(s.bubble[2], t.pieces03, 0, 0, 0, 75, 165, 49, 256);
    // The even entries are the u coordinates. Entries 0 and 4 get the right edge, 165/256, and
    // entries 2 and 6 the left edge, 0, which mirrors the picture while v stays as it was.
    for (int i = 0; i < 8; i += 2) // judge 2's bubble points the other way
        s.bubble[2].texCoords[i] = (i % 4 == 0) ? 165.0f / 256.0f : 0.0f;
    for (int k = 0; k < GlobeScene::kJudges; ++k) {
        placed(s.judgeScreenNode[k], s.judgeScreen[k], screenX[k], screenY[k]);
        s.judgeScreenNode[k].addRenderObject(&s.judgeText[k]);
        s.seatArea[k].init(seatRect[k][0], seatRect[k][1], seatRect[k][2], seatRect[k][3]);
        // The rectangles are given in screen coordinates, so no node may shift them.
        s.seatArea[k].useNodeTransform = false;
        // The tags 666, 667 and 668 carry the slot: the tag less 666.
        s.seatArea[k].setEventTag(666 + k);
        placed(s.bubbleNode[k], s.bubble[k], bubbleX[k], bubbleY[k]);
        s.bubbleNode[k].addRenderObject(&s.commentText[k]);
        s.bubble[k].setEventTag(1);
    }

    piece(s.infoButton, t.pieces03, 445, 285, 0, 211, 34, 34, 256);
    s.infoButton.useNodeTransform = false;
    s.infoButton.setEventTag(1);
    piece(s.performerScreen, t.pieces03, -6, -10, 0, 0, 172, 69, 256);
    // This node serves both the presentation and the performance. renderPresentation moves it for
    // observers and puts it back to exactly (160, 107), so a change here has to be made there too.
    placed(s.performerNode, s.performerScreen, 160, 107);
    s.performerNode.addRenderObject(&s.performerText);

    // Loading screen.
    piece(s.gatheringPanel, t.gathering, -120.5f, -98.5f, 0, 0, 241, 126, 256);
    placed(s.gatheringGroup, s.gatheringPanel, 160, 240);
    piece(s.performerNote, t.pieces02, -116, 78, 0, 173, 235, 43, 256);
    s.gatheringGroup.addRenderObject(&s.performerNote);
    s.performerNote.setVisible(false);
    piece(s.cancelNormal, t.gathering, -45.5f, 50, 0, 126, 91, 41, 256);
    piece(s.cancelPressed, t.gathering, -45.5f, 50, 0, 171, 91, 41, 256);
    s.cancelNormal.setEventTag(1);
    s.cancelGroup.setPosition(160, 240, 0);
    // Both pictures take the same place in the group; renderLoading shows one or the other.
    s.cancelGroup.addRenderObject(&s.cancelNormal);
    s.cancelGroup.addRenderObject(&s.cancelPressed);
    piece(s.alertMeNormal, t.gathering, -31, 30, 92, 126, 164, 41, 256);
    piece(s.alertMePressed, t.gathering, -31, 30, 92, 171, 164, 41, 256);
    s.alertMeNormal.setEventTag(1);
    s.alertMeGroup.setPosition(160, 240, 0);
    s.alertMeGroup.addRenderObject(&s.alertMeNormal);
    s.alertMeGroup.addRenderObject(&s.alertMePressed);
    emptyText(s.loadingText, 256, 128);
    // Starts the text 5 below the panel's top edge, -98.5 against -93.5, and lets it turn with the
    // panel.
    s.loadingText.offset(-121.5f, -93.5f);
    s.gatheringGroup.addRenderObject(&s.loadingText);
    // The longer form is used because the 7 by 14 pixel piece is drawn at half size. It is centred
    // in x and begins 4.5 from the pivot, so twelve turned copies form a ring with an empty
    // middle.
    piece(s.spinnerSegment, t.gathering, -1.75f, 4.5f, 3.5f, 7, 242, 1, 7, 14, 256, 256);
    placed(s.spinnerNode, s.spinnerSegment, 0, 4);
    for (float& level : s.spinnerLevels)
        level = 0;

    // Presentation panels with the shared texts.
    const float presentX[4] = {4, 4, 346, 326}, presentY[4] = {263, 10, 10, 263};
    piece(s.presentPanel[0], t.judgeElements, -4, -10, 0, 0, 138, 66, 256);
    piece(s.presentPanel[1], t.judgeElements, -4, -10, 0, 0, 138, 66, 256);
    piece(s.presentPanel[2], t.pieces02, -4, -10, 0, 0, 138, 66, 256);
    piece(s.presentPanel[3], t.pieces02, -8, -10, 0, 101, 162, 67, 256);
    for (int k = 0; k < 4; ++k)
        placed(s.presentNode[k], s.presentPanel[k], presentX[k], presentY[k]);
    for (int k = 0; k < GlobeScene::kJudges; ++k)
        s.presentNode[k].addRenderObject(&s.judgeText[k]);
    s.presentNode[3].addRenderObject(&s.performerText);

    // The marker on the earth.
    SGMesh::generateQuadY(s.markerSpotMesh, 0, 0.5f, 0, 10, 10);
    quadObject(s.markerSpot, s.markerSpotMesh, t.glow, {200, 200, 200, 150}, true);
    SGMesh::generateQuadZ(s.markerBeamMesh, 0, 190, 0, 10, 400);
    quadObject(s.markerBeam, s.markerBeamMesh, t.marker, {200, 200, 200, 75}, true);
    s.markerNode.addRenderObject(&s.markerSpot);
    s.markerNode.addRenderObject(&s.markerBeam);

    // Session id, final scores, song time.
    emptyText(s.sessionIdText, 128, 16);
    placed(s.sessionIdNode, s.sessionIdText, 62, 304);
    for (int k = 0; k < GlobeScene::kJudges; ++k) {
        emptyText(s.finalScoreText[k], 64, 64);
        s.finalScoreText[k].setFont(kBold, 55);
        s.finalScoreText[k].setColor(kScoreGrey[0], kScoreGrey[1], kScoreGrey[2], kScoreGrey[3]);
        s.finalScoreText[k].offset(-60, -40);
        s.finalScoreNode[k].addRenderObject(&s.finalScoreText[k]);
        // The scores are drawn among the seats in the scene, not in screen pixels. At 0.15 the 64
        // pixel text measures 9.6 units, against the seat frame's 28.
        s.finalScoreNode[k].setScale(0.15f, 0.15f, 0.15f);
    }
    emptyText(s.songTimeText, 32, 16);
    s.songTimeText.setFont(kBold, 12);
    s.songTimeText.setColor(0, 0, 0, 1);
    placed(s.songTimeNode, s.songTimeText, 413, 303);

    // Country flags, all "US" until a session names them.
    const unsigned flags = t.flags;
    for (int k = 0; k < GlobeScene::kJudges; ++k) {
        // A flag cell is 16 by 11 pixels in a 256 pixel atlas, hence 1/16 and 11/256. A person has
        // two flag elements, one for the presentation and one for the performance, because the
        // panels are separate nodes.
        s.judgeFlagPresent[k].init(14, 37, 16, 11, 0, 0, 1.0f / 16, 11.0f / 256);
        s.judgeFlagScreen[k].init(14, 37, 16, 11, 0, 0, 1.0f / 16, 11.0f / 256);
        s.judgeFlagPresent[k].setTexture(flags);
        s.judgeFlagScreen[k].setTexture(flags);
        s.presentNode[k].addRenderObject(&s.judgeFlagPresent[k]);
        s.judgeScreenNode[k].addRenderObject(&s.judgeFlagScreen[k]);
    }
    s.performerFlagPresent.init(11, 38, 16, 11, 0, 0, 1.0f / 16, 11.0f / 256);
    s.performerFlagScreen.init(11, 37, 16, 11, 0, 0, 1.0f / 16, 11.0f / 256);
    s.performerFlagPresent.setTexture(flags);
    s.performerFlagScreen.setTexture(flags);
    s.presentNode[3].addRenderObject(&s.performerFlagPresent);
    s.performerNode.addRenderObject(&s.performerFlagScreen);
    // Without a flag texture the elements are hidden, so that no blank boxes stand in the panels.
    const bool drawFlags = flags != 0;
    for (int k = 0; k < GlobeScene::kJudges; ++k) {
        s.judgeFlagPresent[k].setVisible(drawFlags);
        s.judgeFlagScreen[k].setVisible(drawFlags);
    }
    s.performerFlagPresent.setVisible(drawFlags);
    s.performerFlagScreen.setVisible(drawFlags);
    // Runs after the flags have been given their rectangles, since setFlag keeps the position it
    // finds in them.
    setFlag(-1, "US");

    // Final score and final comment.
    piece(s.scoreScreen, t.finalScore, 0, 0, 0, 0, 480, 320, 512);
    s.scoreScreen.useNodeTransform = false;
    piece(s.okNormal, t.finalScore, 187.5f, 270, 0, 321, 105, 38, 512);
    piece(s.okPressed, t.finalScore, 187.5f, 270, 0, 359, 105, 38, 512);
    s.okNormal.useNodeTransform = false;
    s.okNormal.setEventTag(1);
    // The 36 pixel thumb starts at -18 and so is centred on its node; sliderThumbX can name the
    // middle of the thumb.
    piece(s.thumb, t.finalScore, -18, -18, 0, 397, 36, 36, 512);
    placed(s.thumbNode, s.thumb, 51, 193);
    m_model.sliderValue = 1;
    // renderFinalScore draws the number when the score differs from this one, so 0 makes it draw
    // on the first frame that has any other score.
    m_model.scoreDrawn = 0;
    emptyText(s.scoreNumber, 128, 128);
    placed(s.scoreNumberNode, s.scoreNumber, 222, 20);
    piece(s.commentScreen, t.finalComment, 0, 0, 0, 0, 480, 320, 512);

    // Report areas, hints, heart, picker background, observer pieces, fade.
    for (int k = 0; k < GlobeScene::kJudges; ++k) {
        // The area is attached to the panel and placed relative to it, so it slides along with it.
        s.reportArea[k].init(-6, 56, 131, 20);
        s.reportArea[k].setEventTag(1);
        s.reportArea[k].setVisible(false);
        s.judgeScreenNode[k].addRenderObject(&s.reportArea[k]);
    }
    // This atlas is 256 by 128, not square, so both sizes are given. The same holds for the
    // observer's header and footer below.
    piece(s.judgeHint, t.callouts, 170.5f, 139, 139, 65, 0, 0, 139, 65, 256, 128);
    piece(s.observerHint, t.callouts, 185.5f, 62, 109, 78, 139, 0, 109, 78, 256, 128);
    piece(s.heartNormal, t.pieces03, 212.5f, 18, 171, 0, 55, 48, 256);
    piece(s.heartHearted, t.pieces03, 212.5f, 18, 171, 75, 55, 48, 256);
    s.heartNormal.useNodeTransform = false;
    s.heartNormal.setEventTag(1);
    // Takes the part of the box picture from 0.3 to 0.7 in both directions, which leaves out its
    // edges, and stretches it to 360 by 125 along the bottom of the screen.
    piece(s.pickerBackground, t.mainUserBox, 60, 195, 360, 125, 0.3f, 0.3f, 0.4f, 0.4f, 1, 1);
    piece(s.observerHeader, t.pieces04, -6, -55, 172, 42, 0, 86, 172, 42, 256, 128);
    piece(s.observerFooter, t.pieces04, -6, 56, 172, 20, 0, 66, 172, 20, 256, 128);
    // The header, footer and details belong to the performer's node but stay hidden by default.
    // The render methods show them for an observer and hide them again after the draw.
    s.observerHeader.setVisible(false);
    s.observerFooter.setVisible(false);
    s.performerNode.addRenderObject(&s.observerHeader);
    s.performerNode.addRenderObject(&s.observerFooter);
    emptyText(s.observerInfo, 256, 32);
    s.observerInfo.offset(0, 60);
    s.observerInfo.setVisible(false);
    s.performerNode.addRenderObject(&s.observerInfo);
    s.fadeQuad.init(0, 0, 480, 320, 0, 0, 1, 1);

    m_model.okPressed = false;
    m_model.judgeHintTimer = 0;
    m_model.observerHintTimer = 0;
    m_model.state = GLOBE_IDLE;
    // Set last, so that m_loaded means the whole scene has been built.
    m_loaded = true;
}

// --- texts --------------------------------------------------------------------------------

void GlobeController::redrawLoadingText()
{
    // The model may change before the scene is loaded; then there is no text to redraw.
    if (!m_scene)
        return;
    SGText& text = m_scene->loadingText;
    text.clear();
    text.setColor(1, 1, 1, 1);
    // Judges are gathered for a live session. An observed one is a recording, so it shows no
    // count.
    if (m_model.liveSession) {
        text.setFont(kBold, 20);
        text.drawStringAtPoint("Gathering Judges...", 30, 0);
        text.setFont(kBold, 18);
        const std::string found = std::to_string(m_model.judgesFound) + " of 3 Judges found";
        text.drawStringAtPoint(found.c_str(), 35, 93);
    } else {
        text.setFont(kBold, 20);
        text.drawStringAtPoint("Setting up Arena...", 0, 0);
    }
    text.updateTexture();
}

// Shows a country's flag in both panels of a person: 0 to 2 are the judges, 3 and above the
// performer, and a negative index means all of them. The caller must make sure that the scene
// exists.
void GlobeController::setFlag(int flagIndex, const std::string& code)
{
    const int index = out().flagIndexForCode(code);
    if (index < 0)
        return; // a code the table does not hold keeps the flag shown
    // The atlas holds 16 flags in a row, 11 pixels high: index 37 is column 5 of row 2, so u =
    // 5/16 and v = 22/256.
    const float u = float(index % 16) / 16.0f, v = float(index / 16) * 11.0f / 256.0f;
    auto place = [&](SGUIElement& flag) {
        // init takes the whole rectangle, so the flag's own position is passed back in and just
        // the atlas cell changes.
        flag.init(flag.rect.x, flag.rect.y, 16, 11, u, v, 1.0f / 16, 11.0f / 256);
    };
    GlobeScene& s = *m_scene;
    if (flagIndex < 0) {
        for (int k = 0; k < GlobeScene::kJudges; ++k) {
            place(s.judgeFlagPresent[k]);
            place(s.judgeFlagScreen[k]);
        }
        place(s.performerFlagPresent);
        place(s.performerFlagScreen);
    } else if (flagIndex < GlobeScene::kJudges) {
        place(s.judgeFlagPresent[flagIndex]);
        place(s.judgeFlagScreen[flagIndex]);
    } else {
        place(s.performerFlagPresent);
        place(s.performerFlagScreen);
    }
}

// Redraws the names, ranks and flags, the session id and, for an observed session, its details
// from the model. Call it after the model changes; the panels show the texts drawn last. All three
// slots are redrawn, so a slot emptied in the model loses its old name.
void GlobeController::redrawJudgeTextScreens()
{
    if (!m_scene)
        return;
    GlobeScene& s = *m_scene;
    for (int k = 0; k < GlobeScene::kJudges; ++k) {
        const JudgeSlot& judge = m_model.judges[k];
        SGText& text = s.judgeText[k];
        text.clear();
        text.setFont(kBold, 12);
        text.setColor(0.647059f, 0.796079f, 0.968628f, 1);
        text.drawStringAtPoint("Judge", 5, 0);
        text.drawStringAtPoint("Rank", 5, 16);
        text.setColor(1, 1, 1, 1);
        text.drawStringInRect(judge.handle.c_str(), 47, 0, 90, 15);
        text.drawStringInRect(judge.level.c_str(), 47, 16, 90, 15);
        // The judge's number becomes one of three words: 32 gives index 0, 33 index 1, 66 index 2.
        // The word is cut to the label length before it is laid out, because it comes from
        // settings and may be long.
        const std::string align = globe_math::shownPart(out().judgeAlign(globe_math::alignmentIndex(judge.alignment)),
                                                        globe_math::kShownLabel);
        text.drawStringAtPoint(align.c_str(), 47, 36);
        text.updateTexture();
    }

    SGText& performer = s.performerText;
    performer.clear();
    performer.setFont(kBold, 12);
    performer.setColor(0.709804f, 0.964706f, 0.643137f, 1);
    performer.drawStringAtPoint("Performer", 5, 0);
    performer.drawStringAtPoint("Rank", 5, 16);
    performer.setColor(1, 1, 1, 1);
    performer.drawStringInRect(m_model.performer.handle.c_str(), 72, 0, 90, 15);
    performer.drawStringInRect(m_model.performer.level.c_str(), 72, 16, 90, 15);
    performer.setFont(kBoldOblique, 12);
    performer.drawStringInRect(m_model.songName.c_str(), 43, 36, 111, 15);
    performer.updateTexture();

    const std::string shortId = globe_math::shownPart(out().shortSessionId(), globe_math::kShownLabel);
    SGText& id = s.sessionIdText;
    id.clear();
    id.setFont(kBold, 14);
    id.setColor(0, 0, 0, 1);
    // With no id the line stays empty rather than showing a bare "ID: ".
    if (!shortId.empty())
        id.drawStringAtPoint(("ID: " + shortId).c_str(), 0, 0);
    id.updateTexture();

    // A judge without a country code is passed over and keeps the flag shown before.
    for (int k = 0; k < GlobeScene::kJudges; ++k)
        if (!m_model.judges[k].countryCode.empty())
            setFlag(k, m_model.judges[k].countryCode);
    if (!m_model.performer.countryCode.empty())
        setFlag(GlobeScene::kJudges, m_model.performer.countryCode);

    if (!m_model.liveSession) {
        SGText& info = s.observerInfo;
        info.clear();
        info.setFont(kBold, 10);
        info.setColor(1, 1, 1, 1);
        info.drawStringInRect(("ID: " + shortId).c_str(), 5, 0, 97, 14);
        float width = 0, height = 0;
        info.sizeWithCurrentFont(m_model.performer.dateText.c_str(), &width, &height);
        // The date is aligned to the right edge at 158: a text 50 wide starts at 108. That is why
        // it is measured first, with the font it is drawn in.
        info.drawStringAtPoint(m_model.performer.dateText.c_str(), 158 - width, 0);
        info.updateTexture();
    }
}

// Draws a comment at the largest size the rules of commentFontSize allow. A text 200 wide at 24
// points and 150 at 18 is not below 150 in either, so it goes on to 12 and from there down until
// it fits. The scene must exist and the slot be 0 to 2; updateJudgeComment checks both.
void GlobeController::drawComment(int slot, const std::string& comment)
{
    SGText& text = m_scene->commentText[slot];
    text.clear();
    text.setColor(0, 0, 0, 1);
    const float size = globe_math::commentFontSize(
        [&](float points) {
            text.setFont(kBold, points);
            float width = 0, height = 0;
            text.sizeWithCurrentFont(comment.c_str(), &width, &height);
            return width;
        },
        [&](float points) {
            text.setFont(kBold, points);
            return text.wholeLinesFitInRect(comment.c_str(), kCommentRect[2], kCommentRect[3]);
        },
        smallestCommentSize());
    // The measuring callbacks leave the text with the last size they tried, which need not be the
    // chosen one, and smallestCommentSize sets the font of slot 0's text as well. The font is
    // therefore set again before drawing.
    text.setFont(kBold, size);
    // At the smallest size a long comment may still not fit; then whole lines are drawn and no
    // line is cut through.
    text.drawWholeLinesInRect(comment.c_str(), kCommentRect[0], kCommentRect[1], kCommentRect[2], kCommentRect[3]);
    text.updateTexture();
}

// Finds the size once and keeps it, since each trial lays out 49 letters. A stored 0 means not yet
// measured, which cannot be confused with a result because those are at least 1. Slot 0's text
// serves for measuring; nothing is drawn into it.
float GlobeController::smallestCommentSize()
{
    if (m_smallestCommentSize > 0)
        return m_smallestCommentSize;
    const std::string widest(globe_math::kLongestTypedComment, 'W');
    SGText& text = m_scene->commentText[0];
    m_smallestCommentSize = globe_math::smallestCommentSize([&](float points) {
        text.setFont(kBold, points);
        return text.wholeLinesFitInRect(widest.c_str(), kCommentRect[2], kCommentRect[3]);
    });
    return m_smallestCommentSize;
}

void GlobeController::updateJudgeComment(const std::string& handle, const std::string& comment)
{
    // A handle that belongs to none of the seated judges gives a negative slot, and the comment is
    // dropped.
    const int slot = slotOf(handle);
    if (slot < 0 || !m_scene)
        return;
    // Handles and comments come from the server: arguments, never the format.
    SG_log("updating judge comment for slot %d, judge handle %s", slot, m_model.judges[slot].handle.c_str());
    // The comment is cut to 140 characters first, so a longer one costs no more to measure at the
    // many sizes tried.
    drawComment(slot, globe_math::shownPart(comment, globe_math::kShownComment));
    // An empty comment clears the text but does not open the bubble; one already open stays open.
    if (!comment.empty()) {
        m_model.commentVisible[slot] = true;
        m_scene->bubble[slot].setVisible(true);
    }
}

// Empties the bubbles and closes them, except the local judge's own, which stays open with the
// invitation to tap.
void GlobeController::clearAllJudgeComments()
{
    if (!m_scene)
        return;
    for (int k = 0; k < GlobeScene::kJudges; ++k) {
        SGText& text = m_scene->commentText[k];
        text.clear();
        // The local judge has slot 0. An observer or a performer has no bubble of their own, so
        // all three close for them.
        const bool own = k == 0 && m_model.isJudge();
        if (own) {
            text.setFont(kBold, 12);
            text.setColor(0, 0, 0, 1);
            text.drawStringInRect("Tap here to comment", kCommentRect[0], kCommentRect[1], kCommentRect[2],
                                  kCommentRect[3]);
        }
        text.updateTexture();
        // The model's flag decides whether the bubble's node is drawn, and the element's
        // visibility follows it; set the two together.
        m_model.commentVisible[k] = own;
        m_scene->bubble[k].setVisible(own);
    }
}

// Prepares the text of a score without showing it. renderSeats decides when it appears, so a score
// may arrive before the results screen. A handle without a slot is ignored.
void GlobeController::updateJudgeFinalScore(const std::string& handle, int score)
{
    const int slot = slotOf(handle);
    if (slot < 0 || !m_scene)
        return;
    SG_log("final score %d for slot %d, judge handle %s", score, slot, m_model.judges[slot].handle.c_str());
    SGText& text = m_scene->finalScoreText[slot];
    text.clear();
    text.setFont(kBold, 55);
    text.setColor(kScoreGrey[0], kScoreGrey[1], kScoreGrey[2], kScoreGrey[3]);
    // The offset comes with the text, so that scores of different width sit alike above the seat.
    const globe_math::ScoreText drawn = globe_math::finalScoreText(score);
    text.drawStringAtPoint(drawn.text.c_str(), drawn.x, 0);
    text.updateTexture();
}

void GlobeController::redrawSongTime()
{
    if (!m_scene)
        return;
    char shown[32];
    // The precision of 2 pads the seconds with a zero: 3 minutes and 7 seconds give "3:07". Two
    // ints of at most 11 characters, the colon and the end mark need 24 of the 32 bytes.
    std::snprintf(shown, sizeof shown, "%d:%.2d", m_model.minutesShown, m_model.secondsShown);
    SGText& text = m_scene->songTimeText;
    text.clear();
    text.setFont(kBold, 12);
    text.setColor(0, 0, 0, 1);
    text.drawStringAtPoint(shown, 0, 0);
    text.updateTexture();
}

// --- panel slides -------------------------------------------------------------------------

namespace {

// Moves a panel a fifth of the remaining way per call, so the speed depends on how often it is
// called. From -146 toward 4 the first steps lead to -116 and then -92; the panel slows down as it
// nears the target.
void slide(SGNode& node, float target)
{
    const Vector3& p = node.getPosition();
    node.setPosition(globe_math::easePanel(p.x, target), p.y, p.z);
}

// Places a panel at once, without a slide; y and z stay.
void putX(SGNode& node, float x)
{
    const Vector3& p = node.getPosition();
    node.setPosition(x, p.y, p.z);
}

} // namespace

// Moves the performance panels one step and is meant to be called once a frame. Slot 0 heads for
// 20 whether open or not, since renderPerformanceOverlay leaves it out while closed. The others
// travel 150 between their open place and one beyond the screen's edge.
void GlobeController::updateJudgeTextScreens()
{
    if (!m_scene)
        return;
    GlobeScene& s = *m_scene;
    slide(s.judgeScreenNode[0], 20);
    // At -146 the panel's picture, 138 wide from -4, spans -150 to -12 and is out of sight. On the
    // right, 501 starts it at 497, beyond the 480 of the screen.
    slide(s.judgeScreenNode[1], m_model.panelOpen[1] ? 4 : -146);
    slide(s.judgeScreenNode[2], m_model.panelOpen[2] ? 351 : 501);
}

// Closes the panels at once. The model's flags are cleared even without a scene, so the two agree
// once there is one. Starting from beyond the edge also lets the next opening slide in from there.
void GlobeController::hideJudgeTextScreens()
{
    for (bool& open : m_model.panelOpen)
        open = false;
    m_model.performerPanel = false;
    if (!m_scene)
        return;
    putX(m_scene->judgeScreenNode[0], -146);
    putX(m_scene->judgeScreenNode[1], -146);
    putX(m_scene->judgeScreenNode[2], 501);
}

// Moves the presentation panels one step: those already presented toward their place, the rest out
// of sight. Judges 0 and 1 come from the left, judge 2 and the performer from the right.
void GlobeController::updatePresentJudgeTextScreens()
{
    if (!m_scene)
        return;
    GlobeScene& s = *m_scene;
    slide(s.presentNode[0], m_model.presented[0] ? 4 : -146);
    slide(s.presentNode[1], m_model.presented[1] ? 4 : -146);
    slide(s.presentNode[2], m_model.presented[2] ? 346 : 496);
    slide(s.presentNode[3], m_model.presented[3] ? 326 : 496);
}

// Puts the panels beyond the edges at once but leaves the presented flags alone; while a flag is
// set, the next update slides its panel in again.
void GlobeController::hidePresentJudgeTextScreens()
{
    if (!m_scene)
        return;
    putX(m_scene->presentNode[0], -146);
    putX(m_scene->presentNode[1], -146);
    putX(m_scene->presentNode[2], 496);
    // The performer's picture starts 8 to the left of its node, so at 492 it begins at 484, just
    // outside the screen.
    putX(m_scene->presentNode[3], 492);
}
