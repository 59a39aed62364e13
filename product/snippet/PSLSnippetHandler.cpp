// The product's snippet handler: checks and writes the product header and
// converts frames to and from PSLSnippetFrame engine objects.
#include "PSLSnippetHandler.h"

#include "PSLSnippet.h"
#include "PSLSnippetCodec.h"
#include "TQLog.h"
#include "TarvoVCR.h"
#include "TarvoVCRUploader.h"
#include "ruru_native_call.h"
#include "ruru_oo.h"
#include "ruru_type.h"

using namespace psl_snippet;

namespace {

// Only objects of class PSLSnippetFrame (or a subclass) have its members;
// any other SnippetFrame is refused rather than read out of bounds.
const PSLSnippet::FrameClass* frame_class_of(Ruru_Object* object)
{
    const PSLSnippet::FrameClass& fc = PSLSnippet::frameClass();
    // A null type means the engine class has not been imported, so its offsets cannot be used yet.
    if (!object || !fc.type || !isa(object->type_ref, fc.type)) return nullptr;
    return &fc;
}

} // namespace

int PSLSnippetHandler::type() { return kHandlerType; }
int PSLSnippetHandler::headerSize() { return static_cast<int>(kHeaderSize); }
int PSLSnippetHandler::frameSize() { return static_cast<int>(kFrameSize); }

bool PSLSnippetHandler::setHeader(const uint8_t* snippet)
{
    // Only the pointer is kept, so the buffer must outlive its use here; freeSnippet clears it.
    m_header = snippet;
    const uint8_t major = header_major_version(snippet);
    // The major version alone decides: 1 is accepted whatever the minor version, while 2 is logged
    // as 0x02 and refused.
    if (major == kMajorVersion) return true;
    TQ_logf("PSLSnippetHandler::setHeader: psl_major_version unsupported (0x%02hhX)\n", major);
    return false;
}

bool PSLSnippetHandler::frameToRuruObject(const uint8_t* frame, Ruru_Object* object)
{
    const PSLSnippet::FrameClass* fc = frame_class_of(object);
    if (!fc) return false;
    // For example, time bytes 125 and 0 give 125 * 0.016 = 2 seconds, and pitch bytes 60 and 128
    // give 60.5.
    const FrameValues v = decode_frame(frame);
    rr_set_member_float(object, fc->timeOffset, v.timeOffset);
    rr_set_member_float(object, fc->breath, v.breath);
    rr_set_member_float(object, fc->pitch, v.pitch);
    rr_set_member_float(object, fc->accX, v.accX);
    rr_set_member_float(object, fc->accY, v.accY);
    return true;
}

bool PSLSnippetHandler::ruruObjectToFrame(Ruru_Object* object, uint8_t* frame)
{
    const PSLSnippet::FrameClass* fc = frame_class_of(object);
    // Refused before anything is written, so the caller's frame bytes stay as they were.
    if (!fc) return false;
    FrameValues v;
    v.timeOffset = rr_member_float(object, fc->timeOffset);
    v.breath = rr_member_float(object, fc->breath);
    v.pitch = rr_member_float(object, fc->pitch);
    v.accX = rr_member_float(object, fc->accX);
    v.accY = rr_member_float(object, fc->accY);
    encode_frame(v, frame);
    return true;
}

bool PSLSnippetHandler::getHeader(uint8_t* snippet)
{
    // The song id is read at this moment, so setCurrentSongId must be called before the header is
    // written.
    write_header(snippet, PSLSnippet::getCurrentSongId());
    return true;
}

bool PSLSnippetHandler::uploadSnippet()
{
    TarvoVCRUploader::defaultInstance().prepareForUploadInBackground();
    // True says that preparation was requested, not that an upload succeeded.
    return true;
}

void PSLSnippetHandler::freeSnippet(const uint8_t*)
{
    m_header = nullptr;
    // This drops the handler's share of the bytes; they are freed when no other owner is left.
    m_data.reset();
}

void PSLSnippetHandler::enqueueForPlayback(std::vector<uint8_t> bytes)
{
    // enqueueSnippet gets a raw pointer into these bytes, and the local share ends with this
    // function. The handler is therefore given a share as well, before it is moved into the queue.
    auto data = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
    auto handler = std::make_unique<PSLSnippetHandler>();
    handler->setSnippetData(data);
    TarvoVCR::defaultInstance().enqueueSnippet(data->data(), data->size(), std::move(handler));
}
