// What a run of the application is asked to do, from its command line.
#pragma once

#include "app_session.h"

#include <string>

struct RunOptions {
    bool headless = false;
    int frames = 0; // 0: until the window is closed
    int pngEvery = 0;
    std::string pngDir; // also where the script's png NAME writes
    std::string screen; // the screen to start on (empty: the start screen)
    std::string script;
    int scale = 0; // pixels per point; 0: a window's fits the display, headless 1
    bool glInfo = false;
    bool testScreen = false; // the views' test screen instead of the play view
    std::string audioIn, audioOut;
    AppOptions app;
};
