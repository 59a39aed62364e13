// The product's engine functions: TQIgn.getPetalState and the class
// PetalSlidehornPortal with its static functions and shared variables. They
// run on the audio render thread and hand their events to the bridge's
// queue without waiting.
#include <cstdio>

#include "PSLRuruBridge.h"
#include "TQLog.h"
#include "TQMediaClock.h"
#include "ruru_dl.h"
#include "ruru_env.h"
#include "ruru_native_class.h"

// Lets engine programs and the application exchange state in both directions. Queries load the
// bridge's values into RETURN, with a fixed fallback when no bridge exists. Reports read their
// arguments, fill an Event and pass it through post to the bridge, which marks it with the running
// activity. The registerer binds the functions by name and signature and exposes four of these
// five globals by address; g_psl_activityCount is not bound, and programs set it through
// activityStarted.
int64_t g_psl_command = kPSLCommandNone;
int64_t g_psl_commandCount = 0;
int64_t g_psl_activityCount = -1;
int64_t g_psl_vcrWasCancelled = 0;
double g_psl_energy = 0.0;

namespace {

PSLRuruBridge* bridge() { return PSLRuruBridge::instance(); }

// Drops the event when no bridge exists, so a program may report at any time. Callers start from
// e{}, so fields they don't set arrive as zero.
void post(PSLRuruBridge::Event e)
{
    if (PSLRuruBridge* b = bridge()) b->postEvent(e);
}

void psl_getPetalState(void*, Ruru_DL_Return* RETURN, Ruru_VM_Shred*)
{
    PSLRuruBridge* b = bridge();
    RETURN->v_float = b ? b->currentPetalState.load() : 0.0;
}

void psl_newMusicBoxNote(void* ARGS, Ruru_DL_Return*, Ruru_VM_Shred*)
{
    // Each GET_NEXT read moves ARGS on, so the reads must keep the order and types of the
    // signature registered in addRuruFunctions.
    t_RRINT pitch = GET_NEXT_INT(ARGS);
    double onset = GET_NEXT_FLOAT(ARGS);
    PSLRuruBridge::Event e{};
    e.kind = PSLRuruBridge::EventKind::MusicBoxNote;
    e.i = pitch;
    e.a = static_cast<float>(onset);
    // Taken when the program raises the note, so the wait for delivery on the main thread does not
    // shift it.
    e.time = getCurrentMediaTime();
    post(e);
}

void psl_resetMelody(void*, Ruru_DL_Return*, Ruru_VM_Shred*)
{
    PSLRuruBridge::Event e{};
    e.kind = PSLRuruBridge::EventKind::ResetMelody;
    e.time = getCurrentMediaTime();
    post(e);
}

void psl_newMelodyNote(void* ARGS, Ruru_DL_Return*, Ruru_VM_Shred*)
{
    double state = GET_NEXT_FLOAT(ARGS);
    double onset = GET_NEXT_FLOAT(ARGS);
    double duration = GET_NEXT_FLOAT(ARGS);
    t_RRINT display_octave = GET_NEXT_INT(ARGS);
    // Converted before queuing: the event carries the finished pitch in a and its octave in i, not
    // the raw state.
    PSLMelodyPitch m = psl_melody_pitch(static_cast<float>(state), display_octave);
    PSLRuruBridge::Event e{};
    e.kind = PSLRuruBridge::EventKind::MelodyNote;
    e.a = m.pitch;
    e.i = m.octave;
    e.b = static_cast<float>(onset);
    e.c = static_cast<float>(duration);
    post(e);
}

void psl_previewEnded(void*, Ruru_DL_Return*, Ruru_VM_Shred*)
{
    PSLRuruBridge::Event e{};
    e.kind = PSLRuruBridge::EventKind::PreviewEnded;
    // The zero left by e{} would name the activity of count 0, so the unknown one needs an
    // explicit -1.
    e.i = -1;
    post(e);
}

// The programs have taken up the command of that count: what they raise
// from now on belongs to its activity.
void psl_activityStarted(void* ARGS, Ruru_DL_Return*, Ruru_VM_Shred*)
{
    t_RRINT count = GET_NEXT_INT(ARGS);
    // Keeping the low 31 bits makes the count fit an event's int32_t without turning negative:
    // 2147483653 (0x80000005) becomes 5. The relaxed store is indivisible but orders no other
    // memory.
    __atomic_store_n(&g_psl_activityCount, count < 0 ? int64_t(-1) : int64_t(count & 0x7fffffff), __ATOMIC_RELAXED);
}

// previewEnded for the activity that the command of that count started.
void psl_activityEnded(void* ARGS, Ruru_DL_Return*, Ruru_VM_Shred*)
{
    t_RRINT count = GET_NEXT_INT(ARGS);
    PSLRuruBridge::Event e{};
    e.kind = PSLRuruBridge::EventKind::PreviewEnded;
    // Masked as in activityStarted, so one command gives the same number in both. Without the
    // mask, 4294967295 would narrow to -1 and read as unknown; with it the result is 2147483647.
    e.i = count < 0 ? -1 : static_cast<int32_t>(count & 0x7fffffff);
    post(e);
}

void psl_topValveState(void*, Ruru_DL_Return* RETURN, Ruru_VM_Shred*)
{
    PSLRuruBridge* b = bridge();
    RETURN->v_int = b ? b->topValveState.load() : 0;
}

void psl_bottomValveState(void*, Ruru_DL_Return* RETURN, Ruru_VM_Shred*)
{
    PSLRuruBridge* b = bridge();
    RETURN->v_int = b ? b->bottomValveState.load() : 0;
}

void psl_root(void*, Ruru_DL_Return* RETURN, Ruru_VM_Shred*)
{
    PSLRuruBridge* b = bridge();
    // Registered as a float, so the unsigned root is widened and returned in v_float.
    RETURN->v_float = b ? static_cast<double>(b->root()) : 60.0;
}

void psl_touchMode(void*, Ruru_DL_Return* RETURN, Ruru_VM_Shred*)
{
    PSLRuruBridge* b = bridge();
    RETURN->v_int = b ? static_cast<t_RRINT>(b->touchMode()) : 0;
}

void psl_touchOn(void*, Ruru_DL_Return* RETURN, Ruru_VM_Shred*)
{
    PSLRuruBridge* b = bridge();
    // The && binds before the ?:, so a missing bridge reads as touch off.
    RETURN->v_int = b && b->touchOn.load() ? 1 : 0;
}

void psl_playbackNotePitch(void* ARGS, Ruru_DL_Return*, Ruru_VM_Shred*)
{
    double pitch = GET_NEXT_FLOAT(ARGS);
    PSLRuruBridge::Event e{};
    e.kind = PSLRuruBridge::EventKind::SnippetNotePitch;
    e.a = static_cast<float>(pitch);
    post(e);
}

void psl_playbackNoteOff(void*, Ruru_DL_Return*, Ruru_VM_Shred*)
{
    PSLRuruBridge::Event e{};
    e.kind = PSLRuruBridge::EventKind::SnippetNoteOff;
    post(e);
}

// Returns false so that a caller can log and fail in one statement.
bool import_error()
{
    TQ_tell("class import error (PetalSlidehorn)!");
    return false;
}

} // namespace

