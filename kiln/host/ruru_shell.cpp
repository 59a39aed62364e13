// The shell object: initialisation with its command table, the run loop,
// one line's dispatch with alias expansion, code entry and the sending of a
// code block as a temporary file; and the shell thread.
#include "ruru_shell.h"

#include <pthread.h>
#include <unistd.h>

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "ruru_errmsg.h"
#include "ruru_shell_commands.h"
#include "ruru_shell_vm.h"
#include "ruru_vm.h"

std::atomic<Ruru_Shell*> g_shell{nullptr};

namespace {

bool is_line_blank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\n'; }

std::string code_prompt(int depth)
{
    char text[24]; // room for any int
    std::snprintf(text, sizeof text, "code %2d> ", depth);
    return text;
}

bool write_all(int fd, const std::string& text)
{
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n <= 0) return false;
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

void stop_vm(Ruru_VM* vm) { vm->stop(); }

} // namespace

Ruru_Shell::Ruru_Shell() = default;

Ruru_Shell::~Ruru_Shell()
{
    commands.clear();
    owned_commands.clear();
    ui.reset();
    current_vm.reset();
    vm_list.clear();
    initialized = false;
    if (!m_code_folder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(m_code_folder, ignored);
    }
}

bool Ruru_Shell::init(Ruru_VM* vm, Ruru_Shell_UI* interface)
{
    EM_log(RR_LOG_SYSTEM, "initializing ruru shell...");
    if (initialized) {
        EM_log(RR_LOG_WARNING, "ruru shell already initialized");
        return true;
    }
    if (!interface) {
        EM_printf("[ruru](via shell): NULL ui passed to Ruru_Shell::init...");
        return false;
    }
    ui.reset(interface);
    process_vm = vm;
    if (!vm_stopper) vm_stopper = stop_vm;

    current_vm = std::make_unique<Ruru_Shell_Network_VM>("localhost", 8888);
    vm_list.push_back(current_vm->copy());

    in_code_entry = false;
    code.clear();

    variables["COMMAND_PROMPT"] = "ruru %> ";
    variables["DEFAULT_CONTEXT"] = "shell_global";
    prompt = variables["COMMAND_PROMPT"];

    auto enter = [this](std::unique_ptr<Command> command, std::initializer_list<const char*> words) {
        command->init(this);
        for (const char* word : words) commands[word] = command.get();
        owned_commands.push_back(std::move(command));
    };
    enter(std::make_unique<Command_VM>(), {"vm"});
    enter(std::make_unique<Command_VMList>(), {"vms"});
    enter(std::make_unique<Command_Add>(), {"+", "add"});
    enter(std::make_unique<Command_Remove>(), {"-", "remove"});
    enter(std::make_unique<Command_Status>(), {"status", "^"});
    enter(std::make_unique<Command_Removeall>(), {"removeall"});
    enter(std::make_unique<Command_Removelast>(), {"--"});
    enter(std::make_unique<Command_Replace>(), {"replace", "="});
    enter(std::make_unique<Command_Close>(), {"close"});
    enter(std::make_unique<Command_Kill>(), {"kill"});
    enter(std::make_unique<Command_Exit>(), {"exit", "quit"});
    enter(std::make_unique<Command_Ls>(), {"ls"});
    enter(std::make_unique<Command_Pwd>(), {"pwd"});
    enter(std::make_unique<Command_Cd>(), {"cd"});
    enter(std::make_unique<Command_Alias>(), {"alias"});
    enter(std::make_unique<Command_Unalias>(), {"unalias"});
    enter(std::make_unique<Command_Source>(), {"source", "."});
    enter(std::make_unique<Command_Code>(), {"code"});

    initialized = true;
    return true;
}

void Ruru_Shell::run()
{
    EM_log(RR_LOG_SYSTEM, "running ruru shell...");
    if (!initialized) {
        EM_printf("[ruru](via shell): shell not initialized...\n");
        return;
    }
    ui->next_result("welcome to ruru shell!\n");
    std::string line, result;
    while (!stop) {
        if (!ui->next_command(prompt, line)) {
            end_of_input();
            break;
        }
        result.clear();
        execute(line, result);
        line.clear();
        ui->next_result(result);
    }
    EM_log(RR_LOG_SYSTEM, "exiting ruru shell...");
}

