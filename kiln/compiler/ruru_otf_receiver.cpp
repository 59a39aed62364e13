// The on-the-fly receiver: one record becomes one control message for the
// machine; add and replace compile their source first.
#include <cstring>
#include <string>
#include <vector>

#include "ruru_errmsg.h"
#include "ruru_otf.h"
#include "ruru_vm.h"
#include "util_network.h"
#include "util_string.h"

namespace {

// Returning null makes compile_source fail, so add and replace are refused until a real compile is
// installed.
Ruru_VM_Code* no_compiler(Ruru_Compiler*, const char* filename, FILE*)
{
    EM_printf("[ruru]: no compiler for on-the-fly source '%s'...\n", mini(filename));
    return nullptr;
}

// Compiles the source of an add or replace record into `out`; false after
// a message on standard error.
bool compile_source(Ruru_Compiler* compiler, Net_Msg* msg, rr_socket_* sock, Ruru_Msg* out)
{
    std::string filename;
    std::vector<std::string> args;
    if (!extract_args(msg->text, filename, args)) {
        EM_printf("[ruru]: malformed filename with argument list...\n");
        EM_printf("    -->  '%s'", msg->text);
        return false;
    }
    // The arguments move into the message, and `text` is left holding the bare file name.
    if (!args.empty()) {
        std::memset(msg->text, 0, sizeof msg->text);
        std::memcpy(msg->text, filename.c_str(), filename.size());
        out->args = new std::vector<std::string>(std::move(args));
    }

    FILE* fd = nullptr;
    // With no chunks announced `fd` stays null, and the compile opens the file by name on this
    // side. When data is announced but there is no socket to read it from, the transfer counts as
    // failed.
    if (msg->remaining != 0 && msg->remaining != NET_NO_DATA) {
        fd = sock ? recv_file(sock) : nullptr;
        if (!fd) {
            EM_printf("[ruru]: incoming source transfer '%s' failed...\n", mini(filename.c_str()));
            return false;
        }
    }
    Ruru_VM_Code* code = g_otf_compile(compiler, filename.c_str(), fd);
    // Closed before the result is looked at, so a failed compile does not leak the file.
    if (fd) std::fclose(fd);
    if (!code) return false;

    code->name += filename;
    // The compile returns the code with one count held for its caller; `holds_code` marks that
    // count as carried by the message.
    out->code = code;
    out->holds_code = true;
    return true;
}

} // namespace

otf_compile_fn g_otf_compile = no_compiler;

FILE* recv_file(rr_socket_* sock)
{
    // A temporary file that disappears when closed, so the failure path needs no other cleanup.
    FILE* fd = std::tmpfile();
    if (!fd) return nullptr;
    Net_Msg chunk;
    for (;;) {
        // Every record must arrive whole and describe at most one buffer of
        // data; a chunk marked as a failed read ends the transfer too.
        bool whole = rr_recv(sock, &chunk, sizeof chunk) == static_cast<long>(sizeof chunk);
        if (whole) otf_ntoh(&chunk);
        // The order matters: the fields mean nothing unless the record is whole, and the length
        // must be checked before fwrite, which would otherwise read past `text`.
        if (!whole || chunk.chunk_length > NET_BUFFER_SIZE || chunk.remaining == NET_NO_DATA ||
            std::fwrite(chunk.text, 1, chunk.chunk_length, fd) != chunk.chunk_length) {
            std::fclose(fd);
            return nullptr;
        }
        // Tested after the write because the last chunk carries data too.
        if (chunk.remaining == 0) return fd;
    }
}

// `out` is deleted here on each path that does not hand it to the machine; after process_msg or
// queue_msg it must not be touched.
t_RRUINT otf_process_msg(Ruru_VM* vm, Ruru_Compiler* compiler, Net_Msg* msg, bool immediate, rr_socket_* sock)
{
    msg->text[NET_BUFFER_SIZE - 1] = '\0';
    auto* out = new Ruru_Msg;

    switch (msg->command) {
    case MSG_TYPE_ADD:
    case MSG_TYPE_REPLACE:
        if (!compile_source(compiler, msg, sock, out)) {
            delete out;
            return 0;
        }
        out->type = msg->command;
        if (msg->command == MSG_TYPE_REPLACE) out->param = msg->argument;
        break;
    case MSG_TYPE_REMOVE:
    case MSG_TYPE_REMOVEALL:
    case MSG_TYPE_STATUS:
    case MSG_TYPE_KILL:
    case MSG_TYPE_TIME:
    case MSG_TYPE_RESET_ID:
        out->type = msg->command;
        out->param = msg->argument;
        break;
    case MSG_TYPE_ABORT:
        // Acts on the machine directly, whatever `immediate` says, so no message is passed on.
        vm->abort_current_shred();
        delete out;
        return 1;
    default:
        EM_printf("[ruru]: unrecognized incoming command from network: '%i'\n", static_cast<int>(msg->command));
        delete out;
        return 0;
    }

    if (immediate) return vm->process_msg(out);
    vm->queue_msg(out, 1);
    return 1;
}
