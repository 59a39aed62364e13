// The product's snippet handler: header and frames of PSLSnippetCodec.h,
// engine objects of class PSLSnippetFrame, upload through TarvoVCRUploader.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "TQSnippetHandler.h"

class PSLSnippetHandler : public TQSnippetHandler
{
public:
    int type() override;
    int headerSize() override;
    int frameSize() override;
    bool setHeader(const uint8_t* snippet) override;
    bool headerToRuruObject(Ruru_Object*) override { return true; }
    bool frameToRuruObject(const uint8_t* frame, Ruru_Object* object) override;
    bool ruruObjectToFrame(Ruru_Object* object, uint8_t* frame) override;
    bool ruruObjectToHeader(Ruru_Object*) override { return true; }
    bool getHeader(uint8_t* snippet) override;
    bool uploadSnippet() override;
    void freeSnippet(const uint8_t* snippet) override;

    // The bytes of a snippet enqueued for playback, kept until freeSnippet.
    void setSnippetData(std::shared_ptr<const std::vector<uint8_t>> data) { m_data = std::move(data); }
    // Main thread: queues the bytes for the next playback with a handler of
    // their own that keeps them.
    static void enqueueForPlayback(std::vector<uint8_t> bytes);

private:
    const uint8_t* m_header = nullptr;
    std::shared_ptr<const std::vector<uint8_t>> m_data;
};
