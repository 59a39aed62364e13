// The judges' emoticons: the table from emoticon id to its texture, loaded
// once, and the frame of a 2 x 2 animation sheet at a time.
#pragma once

#include <map>

enum {
    kEmoticonStart = 100,
    kEmoticonFinalScore = 101,
};

struct Emoticon {
    int emoticonId = 0;
    unsigned texture = 0;
};

class EmoticonMgr {
public:
    EmoticonMgr() = default;
    // Loads the fourteen images the first time only.
    void initOnLoad();
    // The record of the id; null when the id is unknown.
    const Emoticon* getIcon(int id) const;
    bool isLoaded() const { return m_loaded; }

    // The sheet cell shown at a time: frames 0, 1, 2, 3 every 0.5 s from a phase.
    static int frameAt(double seconds, double phase);
    // The cell's texture offset (u, v) under a texture matrix scaled by 0.5.
    static void frameOffset(int frame, float& u, float& v);

private:
    std::map<int, Emoticon> m_icons;
    bool m_loaded = false;
};
