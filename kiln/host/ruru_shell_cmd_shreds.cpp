// Shell commands on the shreds of the current target machine, and the
// commands that end the shell.
#include "ruru_shell_commands.h"
#include "ruru_shell_vm.h"

namespace {

constexpr int FAILED = -1;

// 0 when the request went out; the record has said why when it did not.
int outcome(bool sent) { return sent ? 0 : FAILED; }

// Guards the commands below that use current_vm without a further test, since the pointer may be
// null. The name given is the one shown in the error, so "--" reports itself as "removelast".
bool attached(Ruru_Shell* shell, const char* name, std::string& result)
{
    if (shell->current_vm) return true;
    result += std::string(name) + ": error: not attached to a VM\n";
    return false;
}

} // namespace

// Blocks sent by do_code also arrive here, as "+ " followed by a temporary file's path. do_code
// deletes that file once the line has run, so the path is good only during this call.
int Ruru_Shell::Command_Add::execute(std::vector<std::string>& args, std::string& result)
{
    if (args.empty()) {
        result += "usage: " + usage() + "\n";
        return FAILED;
    }
    // Arguments are checked before the target, so a bare "add" prints its usage even when no
    // machine is attached.
    if (!attached(caller, "add", result)) return FAILED;
    return outcome(caller->current_vm->add_shred(args, result));
}

int Ruru_Shell::Command_Remove::execute(std::vector<std::string>& args, std::string& result)
{
    if (args.empty()) {
        result += "usage: " + usage() + "\n";
        return FAILED;
    }
    if (!attached(caller, "remove", result)) return FAILED;
    return outcome(caller->current_vm->remove_shred(args, result));
}

int Ruru_Shell::Command_Status::execute(std::vector<std::string>& args, std::string& result)
{
    // Surplus words are an error here and in "removeall", and nothing is sent, whereas "--" and
    // "kill" go ahead and merely warn.
    if (!args.empty()) {
        result += "usage: " + usage() + "\n";
        return FAILED;
    }
    if (!attached(caller, "status", result)) return FAILED;
    return outcome(caller->current_vm->status(result));
}

int Ruru_Shell::Command_Removeall::execute(std::vector<std::string>& args, std::string& result)
{
    if (!args.empty()) {
        result += "usage " + usage() + "\n";
        return FAILED;
    }
    if (!attached(caller, "removeall", result)) return FAILED;
    return outcome(caller->current_vm->remove_all(result));
}

int Ruru_Shell::Command_Removelast::execute(std::vector<std::string>& args, std::string& result)
{
    if (!attached(caller, "removelast", result)) return FAILED;
    // The outcome is kept until the end so that the warning follows the machine's own text and
    // does not alter the return value.
    bool sent = caller->current_vm->remove_last(result);
    if (!args.empty()) result += "removelast: warning: ignoring excess arguments...\n";
    return outcome(sent);
}

int Ruru_Shell::Command_Replace::execute(std::vector<std::string>& args, std::string& result)
{
    if (!attached(caller, "replace", result)) return FAILED;
    // The arguments go on without a usage check, so replace_shred can receive an empty list.
    return outcome(caller->current_vm->replace_shred(args, result));
}

int Ruru_Shell::Command_Kill::execute(std::vector<std::string>& args, std::string& result)
{
    // The null test comes first: with no target nothing is called and the command returns FAILED.
    bool sent = caller->current_vm && caller->current_vm->kill(result);
    if (!args.empty()) result += "kill: warning: ignoring excess arguments...\n";
    return outcome(sent);
}

int Ruru_Shell::Command_Close::execute(std::vector<std::string>& args, std::string& result)
{
    // run() looks at this flag only after it has shown the current result, so the farewell below
    // still reaches the user before the loop ends. The in-process machine is not touched.
    caller->stop = true;
    result += "closing ruru shell...  bye!\n";
    if (g_shell.load()) result += "(note: in-process VM still running, hit ctrl-c to exit)\n";
    if (!args.empty()) result += "close: warning: ignoring excess arguments...\n";
    return 0;
}

int Ruru_Shell::Command_Exit::execute(std::vector<std::string>& args, std::string& result)
{
    caller->stop = true;
    // This is what sets "exit" apart from "close": the in-process machine is stopped as well,
    // through vm_stopper, which the host may have replaced. In a shell without a machine the call
    // does nothing and only the loop ends.
    caller->stop_process_vm();
    if (!args.empty()) result += "exit: warning: ignoring excess arguments...\n";
    return 0;
}
