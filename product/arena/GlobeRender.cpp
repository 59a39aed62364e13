// Drawing the Arena view per state: the earth or the performance
// background, the particles, note beams and seats, the loading screen with
// its spinner, the presentation panels and marker, the performance
// overlay, the emoticon picker, the fades, the final score and comment.
#include "GlobeController.h"

#include <GLES/gl.h>

#include <algorithm>
#include <cmath>

#include "EmoticonMgr.h"
#include "GlobeScene.h"
#include "SGMatrixFunctions.h"

namespace {

// Puts OpenGL into the state for flat drawing over the scene: no lighting, depth test or culling,
// ordinary alpha blending and a white current colour, so that a tint left by an earlier step does
// not carry over. Callers that need something else change it right after the call.
void overlayState()
{
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(1, 1, 1, 1);
}

// Sets a white colour whose alpha is the pulse. The clamp comes before the cast because converting
// a float outside 0..255 to uint8_t is undefined; a pulse of 0.5 gives 127.
void setAlpha(SGRenderObject& object, float pulse)
{
    object.setColor(255, 255, 255, uint8_t(std::clamp(pulse, 0.0f, 1.0f) * 255.0f));
}

} // namespace

// The comparisons depend on the numeric order of GlobeState. GLOBE_FADE_OUT (7) still draws the
// earth, while GLOBE_FADE_IN (8) draws the backdrop and the performance layer, so the change of
// scene falls between the two fades. Later steps cover earlier ones, which is why the fade and the
// final screens come last.
void GlobeController::render()
{
    // Until initOnLoad has built the scene there is nothing to draw.
    if (!m_scene)
        return;
    const int state = m_model.state;

    // 1. Frame set-up.
    m_scene->camera.applyCamera();
    glEnable(GL_LIGHTING);
    m_scene->light.applyLight();

    // 2. Background.
    if (state <= GLOBE_FADE_OUT)
        renderEarth();
    else
        renderBackground();

    // 3. Performance layer, with the note beams inside it.
    if (state >= GLOBE_FADE_IN)
        renderPerformanceLayer();
    // 4. Loading.
    if (state == GLOBE_LOADING || state == GLOBE_GATHERING)
        renderLoading();
    // 5. Presentation.
    if (state == GLOBE_PRESENT_JUDGES || state == GLOBE_PRESENT_PERFORMER)
        renderPresentation();
    // 7. Performance overlay.
    if (state >= GLOBE_PERFORMANCE)
        renderPerformanceOverlay();
    // 8. Emoticon picker.
    if (state == GLOBE_PERFORMANCE && m_model.pickerOpen)
        renderEmoticonPicker();
    // 9. Fade.
    if (state == GLOBE_FADE_OUT || state == GLOBE_FADE_IN)
        renderFade();
    // 10. Final score; 11. final comment.
    if (state == GLOBE_GET_FINAL_SCORE)
        renderFinalScore();
    if (state == GLOBE_FINAL_COMMENT)
        renderFinalComment();
}

void GlobeController::renderEarth() { m_scene->earthNode.render(); }

void GlobeController::renderBackground()
{
    // The backdrop is opaque and covers the screen: blending it would only
    // read back pixels it replaces.
    overlayState();
    glDisable(GL_BLEND);
    push2DModeWide();
    m_scene->background.render();
    pop2DMode();
    // Blending goes back on so that the state left behind is the one overlayState set.
    glEnable(GL_BLEND);
}

// Sets additive blending with depth testing for the particles and beams. The seats follow and set
// their own state, since their frames and icons are blended by alpha.
void GlobeController::renderPerformanceLayer()
{
    GlobeScene& s = *m_scene;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glShadeModel(GL_FLAT);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
    s.particles.render();
    renderNotes();
    renderSeats();
}

// Draws three beams around the vertical axis while a note sounds. The quads are rebuilt on the CPU
// for the frame because their position, width and colour follow the note level and the beam angle.
void GlobeController::renderNotes()
{
    if (!noteOn())
        return;
    GlobeScene& s = *m_scene;
    const float level = noteLevel();
    const globe_math::BeamLook look = globe_math::noteBeamLook(level);
    // The casts keep just the low eight bits, so noteBeamLook has to return red and green within
    // 0..255.
    const SGColor colour{uint8_t(look.red), uint8_t(look.green), 100, 100};
    for (int i = 0; i < 3; ++i) {
        // The beams stand 72 degrees apart: TWO_PI * 0.2 times 0, 1 and 2. The sine moves a beam
        // at most 1 sideways, the cosine at most 5 in depth.
        const float a = m_model.noteBeamAngle + float(i) * SGMath::TWO_PI * 0.2f;
        SGMesh::generateQuadZInterleaved(s.beamQuad, std::sin(a), 100, 5 * std::cos(a), look.width, 150, colour);
        // A quad takes six vertices as two triangles, so the three quads start at 0, 6 and 12 and
        // fill the 18 set below. The count is 0 after loading, which keeps the buffer from drawing
        // before its first fill.
        s.beamBuffer.copyGeometry_PosColorUV(6 * i, s.beamQuad);
    }
    s.beamBuffer.nrOfIndices = 18;
    s.beamNode.render();
}

