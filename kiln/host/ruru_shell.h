// The engine's command shell: the line interface, the console on the
// standard streams, the read-execute loop and the shell thread. This is the
// part the start-up relies on; the shell's commands are not here yet, so
// every command word is answered with "command not found".
#pragma once

#include <atomic>
#include <string>

struct Ruru_VM;

// Abstract line interface.
class Ruru_Shell_UI {
public:
    virtual ~Ruru_Shell_UI() = default;
    virtual bool init() { return true; }
    // Shows the prompt and fills line; false at the end of input.
    virtual bool next_command(const std::string& prompt, std::string& line) = 0;
    virtual void next_result(const std::string& result) = 0;
};

// The line interface on standard input and output.
class Ruru_Console : public Ruru_Shell_UI {
public:
    bool next_command(const std::string& prompt, std::string& line) override;
    void next_result(const std::string& result) override;
};

// Writes the prompt and reads one line of at most 254 characters (a longer
// line arrives in pieces). The buffer is the caller's to free; null at the
// end of input.
char* io_readline(const char* prompt);
void io_addhistory(const char* line);

class Ruru_Shell {
public:
    virtual ~Ruru_Shell();
    // The machine may be null (a shell without a machine). The shell owns
    // the interface once init succeeds.
    bool init(Ruru_VM* vm, Ruru_Shell_UI* ui);
    void run();
    // Runs one line; true when it was handled.
    bool execute(std::string& line, std::string& result);

    Ruru_VM* process_vm = nullptr;
    Ruru_Shell_UI* ui = nullptr;
    bool initialized = false;
    bool stop = false;
    std::string prompt;
};

// Thread routine: runs the shell given, then deletes g_shell and clears it.
void* shell_cb(void* shell);

extern std::atomic<Ruru_Shell*> g_shell;
