// Module "Machine": the class whose static functions add, remove and replace
// shreds and report the status through the on-the-fly receiver.
#include "ulib_machine.h"

#include <cstdio>
#include <cstring>

#include "ruru_env.h"
#include "ruru_errmsg.h"
#include "ruru_native_class.h"
#include "ruru_otf.h"
#include "ruru_string.h"
#include "ruru_vm.h"
#include "ulib_sfun_table.h"

namespace {

Ruru_VM* the_vm = nullptr;
Ruru_Compiler* the_compiler = nullptr;
ruru_otf_receiver the_func = nullptr;

// Builds the record and hands it to the receiver in its immediate form, so
// the command has been carried out when this returns. 0 when it could not
// be sent.
void send(t_RRUINT command, t_RRINT id, const std::string* path, const char* op, Ruru_DL_Return* ret)
{
    ret->v_int = 0;
    Net_Msg msg;
    if (!machine_fill_msg(msg, command, id, path, op)) return;
    if (!the_func || !the_vm) {
        EM_printf("[ruru](via Machine): %s: no machine to send the command to...\n", op);
        return;
    }
    // The reply is a 32-bit word: status answers -16.
    ret->v_int = static_cast<t_RRINT>(the_func(the_vm, the_compiler, &msg, true, nullptr));
}

void machine_add_impl(void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    Ruru_String* path = GET_NEXT_STRING(args);
    const std::string text = path ? path->str : std::string();
    send(MSG_TYPE_ADD, 0, &text, "add", ret);
}

void machine_remove_impl(void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    const t_RRINT id = GET_NEXT_INT(args);
    send(MSG_TYPE_REMOVE, id, nullptr, "remove", ret);
}

void machine_replace_impl(void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    const t_RRINT id = GET_NEXT_INT(args);
    Ruru_String* path = GET_NEXT_STRING(args);
    const std::string text = path ? path->str : std::string();
    send(MSG_TYPE_REPLACE, id, &text, "replace", ret);
}

void machine_status_impl(void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    send(MSG_TYPE_STATUS, 0, nullptr, "status", ret);
}

// Ends the engine the way a kill command does: the host stops the machine
// and returns from its entry. The calling shred goes no further.
void machine_crash_impl(void*, Ruru_DL_Return*, Ruru_VM_Shred* shred)
{
    EM_printf("[ruru]: crashing...\n");
    if (shred) {
        shred->is_done = true;
        shred->is_running = false;
    }
    ruru_exit(1);
}

const Ruru_Static_Func k_machine_funcs[] = {
    {"int", "add", machine_add_impl, {{"string", "path"}}},
    {"int", "remove", machine_remove_impl, {{"int", "id"}}},
    {"int", "replace", machine_replace_impl, {{"int", "id"}, {"string", "path"}}},
    {"void", "crash", machine_crash_impl},
    {"int", "status", machine_status_impl},
};

} // namespace

bool machine_fill_msg(Net_Msg& msg, t_RRUINT command, t_RRINT id, const std::string* path, const char* op)
{
    std::memset(&msg, 0, sizeof msg);
    msg.marker = NET_MSG_MARKER;
    msg.command = command;
    msg.argument = static_cast<uint32_t>(id);
    if (!path) return true;
    // The text holds 511 characters and the terminating zero; a longer
    // path is refused rather than cut to a different file's name.
    const size_t length = std::strlen(path->c_str());
    if (length >= NET_BUFFER_SIZE) {
        EM_printf("[ruru](via Machine): %s: path of %zu characters is too long (at most %zu)...\n", op, length,
                  NET_BUFFER_SIZE - 1);
        return false;
    }
    std::memcpy(msg.text, path->c_str(), length + 1);
    return true;
}

t_RRUINT machine_query(Ruru_DL_Query* query)
{
    query->setname(query, "Machine");
    rr_register_deprecates(Ruru_Env::instance(), {{"machine", "Machine"}});
    query->begin_class(query, "Machine", "Object");
    rr_add_sfuns(query, k_machine_funcs);
    query->end_class(query);
    return 1;
}

t_RRUINT machine_init(Ruru_Compiler* compiler, ruru_otf_receiver receiver)
{
    the_vm = g_vm;
    the_compiler = compiler;
    the_func = receiver;
    return 1;
}
