// Fuzz entry: arbitrary bytes as a snippet enqueued for playback with the
// product's handler, loaded by the player and played to the end, so that every
// byte the checks let through is read.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "PSLSnippetCodec.h"
#include "PSLSnippetHandler.h"
#include "TQLog.h"
#include "TarvoVCR.h"

namespace {

// The product's handler, with frames decoded without an engine object.
class DecodingHandler : public PSLSnippetHandler
{
public:
    bool frameToRuruObject(const uint8_t* frame, Ruru_Object*) override
    {
        psl_snippet::FrameValues v = psl_snippet::decode_frame(frame);
        sum += v.timeOffset + v.breath + v.pitch + v.accX + v.accY;
        return true;
    }
    double sum = 0.0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool quiet = [] {
        TQLog::sharedTQLog().setConsole(nullptr);
        return true;
    }();
    (void)quiet;
    // Exactly `size` bytes on the heap, so a read past the end is caught.
    auto bytes = std::make_shared<const std::vector<uint8_t>>(data, data + size);
    auto handler = std::make_unique<DecodingHandler>();
    handler->setSnippetData(bytes);
    TarvoVCR vcr;
    vcr.enqueueSnippet(bytes->data(), bytes->size(), std::move(handler));
    vcr.startPlayback();
    size_t played = 0;
    while (vcr.next(nullptr)) played++;
    return played > vcr.frameCount() ? 1 : 0;
}
