// The registration record of the module "stk", shared by the toolkit's
// bindings (a library of their own, opened on first use) and the engine:
// each class of the module, in its registration order, as the steps that
// open it, give it its hidden state member and its member functions, and
// close it. The bindings tell their steps to a sink: at build time a
// writer makes the engine's registration table from them; when the library
// is opened the engine takes the bindings' function addresses and state
// offsets from them.
#pragma once

#include <initializer_list>
#include <utility>

#include "ruru_native_call.h"

class Stk_Sink {
public:
    virtual ~Stk_Sink() = default;
    // Opens a unit-generator class (ins and outs: RR_AS_PARENT keeps the parent's).
    virtual void ugen(const char* name, const char* parent, f_ctor ctor, f_dtor dtor, f_tick tick, f_pmsg pmsg,
                      t_RRUINT ins, t_RRUINT outs) = 0;
    // The hidden "int" member "@<prefix>_data"; the bindings keep its offset in *offset.
    virtual void state(const char* prefix, t_RRUINT* offset) = 0;
    // A member function with its (type, name) arguments in order.
    virtual void mfun(const char* type, const char* name, f_mfun f,
                      std::initializer_list<std::pair<const char*, const char*>> args) = 0;
    virtual void end() = 0;
};

// The library's entry points, looked up by name once it is opened.
extern "C" {
// Tells every class of the module to `sink` in registration order; false
// when a class could not be told.
typedef bool (*f_rr_stk_record)(Stk_Sink* sink);
// Sets the module's rate and the toolkit's settings (wave folder, messages).
typedef void (*f_rr_stk_start)(float srate);
// Closes every open sound-file writer; the number of writers with a file open.
typedef bool (*f_rr_stk_detach)();
typedef unsigned long (*f_rr_stk_open_writers)();
// Async-signal-safe: every open writer's header made right for its data.
typedef void (*f_rr_stk_complete_headers)();
}
#define RR_STK_RECORD "rr_stk_record"
#define RR_STK_START "rr_stk_start"
#define RR_STK_DETACH "rr_stk_detach"
#define RR_STK_OPEN_WRITERS "rr_stk_open_writers"
#define RR_STK_COMPLETE_HEADERS "rr_stk_complete_headers"
