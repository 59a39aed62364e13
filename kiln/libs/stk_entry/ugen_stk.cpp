// Module "stk" in the engine: the classes registered from the table made at
// build time, each callback a forwarder to the toolkit library's own, which
// is opened (with the toolkit and its libraries) when the first one runs.
#include "ugen_stk.h"

#include <dlfcn.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "ruru_dl.h"
#include "ruru_env.h"
#include "ruru_errmsg.h"
#include "ruru_instr.h"
#include "ruru_native_class.h"
#include "ruru_stk_record.h"
#include "ugen_stk_table.h"

namespace {

constexpr size_t count_of(Stk_Step::Kind kind)
{
    size_t n = 0;
    for (const Stk_Step& step : k_stk_steps) n += step.kind == kind ? 1 : 0;
    return n;
}

constexpr size_t k_classes = count_of(Stk_Step::k_ugen);
constexpr size_t k_states = count_of(Stk_Step::k_state);
constexpr size_t k_mfuns = count_of(Stk_Step::k_mfun);

// The library's callbacks, in table order, once it is open.
struct Library_Calls {
    std::array<f_ctor, k_classes> ctor{};
    std::array<f_dtor, k_classes> dtor{};
    std::array<f_tick, k_classes> tick{};
    std::array<f_pmsg, k_classes> pmsg{};
    std::array<f_mfun, k_mfuns> mfun{};
    f_rr_stk_record record = nullptr;
    f_rr_stk_start start = nullptr;
    f_rr_stk_detach detach = nullptr;
    f_rr_stk_open_writers open_writers = nullptr;
    f_rr_stk_complete_headers complete_headers = nullptr;
};

Library_Calls g_calls;
std::atomic<bool> g_open{false};
std::mutex g_open_mutex;
// What the engine registered last: the state members' offsets and the last
// rate given (the library takes it when it opens).
std::array<t_RRUINT, k_states> g_offsets;
float g_srate = 0;

// Why the library could not be opened, told on the standard error stream.
void cannot_open(const char* why)
{
    EM_printf("[ruru]: cannot open the toolkit library '%s': %s\n", RR_STK_LIBRARY, why);
}

// Takes the library's callbacks from its record, checking each step against
// the table, and gives each state member the offset the engine registered
// (as it is told, so the bindings may copy one while they tell the rest).
class Library_Binder : public Stk_Sink {
public:
    void ugen(const char* name, const char*, f_ctor ctor, f_dtor dtor, f_tick tick, f_pmsg pmsg, t_RRUINT,
              t_RRUINT) override
    {
        expect(Stk_Step::k_ugen, name);
        // Once open, the callbacks are read by running objects: taken only once.
        if (g_open.load(std::memory_order_acquire)) return;
        g_calls.ctor[m_class] = ctor;
        g_calls.dtor[m_class] = dtor;
        g_calls.tick[m_class] = tick;
        g_calls.pmsg[m_class++] = pmsg;
    }
    void state(const char* prefix, t_RRUINT* offset) override
    {
        expect(Stk_Step::k_state, prefix);
        *offset = g_offsets[m_state++];
    }
    void mfun(const char*, const char* name, f_mfun f, std::initializer_list<std::pair<const char*, const char*>>) override
    {
        expect(Stk_Step::k_mfun, name);
        if (!g_open.load(std::memory_order_acquire)) g_calls.mfun[m_mfun++] = f;
    }
    void end() override { expect(Stk_Step::k_end, nullptr); }

    // False when a step was not the table's (told once).
    bool ok() const { return m_ok; }

private:
    void expect(Stk_Step::Kind kind, const char* name)
    {
        const size_t at = m_step++;
        const Stk_Step* step = at < std::size(k_stk_steps) && k_stk_steps[at].kind == kind ? &k_stk_steps[at] : nullptr;
        const char* table_name = step ? (kind == Stk_Step::k_mfun ? step->second : step->first) : nullptr;
        if (step && (!name || std::strcmp(name, table_name) == 0)) return;
        if (m_ok) cannot_open("its classes are not the table's");
        m_ok = false;
    }

