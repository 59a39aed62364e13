// Bindings of the module "stk" for WvIn, WaveLoop and WvOut, the registry of
// open writers and `rr_stk_detach`, which completes every open file.
#include <ctime>
#include <map>
#include <memory>
#include <string>

#include "ruru_env.h"
#include "ruru_errmsg.h"
#include "ruru_string.h"
#include "ruru_stk_record.h"
#include "ugen_stk_common.h"
#include "ugen_stk_import.h"
#include "ugen_stk_wvin.h"
#include "ugen_stk_wvout.h"

// Connects the file readers and the file writer to the language. The constructors place a `Reader`
// or `Writer` in the script object at these offsets, and the ticks and controls fetch it from
// there, doing nothing to it when there is none. A writer enters `g_wv` only once its file has
// opened and leaves it when the file closes, so the map holds the writers that `rr_stk_detach`
// must still complete. The string getters hand out one string object per field, whose text changes
// in place.
t_RRUINT WvIn_offset_data = RR_INVALID_OFFSET;
t_RRUINT WvOut_offset_data = RR_INVALID_OFFSET;

namespace {

using rr_stk::narrow;

// A reader (plain or looping) and the path string its getters hand out.
struct Reader {
    // Held through a pointer to the base class so that `WaveLoop_ctor` can put a looping reader in
    // its place.
    std::unique_ptr<rr_stk::WvIn> wave;
    Ruru_Owned_String path;
};

// A writer and its engine-side state.
struct Writer {
    rr_stk::WvOut out;
    Ruru_Owned_String filename;
    Ruru_Owned_String prefix;
    // Only decides whether ticks are written; the file stays open while this is off, so recording
    // can pause and go on in the same file.
    bool record = true;
};

// Writers with an open file, closed together at engine shutdown. Reached
// from the machine's thread while it runs and from the thread that ends the
// engine once it no longer ticks.
std::map<Writer*, Writer*> g_wv;

Reader* reader_of(Ruru_Object* self) { return rr_stk_object<Reader>(self, WvIn_offset_data); }
Writer* writer_of(Ruru_Object* self) { return rr_stk_object<Writer>(self, WvOut_offset_data); }

// --- WvIn and WaveLoop ---------------------------------------------------------------

void WvIn_ctor(Ruru_Object* self, void*, Ruru_VM_Shred* shred)
{
    Reader* r = rr_native_make<Reader>(self, WvIn_offset_data);
    r->wave = std::make_unique<rr_stk::WvIn>();
    r->path.make(shred);
}

// The looping reader takes the place of the plain one its parent made.
void WaveLoop_ctor(Ruru_Object* self, void*, Ruru_VM_Shred*)
{
    // Relies on the parent's constructor having made the `Reader` already; assigning the new
    // reader destroys the plain one.
    if (Reader* r = reader_of(self)) r->wave = std::make_unique<rr_stk::WaveLoop>();
}

void WvIn_dtor(Ruru_Object* self, Ruru_VM_Shred*) { rr_native_free<Reader>(self, WvIn_offset_data); }

bool WvIn_tick(Ruru_Object* self, SAMPLE, SAMPLE* out, Ruru_VM_Shred*)
{
    Reader* r = reader_of(self);
    // Without a loaded file the reader gives silence, and its `tick` is not called.
    if (!r || !r->wave->loaded) {
        *out = 0.0f;
        return true;
    }
    *out = static_cast<SAMPLE>(static_cast<double>(r->wave->tick()) * (1.0 / 32767.0));
    return true;
}

bool stk_pmsg(Ruru_Object*, const char*, void*, Ruru_VM_Shred*) { return true; }

void WvIn_ctrl_rate(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    // The caller gets back the value after narrowing to float, which can differ slightly from the
    // one passed in.
    const float rate = narrow(GET_NEXT_FLOAT(args));
    if (Reader* r = reader_of(self)) r->wave->setRate(rate);
    ret->v_float = rate;
}

void WvIn_cget_rate(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    if (Reader* r = reader_of(self)) ret->v_float = r->wave->rate;
}

void WvIn_ctrl_path(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    Ruru_String* name = GET_NEXT_STRING(args);
    Reader* r = reader_of(self);
    if (!r) return;
    const std::string text = name ? name->str : std::string();
    // Set before the file is opened and whatever comes of it, so the getter reports the path last
    // asked for, not proof of a loaded file. A null string counts as empty text.
    r->path.set(text);
    r->wave->openFile(text.c_str(), false, false, true);
    ret->v_string = r->path.object();
}

void WvIn_cget_path(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    if (Reader* r = reader_of(self)) ret->v_string = r->path.object();
}

void WvIn_reset(Ruru_Object* self, void*, Ruru_DL_Return*, Ruru_VM_Shred*)
{
    if (Reader* r = reader_of(self)) r->wave->reset();
}

// Null when the object has no reader or its reader is a plain one, so the loop controls do nothing
// in those cases.
rr_stk::WaveLoop* loop_of(Ruru_Object* self)
{
    Reader* r = reader_of(self);
    return r ? dynamic_cast<rr_stk::WaveLoop*>(r->wave.get()) : nullptr;
}

void WaveLoop_ctrl_freq(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    const float f = narrow(GET_NEXT_FLOAT(args));
    if (rr_stk::WaveLoop* w = loop_of(self)) {
        w->frequency = f;
        // One cycle is one pass through the file: at 44100 Hz, 1024 frames played at 220 Hz need a
        // step of 220 x 1024 / 44100, about 5.11 frames per sample. The size is that of the file
        // held at the time of the call.
        w->rate = f * static_cast<float>(w->file_size) / rr_stk::g_srate;
    }
    ret->v_float = f;
}

void WaveLoop_cget_freq(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    if (rr_stk::WaveLoop* w = loop_of(self)) ret->v_float = w->frequency;
}

void WaveLoop_ctrl_phase(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    const double cycles = GET_NEXT_FLOAT(args);
    // The cycles stay in double here, and the result is what `addPhase` returns.
    if (rr_stk::WaveLoop* w = loop_of(self)) ret->v_float = w->addPhase(cycles);
}

void WaveLoop_cget_phase(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    if (rr_stk::WaveLoop* w = loop_of(self)) ret->v_float = w->phase();
}

void WaveLoop_ctrl_phaseOffset(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    const float cycles = narrow(GET_NEXT_FLOAT(args));
    if (rr_stk::WaveLoop* w = loop_of(self)) {
        // Stored in frames, not cycles: 0.25 of a 1024-frame file is 256. The setter's result and
        // the getter are in frames too.
        w->phase_offset = cycles * static_cast<float>(w->file_size);
        ret->v_float = w->phase_offset;
    }
}

void WaveLoop_cget_phaseOffset(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    if (rr_stk::WaveLoop* w = loop_of(self)) ret->v_float = w->phase_offset;
}

// --- WvOut --------------------------------------------------------------------------

// Automatic names and given names longer than this are refused.
constexpr size_t k_longest_name = 1023;

void WvOut_ctor(Ruru_Object* self, void*, Ruru_VM_Shred* shred)
{
    Writer* w = rr_native_make<Writer>(self, WvOut_offset_data);
    w->filename.make(shred);
    // The prefix in use until a script sets its own; it matters only for automatic names.
    w->prefix.make(shred, "ruru-session");
}

// The single way a writer gives up its file while the engine runs: it closes the file, empties the
// name and leaves the registry. Erasing a writer that isn't registered has no effect, so it may be
// called with no file open.
void close_writer(Writer* w)
{
    w->out.closeFile();
    w->filename.set(std::string());
    g_wv.erase(w);
}

void WvOut_dtor(Ruru_Object* self, Ruru_VM_Shred*)
{
    // Must come before the `Writer` is freed; otherwise `g_wv` would keep a dangling pointer,
    // which `rr_stk_detach` would follow.
    if (Writer* w = writer_of(self)) close_writer(w);
    rr_native_free<Writer>(self, WvOut_offset_data);
}

bool WvOut_tick(Ruru_Object* self, SAMPLE in, SAMPLE* out, Ruru_VM_Shred*)
{
    Writer* w = writer_of(self);
    if (w && w->record) w->out.tick(in);
    *out = in;
    return true;
}

// "<prefix>(Sat Mar  7 21h05m09 2009)<ending>": the local time in the
// standard layout, its first two colons as h and m.
std::string automatic_name(const std::string& prefix, const char* ending)
{
    const std::time_t now = std::time(nullptr);
    char stamp[32] = {};
    std::tm local{};
    localtime_r(&now, &local);
    // The standard text is 24 characters followed by a line break; keeping 24 drops the break. If
    // the conversion fails, 24 spaces take its place and the colon searches below find nothing.
    std::string when = asctime_r(&local, stamp) ? std::string(stamp, 24) : std::string(24, ' ');
    const size_t first = when.find(':');
    if (first != std::string::npos) {
        when[first] = 'h';
        // Searching from `first` again is enough, since that place now holds an h: 21:05:09
        // becomes 21h05:09 and then 21h05m09.
        const size_t second = when.find(':', first);
        if (second != std::string::npos) when[second] = 'm';
    }
    // The closing parenthesis is part of `ending`, which is why only the opening one is added
    // here.
    return prefix + "(" + when + ending;
}

template <unsigned long Type>
void WvOut_ctrl_file(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    // Indexed by the file type code, so the order must follow those codes. Each used entry begins
    // with the parenthesis that closes the automatic name.
    static constexpr const char* k_endings[] = {"", ").raw", ").wav", ").snd", ").aiff", ").mat"};
    Ruru_String* given = GET_NEXT_STRING(args);
    Writer* w = writer_of(self);
    if (!w) return;
    // Set ahead of the early returns, so a refused or failed open also returns a string. It is the
    // object itself, so the changes made to its text below show in the result.
    ret->v_string = w->filename.object();
    const std::string s = given ? given->str : std::string();
    // The marker counts anywhere in the given text, and the rest of that text is then dropped in
    // favour of the automatic name.
    const std::string name =
        s.find("special:auto") != std::string::npos ? automatic_name(w->prefix.text(), k_endings[Type]) : s;
    // Checked before the current file is closed, so a refused name leaves a recording under way
    // untouched. A name of 1023 characters still passes; 1024 does not.
    if (name.size() > k_longest_name) {
        EM_printf("[ruru](via WvOut): file name too long (%zu characters, at most %zu): not opened\n", name.size(),
                  k_longest_name);
        return;
    }
    // The old file is completed before the new one is tried. If the new one fails to open, the
    // writer is left with no file, an empty name and no registry entry.
    close_writer(w);
    if (!w->out.openFile(name, 1, Type, rr_stk::WvOut::k_format_sint16)) return;
    // Takes the name from the writer, which is the one it actually opened, and not the text the
    // script gave.
    w->filename.set(w->out.filename());
    g_wv[w] = w;
}

void WvOut_cget_filename(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    if (Writer* w = writer_of(self)) ret->v_string = w->filename.object();
}

void WvOut_ctrl_record(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    // Any nonzero number turns recording on, and the result is then 1: passing 5 returns 1.
    const bool on = GET_NEXT_INT(args) != 0;
    if (Writer* w = writer_of(self)) w->record = on;
    ret->v_int = on ? 1 : 0;
}

void WvOut_cget_record(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    if (Writer* w = writer_of(self)) ret->v_int = w->record ? 1 : 0;
}

void WvOut_ctrl_closeFile(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    if (Writer* w = writer_of(self)) {
        close_writer(w);
        // Empty by now, because closing clears the name.
        ret->v_string = w->filename.object();
    }
}

void WvOut_ctrl_autoPrefix(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    Ruru_String* given = GET_NEXT_STRING(args);
    if (Writer* w = writer_of(self)) {
        // Affects only automatic names made later; an open file keeps its name.
        w->prefix.set(given ? given->str : std::string());
        ret->v_string = w->prefix.object();
    }
}

void WvOut_cget_autoPrefix(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    if (Writer* w = writer_of(self)) ret->v_string = w->prefix.object();
}

} // namespace

