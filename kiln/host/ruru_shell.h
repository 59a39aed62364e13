// The engine's command shell: the line interface, the console on the
// standard streams, the shell object with its read-execute loop, code entry
// and tokenizer, and the shell thread. The commands are in
// ruru_shell_commands.h, the target machines in ruru_shell_vm.h.
#pragma once

#include <atomic>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct Ruru_VM;
class Ruru_Shell_VM;

// Abstract line interface.
class Ruru_Shell_UI {
public:
    virtual ~Ruru_Shell_UI() = default;
    virtual bool init() { return true; }
    // Shows the prompt and fills line; false at the end of input.
    virtual bool next_command(const std::string& prompt, std::string& line) = 0;
    virtual void next_result(const std::string& result) = 0;
    // True when a person types the lines (a terminal): the end of their
    // input closes the shell only. The end of a script's input ends the run.
    virtual bool interactive() const { return false; }
};

// The line interface on standard input and output. On a terminal the lines
// are edited and kept in a history; from a pipe they are read as they come.
class Ruru_Console : public Ruru_Shell_UI {
public:
    bool next_command(const std::string& prompt, std::string& line) override;
    void next_result(const std::string& result) override;
    bool interactive() const override;
};

// The longest line the shell reads; a longer one is skipped whole with a
// line on standard error, so that endless input without a line feed cannot
// make the shell grow without bound.
constexpr size_t RURU_SHELL_MAX_LINE = 1 << 20;

// Reads one whole line from `in` into `line`, without its line feed; false
// at the end of input (a last line without a line feed still counts).
// `ended` tells whether a line feed ended it. A line longer than
// RURU_SHELL_MAX_LINE is read to its end and handed out empty, with its line
// on standard error.
bool read_whole_line(std::FILE* in, std::string& line, bool* ended = nullptr);

// Writes the prompt and reads one whole line. The buffer is the caller's to
// free; null at the end of input.
char* io_readline(const char* prompt);
// Adds a line to the history of line editing (nothing when reading a pipe).
void io_addhistory(const char* line);

// Appends the words of `text` to `words`: white space separates words,
// single or double quotes keep it inside one (see ruru_shell_tokenize.cpp).
void tokenize_string(std::string text, std::vector<std::string>& words);

class Ruru_Shell {
public:
    class Command;
    class Command_VM;
    class Command_VMList;
    class Command_VMAttach;
    class Command_VMAdd;
    class Command_VMRemove;
    class Command_VMSwap;
    class Command_VMAttachAdd;
    class Command_Add;
    class Command_Remove;
    class Command_Status;
    class Command_Removeall;
    class Command_Removelast;
    class Command_Replace;
    class Command_Close;
    class Command_Kill;
    class Command_Exit;
    class Command_Ls;
    class Command_Pwd;
    class Command_Cd;
    class Command_Alias;
    class Command_Unalias;
    class Command_Source;
    class Command_Code;
    class Command_CodeSave;
    class Command_CodeList;
    class Command_CodePrint;
    class Command_CodeDelete;
    class Command_CodeWrite;
    class Command_CodeRead;
    class Command_CodeAdd;

    Ruru_Shell();
    virtual ~Ruru_Shell();
    Ruru_Shell(const Ruru_Shell&) = delete;
    Ruru_Shell& operator=(const Ruru_Shell&) = delete;

    // The machine may be null (a shell without a machine). The shell owns
    // the interface once init succeeds.
    bool init(Ruru_VM* vm, Ruru_Shell_UI* ui);
    void run();
    // Runs one line; true when it was handled (see the .cpp).
    bool execute(std::string& line, std::string& result);
    void continue_code(std::string& line);
    // Sends `code` to the current machine as a temporary file, running
    // `command` followed by the file's path as a line.
    void do_code(std::string& code, std::string& result, std::string command);
    // Stops the in-process machine, if there is one ("exit", "quit").
    void stop_process_vm();

    // Entries may be null once "vm remove" has emptied them.
    std::vector<std::unique_ptr<Ruru_Shell_VM>> vm_list;
    Ruru_VM* process_vm = nullptr;
    // How "exit" stops process_vm; the host replaces it with a stop that
    // is safe while the machine may be going away.
    void (*vm_stopper)(Ruru_VM*) = nullptr;
    std::unique_ptr<Ruru_Shell_VM> current_vm;
    std::map<std::string, std::string> aliases;
    std::map<std::string, std::string> variables;
    std::map<std::string, Command*> commands;
    std::vector<std::unique_ptr<Command>> owned_commands;
    std::map<std::string, std::string> saved_code;
    std::string code;
    std::unique_ptr<Ruru_Shell_UI> ui;
    bool initialized = false;
    bool stop = false;
    std::string prompt;
    bool in_code_entry = false;
    int brace_depth = 0;
    // Files being sourced, one inside another ("source" caps it).
    int source_depth = 0;

private:
    void finish_code(std::string& result);
    void restore_prompt();
    // Says what the end of input does and does it: a script's end stops the
    // in-process machine; a person's Ctrl-D leaves it running.
    void end_of_input();
    // The folder of this shell's temporary code files, made on first use
    // and readable by this user only; empty when it cannot be made.
    const std::string& code_folder();
    std::string m_code_folder;
};

// Thread routine: runs the shell given, then deletes g_shell and clears it.
void* shell_cb(void* shell);

extern std::atomic<Ruru_Shell*> g_shell;
