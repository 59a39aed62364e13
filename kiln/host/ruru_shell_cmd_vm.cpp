// The "vm" command and its sub-commands, and "vms": the list of target
// machines and the choice of the current one.
#include <climits>
#include <cstdlib>

#include "ruru_shell_commands.h"
#include "ruru_shell_vm.h"

namespace {

// Moves target machines between two places: caller->current_vm owns the one in use, and
// caller->vm_list owns saved ones, whose index is their id. Command_VM::init enters the
// sub-commands, and the group's execute hands each one its words without the sub-command word.
// Machines pass between the two places by copy(), so changing one leaves the other alone. Removal
// empties a slot but keeps it, so an id is checked against the list size and then for a null slot.
constexpr int FAILED = -1;
constexpr int DEFAULT_PORT = 8888;

void warn_excess(const std::vector<std::string>& args, size_t allowed, std::string& result)
{
    if (args.size() > allowed) result += "warning: ignoring excess arguments...\n";
}

// The leading decimal number of `text` (optional sign), 0 without digits;
// values beyond the range of long saturate.
long leading_number(const std::string& text)
{
    return std::strtol(text.c_str(), nullptr, 10);
}

bool starts_with_digit(const std::string& text) { return !text.empty() && text[0] >= '0' && text[0] <= '9'; }

} // namespace

bool Ruru_Shell::Command_VM::init(Ruru_Shell* shell)
{
    // Must precede the first add_subcommand, which passes caller on to each sub-command's init.
    caller = shell;
    add_subcommand(std::make_unique<Command_VMAttach>(), {"attach", "@"});
    add_subcommand(std::make_unique<Command_VMAdd>(), {"add", "+"});
    add_subcommand(std::make_unique<Command_VMRemove>(), {"remove", "-"});
    add_subcommand(std::make_unique<Command_VMList>(), {"list"});
    add_subcommand(std::make_unique<Command_VMSwap>(), {"swap", "<", "<-"});
    add_subcommand(std::make_unique<Command_VMAttachAdd>(), {"@+"});
    return true;
}

int Ruru_Shell::Command_VMList::execute(std::vector<std::string>& args, std::string& result)
{
    if (caller->current_vm) result += "current VM: " + caller->current_vm->fullname() + "\n";
    for (size_t i = 0; i < caller->vm_list.size(); i++)
        if (caller->vm_list[i]) result += "VM " + std::to_string(i) + ": " + caller->vm_list[i]->fullname() + "\n";
    warn_excess(args, 0, result);
    return 0;
}

int Ruru_Shell::Command_VMAttach::execute(std::vector<std::string>& args, std::string& result)
{
    if (args.empty()) args.push_back("localhost:" + std::to_string(DEFAULT_PORT));
    // Bound after the push_back above, which may move the elements. Writing through it changes
    // args, so the messages show the port that was filled in.
    std::string& word = args[0];
    std::string host;
    long port = DEFAULT_PORT;
    // The first colon splits the word: "box:9000" gives host "box" and port 9000, while "box"
    // alone becomes "box:8888".
    size_t colon = word.find(':');
    if (colon == std::string::npos) {
        host = word;
        word += ":" + std::to_string(DEFAULT_PORT);
    } else {
        std::string port_text = word.substr(colon + 1);
        port = leading_number(port_text);
        // A port outside 1..65535 would wrap to another port on the wire.
        if (port < 1 || port > 65535) {
            result += "error: invalid port '" + port_text + "'\n";
            result += "error: unable to attach to " + word + "\n";
            warn_excess(args, 1, result);
            return FAILED;
        }
        host = word.substr(0, colon);
    }
    // Only stores host and port; nothing is sent, so success does not say that the machine
    // answers.
    caller->current_vm = std::make_unique<Ruru_Shell_Network_VM>(host, static_cast<int>(port));
    result += word + " is now current VM\n";
    warn_excess(args, 1, result);
    return 0;
}

int Ruru_Shell::Command_VMAdd::execute(std::vector<std::string>& args, std::string& result)
{
    if (!caller->current_vm) {
        result += "error: no VM to save\n";
        return FAILED;
    }
    // Goes to the end of the list and never into an emptied slot: with three slots, one of them
    // empty, the new id is 3.
    caller->vm_list.push_back(caller->current_vm->copy());
    result += caller->current_vm->fullname() + " saved as VM " + std::to_string(caller->vm_list.size() - 1) + "\n";
    warn_excess(args, 0, result);
    return 0;
}

int Ruru_Shell::Command_VMRemove::execute(std::vector<std::string>& args, std::string& result)
{
    for (const std::string& word : args) {
        // Without the digit test "abc" would parse as 0 and remove VM 0. ULONG_MAX lies beyond the
        // list size, so such a word fails the check below.
        unsigned long index = starts_with_digit(word) ? std::strtoul(word.c_str(), nullptr, 10) : ULONG_MAX;
        if (index >= caller->vm_list.size() || !caller->vm_list[index]) {
            result += "error: invalid VM id: " + word + "\n";
            continue;
        }
        // Emptied, not erased, so the other ids stay valid; the same id given twice is reported as
        // invalid the second time.
        caller->vm_list[index].reset();
    }
    return 0;
}

int Ruru_Shell::Command_VMSwap::execute(std::vector<std::string>& args, std::string& result)
{
    if (args.empty()) {
        result += "error: too few arguments...\n";
        return FAILED;
    }
    // A negative number becomes a huge unsigned one, so -1 fails the range check below.
    auto index = static_cast<unsigned long>(leading_number(args[0]));
    if (index >= caller->vm_list.size() || !caller->vm_list[index]) {
        result += "error: invalid VM: " + args[0] + "\n";
        return FAILED;
    }
    // Replaces the current machine without saving it; the list keeps its own entry.
    caller->current_vm = caller->vm_list[index]->copy();
    result += "current VM is now " + caller->current_vm->fullname() + "\n";
    warn_excess(args, 1, result);
    return 0;
}

// Attaches, then saves the machine attached to; a failed attach saves
// nothing. Each step starts the result afresh, as a line of its own would.
int Ruru_Shell::Command_VMAttachAdd::execute(std::vector<std::string>& args, std::string& result)
{
    // static_cast checks nothing: the entry under "vm" has to be a command group.
    auto* group = static_cast<Ruru_Shell_Command_Group*>(caller->commands.at("vm"));
    std::vector<std::string> target;
    if (!args.empty()) target.push_back(args[0]);
    result.clear();
    if (group->subcommand("@")->execute(target, result) != 0) return FAILED;
    std::vector<std::string> none;
    // Drops attach's message, so after success only the "saved as" line remains.
    result.clear();
    return group->subcommand("+")->execute(none, result);
}
