// What the play view needs of the application delegate: its preferences,
// whether the main loop runs, and the end of a song preview.
#pragma once

#include <functional>

class PSLPrefs;

class PSLAppDelegate {
public:
    const PSLPrefs* appPrefs = nullptr; // null: touch mode 0, pitch radius 10
    bool animating = false;
    std::function<void()> onSongPreviewEnded;

    bool isAnimating() const { return animating; }
    void songPreviewEnded()
    {
        if (onSongPreviewEnded)
            onSongPreviewEnded();
    }
};

// The process's application delegate (never null).
PSLAppDelegate* getAppDelegate();