// Draws the judges' seats where the turned earth carries them, with one frame object and one icon
// object reused for all seats. Whatever a seat changes on these objects must be put back before
// the next seat. The method also runs the pulse down, so drawing changes the model here.
void GlobeController::renderSeats()
{
    GlobeScene& s = *m_scene;
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    // The icon lies in the frame's plane: equal depths pass.
    glDepthFunc(GL_LEQUAL);
    const Quaternion q = m_model.earth.orientation();
    for (int k = 0; k < m_model.judgeCount; ++k) {
        JudgeSlot& judge = m_model.judges[k];
        const Vector3 n = (q * judge.normal).normalisedOrSelf();
        const Quaternion orientation = globe_math::seatOrientation(n);
        const Vector3 p = q * judge.position;
        // A full pulse of 1 enlarges the seat to 1.5 times its size; as the pulse falls to 0 the
        // seat shrinks back to 1.
        const float scale = 1.0f + 0.5f * judge.iconPulse;
        for (SGNode* node : {&s.seatFrameNode, &s.seatIconNode}) {
            node->setOrientation(orientation);
            node->setPosition(p);
            node->setScale(scale, scale, scale);
        }
        // The icon object still holds the previous seat's texture, so it is set even when the
        // judge has no known emoticon.
        s.seatIcon.setTexture(judge.emoticon ? judge.emoticon->texture : 0);
        s.seatFrameNode.render();

        float u = 0, v = 0;
        EmoticonMgr::frameOffset(judge.iconFrame, u, v);
        glMatrixMode(GL_TEXTURE);
        glPushMatrix();
        // The scale selects a quarter of the texture and the translation, applied before it, picks
        // which quarter: an offset of u = 1 moves the coordinates by 0.5, half the texture.
        glScalef(0.5f, 0.5f, 1);
        glTranslatef(u, v, 0);
        // The node's placement belongs on the modelview stack, so that becomes current again while
        // the texture matrix stays in force for both icon draws.
        glMatrixMode(GL_MODELVIEW);
        s.seatIconNode.render();
        // A second, additive draw of the same icon brightens it in proportion to the pulse. The
        // blend factor and colour are then restored because the next seat shares the object.
        if (judge.iconPulse > 0) {
            s.seatIcon.m_blendDstFactor = GL_ONE;
            setAlpha(s.seatIcon, judge.iconPulse);
            s.seatIconNode.render();
            s.seatIcon.m_blendDstFactor = GL_ONE_MINUS_SRC_ALPHA;
            s.seatIcon.setColor(255, 255, 255, 255);
        }
        // The frame uses its whole texture, so the quarter selection has to go before the frame's
        // pulse is drawn.
        glMatrixMode(GL_TEXTURE);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        if (judge.iconPulse > 0) {
            s.seatFrame.m_checkDepth = false;
            s.seatFrame.m_blendDstFactor = GL_ONE;
            setAlpha(s.seatFrame, judge.iconPulse);
            s.seatFrameNode.render();
            s.seatFrame.m_checkDepth = true;
            s.seatFrame.m_blendDstFactor = GL_ONE_MINUS_SRC_ALPHA;
            s.seatFrame.setColor(255, 255, 255, 255);
            // The pulse falls per drawn frame, not by elapsed time: from 1 it is gone after about
            // 20 frames.
            judge.iconPulse = std::max(0.0f, judge.iconPulse - 0.05f);
        }

        // On the results screen the score of slot 0 shows at once, those of the other slots when
        // showFinalScores is set.
        if (m_model.state == GLOBE_RESULTS && (k == 0 || m_model.showFinalScores)) {
            overlayState();
            SGNode& node = s.finalScoreNode[k];
            // Text is drawn in the x-y plane, while the seat's y axis is the surface normal. The
            // quarter turn about x lays the text flat in the seat's plane, and the shift of 5
            // along the normal brings it level with the seat quads, which are built at y = 5.
            node.setOrientation(orientation * Quaternion::fromAngleAxis(SGMath::PI_HALF, Vector3::UNIT_X));
            node.setPosition(p + n * 5.0f);
            node.render();
            // overlayState switched depth testing off; the next seat needs it again.
            glEnable(GL_DEPTH_TEST);
        }
    }
    // GL_LESS is OpenGL's default, put back for the rest of the frame.
    glDepthFunc(GL_LESS);
}

