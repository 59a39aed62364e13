// The shell's commands: the base class, the groups of sub-commands ("vm",
// "code") and one class per command word of the command table.
#pragma once

#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ruru_shell.h"

class Ruru_Shell::Command {
public:
    virtual ~Command() = default;
    virtual bool init(Ruru_Shell* shell)
    {
        caller = shell;
        return true;
    }
    // Runs the command on its argument words; 0 on success.
    virtual int execute(std::vector<std::string>& args, std::string& result) = 0;
    virtual std::string usage() { return "no usage specified"; }
    virtual std::string long_usage() { return "no usage specified"; }

    Ruru_Shell* caller = nullptr;
};

// A command whose first word picks one of its sub-commands. Always returns
// 0, whatever the sub-command returned.
class Ruru_Shell_Command_Group : public Ruru_Shell::Command {
public:
    int execute(std::vector<std::string>& args, std::string& result) override;
    // The sub-command under `word`, or null.
    Ruru_Shell::Command* subcommand(const std::string& word) const;

    std::map<std::string, Ruru_Shell::Command*> subcommand_table;
    std::vector<std::unique_ptr<Ruru_Shell::Command>> owned_subcommands;

protected:
    // Creates `command`, initialises it with the shell and enters it under
    // each of `words`.
    void add_subcommand(std::unique_ptr<Ruru_Shell::Command> command, std::initializer_list<const char*> words);

private:
    // The group's word in its "command not found" message ("vm", "code").
    virtual const char* group_word() const = 0;
};

#define RURU_SHELL_COMMAND(Name)                                                                                       \
    class Ruru_Shell::Name : public Ruru_Shell::Command {                                                              \
    public:                                                                                                            \
        int execute(std::vector<std::string>& args, std::string& result) override;                                    \
    }

#define RURU_SHELL_COMMAND_WITH_USAGE(Name, text)                                                                      \
    class Ruru_Shell::Name : public Ruru_Shell::Command {                                                              \
    public:                                                                                                            \
        int execute(std::vector<std::string>& args, std::string& result) override;                                    \
        std::string usage() override { return text; }                                                                  \
    }

class Ruru_Shell::Command_VM : public Ruru_Shell_Command_Group {
public:
    bool init(Ruru_Shell* shell) override;
    std::string usage() override { return "vm [command] [args] ..."; }

private:
    const char* group_word() const override { return "vm"; }
};

class Ruru_Shell::Command_Code : public Ruru_Shell_Command_Group {
public:
    bool init(Ruru_Shell* shell) override;
    std::string usage() override { return "code [command] [args] ..."; }

private:
    const char* group_word() const override { return "code"; }
};

RURU_SHELL_COMMAND(Command_VMList);
RURU_SHELL_COMMAND(Command_VMAttach);
RURU_SHELL_COMMAND(Command_VMAdd);
RURU_SHELL_COMMAND(Command_VMRemove);
RURU_SHELL_COMMAND(Command_VMSwap);
RURU_SHELL_COMMAND(Command_VMAttachAdd);
RURU_SHELL_COMMAND_WITH_USAGE(Command_Add, "add file ...");
RURU_SHELL_COMMAND_WITH_USAGE(Command_Remove, "remove shred_number ...");
RURU_SHELL_COMMAND_WITH_USAGE(Command_Status, "status");
RURU_SHELL_COMMAND_WITH_USAGE(Command_Removeall, "removeall");
RURU_SHELL_COMMAND_WITH_USAGE(Command_Removelast, "removelast");
RURU_SHELL_COMMAND_WITH_USAGE(Command_Replace, "replace shred_id file ...");
RURU_SHELL_COMMAND(Command_Close);
RURU_SHELL_COMMAND(Command_Kill);
RURU_SHELL_COMMAND(Command_Exit);
RURU_SHELL_COMMAND(Command_Ls);
RURU_SHELL_COMMAND(Command_Pwd);
RURU_SHELL_COMMAND(Command_Cd);
RURU_SHELL_COMMAND(Command_Alias);
RURU_SHELL_COMMAND(Command_Unalias);
RURU_SHELL_COMMAND(Command_Source);
RURU_SHELL_COMMAND(Command_CodeSave);
RURU_SHELL_COMMAND(Command_CodeList);
RURU_SHELL_COMMAND(Command_CodePrint);
RURU_SHELL_COMMAND(Command_CodeDelete);
RURU_SHELL_COMMAND(Command_CodeWrite);
RURU_SHELL_COMMAND(Command_CodeRead);
RURU_SHELL_COMMAND(Command_CodeAdd);

#undef RURU_SHELL_COMMAND
#undef RURU_SHELL_COMMAND_WITH_USAGE

// Nesting limit of "source" (a file that sources itself stops there).
constexpr int RURU_SHELL_MAX_SOURCE_DEPTH = 16;
