// The "code" command: the last brace block and the named pieces of code,
// kept in memory, written to and read from files, and sent to the machine.
#include <cstdio>

#include "ruru_shell_commands.h"

namespace {

// Callers run this after their work, so surplus words never stop a command: "code save a b" stores
// the block under "a", then warns because 2 > 1.
void warn_excess(const std::vector<std::string>& args, size_t allowed, std::string& result)
{
    if (args.size() > allowed) result += "warning: ignoring excess arguments...\n";
}

std::string not_found(const std::string& name) { return "error: code " + name + " not found\n"; }

// The whole text of an open file.
std::string read_all(FILE* file)
{
    // Gathers the file in pieces of up to 4096 bytes. fread returns 0 both at the end and on an
    // error, so a failed read hands back whatever came before it, possibly nothing. The caller
    // still owns the file and closes it.
    std::string text;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
    return text;
}

} // namespace

bool Ruru_Shell::Command_Code::init(Ruru_Shell* shell)
{
    caller = shell;
    add_subcommand(std::make_unique<Command_CodeSave>(), {"save"});
    add_subcommand(std::make_unique<Command_CodeList>(), {"list"});
    add_subcommand(std::make_unique<Command_CodePrint>(), {"print"});
    add_subcommand(std::make_unique<Command_CodeDelete>(), {"delete"});
    add_subcommand(std::make_unique<Command_CodeWrite>(), {"write"});
    add_subcommand(std::make_unique<Command_CodeRead>(), {"read"});
    // Both words lead to one command object, as only one is made here.
    add_subcommand(std::make_unique<Command_CodeAdd>(), {"add", "+"});
    return true;
}

// Saves what the last brace block left in caller->code. finish_code also arrives here: a block
// closed with "} beat" is sent first and then stored by running the line "code save beat". The
// return value is 0 even when nothing was saved, so the text in result is the only sign of
// failure.
int Ruru_Shell::Command_CodeSave::execute(std::vector<std::string>& args, std::string& result)
{
    if (args.empty()) {
        result += "error: please specify a name to identify the code\n";
        return 0;
    }
    if (caller->code.empty()) result += "error: no code to save\n";
    else caller->saved_code[args[0]] = caller->code;
    warn_excess(args, 1, result);
    return 0;
}

int Ruru_Shell::Command_CodeList::execute(std::vector<std::string>& args, std::string& result)
{
    // The map keeps its keys sorted, so names come out in string order, not in the order they were
    // saved.
    for (const auto& entry : caller->saved_code) result += entry.first + "\n";
    warn_excess(args, 0, result);
    return 0;
}

int Ruru_Shell::Command_CodePrint::execute(std::vector<std::string>& args, std::string& result)
{
    if (args.empty()) {
        if (caller->code.empty()) result += "error: no code to print\n";
        else result += caller->code + "\n";
        return 0;
    }
    // A missing name gets its own error and the loop goes on, so the remaining pieces are still
    // printed.
    for (const std::string& name : args) {
        auto found = caller->saved_code.find(name);
        if (found == caller->saved_code.end()) result += not_found(name);
        else result += name + ":\n" + found->second + "\n";
    }
    return 0;
}

int Ruru_Shell::Command_CodeDelete::execute(std::vector<std::string>& args, std::string& result)
{
    if (args.empty()) {
        result += "error: specify the code to delete\n";
        return 0;
    }
    for (const std::string& name : args)
        if (caller->saved_code.erase(name) == 0) result += not_found(name);
    return 0;
}

int Ruru_Shell::Command_CodeWrite::execute(std::vector<std::string>& args, std::string& result)
{
    if (args.empty()) {
        result += "error: insufficient arguments...\n";
        return 0;
    }
    auto found = caller->saved_code.find(args[0]);
    if (found == caller->saved_code.end()) {
        result += not_found(args[0]);
    } else {
        // Without a second word the file is named after the piece: "code write beat" writes
        // beat.rr in the working folder. Opening with "wb" empties a file that already has that
        // name.
        std::string path = args.size() > 1 ? args[1] : args[0] + ".rr";
        if (FILE* file = std::fopen(path.c_str(), "wb")) {
            const std::string& text = found->second;
            bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
            // Buffered text may reach the disk only when the file is closed, so a full disk can
            // show up here after fwrite has reported success.
            if (std::fclose(file) != 0) written = false;
            if (!written) result += "error: unable to write to " + path + "\n";
        } else {
            result += "error: unable to open " + path + " for writing\n";
        }
    }
    warn_excess(args, 2, result);
    return 0;
}

int Ruru_Shell::Command_CodeRead::execute(std::vector<std::string>& args, std::string& result)
{
    if (args.empty()) {
        result += "error: insufficient arguments...\n";
        return 0;
    }
    const std::string& path = args[0];
    // The default name is the path up to its last dot, folders included: "drums/kick.rr" is stored
    // as "drums/kick". With no dot in the path, rfind gives npos and substr keeps the whole path.
    std::string name = args.size() > 1 ? args[1] : path.substr(0, path.rfind('.'));
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        std::string text = read_all(file);
        // Empty text covers both a failed read and an empty file. In either case a piece already
        // saved under this name is kept.
        if (text.empty()) result += "error: unable to read " + path + ", or file is empty\n";
        else caller->saved_code[name] = text;
        std::fclose(file);
    } else {
        result += "error: unable to open " + path + " for reading\n";
    }
    warn_excess(args, 2, result);
    return 0;
}

// Each send runs a line of its own, which starts the result afresh: the
// result shows what the last send produced.
int Ruru_Shell::Command_CodeAdd::execute(std::vector<std::string>& args, std::string& result)
{
    if (args.empty()) {
        if (caller->code.empty()) result += "error: no code to add\n";
        else caller->do_code(caller->code, result, "+ ");
        return 0;
    }
    for (const std::string& name : args) {
        auto found = caller->saved_code.find(name);
        if (found == caller->saved_code.end()) {
            result += not_found(name);
            continue;
        }
        // do_code takes its text by non-const reference and runs a whole shell line, so it gets a
        // copy and the saved entry stays out of its reach.
        std::string text = found->second;
        caller->do_code(text, result, "+ ");
    }
    return 0;
}
