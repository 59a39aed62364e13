// The product's snippet state and set-up, and its engine classes
// PSLSnippetHeader and PSLSnippetFrame (with PSLSnippetFrame.make).
#include "PSLSnippet.h"

#include <atomic>
#include <memory>
#include <mutex>

#include "PSLSnippetCodec.h"
#include "PSLSnippetHandler.h"
#include "TarkeBox.h"
#include "TarvoVCR.h"
#include "TarvoVCRUploader.h"
#include "Tarvo_Integration.h"
#include "ruru_native_class.h"

namespace {

// Each id is atomic by itself, so threads can read and write it without a lock, but the two are
// not updated together. Both read 0 until set.
std::atomic<uint32_t> g_current_song_id{0};
std::atomic<int32_t> g_last_performance_id{0};
PSLSnippet::FrameClass g_frame_class;
// Engine storage of PSLSnippetFrame.maxOffset.
double pslsnippetframe_maxOffset = psl_snippet::kMaxOffset;

void pslsnippetframe_make(void* ARGS, Ruru_DL_Return* RETURN, Ruru_VM_Shred*)
{
    // Arguments are taken off ARGS in the order the sfun declaration lists them: the frame, then
    // five floats. Changing one list means changing the other.
    Ruru_Object* frame = GET_NEXT_OBJECT(ARGS);
    double values[5];
    for (double& v : values) v = GET_NEXT_FLOAT(ARGS);
    // The frame passed in is also the result, so a script can use it directly in an expression. It
    // is set before the null test, so a null frame returns null and nothing is written.
    RETURN->v_object = frame;
    if (!frame) return;
    const PSLSnippet::FrameClass& fc = g_frame_class;
    rr_set_member_float(frame, fc.timeOffset, values[0]);
    rr_set_member_float(frame, fc.breath, values[1]);
    rr_set_member_float(frame, fc.pitch, values[2]);
    rr_set_member_float(frame, fc.accX, values[3]);
    rr_set_member_float(frame, fc.accY, values[4]);
}

class PSLSnippetRuruQuery : public ITQRuruFunctionsRegisterer
{
public:
    bool addRuruFunctions(Ruru_Env* env) override
    {
        {
            // The inner block ends the header class's import object before the frame class is
            // begun.
            Ruru_Class_Import c(env, rr_class_begin(env, "PSLSnippetHeader", "SnippetHeader", nullptr, nullptr));
            if (!c.end()) return false;
        }
        // The offsets are collected in a local and copied to g_frame_class only after end()
        // succeeds. After a failed first import the shared type therefore stays null, and
        // PSLSnippetHandler refuses frames instead of using half-set offsets.
        PSLSnippet::FrameClass fc;
        Ruru_Class_Import c(env, rr_class_begin(env, "PSLSnippetFrame", "SnippetFrame", nullptr, nullptr));
        c.mvar("float", "timeOffset", &fc.timeOffset)
            .mvar("float", "breath", &fc.breath)
            .mvar("float", "pitch", &fc.pitch)
            .mvar("float", "accX", &fc.accX)
            .mvar("float", "accY", &fc.accY)
            .svar("float", "maxOffset", &pslsnippetframe_maxOffset, false)
            .sfun("PSLSnippetFrame", "make", pslsnippetframe_make,
                  {{"PSLSnippetFrame", "frame"},
                   {"float", "timeOffset"},
                   {"float", "breath"},
                   {"float", "pitch"},
                   {"float", "accX"},
                   {"float", "accY"}});
        fc.type = c.type();
        if (!c.end()) return false;
        g_frame_class = fc;
        return true;
    }
};

} // namespace

void PSLSnippet::enable()
{
    static std::once_flag once;
    // call_once makes repeated calls harmless, and a thread arriving during the set-up waits until
    // it is finished.
    std::call_once(once, [] {
        TarvoVCR::enable();
        TarkeBox::enable();
        // The product's classes name SnippetHeader and SnippetFrame as their parents, so their
        // query is added after TarvoVCR's own set-up.
        TarvoVCR::add_ruru_external_query(std::make_unique<PSLSnippetRuruQuery>());
        TarvoVCR::defaultInstance().setHandler(std::make_unique<PSLSnippetHandler>());
        TarvoVCRUploader::defaultInstance().start();
    });
}

void PSLSnippet::setCurrentSongId(uint32_t songId) { g_current_song_id.store(songId); }
uint32_t PSLSnippet::getCurrentSongId() { return g_current_song_id.load(); }
int32_t PSLSnippet::getLastPerformanceId() { return g_last_performance_id.load(); }
void PSLSnippet::setLastPerformanceId(int32_t performanceId) { g_last_performance_id.store(performanceId); }

// Check that type is not null before using the offsets; they mean nothing until the import has
// filled them.
const PSLSnippet::FrameClass& PSLSnippet::frameClass() { return g_frame_class; }