bool import_stk_wvin(Stk_Sink* env)
{
    Stk_Class c(env, stk_ugen_begin(env, "WvIn", "UGen", WvIn_ctor, WvIn_dtor, WvIn_tick, stk_pmsg));
    c.state("WvIn", &WvIn_offset_data)
        .mfun("float", "rate", WvIn_ctrl_rate, {{"float", "value"}})
        .mfun("float", "rate", WvIn_cget_rate)
        .mfun("string", "path", WvIn_ctrl_path, {{"string", "value"}})
        .mfun("string", "path", WvIn_cget_path)
        .mfun("void", "reset", WvIn_reset);
    return c.end();
}

bool import_stk_waveloop(Stk_Sink* env)
{
    // Registers no state and no destructor of its own: it shares the `Reader` of its parent WvIn,
    // whose destructor frees the looping reader as well.
    Stk_Class c(env, stk_ugen_begin(env, "WaveLoop", "WvIn", WaveLoop_ctor, nullptr, WvIn_tick, stk_pmsg));
    c.mfun("float", "freq", WaveLoop_ctrl_freq, {{"float", "value"}})
        .mfun("float", "freq", WaveLoop_cget_freq)
        .mfun("float", "addPhase", WaveLoop_ctrl_phase, {{"float", "value"}})
        .mfun("float", "addPhase", WaveLoop_cget_phase)
        .mfun("float", "addPhaseOffset", WaveLoop_ctrl_phaseOffset, {{"float", "value"}})
        .mfun("float", "addPhaseOffset", WaveLoop_cget_phaseOffset);
    return c.end();
}

