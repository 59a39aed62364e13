// The play view's scene classes under test: a headless drawing context with
// the generated art, a media clock the test sets, the play-mode camera and
// light, and the application log's lines.
#pragma once

#include "TQLog.h"
#include "TQMediaClock.h"
#include "play_view_frame.h"
#include "sg_fixture.h"

#include <algorithm>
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
        PlayView_camera().applyCamera();
        glEnable(GL_LIGHTING);
        PlayView_light().applyLight();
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