// Draws in the portrait layout. The groups sit at (160, 240), the middle of a 320 by 480 screen,
// so turning them by loadingAngle spins the whole screen about its centre.
void GlobeController::renderLoading()
{
    GlobeScene& s = *m_scene;
    overlayState();
    push2DMode();
    const Quaternion r = Quaternion::fromAngleAxis(m_model.loadingAngle, Vector3::UNIT_Z);
    s.gatheringGroup.setOrientation(r);
    s.gatheringGroup.render();
    s.cancelGroup.setOrientation(r);
    s.alertMeGroup.setOrientation(r);
    // Both pictures of a button are in its group, and the flags let one of them through.
    s.cancelPressed.setVisible(m_model.cancelPressed);
    s.cancelNormal.setVisible(!m_model.cancelPressed);
    s.alertMePressed.setVisible(m_model.alertMePressed);
    s.alertMeNormal.setVisible(!m_model.alertMePressed);
    s.cancelGroup.render();
    if (m_model.isPerformer())
        s.alertMeGroup.render();
    pop2DMode();
    // The spinner comes after pop2DMode because it is placed in the camera's space, not in screen
    // pixels.
    renderSpinner();
}

// Draws one segment twelve times, 30 degrees apart, with its own brightness at each place. The lit
// place moves on every second frame, so a round takes 24 frames, in which a segment fades to about
// 0.31 before it is lit again.
void GlobeController::renderSpinner()
{
    GlobeScene& s = *m_scene;
    glPushMatrix();
    glTranslatef(0, 20, 0);
    glDisable(GL_DEPTH_TEST);
    s.spinnerPhase += 0.5f;
    if (s.spinnerPhase >= 1) {
        s.spinnerPhase = 0;
        // Adding 11 modulo 12 steps back by one without a negative index: 0 goes to 11.
        s.spinnerLit = (s.spinnerLit + 11) % 12;
    }
    s.spinnerLevels[s.spinnerLit] = 1;
    for (int i = 0; i < 12; ++i) {
        float& level = s.spinnerLevels[i];
        level *= 0.95f;
        s.spinnerNode.setOrientation(Quaternion::fromAngleAxis(float(i) * SGMath::TWO_PI / 12, Vector3::UNIT_Z));
        glColor4f(level, level, level, level);
        s.spinnerNode.render();
    }
    glPopMatrix();
}

void GlobeController::renderPresentation()
{
    GlobeScene& s = *m_scene;
    overlayState();
    push2DModeWide();
    for (SGNode& node : s.presentNode)
        node.render();
    // An observer also sees the performer's panel with its header, footer and session details. The
    // performance overlay draws the same node, so the extra pieces are hidden and the position put
    // back afterwards.
    if (m_model.isObserver()) {
        s.performerNode.setPosition(160, 141, 0);
        s.observerHeader.setVisible(true);
        s.observerFooter.setVisible(true);
        s.observerInfo.setVisible(true);
        s.performerNode.render();
        s.observerHeader.setVisible(false);
        s.observerFooter.setVisible(false);
        s.observerInfo.setVisible(false);
        s.performerNode.setPosition(160, 107, 0);
    }
    pop2DMode();
    renderMarker();
}

// Marks the person being presented with a glow on the ground and an upright beam. The marker
// stands along the surface normal and turns about it toward the camera.
void GlobeController::renderMarker()
{
    GlobeScene& s = *m_scene;
    const Quaternion q = m_model.earth.orientation();
    // The clamp keeps the index inside the three judges whatever presentedIndex holds.
    const Vector3 person = m_model.state == GLOBE_PRESENT_JUDGES
                               ? m_model.judges[std::clamp(m_model.presentedIndex, 0, 2)].position
                               : m_model.performer.point;
    const Vector3 p = q * person;
    const Vector3 n = p.normalisedOrSelf();
    const Vector3 eye(s.camera.eye[0], s.camera.eye[1], s.camera.eye[2]);
    const Vector3 e = (eye - p).normalisedOrSelf();
    const Vector3 side = n.crossProduct(e).normalisedOrSelf();
    // This is the part of the direction to the eye that is perpendicular to the normal. With n =
    // +y and e = +z, side is +x and toward is +z, so the beam faces the eye while staying upright.
    const Vector3 toward = side.crossProduct(n).normalisedOrSelf();
    Quaternion orientation;
    orientation.FromAxes(side, n, toward);
    s.markerNode.setOrientation(orientation);
    const float shimmer = 3.0f * std::sin(m_model.shimmerAngle);
    // Three overlapping additive copies, two of them swinging up to 3 units away and back, make
    // the marker shimmer.
    for (const Vector3& at : {p, p + side * shimmer, p + toward * shimmer}) {
        s.markerNode.setPosition(at);
        s.markerNode.render();
    }
}

