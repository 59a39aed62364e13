// The product-specific half of a snippet: the header after the common
// preamble, the frame layout, the conversion between frames and engine
// objects, and the hand-over of a finished recording for upload.
#pragma once

#include <cstdint>

struct Ruru_Object;

class TQSnippetHandler
{
public:
    virtual ~TQSnippetHandler() = default;

    // The 16-bit handler type written at offset 10 of the preamble.
    virtual int type() = 0;
    // Total header size, the 16-byte preamble included.
    virtual int headerSize() = 0;
    // Bytes per frame (never 0).
    virtual int frameSize() = 0;
    // Accepts or refuses the header of a snippet about to be played; the
    // recorder has checked that headerSize() bytes are there.
    virtual bool setHeader(const uint8_t* snippet) = 0;
    virtual bool headerToRuruObject(Ruru_Object* header) = 0;
    virtual bool frameToRuruObject(const uint8_t* frame, Ruru_Object* object) = 0;
    virtual bool ruruObjectToFrame(Ruru_Object* object, uint8_t* frame) = 0;
    virtual bool ruruObjectToHeader(Ruru_Object* header) = 0;
    // Writes bytes 16 to headerSize() - 1 of a snippet buffer (given its start).
    virtual bool getHeader(uint8_t* snippet) = 0;
    // Hands a finished recording over for upload (called on the audio thread:
    // returns at once).
    virtual bool uploadSnippet() = 0;
    // Releases the bytes of a snippet that was loaded for playback.
    virtual void freeSnippet(const uint8_t* snippet) = 0;
};
