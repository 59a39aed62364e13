// The product's snippet state: the song id written into recordings, the
// performance id the server gave the last upload, and the one-time set-up
// that brings the recorder, the song model and the product's engine classes
// into the engine.
#pragma once

#include <cstdint>

struct Ruru_Type;

class PSLSnippet
{
public:
    // Once per process, before the engine starts: the recorder's and the
    // song model's registerers, the product's classes after TarvoVCR, and a
    // PSLSnippetHandler as the recording handler.
    static void enable();

    static void setCurrentSongId(uint32_t songId);
    static uint32_t getCurrentSongId();
    static int32_t getLastPerformanceId();
    static void setLastPerformanceId(int32_t performanceId);

    // The engine class PSLSnippetFrame and its members' data offsets, set
    // when the class is imported.
    struct FrameClass {
        Ruru_Type* type = nullptr;
        uint32_t timeOffset, breath, pitch, accX, accY;
    };
    static const FrameClass& frameClass();
};
