// Shell commands on the process's working folder ("ls", "pwd", "cd"), the
// aliases ("alias", "unalias") and scripts ("source").
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "ruru_shell_commands.h"

namespace {

// Ruru_Shell::execute counts only a return of 0 as success, so this makes the line report false.
constexpr int FAILED = -1;

// Appends each entry of `folder`, one a line; false when it cannot be read.
bool list_folder(const std::string& folder, std::string& result)
{
    // A folder that cannot be opened leaves result untouched, so the caller can add its own error.
    // Entries come in the order readdir gives them, unsorted, with "." and ".." and other dot
    // names included.
    DIR* dir = opendir(folder.c_str());
    if (!dir) return false;
    while (dirent* entry = readdir(dir)) result += std::string(entry->d_name) + "\n";
    closedir(dir);
    return true;
}

std::string alias_line(const std::string& name, const std::string& text)
{
    return "alias " + name + "='" + text + "'\n";
}

} // namespace

int Ruru_Shell::Command_Ls::execute(std::vector<std::string>& args, std::string& result)
{
    if (args.empty()) {
        if (list_folder(".", result)) return 0;
        result += "ls: error: unable to open directory .\n";
        return FAILED;
    }
    for (const std::string& folder : args) {
        // Entries are collected apart from result so that the "folder:" heading can go in front of
        // them, and only once the folder has proved readable. The heading appears only when
        // several folders are named. One unreadable folder does not stop the rest, and the command
        // still returns 0.
        std::string entries;
        if (!list_folder(folder, entries)) {
            result += "ls: error: unable to open directory " + folder + "\n";
            continue;
        }
        if (args.size() > 1) result += folder + ":\n" + entries + "\n";
        else result += entries;
    }
    return 0;
}

int Ruru_Shell::Command_Pwd::execute(std::vector<std::string>& args, std::string& result)
{
    // Given a null buffer, getcwd allocates one of the needed size, which has to be released with
    // free.
    if (char* folder = getcwd(nullptr, 0)) {
        result += std::string(folder) + "\n";
        std::free(folder);
    }
    if (!args.empty()) result += "pwd: warning: ignoring excess arguments...\n";
    return 0;
}

int Ruru_Shell::Command_Cd::execute(std::vector<std::string>& args, std::string& result)
{
    // A bare "cd" goes to HOME, which may be unset, hence the null test before chdir. The change
    // applies to the whole process, so relative paths in "source", "code read" and "code write"
    // follow it too.
    const char* folder = args.empty() ? std::getenv("HOME") : args[0].c_str();
    if (!folder || chdir(folder) != 0) {
        result += "cd: error: command failed\n";
        return FAILED;
    }
    return 0;
}

int Ruru_Shell::Command_Alias::execute(std::vector<std::string>& args, std::string& result)
{
    if (args.empty()) {
        for (const auto& [name, text] : caller->aliases) result += alias_line(name, text);
        return 0;
    }
    for (const std::string& word : args) {
        // Only the first "=" separates name from text: "a=b=c" defines "a" as "b=c". A word
        // without "=" asks for that alias to be shown instead.
        size_t equals = word.find('=');
        if (equals != std::string::npos) {
            caller->aliases[word.substr(0, equals)] = word.substr(equals + 1);
            continue;
        }
        auto found = caller->aliases.find(word);
        if (found == caller->aliases.end()) result += "alias: error: alias " + word + " not found\n";
        else result += alias_line(found->first, found->second);
    }
    return 0;
}

int Ruru_Shell::Command_Unalias::execute(std::vector<std::string>& args, std::string& result)
{
    for (const std::string& word : args)
        if (caller->aliases.erase(word) == 0) result += "error: alias " + word + " not found\n";
    return 0;
}

// Runs each file's lines as typed lines. Files may source further files,
// down to a fixed depth, so a file that sources itself ends.
int Ruru_Shell::Command_Source::execute(std::vector<std::string>& args, std::string& result)
{
    for (const std::string& name : args) {
        // The counter lives in the shell because a nested "source" line comes back through execute
        // to this same method. It rises only after a file has opened and falls after its last
        // line, so the two steps must stay paired.
        if (caller->source_depth >= RURU_SHELL_MAX_SOURCE_DEPTH) {
            result += "error: unable to source " + name + ": more than " +
                      std::to_string(RURU_SHELL_MAX_SOURCE_DEPTH) + " files nested\n";
            continue;
        }
        FILE* file = std::fopen(name.c_str(), "r");
        if (!file) {
            result += "error: unable to open file " + name;
            continue;
        }
        caller->source_depth++;
        std::string line;
        bool ended = false;
        while (read_whole_line(file, line, &ended)) {
            if (ended) line += '\n'; // a block read from a file keeps each line's line feed
            // execute clears the result it is given, so each line needs its own string; passing
            // result directly would lose the output of earlier lines. A failing line does not end
            // the file, and a brace block may span lines because the shell holds the code entry
            // state between calls.
            std::string line_result;
            caller->execute(line, line_result);
            result += line_result;
        }
        caller->source_depth--;
        std::fclose(file);
    }
    return 0;
}