// True when the line was handled: an empty line, a code line, or a command
// that succeeded.
bool Ruru_Shell::execute(std::string& line, std::string& result)
{
    if (!initialized) return false;
    result.clear();

    if (!in_code_entry) {
        size_t first = 0;
        while (first < line.size() && is_line_blank(line[first])) first++;
        if (first < line.size() && line[first] == '{') {
            code.clear();
            brace_depth = 0;
            in_code_entry = true;
        }
    }
    if (in_code_entry) {
        continue_code(line);
        if (!in_code_entry) finish_code(result);
        return true;
    }

    std::vector<std::string> words;
    tokenize_string(line, words);
    if (words.empty()) return true;

    // Each alias expands at most once per line, so an alias that starts
    // with its own name (alias ls='ls -la'), directly or through others,
    // ends at the command of that name.
    std::set<std::string> expanded;
    for (auto alias = aliases.find(words[0]); alias != aliases.end() && expanded.insert(words[0]).second;
         alias = aliases.find(words[0])) {
        std::vector<std::string> expansion;
        tokenize_string(alias->second, expansion);
        words.erase(words.begin());
        words.insert(words.begin(), expansion.begin(), expansion.end());
        if (words.empty()) return true;
    }

    auto found = commands.find(words[0]);
    if (found == commands.end()) {
        result += words[0] + ": command not found\n";
        return false;
    }
    words.erase(words.begin());
    return found->second->execute(words, result) == 0;
}

void Ruru_Shell::continue_code(std::string& line)
{
    if (line.find('{') != std::string::npos) {
        brace_depth++;
        prompt = code_prompt(brace_depth);
    }
    if (line.find('}') != std::string::npos) {
        brace_depth--;
        prompt = code_prompt(brace_depth);
    }
    code += line;
    code += '\n';
    if (brace_depth == 0) in_code_entry = false;
}

// Keeps the text between the block's first "{" and last "}", sends it, and
// stores it under the first word after the "}" when there is one.
void Ruru_Shell::finish_code(std::string& result)
{
    size_t open = code.find('{');
    std::string inside = open == std::string::npos ? code : code.substr(open + 1);
    size_t close = inside.rfind('}');
    std::string trailer;
    if (close != std::string::npos) {
        trailer = inside.substr(close + 1);
        inside.erase(close);
    }
    code = inside;
    do_code(code, result, "+ ");

    std::vector<std::string> words;
    tokenize_string(trailer, words);
    if (!words.empty()) {
        std::string save = "code save " + words[0];
        execute(save, result);
    }
}

const std::string& Ruru_Shell::code_folder()
{
    if (m_code_folder.empty()) {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/ruru-shell-XXXXXX";
        // mkdtemp makes the folder with mode 0700: no other user can place
        // or swap files in it.
        if (mkdtemp(pattern.data())) m_code_folder = pattern;
    }
    return m_code_folder;
}

void Ruru_Shell::do_code(std::string& text, std::string& result, std::string command)
{
    const std::string& folder = code_folder();
    if (folder.empty()) {
        result += "shell: error: unable to generate tmpfile name\n";
        restore_prompt();
        return;
    }
    // Named and created in one step, so nothing can take the name between.
    std::string path = folder + "/code-XXXXXX.rr";
    int fd = mkstemps(path.data(), 3);
    if (fd < 0) {
        result += "shell: error: unable to open tmpfile '" + path + "'\n";
        restore_prompt();
        return;
    }
    bool written = write_all(fd, text);
    if (::close(fd) != 0) written = false;
    if (!written) {
        result += "shell: error: unable to write tmpfile '" + path + "'\n";
        ::unlink(path.c_str());
        restore_prompt();
        return;
    }
    std::string line = command + path;
    execute(line, result);
    ::unlink(path.c_str());
    restore_prompt();
}

void Ruru_Shell::restore_prompt() { prompt = variables["COMMAND_PROMPT"]; }

void Ruru_Shell::end_of_input()
{
    const bool person = ui->interactive();
    // Ctrl-D leaves the cursor after the prompt.
    std::string note = person ? "\n" : "";
    if (in_code_entry) note += "end of input: the unfinished code block was not sent\n";
    if (person) {
        note += "end of input: closing ruru shell...  bye!\n";
        if (process_vm) note += "(note: in-process VM still running, hit ctrl-c to exit)\n";
    } else if (process_vm) {
        note += "end of input: stopping the in-process VM...\n";
    }
    ui->next_result(note);
    if (!person) stop_process_vm();
}

void Ruru_Shell::stop_process_vm()
{
    if (process_vm && vm_stopper) vm_stopper(process_vm);
}

void* shell_cb(void* p)
{
    EM_log(RR_LOG_INFO, "starting thread routine for shell...");
    assert(p != nullptr && "p != NULL");
    // The host may cancel this thread while it waits for input; it must not
    // be cancelled in the middle of a command (holding the log's lock or a
    // connection), so only the console's read lets a cancel through.
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, nullptr);
    static_cast<Ruru_Shell*>(p)->run();
    if (Ruru_Shell* shell = g_shell.exchange(nullptr)) delete shell;
    EM_log(RR_LOG_INFO, "exiting thread routine for shell...");
    return nullptr;
}
