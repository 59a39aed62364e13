// The play view's scene classes under test: headless drawing contexts with
// the generated art and the play-mode camera and light, a media clock the
// test sets, the application log's lines, and the engine bridge and
// preferences the scene reads.
#pragma once

#include "PSLAppDelegate.h"
#include "PSLPrefs.h"
#include "PSLRuruBridge.h"
#include "TQLog.h"
#include "TQMediaClock.h"
#include "play_view_frame.h"
#include "sg_fixture.h"

#include <algorithm>
#include <memory>
#include <string>

class PlayViewScene : public SGContext {
protected:
    void SetUp() override
    {
        mediaTime() = 100.0;
        setMediaTimeSource(&readMediaTime);
        SGContext::SetUp();
    }
    void TearDown() override { setMediaTimeSource(nullptr); }
    int width() const override { return 320; }
    int height() const override { return 480; }

    static double& mediaTime()
    {
        static double t = 0.0;
        return t;
    }
    static double readMediaTime() { return mediaTime(); }

    // The camera and light of play mode, as the mode controller sets them.
    void applyPlayCamera()
    {
        glFrontFace(GL_CCW);
        glEnable(GL_DEPTH_TEST);
        playModeCamera().applyCamera();
        glEnable(GL_LIGHTING);
        playModeLight().applyLight();
    }

    void clearFrame()
    {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    // Pixels of a screen rectangle (points = pixels here) brighter than black.
    int litPixels(const std::vector<uint8_t>& rgba, int x0, int y0, int x1, int y1, int threshold = 24) const
    {
        int lit = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const uint8_t* p = pixel(rgba, x, y);
                if (p[0] + p[1] + p[2] > threshold)
                    ++lit;
            }
        return lit;
    }

    static bool logHas(const std::string& text)
    {
        TQLog& log = TQLog::sharedTQLog();
        log.flushLog();
        const auto entries = log.logEntries();
        return std::any_of(entries.begin(), entries.end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }
};

class PlayViewContext : public SGContext {
protected:
    int width() const override { return 160; }
    int height() const override { return 240; }

    // The frame's opening as the mode controller draws play mode.
    void beginPlayFrame() { ::beginPlayFrame(playModeCamera(), playModeLight()); }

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