bool PSLRuruFunctionsRegisterer::addRuruFunctions(Ruru_Env* env)
{
    // No class of its own is open: this becomes a static function of TQIgn.
    Ruru_DL_Func* petal = make_new_sfun("float", "getPetalState", psl_getPetalState);
    // The result is kept so that the descriptor is deleted whether or not the import succeeded.
    bool ok = type_engine_import_sfun(env, petal);
    delete petal;
    if (!ok) return import_error();

    Ruru_Type* portal =
        type_engine_import_class_begin(env, "PetalSlidehornPortal", "Object", env->global(), nullptr, nullptr);
    if (!portal) return false;
    Ruru_Class_Import c(env, portal);
    // These names and argument lists are what programs call; changing one means changing the reads
    // in its function too.
    c.sfun("void", "newMusicBoxNote", psl_newMusicBoxNote, {{"int", "pitch"}, {"float", "onset"}})
        .sfun("void", "resetMelody", psl_resetMelody)
        .sfun("void", "newMelodyNote", psl_newMelodyNote,
              {{"float", "state"}, {"float", "onset"}, {"float", "duration"}, {"int", "display_octave"}})
        .sfun("void", "previewEnded", psl_previewEnded)
        .sfun("void", "activityStarted", psl_activityStarted, {{"int", "command_count"}})
        .sfun("void", "activityEnded", psl_activityEnded, {{"int", "command_count"}})
        .sfun("int", "topValveState", psl_topValveState)
        .sfun("int", "bottomValveState", psl_bottomValveState)
        .sfun("float", "root", psl_root)
        .sfun("int", "touchMode", psl_touchMode)
        .sfun("int", "touchOn", psl_touchOn)
        .sfun("void", "playbackNotePitch", psl_playbackNotePitch, {{"float", "pitch"}})
        .sfun("void", "playbackNoteOff", psl_playbackNoteOff)
        .svar("int", "command", &g_psl_command, false)
        .svar("int", "commandCount", &g_psl_commandCount, false)
        .svar("int", "vcrWasCancelled", &g_psl_vcrWasCancelled, false)
        .svar("float", "energy", &g_psl_energy, false);
    if (!c.end()) return import_error();
    return true;
}
