// The console: the shell's lines from standard input and its results to
// standard output. A terminal gets line editing and a history (libedit); a
// pipe or file is read as it comes, at most 254 characters at a time.
#include <pthread.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ruru_shell.h"
#include "system_library.h"

namespace {

constexpr size_t LINE_BYTES = 255; // with the terminator: at most 254 characters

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

// An edited line longer than the plain read takes is handed out in the
// same pieces, so a line does the same typed or piped.
std::string s_rest_of_line;
bool s_line_continues = false;

char* next_piece(const std::string& text)
{
    size_t length = std::min(text.size(), LINE_BYTES - 1);
    char* piece = static_cast<char*>(std::malloc(LINE_BYTES));
    std::memcpy(piece, text.data(), length);
    piece[length] = '\0';
    s_rest_of_line = text.substr(length);
    s_line_continues = !s_rest_of_line.empty();
    return piece;
}

char* edited_readline(const char* prompt)
{
    if (s_line_continues) {
        std::fputs(prompt, stdout);
        std::fflush(stdout);
        return next_piece(s_rest_of_line);
    }
    // The host's interrupt handler stays in charge of SIGINT.
    const Line_Editor* editor = line_editor();
    *editor->catch_signals = 0;
    Terminal_Keeper keeper;
    char* line = editor->readline(prompt);
    if (!line) return nullptr;
    char* piece = next_piece(line);
    std::free(line);
    return piece;
}

} // namespace

char* io_readline(const char* prompt)
{
    if (editing()) return edited_readline(prompt);
    char* buffer = static_cast<char*>(std::malloc(LINE_BYTES));
    std::fputs(prompt, stdout);
    std::fflush(stdout);
    if (!std::fgets(buffer, LINE_BYTES, stdin)) {
        std::free(buffer);
        return nullptr;
    }
    if (char* newline = std::strchr(buffer, '\n')) *newline = '\0';
    return buffer;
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

void Ruru_Console::next_result(const std::string& result)
{
    std::fwrite(result.data(), 1, result.size(), stdout);
    std::fflush(stdout);
}
