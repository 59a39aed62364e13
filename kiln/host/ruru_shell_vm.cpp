// A machine reached over TCP: every operation is one on-the-fly command.
#include "ruru_shell_vm.h"

#include "ruru_otf.h"

// Turns each shell operation into a command word plus arguments and hands it to otf_send_cmd with
// the host name and port. The public operations choose the word and the failure text; the private
// send builds the argument array and reports a failure. The object holds an address and no
// connection, so copy() yields an independent record of the same target.
std::unique_ptr<Ruru_Shell_VM> Ruru_Shell_Network_VM::copy() const
{
    return std::make_unique<Ruru_Shell_Network_VM>(hostname, port);
}

std::string Ruru_Shell_Network_VM::fullname() const
{
    return hostname + ":" + std::to_string(static_cast<unsigned>(port));
}

bool Ruru_Shell_Network_VM::send(const char* command, const std::vector<std::string>& args, const char* failure,
                                 std::string& result)
{
    // Holds pointers into command and args, which must outlive the call; remove_shred with {"3"}
    // gives argv {"-", "3"} and a count of 2.
    std::vector<const char*> argv;
    argv.reserve(args.size() + 1);
    argv.push_back(command);
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    int index = 0;
    if (otf_send_cmd(static_cast<int>(argv.size()), argv.data(), index, hostname.c_str(), port, nullptr)) return true;
    result += failure;
    return false;
}

bool Ruru_Shell_Network_VM::add_shred(const std::vector<std::string>& args, std::string& result)
{
    return send("+", args, "add: error: command failed\n", result);
}

bool Ruru_Shell_Network_VM::remove_shred(const std::vector<std::string>& args, std::string& result)
{
    return send("-", args, "remove: error: command failed\n", result);
}

bool Ruru_Shell_Network_VM::remove_all(std::string& result)
{
    return send("--removeall", {}, "removeall: error: command failed\n", result);
}

bool Ruru_Shell_Network_VM::remove_last(std::string& result)
{
    return send("--", {}, "removelast: error: command failed\n", result);
}

bool Ruru_Shell_Network_VM::replace_shred(const std::vector<std::string>& args, std::string& result)
{
    // Without at least an id and a file, the request is refused before anything is sent.
    if (args.size() < 2) {
        result += "replace: error: insufficient arguments...\n";
        return false;
    }
    bool sent = send("--replace", args, "replace: error: command failed\n", result);
    // Only the first id and file travel; an odd count leaves a word over.
    if (args.size() % 2 == 1) {
        result += "repalce: warning: ignoring excess arguments\n";
        return false;
    }
    return sent;
}

// Success adds nothing to result: send writes there only on failure.
bool Ruru_Shell_Network_VM::status(std::string& result)
{
    return send("--status", {}, "status: error: command failed\n", result);
}

bool Ruru_Shell_Network_VM::kill(std::string& result)
{
    return send("--kill", {}, "kill: error: command failed", result);
}
