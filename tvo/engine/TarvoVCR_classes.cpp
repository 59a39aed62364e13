// The engine classes of the snippet recorder: SnippetHeader, SnippetFrame and
// TarvoVCR, whose objects all work on the one recorder, followed by the
// queries the product adds (its header and frame classes).
#include <memory>
#include <mutex>
#include <vector>

#include "TarvoVCR.h"
#include "Tarvo_Integration.h"
#include "ruru_native_class.h"

namespace {

// A function-local static is built on its first call, so a query may be added even while other
// files' static objects are still being constructed.
std::vector<std::unique_ptr<ITQRuruFunctionsRegisterer>>& external_queries()
{
    static std::vector<std::unique_ptr<ITQRuruFunctionsRegisterer>> queries;
    return queries;
}

TarvoVCR& vcr() { return TarvoVCR::defaultInstance(); }

void tarvovcr_startRecording(Ruru_Object*, void*, Ruru_DL_Return*, Ruru_VM_Shred*) { vcr().startRecording(); }
void tarvovcr_startPlayback(Ruru_Object*, void*, Ruru_DL_Return*, Ruru_VM_Shred*) { vcr().startPlayback(); }

void tarvovcr_stop(Ruru_Object*, void* ARGS, Ruru_DL_Return*, Ruru_VM_Shred*)
{
    // Any nonzero cancel makes stop return without handing the recording over; 0 lets it pass to
    // the uploader.
    t_RRINT cancel = GET_NEXT_INT(ARGS);
    vcr().stop(cancel != 0);
}

void tarvovcr_header(Ruru_Object*, void* ARGS, Ruru_DL_Return* RETURN, Ruru_VM_Shred*)
{
    Ruru_Object* h = GET_NEXT_OBJECT(ARGS);
    RETURN->v_int = vcr().header(h);
}

void tarvovcr_next(Ruru_Object*, void* ARGS, Ruru_DL_Return* RETURN, Ruru_VM_Shred*)
{
    Ruru_Object* f = GET_NEXT_OBJECT(ARGS);
    // The program gets 0 when no frame was recorded or none is left to play, so a playback loop
    // can end on it.
    RETURN->v_int = vcr().next(f);
}

class TQSnippetRuruQuery : public ITQRuruFunctionsRegisterer
{
public:
    bool addRuruFunctions(Ruru_Env* env) override
    {
        {
            // Stays invalid until the import fills it in. The recorder gets it only after end()
            // succeeds, and while its own copy is invalid, header() skips reading the duration.
            t_RRUINT duration = RR_INVALID_OFFSET;
            Ruru_Class_Import c(env, rr_class_begin(env, "SnippetHeader", "Object", nullptr, nullptr));
            c.mvar("float", "duration", &duration);
            if (!c.end()) return false;
            TarvoVCR::setHeaderDurationOffset(duration);
        }
        {
            Ruru_Class_Import c(env, rr_class_begin(env, "SnippetFrame", "Object", nullptr, nullptr));
            if (!c.end()) return false;
        }
        {
            // Imported last because the signatures of header and next name SnippetHeader and
            // SnippetFrame.
            Ruru_Class_Import c(env, rr_class_begin(env, "TarvoVCR", "Object", nullptr, nullptr));
            c.mfun("void", "startRecording", tarvovcr_startRecording)
                .mfun("void", "startPlayback", tarvovcr_startPlayback)
                .mfun("void", "stop", tarvovcr_stop, {{"int", "cancel"}})
                .mfun("int", "header", tarvovcr_header, {{"SnippetHeader", "h"}})
                .mfun("int", "next", tarvovcr_next, {{"SnippetFrame", "f"}});
            if (!c.end()) return false;
        }
        // Each query runs while all earlier ones succeeded and is gone after its turn.
        std::vector<std::unique_ptr<ITQRuruFunctionsRegisterer>> queries;
        // Swapping empties the shared list before the loop, so a query that adds another cannot
        // disturb the iteration; the added one stays in the shared list and is not run here.
        queries.swap(external_queries());
        bool ok = true;
        for (auto& query : queries) {
            if (ok) ok = query->addRuruFunctions(env);
            query.reset();
        }
        return ok;
    }
};

} // namespace

void TarvoVCR::enable()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Static because the registry keeps only the raw pointer and runs it later, after enable
        // has returned. call_once keeps repeated calls from registering the same classes again.
        static TQSnippetRuruQuery query;
        Tarvo_Integration::instance().add_ruru_function_registerer(&query);
    });
}

void TarvoVCR::add_ruru_external_query(std::unique_ptr<ITQRuruFunctionsRegisterer> query)
{
    external_queries().push_back(std::move(query));
}