bool import_stk_wvout(Stk_Sink* env)
{
    const Ruru_Name_Pairs value = {{"string", "value"}};
    Stk_Class c(env, stk_ugen_begin(env, "WvOut", "UGen", WvOut_ctor, WvOut_dtor, WvOut_tick, stk_pmsg));
    c.state("WvOut", &WvOut_offset_data)
        .mfun("string", "matFilename", WvOut_ctrl_file<rr_stk::WvOut::k_mat>, value)
        .mfun("string", "sndFilename", WvOut_ctrl_file<rr_stk::WvOut::k_snd>, value)
        .mfun("string", "wavFilename", WvOut_ctrl_file<rr_stk::WvOut::k_wav>, value)
        .mfun("string", "rawFilename", WvOut_ctrl_file<rr_stk::WvOut::k_raw>, value)
        .mfun("string", "aifFilename", WvOut_ctrl_file<rr_stk::WvOut::k_aif>, value)
        .mfun("string", "filename", WvOut_cget_filename)
        .mfun("int", "record", WvOut_ctrl_record, {{"int", "value"}})
        .mfun("int", "record", WvOut_cget_record)
        .mfun("string", "closeFile", WvOut_ctrl_closeFile, value)
        .mfun("string", "closeFile", WvOut_ctrl_closeFile)
        .mfun("string", "autoPrefix", WvOut_ctrl_autoPrefix, value)
        .mfun("string", "autoPrefix", WvOut_cget_autoPrefix);
    return c.end();
}

extern "C" __attribute__((visibility("default"))) bool rr_stk_detach()
{
    // Does not use `close_writer`, which erases from `g_wv` and would invalidate the iterator of
    // this loop. The map is cleared in one go afterwards; the writers themselves stay alive, and
    // their destructors later find nothing to erase.
    for (auto& [writer, same] : g_wv) {
        writer->out.closeFile();
        writer->filename.set(std::string());
    }
    g_wv.clear();
    return true;
}

// Async-signal-safe: the header of every open file made right for the data
// in it, for a process that ends without closing them.
extern "C" __attribute__((visibility("default"))) void rr_stk_complete_headers() { rr_stk::complete_open_headers(); }

// How many writers have a file open (for tests of the registry).
extern "C" __attribute__((visibility("default"))) unsigned long rr_stk_open_writers() { return g_wv.size(); }