    size_t m_step = 0, m_class = 0, m_state = 0, m_mfun = 0;
    bool m_ok = true;
};

// The library's callbacks and offsets follow the engine's last registration;
// its rate becomes `rate` (0 keeps the module's). False, said why, when the
// library's record is not the table's.
bool hand_over_registration(float rate)
{
    Library_Binder binder;
    if (!g_calls.record(&binder)) {
        cannot_open("its record failed");
        return false;
    }
    if (!binder.ok()) return false;
    g_calls.start(rate);
    return true;
}

// Opens the library, or says why it cannot: a library that does not open
// (missing, or no room to map it) leaves the module without its objects,
// not the engine without its other programs. Tried again by the next
// object made.
bool open_library()
{
    std::lock_guard<std::mutex> lock(g_open_mutex);
    if (g_open.load(std::memory_order_relaxed)) return true;
    void* lib = dlopen(RR_STK_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        cannot_open(dlerror());
        return false;
    }
    Library_Calls taken = g_calls;
    taken.record = reinterpret_cast<f_rr_stk_record>(dlsym(lib, RR_STK_RECORD));
    taken.start = reinterpret_cast<f_rr_stk_start>(dlsym(lib, RR_STK_START));
    taken.detach = reinterpret_cast<f_rr_stk_detach>(dlsym(lib, RR_STK_DETACH));
    taken.open_writers = reinterpret_cast<f_rr_stk_open_writers>(dlsym(lib, RR_STK_OPEN_WRITERS));
    taken.complete_headers = reinterpret_cast<f_rr_stk_complete_headers>(dlsym(lib, RR_STK_COMPLETE_HEADERS));
    if (!taken.record || !taken.start || !taken.detach || !taken.open_writers || !taken.complete_headers) {
        cannot_open("an entry point is missing");
        dlclose(lib);
        return false;
    }
    g_calls = taken;
    if (!hand_over_registration(g_srate)) {
        g_calls = Library_Calls{};
        dlclose(lib);
        return false;
    }
    g_open.store(true, std::memory_order_release);
    return true;
}

inline bool is_open() { return g_open.load(std::memory_order_acquire); }

// The first object of the module opens the library. When it cannot, the
// object is not made: the shred that asked for it ends, and the others go on.
template <size_t I>
void ctor_call(Ruru_Object* self, void* args, Ruru_VM_Shred* shred)
{
    if (is_open() || open_library()) return g_calls.ctor[I](self, args, shred);
    if (shred) rr_end_shred(shred);
}
// An object whose constructor could not run has nothing to destroy, tick
// or be asked: without the library, these do nothing.
template <size_t I>
void dtor_call(Ruru_Object* self, Ruru_VM_Shred* shred)
{
    if (is_open()) g_calls.dtor[I](self, shred);
}
template <size_t I>
bool tick_call(Ruru_Object* self, SAMPLE in, SAMPLE* out, Ruru_VM_Shred* shred)
{
    return is_open() && g_calls.tick[I](self, in, out, shred);
}
template <size_t I>
bool pmsg_call(Ruru_Object* self, const char* msg, void* args, Ruru_VM_Shred* shred)
{
    return is_open() && g_calls.pmsg[I](self, msg, args, shred);
}
template <size_t I>
void mfun_call(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred* shred)
{
    if (is_open()) g_calls.mfun[I](self, args, ret, shred);
}

// The forwarders, one of each kind per class and one per member function.
template <size_t... I>
struct Forwarders {
    static constexpr f_ctor ctor[] = {&ctor_call<I>...};
    static constexpr f_dtor dtor[] = {&dtor_call<I>...};
    static constexpr f_tick tick[] = {&tick_call<I>...};
    static constexpr f_pmsg pmsg[] = {&pmsg_call<I>...};
    static constexpr f_mfun mfun[] = {&mfun_call<I>...};
};
template <size_t... I>
constexpr Forwarders<I...> forwarders(std::index_sequence<I...>)
{
    return {};
}
using Class_Calls = decltype(forwarders(std::make_index_sequence<k_classes>()));
using Mfun_Calls = decltype(forwarders(std::make_index_sequence<k_mfuns>()));

// Registers the table's classes, each step as the bindings would.
bool register_table(Ruru_Env* env)
{
    size_t cls = 0, state = 0, mfun = 0;
    for (size_t i = 0; i < std::size(k_stk_steps);) {
        const Stk_Step& open = k_stk_steps[i++];
        const size_t c = cls++;
        Ruru_Class_Import import(env, rr_ugen_begin(env, open.first, open.second,
                                                    open.ctor ? Class_Calls::ctor[c] : nullptr,
                                                    open.dtor ? Class_Calls::dtor[c] : nullptr,
                                                    open.tick ? Class_Calls::tick[c] : nullptr,
                                                    open.pmsg ? Class_Calls::pmsg[c] : nullptr, open.ins, open.outs));
        for (; k_stk_steps[i].kind != Stk_Step::k_end; i++) {
            const Stk_Step& step = k_stk_steps[i];
            if (step.kind == Stk_Step::k_state) {
                import.state(step.first, &g_offsets[state++]);
                continue;
            }
            Ruru_DL_Func* f = make_new_mfun(step.first, step.second, Mfun_Calls::mfun[mfun++]);
            for (size_t a = 0; a < step.arg_count; a++)
                f->add_arg(k_stk_args[step.arg_at + a].type, k_stk_args[step.arg_at + a].name);
            const bool imported = import.ok() && type_engine_import_mfun(env, f);
            delete f;
            if (!imported) return false;
        }
        i++;
        if (!import.end()) return false;
    }
    return true;
}

} // namespace

t_RRUINT stk_query(Ruru_DL_Query* query)
{
    query->setname(query, "STK");
    const float rate = static_cast<float>(query->srate);
    if (rate > 0) g_srate = rate;
    if (!register_table(Ruru_Env::instance())) return 0;
    if (g_open.load(std::memory_order_acquire)) return hand_over_registration(rate) ? 1 : 0;
    // A process that already has the library (linked with it) binds it now.
    if (dlopen(RR_STK_LIBRARY, RTLD_NOW | RTLD_NOLOAD)) open_library();
    return 1;
}

bool stk_detach(unsigned long, void*)
{
    EM_log(RR_LOG_INFO, "(via STK): detaching file handles...");
    return !g_open.load(std::memory_order_acquire) || g_calls.detach();
}

size_t stk_open_writers() { return g_open.load(std::memory_order_acquire) ? g_calls.open_writers() : 0; }

void stk_complete_headers()
{
    if (g_open.load(std::memory_order_acquire)) g_calls.complete_headers();
}
