// The play view's offscreen drawing for scene tests: half the portrait
// screen's points, the play-mode camera and light, and screen points read
// back as pixels; plus the engine bridge and preferences the scene reads.
#pragma once

#include "PSLAppDelegate.h"
#include "PSLPrefs.h"
#include "PSLRuruBridge.h"
#include "SGCamera.h"
#include "SGRenderObject.h"
#include "sg_fixture.h"

#include <algorithm>
#include <memory>

class PlayViewContext : public SGContext {
protected:
    int width() const override { return 160; }
    int height() const override { return 240; }

    // The frame's opening as the mode controller draws play mode.
    void beginPlayFrame()
    {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glFrontFace(GL_CCW);
        glShadeModel(GL_SMOOTH);
        glEnable(GL_BLEND);
        glEnable(GL_DEPTH_TEST);
        SGCamera camera{};
        camera.fov = 25;
        camera.eye[2] = 330;
        camera.up[1] = 1;
        camera.zNear = 20;
        camera.zFar = 800;
        camera.resetTargets();
        camera.applyCamera();
        glEnable(GL_LIGHTING);
        SGLight light;
        const float ambient[4] = {0.2f, 0.2f, 0.2f, 1}, diffuse[4] = {0.6f, 0.6f, 0.6f, 1};
        const float position[4] = {0.6666667f, 0.33333334f, 0.6666667f, 0};
        std::copy(ambient, ambient + 4, light.ambient);
        std::copy(diffuse, diffuse + 4, light.diffuse);
        std::copy(position, position + 4, light.position);
        light.applyLight();
    }

    // Brightness (r + g + b) at a screen point of the 320 x 480 portrait screen.
    int brightnessAt(const std::vector<uint8_t>& shot, float x, float y) const
    {
        const uint8_t* p = pixel(shot, int(x / 2), int(y / 2));
        return p[0] + p[1] + p[2];
    }
};

// Gives the scene a product bridge and optionally preferences for the
// test's life; the bridge's engine is never started.
class BridgeAndPrefs {
public:
    BridgeAndPrefs() : bridge(std::make_unique<PSLRuruBridge>()) { g_psl_energy = 0.0; }
    ~BridgeAndPrefs()
    {
        getAppDelegate()->appPrefs = nullptr;
        g_psl_energy = 0.0;
    }
    PSLPrefs& usePrefs(unsigned touchMode, float pitchRadius)
    {
        prefs = std::make_unique<PSLPrefs>();
        prefs->touchMode = touchMode;
        prefs->pitchRadius = pitchRadius;
        getAppDelegate()->appPrefs = prefs.get();
        return *prefs;
    }
    std::unique_ptr<PSLRuruBridge> bridge;
    std::unique_ptr<PSLPrefs> prefs;
};

