// The console: the shell's lines from standard input and its results to
// standard output. A terminal gets line editing and a history (libedit); a
// pipe or file is read as it comes, one whole line at a time.
#include <pthread.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ruru_errmsg.h"
#include "ruru_shell.h"
#include "system_library.h"

namespace {

// Line editing and history from the system's libedit, loaded the first
// time a terminal asks for a line: runs without a terminal never load it.
struct Line_Editor {
    char* (*readline)(const char*) = nullptr;
    int (*add_history)(const char*) = nullptr;
    int* catch_signals = nullptr; // rl_catch_signals
};

const Line_Editor* line_editor()
{
    static const Line_Editor* editor = [] () -> const Line_Editor* {
        static Line_Editor e;
        void* lib = platform::load_system_library("libedit.so.2");
        e.catch_signals = static_cast<int*>(platform::library_symbol(lib, "rl_catch_signals"));
        const bool ok = platform::find_function(lib, "readline", e.readline) &&
                        platform::find_function(lib, "add_history", e.add_history) && e.catch_signals;
        return ok ? &e : nullptr;
    }();
    return editor;
}

// On a terminal whose line editor loads; plain reads otherwise.
bool editing()
{
    static const bool on_terminal = isatty(STDIN_FILENO) != 0 && line_editor();
    return on_terminal;
}

// Puts the terminal back as it was before the read, also when the thread
// is cancelled inside it.
class Terminal_Keeper {
public:
    Terminal_Keeper() : m_saved_ok(tcgetattr(STDIN_FILENO, &m_saved) == 0) {}
    ~Terminal_Keeper()
    {
        if (m_saved_ok) tcsetattr(STDIN_FILENO, TCSANOW, &m_saved);
    }

private:
    termios m_saved{};
    bool m_saved_ok;
};

char* copy_of(const std::string& text)
{
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy) std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

char* edited_readline(const char* prompt)
{
    // The host's interrupt handler stays in charge of SIGINT.
    const Line_Editor* editor = line_editor();
    *editor->catch_signals = 0;
    Terminal_Keeper keeper;
    return editor->readline(prompt);
}

} // namespace

bool read_whole_line(std::FILE* in, std::string& line, bool* ended)
{
    line.clear();
    bool too_long = false, any = false, feed = false;
    char piece[4096];
    while (std::fgets(piece, sizeof piece, in)) {
        any = true;
        size_t length = std::strlen(piece);
        feed = length > 0 && piece[length - 1] == '\n';
        if (feed) length--;
        if (!too_long && line.size() + length > RURU_SHELL_MAX_LINE) {
            too_long = true;
            line.clear();
            line.shrink_to_fit();
        }
        if (!too_long) line.append(piece, length);
        if (feed) break;
    }
    if (ended) *ended = feed;
    if (too_long) EM_printf("[ruru](via shell): a line of more than %zu characters was skipped\n", RURU_SHELL_MAX_LINE);
    return any;
}

char* io_readline(const char* prompt)
{
    if (editing()) return edited_readline(prompt);
    std::fputs(prompt, stdout);
    std::fflush(stdout);
    std::string line;
    if (!read_whole_line(stdin, line)) return nullptr;
    return copy_of(line);
}

void io_addhistory(const char* line)
{
    if (editing()) line_editor()->add_history(line);
}

bool Ruru_Console::next_command(const std::string& prompt, std::string& line)
{
    // Waiting for input is the one place where the shell thread may be
    // cancelled (see shell_cb).
    int previous = PTHREAD_CANCEL_ENABLE;
    pthread_setcancelstate(PTHREAD_CANCEL_ENABLE, &previous);
    char* text = io_readline(prompt.c_str());
    pthread_setcancelstate(previous, nullptr);
    if (!text) {
        line.clear();
        return false;
    }
    if (*text) io_addhistory(text);
    line = text;
    std::free(text);
    return true;
}

bool Ruru_Console::interactive() const { return isatty(STDIN_FILENO) != 0; }

void Ruru_Console::next_result(const std::string& result)
{
    std::fwrite(result.data(), 1, result.size(), stdout);
    std::fflush(stdout);
}