void GlobeController::renderPerformanceOverlay()
{
    GlobeScene& s = *m_scene;
    overlayState();
    push2DModeWide();
    s.sessionIdNode.render();
    s.songTimeNode.render();
    for (int k = 0; k < GlobeScene::kJudges; ++k) {
        // Slot 0's panel is skipped while closed. The other two are drawn regardless and disappear
        // by sliding off the screen.
        if (k != 0 || m_model.panelOpen[0])
            s.judgeScreenNode[k].render();
        if (m_model.commentVisible[k])
            s.bubbleNode[k].render();
    }
    s.infoButton.render();
    if (m_model.performerPanel) {
        const bool observer = m_model.isObserver();
        s.observerFooter.setVisible(observer);
        s.observerInfo.setVisible(observer);
        s.performerNode.render();
        s.observerFooter.setVisible(false);
        s.observerInfo.setVisible(false);
    }
    const int state = m_model.state;
    if (state == GLOBE_PERFORMANCE && m_model.playbackStarted) {
        // A timer of 0 means the hint has not started, and from 8 on it has run out.
        if (m_model.isJudge() && m_model.judgeHintTimer > 0 && m_model.judgeHintTimer < 8)
            s.judgeHint.render();
        if (m_model.isObserver() && m_model.observerHintTimer > 0 && m_model.observerHintTimer < 8)
            s.observerHint.render();
    }
    if ((state == GLOBE_PERFORMANCE || state == GLOBE_RESULTS) && m_model.playbackStarted && m_model.isObserver())
        (m_model.hearted ? s.heartHearted : s.heartNormal).render();
    pop2DMode();
}

void GlobeController::renderEmoticonPicker()
{
    GlobeScene& s = *m_scene;
    overlayState();
    push2DModeWide();
    glColor4f(0.8f, 0.8f, 0.8f, 1);
    s.pickerBackground.render();
    glColor4f(1, 1, 1, 1);
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glScalef(0.5f, 0.5f, 1);
    glMatrixMode(GL_MODELVIEW);
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 6; ++column) {
            // Icons are numbered row by row: row 1, column 2 is id 8. One node is moved and
            // retextured for all twelve, and the halved texture matrix shows a quarter of each
            // texture, with no offset for other frames.
            const Emoticon* icon = m_emoticons ? m_emoticons->getIcon(6 * row + column) : nullptr;
            const Vector2 at = globe_math::pickerIconPosition(row, column);
            s.pickerNode.setPosition(at.x, at.y, 0);
            s.pickerIcon.setTexture(icon ? icon->texture : 0);
            s.pickerNode.render();
        }
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    pop2DMode();
}

void GlobeController::renderFade()
{
    overlayState();
    push2DModeWide();
    glColor4ub(0, 0, 0, uint8_t(std::clamp(m_model.fade, 0.0f, 1.0f) * 255.0f));
    // The quad is a plain colour, so texturing and the other vertex arrays are off; otherwise
    // OpenGL would read texture coordinates, colours or normals from pointers that belong to other
    // draws.
    glDisable(GL_TEXTURE_2D);
    glVertexPointer(2, GL_FLOAT, 0, m_scene->fadeQuad.vertices);
    glEnableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // Without this, later draws that use the current colour would be tinted black.
    glColor4f(1, 1, 1, 1);
    pop2DMode();
}

void GlobeController::renderFinalScore()
{
    GlobeScene& s = *m_scene;
    overlayState();
    push2DModeWide();
    s.scoreScreen.render();
    s.thumbNode.setPosition(globe_math::sliderThumbX(m_model.sliderValue), 193, 0);
    s.thumbNode.render();
    (m_model.okPressed ? s.okPressed : s.okNormal).render();
    const int score = globe_math::sliderScore(m_model.sliderValue);
    // The number is drawn and uploaded again just when the whole score changes, not while the
    // thumb moves within one score. Its node moves at the same time because the place depends on
    // the score.
    if (score != m_model.scoreDrawn) {
        s.scoreNumber.clear();
        s.scoreNumber.setFont(kGlobeBoldFont, 90);
        s.scoreNumber.setColor(0.35546875f, 0.3515625f, 0.3515625f, 1);
        s.scoreNumber.drawStringAtPoint(std::to_string(score).c_str(), 0, 0);
        s.scoreNumber.updateTexture();
        m_model.scoreDrawn = score;
        s.scoreNumberNode.setPosition(globe_math::scoreNumberX(score), 20, 0);
    }
    s.scoreNumberNode.render();
    pop2DMode();
}

void GlobeController::renderFinalComment()
{
    overlayState();
    push2DModeWide();
    m_scene->commentScreen.render();
    pop2DMode();
}
