// The play view's offscreen drawing for scene tests: half the portrait
// screen's points, the play-mode camera and light, and screen points read
// back as pixels; plus the engine bridge and preferences the scene reads.
#pragma once

#include "PSLPrefs.h"
#include "PlayOutlets.h"
#include "PSLRuruBridge.h"
#include "play_view_frame.h"
#include "sg_fixture.h"

#include <memory>

class PlayViewContext : public SGContext {
protected:
    int width() const override { return 160; }
    int height() const override { return 240; }

    // The frame's opening as the mode controller draws play mode.
    void beginPlayFrame() { ::beginPlayFrame(PlayView_camera(), PlayView_light()); }

    // Brightness (r + g + b) at a screen point of the 320 x 480 portrait screen.
    int brightnessAt(const std::vector<uint8_t>& shot, float x, float y) const
    {
        const uint8_t* p = pixel(shot, int(x / 2), int(y / 2));
        return p[0] + p[1] + p[2];
    }
};

// Gives the scene a product bridge for the test's life (its engine is never
// started), and the pieces handed `outlets` the preferences of usePrefs
// (none until then), as the mode controller hands them the application's.
class BridgeAndPrefs {
public:
    struct PrefsOutlets : PlayOutlets {
        const PSLPrefs* playPrefs() const override { return prefs; }
        const PSLPrefs* prefs = nullptr;
    };

    BridgeAndPrefs() : bridge(std::make_unique<PSLRuruBridge>()) { g_psl_energy = 0.0; }
    ~BridgeAndPrefs() { g_psl_energy = 0.0; }
    PSLPrefs& usePrefs(unsigned touchMode, float pitchRadius)
    {
        prefs = std::make_unique<PSLPrefs>();
        prefs->touchMode = touchMode;
        prefs->pitchRadius = pitchRadius;
        outlets.prefs = prefs.get();
        return *prefs;
    }
    std::unique_ptr<PSLRuruBridge> bridge;
    std::unique_ptr<PSLPrefs> prefs;
    PrefsOutlets outlets;
};

