// The engine's message module: levelled log lines, compile-error lines with
// file and position, the last error, and the sink all text goes through.
#include "ruru_errmsg.h"

#include <cstring>
#include <vector>

#include "TQLog.h"

std::atomic<int> g_loglevel{RR_LOG_CORE};
std::atomic<int> g_logstack{0};
const char* const g_str[RR_LOG_LEVELS] = {"NONE",   "RRCORE", "SYSTEM", "SEVERE", "WARN!!", "INFORM",
                                          "CONFIG", "FINE!!", "FINER!", "FINEST", "ALL!!"};

std::string fileName;
int lineNum = 1;
int EM_lineNum = 1;
int EM_extLineNum = 1;
int EM_tokPos = 0;
int anyErrors = 0;

namespace {

constexpr size_t kErrorBufferSize = 1024;
char g_lasterror[kErrorBufferSize] = "[ruru]: (no error)";

// Where each line of the unit began, oldest first (the newest is at the back).
std::vector<int> linePos{0};

std::atomic<EM_sink_fn> g_sink{TQ_vlogf};

void sinkf(const char* format, ...) RR_PRINTF(1, 2);
void sinkf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    g_sink.load()(format, args);
    va_end(args);
}

std::string vformat(const char* format, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    int n = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n <= 0)
        return std::string();
    std::string text(static_cast<size_t>(n), '\0');
    vsnprintf(text.data(), text.size() + 1, format, args);
    return text;
}

// The last-error text is cut to fit its buffer.
void set_lasterror(const std::string& text)
{
    size_t n = text.size() < kErrorBufferSize - 1 ? text.size() : kErrorBufferSize - 1;
    std::memcpy(g_lasterror, text.data(), n);
    g_lasterror[n] = '\0';
}

std::string error_prefix()
{
    std::string prefix = "[";
    prefix += fileName.empty() ? "ruru" : mini(fileName.c_str());
    prefix += "]:";
    return prefix;
}

// Writes a finished error line and keeps it, without the newline, as the last error.
void emit_error(const std::string& line)
{
    sinkf("%s\n", line.c_str());
    set_lasterror(line);
}

int clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

} // namespace

EM_sink_fn EM_setsink(EM_sink_fn sink) { return g_sink.exchange(sink ? sink : TQ_vlogf); }

void EM_log(int level, const char* format, ...)
{
    level = clamp(level, RR_LOG_CORE, RR_LOG_ALL);
    if (level > g_loglevel.load())
        return;
    // The whole line goes to the sink in one piece, so lines of threads that
    // log at once never mix and no lock is taken (the audio thread logs too).
    // Lines of the usual length are made on the stack.
    char line[512];
    int n = snprintf(line, sizeof line, "[ruru]:(%i:%s): ", level, g_str[level]);
    for (int i = g_logstack.load(); i > 0 && n + 3 < static_cast<int>(sizeof line); i--)
        n += snprintf(line + n, sizeof line - static_cast<size_t>(n), "%s", " | ");
    va_list args;
    va_start(args, format);
    const int room = static_cast<int>(sizeof line) - n - 1;
    va_list again;
    va_copy(again, args);
    const int text = vsnprintf(line + n, static_cast<size_t>(room), format, args);
    if (text >= 0 && text < room - 1) {
        line[n + text] = '\n';
        line[n + text + 1] = '\0';
        sinkf("%s", line);
    } else {
        std::string whole(line, static_cast<size_t>(n));
        whole += vformat(format, again);
        sinkf("%s\n", whole.c_str());
    }
    va_end(again);
    va_end(args);
}

void EM_setlog(int level)
{
    level = clamp(level, RR_LOG_NONE, RR_LOG_ALL);
    g_loglevel.store(level);
    EM_log(RR_LOG_SYSTEM, "setting log level to: %i (%s)...", level, g_str[level]);
}

void EM_pushlog() { g_logstack.fetch_add(1); }

void EM_poplog()
{
    int depth = g_logstack.load();
    while (depth > 0 && !g_logstack.compare_exchange_weak(depth, depth - 1)) {
    }
}

void EM_error(int pos, const char* format, ...)
{
    anyErrors = 1;
    // Walk back from the newest line start to the line that holds pos.
    int line = lineNum;
    int index = static_cast<int>(linePos.size()) - 1;
    while (index >= 0 && linePos[index] >= pos) {
        index--;
        line--;
    }
    std::string text = error_prefix();
    if (index >= 0) {
        char where[64];
        snprintf(where, sizeof where, "line(%d).char(%d):", line, pos - linePos[index]);
        text += where;
    }
    text += ' ';
    va_list args;
    va_start(args, format);
    text += vformat(format, args);
    va_end(args);
    emit_error(text);
}

void EM_error2(int line, const char* format, ...)
{
    EM_extLineNum = line;
    std::string text = error_prefix();
    if (line != 0) {
        char where[32];
        snprintf(where, sizeof where, "line(%d):", line);
        text += where;
    }
    text += ' ';
    va_list args;
    va_start(args, format);
    text += vformat(format, args);
    va_end(args);
    emit_error(text);
}

void EM_error3(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = vformat(format, args);
    va_end(args);
    emit_error(text);
}

void EM_printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    g_sink.load()(format, args);
    va_end(args);
}

void EM_logf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    g_sink.load()(format, args);
    va_end(args);
}

const char* EM_lasterror() { return g_lasterror; }

int EM_reset(const char* filename, FILE*)
{
    anyErrors = 0;
    fileName = filename ? filename : "";
    lineNum = EM_lineNum = EM_extLineNum = 1;
    linePos.assign(1, 0);
    return 1;
}

void EM_change_file(const char* filename)
{
    fileName = filename ? filename : "";
    lineNum = EM_lineNum = EM_extLineNum = 0;
}

void EM_newline()
{
    lineNum++;
    EM_lineNum++;
    EM_extLineNum++;
    linePos.push_back(EM_tokPos);
}

const char* mini(const char* path)
{
    size_t len = std::strlen(path);
    for (size_t i = len; i-- > 1;) {
        if (path[i] == '/' || path[i] == '\\')
            return i + 1 < len ? path + i + 1 : path + i;
    }
    return path;
}

const char* mini_type(const char* name)
{
    if (std::strncmp(name, "struct ", 7) == 0)
        name += 7;
    while (*name >= '0' && *name <= '9')
        name++;
    return name;
}
