// Commands made of sub-commands ("vm", "code"): the first word picks one.
#include "ruru_shell_commands.h"

// Dispatches a line's first word through a table of raw pointers, whose objects owned_subcommands
// keeps alive; caller must be set before add_subcommand runs, since it is passed on there.
int Ruru_Shell_Command_Group::execute(std::vector<std::string>& args, std::string& result)
{
    if (args.empty()) {
        result += "usage: " + usage() + "\n";
        return 0;
    }
    Ruru_Shell::Command* command = subcommand(args[0]);
    if (!command) {
        result += "error: " + std::string(group_word()) + " " + args[0] + ": command not found\n";
        return 0;
    }
    args.erase(args.begin());
    command->execute(args, result);
    return 0;
}

Ruru_Shell::Command* Ruru_Shell_Command_Group::subcommand(const std::string& word) const
{
    auto found = subcommand_table.find(word);
    return found == subcommand_table.end() ? nullptr : found->second;
}

void Ruru_Shell_Command_Group::add_subcommand(std::unique_ptr<Ruru_Shell::Command> command,
                                             std::initializer_list<const char*> words)
{
    command->init(caller);
    // Taken before the move below, which leaves command null; the object itself stays where it is,
    // so the pointers remain good. A word entered twice keeps the later command.
    for (const char* word : words) subcommand_table[word] = command.get();
    owned_subcommands.push_back(std::move(command));
}
