// Shred, Event and IO.
#include <cassert>

#include "ruru_event.h"
#include "ruru_instr_print.h"
#include "ruru_lang.h"
#include "ruru_lang_util.h"
#include "ruru_string.h"
#include "ruru_vm.h"

t_RRWORD Ruru_IO::READ = 1;
t_RRWORD Ruru_IO::WRITE = 2;
t_RRWORD Ruru_IO::APPEND = 4;
t_RRWORD Ruru_IO::TRUNCATE = 8;
t_RRWORD Ruru_IO::BINARY = 32;

namespace {

// --- Shred: the shred whose member is called ---

Ruru_VM_Shred* shred_of(Ruru_Object* self) { return static_cast<Ruru_VM_Shred*>(self); }

void shred_clone(Ruru_Object*, void*, Ruru_DL_Return*, Ruru_VM_Shred*) {}

void shred_exit(Ruru_Object* self, void*, Ruru_DL_Return*, Ruru_VM_Shred* caller)
{
    Ruru_VM_Shred* s = shred_of(self);
    if (s->is_dumped) return; // freed already
    s->is_done = true;
    s->is_running = false;
    // Another shred that sleeps or waits on an event is brought forward to
    // now: the machine frees it when control comes back, without running it
    // again, instead of at a wake-up that may never come.
    if (s == caller || !s->vm_ref) return;
    Ruru_VM_Shreduler* sh = s->vm_ref->shreduler();
    if (sh->remove(s)) sh->shredule(s);
}

void shred_id(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*) { ret->v_int = shred_of(self)->xid; }

void shred_yield(Ruru_Object* self, void*, Ruru_DL_Return*, Ruru_VM_Shred*)
{
    Ruru_VM_Shred* s = shred_of(self);
    // A finished shred must never come back: its code has ended, and a
    // freed one is already on its way out. A shred that is scheduled or
    // waits on an event is refused by the shreduler itself.
    if (s->is_done || s->is_dumped) return;
    s->is_running = false;
    if (s->vm_ref) s->vm_ref->shreduler()->shredule(s, s->now);
}

void shred_running(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    ret->v_int = shred_of(self)->is_running;
}

void shred_done(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*) { ret->v_int = shred_of(self)->is_done; }

void shred_numArgs(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    ret->v_int = static_cast<int64_t>(shred_of(self)->args.size());
}

void shred_getArg(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred* shred)
{
    const t_RRINT i = GET_NEXT_INT(args);
    const std::vector<std::string>& list = shred_of(self)->args;
    // Made for the calling shred: a temporary of its statement.
    ret->v_string = rr_new_string(i >= 0 && static_cast<size_t>(i) < list.size() ? list[i] : "", shred);
}

// --- Event ---

void event_signal(Ruru_Object* self, void*, Ruru_DL_Return*, Ruru_VM_Shred*) { static_cast<Ruru_Event*>(self)->signal(); }

void event_broadcast(Ruru_Object* self, void*, Ruru_DL_Return*, Ruru_VM_Shred*)
{
    static_cast<Ruru_Event*>(self)->broadcast();
}

void event_can_wait(Ruru_Object*, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*) { ret->v_int = 1; }

// Programs wait by ruruing an event to now; a direct call of the member
// ends the calling shred with an exception line.
constexpr f_mfun event_wait = rr_event_wait_member;

// --- IO: abstract members, each ending the calling shred after its report ---

constexpr f_mfun io_dummy = rr_io_abstract_member;

} // namespace

bool init_class_shred(Ruru_Env* env, Ruru_Type* type)
{
    EM_log(RR_LOG_SEVERE, "class 'shred'");
    static const Ruru_Member members[] = {
        {"void", "clone", shred_clone},      {"void", "exit", shred_exit},
        {"int", "id", shred_id},             {"void", "yield", shred_yield},
        {"int", "running", shred_running},   {"int", "done", shred_done},
        {"int", "args", shred_numArgs},      {"string", "arg", shred_getArg, "int", "index"},
    };
    return rr_import_class(env, type, nullptr, nullptr, members);
}

bool init_class_event(Ruru_Env* env, Ruru_Type* type)
{
    EM_log(RR_LOG_SEVERE, "class 'event'");
    static const Ruru_Member members[] = {
        {"void", "signal", event_signal},
        {"void", "broadcast", event_broadcast},
        {"void", "wait", event_wait, "Shred", "me"},
        {"int", "can_wait", event_can_wait},
    };
    if (!rr_import_class(env, type, nullptr, nullptr, members)) return false;
    Ruru_Value* value = type_engine_find_value(type, "can_wait");
    assert(value != nullptr && "value != NULL");
    assert(value->func_ref != nullptr && "value->func_ref != NULL");
    Ruru_Event::our_can_wait = value->func_ref->vt_index;
    return true;
}

bool init_class_io(Ruru_Env* env, Ruru_Type* type)
{
    EM_log(RR_LOG_SEVERE, "class 'io'");
    if (!type_engine_import_class_begin(env, type, env->global(), nullptr, nullptr)) return false;
    static const Ruru_Member members[] = {
        {"int", "more", io_dummy},
        {"int", "eof", io_dummy},
        {"int", "good", io_dummy},
        {"int", "good2read", io_dummy},
        {"int", "good2write", io_dummy},
        {"void", "close", io_dummy},
        {"int", "readInt", io_dummy},
        {"float", "readFloat", io_dummy},
        {"string", "readString", io_dummy},
        {"string", "readLine", io_dummy},
        {"void", "writeInt", io_dummy, "int", "val"},
        {"void", "writeFloat", io_dummy, "float", "val"},
        {"void", "writeString", io_dummy, "string", "val"},
        {"string", "writeLine", io_dummy, "string", "line"},
    };
    if (!rr_import_members(env, members)) return rr_import_failed(env);
    const struct {
        const char* name;
        t_RRWORD* addr;
    } modes[] = {{"READ", &Ruru_IO::READ},
                 {"WRITE", &Ruru_IO::WRITE},
                 {"APPEND", &Ruru_IO::APPEND},
                 {"TRUNCATE", &Ruru_IO::TRUNCATE},
                 {"BINARY", &Ruru_IO::BINARY}};
    for (const auto& mode : modes)
        if (!type_engine_import_svar(env, "int", mode.name, 1, mode.addr)) return rr_import_failed(env);
    return type_engine_import_class_end(env);
}

void rr_install_base_classes()
{
    g_base_class_inits.object = init_class_object;
    g_base_class_inits.array = init_class_array;
    g_base_class_inits.string = init_class_string;
    g_base_class_inits.ugen = init_class_ugen;
    g_base_class_inits.blob = init_class_blob;
    g_base_class_inits.uana = init_class_uana;
    g_base_class_inits.shred = init_class_shred;
    g_base_class_inits.event = init_class_event;
    g_base_class_inits.io = init_class_io;
}
