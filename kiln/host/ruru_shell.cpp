#include "ruru_shell.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "ruru_errmsg.h"

std::atomic<Ruru_Shell*> g_shell{nullptr};

char* io_readline(const char* prompt)
{
    constexpr int size = 255;
    char* buffer = static_cast<char*>(std::malloc(size));
    std::fputs(prompt, stdout);
    std::fflush(stdout);
    if (!std::fgets(buffer, size, stdin)) {
        std::free(buffer);
        return nullptr;
    }
    if (char* newline = std::strchr(buffer, '\n')) *newline = '\0';
    return buffer;
}

void io_addhistory(const char*) {}

bool Ruru_Console::next_command(const std::string& prompt, std::string& line)
{
    char* text = io_readline(prompt.c_str());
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
    std::fputs(result.c_str(), stdout);
    std::fflush(stdout);
}

Ruru_Shell::~Ruru_Shell()
{
    delete ui;
    initialized = false;
}

bool Ruru_Shell::init(Ruru_VM* vm, Ruru_Shell_UI* interface)
{
    EM_log(RR_LOG_SYSTEM, "initializing ruru shell...");
    if (initialized) {
        EM_log(RR_LOG_WARNING, "ruru shell already initialized");
        return true;
    }
    if (!interface) {
        std::fprintf(stderr, "[ruru](via shell): NULL ui passed to Ruru_Shell::init...");
        return false;
    }
    ui = interface;
    process_vm = vm;
    prompt = "ruru %> ";
    initialized = true;
    return true;
}

void Ruru_Shell::run()
{
    EM_log(RR_LOG_SYSTEM, "running ruru shell...");
    if (!initialized) {
        std::fprintf(stderr, "[ruru](via shell): shell not initialized...\n");
        return;
    }
    ui->next_result("welcome to ruru shell!\n");
    std::string line, result;
    while (!stop) {
        if (!ui->next_command(prompt, line)) break;
        result.clear();
        execute(line, result);
        line.clear();
        ui->next_result(result);
    }
    EM_log(RR_LOG_SYSTEM, "exiting ruru shell...");
}

bool Ruru_Shell::execute(std::string& line, std::string& result)
{
    if (!initialized) return false;
    result.clear();
    std::istringstream words(line);
    std::string command;
    if (!(words >> command)) return true;
    result = command + ": command not found\n";
    return false;
}

void* shell_cb(void* p)
{
    EM_log(RR_LOG_INFO, "starting thread routine for shell...");
    assert(p != nullptr && "p != NULL");
    static_cast<Ruru_Shell*>(p)->run();
    if (Ruru_Shell* shell = g_shell.exchange(nullptr)) delete shell;
    EM_log(RR_LOG_INFO, "exiting thread routine for shell...");
    return nullptr;
}
