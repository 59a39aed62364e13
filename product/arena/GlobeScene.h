// The Arena globe's scene objects: textures, the earth with its light and
// camera, the seats, marker, note beams and particles, and the overlay
// elements and text textures of every screen. Built once by
// GlobeController::initOnLoad; the layout is fixed here.
#pragma once

#include "SGCamera.h"
#include "SGEarthRO.h"
#include "SGMesh.h"
#include "SGNode.h"
#include "SGParticleSystem.h"
#include "SGRenderObject.h"
#include "SGText.h"
#include "SGUIElement.h"

// The condensed bold face stands in for the phone's Helvetica-Bold: the
// pinned family's plain bold is wider and would run the labels, handles and
// texts out of their panels.
inline constexpr const char* kGlobeBoldFont = "HelveticaNeue-CondensedBold";
inline constexpr const char* kGlobeBoldObliqueFont = "HelveticaNeue-CondensedBoldOblique";

struct GlobeTextures {
    unsigned judgeElements = 0; // JudgeElements.png, 256 x 256
    unsigned pieces03 = 0; // judgObsPieces03.png, 256 x 256
    unsigned pieces02 = 0; // JudgeObsPieces02.png, 256 x 256
    unsigned gathering = 0; // gatheringjudges03.png, 256 x 256
    unsigned finalScore = 0; // judgeFinalScore.png, 512 x 512
    unsigned finalComment = 0; // judgeFinalComment.png, 512 x 512
    unsigned callouts = 0; // callouts.png, 256 x 128
    unsigned pieces04 = 0; // judgObsPieces04.png, 256 x 128
    unsigned marker = 0; // marker_texture_sq2.pvr
    unsigned mainUserBox = 0; // MainUserBox.pvr
    unsigned newEarth = 0; // newEarth.pvr
    // The mode controller's and the flag table's.
    unsigned petal = 0;
    unsigned glow = 0;
    unsigned flags = 0;
};

struct GlobeScene {
    static constexpr int kJudges = 3;
    static constexpr int kBeamQuads = 5;

    GlobeTextures textures;

    // Three-dimensional objects.
    SGNode earthNode;
    SGEarthRO earth;
    SGLight light;
    SGCamera camera{};
    SGMesh seatFrameMesh, seatIconMesh;
    SGRenderObject seatFrame, seatIcon;
    SGNode seatFrameNode, seatIconNode;
    SGMesh markerSpotMesh, markerBeamMesh;
    SGRenderObject markerSpot, markerBeam;
    SGNode markerNode;
    SGMesh beamQuad; // one interleaved quad, rebuilt per beam
    SGMesh beamBuffer; // kBeamQuads quads' capacity
    SGRenderObject beams;
    SGNode beamNode;
    SGParticleSystem particles;
    SGParticleEmitterBox* emitter = nullptr; // owned by the particle system
    SGText finalScoreText[kJudges];
    SGNode finalScoreNode[kJudges];
    SGMesh pickerIconMesh;
    SGRenderObject pickerIcon;
    SGNode pickerNode;

    // Loading (portrait overlay).
    SGNode gatheringGroup, cancelGroup, alertMeGroup, spinnerNode;
    SGUIElement gatheringPanel, performerNote, cancelNormal, cancelPressed, alertMeNormal, alertMePressed,
        spinnerSegment;
    SGText loadingText;
    float spinnerLevels[12] = {};
    int spinnerLit = 0;
    float spinnerPhase = 0;

    // Presentation.
    SGNode presentNode[4];
    SGUIElement presentPanel[4];

    // Performance.
    SGUIElement background;
    SGNode judgeScreenNode[kJudges];
    SGUIElement judgeScreen[kJudges], reportArea[kJudges], seatArea[kJudges];
    SGNode bubbleNode[kJudges];
    SGUIElement bubble[kJudges];
    SGUIElement infoButton;
    SGNode performerNode;
    SGUIElement performerScreen, observerHeader, observerFooter;
    SGUIElement judgeHint, observerHint, heartNormal, heartHearted, pickerBackground;
    SGUIElement fadeQuad;

    // Final score and final comment.
    SGUIElement scoreScreen, okNormal, okPressed, thumb, commentScreen;
    SGNode thumbNode, scoreNumberNode;
    SGText scoreNumber;

    // Texts.
    SGText judgeText[kJudges], performerText, commentText[kJudges], observerInfo;
    SGText sessionIdText, songTimeText;
    SGNode sessionIdNode, songTimeNode;

    // Flags: judges' presentation panels and screens, the performer's.
    SGUIElement judgeFlagPresent[kJudges], judgeFlagScreen[kJudges], performerFlagPresent, performerFlagScreen;
};
