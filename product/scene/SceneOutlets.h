// What the mode controller asks of the application: whether the main loop
// animates (a player at the instrument is busy), the end of a song preview,
// and the player's preferences its play pieces read. The application
// delegate hands itself to the process's mode controller; a controller
// without one has the idle outlets (not animating, nothing told, no
// preferences). Every call comes on the main thread.
#pragma once

class PSLPrefs;

class SceneOutlets {
public:
    virtual ~SceneOutlets() = default;

    virtual bool isAnimating() const { return false; }
    virtual void songPreviewEnded() {}
    // Null: wind mode and pitch radius 10.
    virtual const PSLPrefs* playPrefs() const { return nullptr; }
};
