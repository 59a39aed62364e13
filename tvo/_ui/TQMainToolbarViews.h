// The toolbars' interface files: the views, images, tags and connections
// of the application's main toolbar and of the help pages' toolbar, built
// in code and then woken as loading an interface file would.
#pragma once

#include "TQMainToolbar.h"

// Button tags of the main toolbar: the screen messages it passes on, and
// its own collapse (103); the collapsed button expands (102).
enum TQMainToolbarTag {
    kTQTagPlayMode = 1001,
    kTQTagGlobeMode = 1002,
    kTQTagInfo = 1004,
    kTQTagHelp = 1006,
    kTQTagSettings = 1007,
};

// Tags of the help toolbar's items.
enum TQHelpToolbarTag { kTQHelpFinish = 200, kTQHelpPrevious = 1100, kTQHelpNext = 1101 };

// 320 x 66 points: a 52-point bar of six buttons (play, Arena, info, help,
// settings, collapse) with captions under them, and a menu button at the
// bottom's middle.
std::shared_ptr<TQMainToolbar> makeMainToolbar();

// 320 x 44 points: a bar with "Back", "Done" and "Next" items.
std::shared_ptr<TQMainToolbar> makeHelpToolbar();
