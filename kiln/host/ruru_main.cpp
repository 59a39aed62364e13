// ruru_main: the host run from command line to exit status, with the
// interrupt and broken-pipe handlers and the stop paths from any thread.
#include "ruru_main.h"

#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "TQALL.h"
#include "TQLog.h"
#include "digiio_rtaudio.h"
#include "exit_headers.h"
#include "ruru_engine_build.h"
#include "ruru_errmsg.h"
#include "ruru_host_options.h"
#include "ruru_host_compiler.h"
#include "ruru_otf.h"
#include "ruru_shell.h"
#include "ruru_type.h"
#include "ruru_vm.h"
#include "ugen_stk.h"
#include "ulib_std_command.h"
#include "util_string.h"
#include "util_thread.h"

char g_host[256] = "127.0.0.1";
t_RRINT g_port = 8888;
t_RRINT g_priority = 80;
t_RRINT g_priority_low = 60;
volatile bool g_sigpipe_mode = false;
t_RRINT g_otf_log = 5;

namespace {

// --- ending the engine from any thread or signal handler ------------------
//
// The interrupt handler and the exit hook only set flags; the host thread
// notices that the machine stopped, detaches, frees and returns the status.
// A stopper reaches the machine only while it is announced here, and the
// host waits for stoppers in progress before it deletes the machine.

std::atomic<Ruru_VM*> s_stoppable{nullptr};
std::atomic<int> s_stoppers{0};
std::atomic<int> s_end_status{RR_HOST_GO_ON};

// Async-signal-safe: lock-free atomics and plain flags only.
void stop_engine(int status)
{
    s_stoppers.fetch_add(1);
    int none = RR_HOST_GO_ON;
    s_end_status.compare_exchange_strong(none, status);
    if (Ruru_VM* vm = s_stoppable.load()) vm->request_stop();
    Digitalio::m_end = true;
    s_stoppers.fetch_sub(1);
}

// The shell's "exit" and "quit": stops the machine while it is announced;
// one already released is left alone.
void stop_from_shell(Ruru_VM* vm)
{
    s_stoppers.fetch_add(1);
    if (vm && s_stoppable.load() == vm) vm->stop();
    s_stoppers.fetch_sub(1);
}

void announce(Ruru_VM* vm) { s_stoppable.store(vm); }

// A handler's line, written only when standard error takes it at once: a
// handler never waits on a terminal or a pipe that nobody reads (its stop
// would wait with it). Async-signal-safe.
void say_if_room(const char* text, size_t length)
{
    struct pollfd err = {STDERR_FILENO, POLLOUT, 0};
    if (poll(&err, 1, 0) != 1 || (err.revents & (POLLERR | POLLHUP | POLLNVAL)) || !(err.revents & POLLOUT)) return;
    ssize_t written = write(STDERR_FILENO, text, length);
    (void)written;
}

// A stop signal the machine cannot carry out (its thread stuck inside a
// native call, which no flag reaches) must not leave the process running:
// the signal arms this deadline, and the process ends when it passes.
constexpr unsigned k_stop_deadline_seconds = 5;

void signal_stop_deadline(int)
{
    // A shell command that ignored the stop signal it was passed (the
    // likeliest native call to be stuck in) ends with the engine.
    rr_std_kill_commands();
    // The recordings cannot be closed from here, but their headers can be
    // made to cover the data in their files (the writers' own, the file
    // device's output), with nothing but writes.
    stk_complete_headers();
    platform::exit_headers().complete_all();
    static const char text[] = "[ruru]: engine did not stop in time ... exiting!\n";
    say_if_room(text, sizeof text - 1);
    _exit(s_end_status.load());
}

void retire()
{
    s_stoppable.store(nullptr);
    while (s_stoppers.load() != 0) sched_yield();
}

// The audio layer's configuration lines: on the console from the system
// level up, always in the log file.
void audio_setup_line(const char* format, va_list args)
{
    if (g_loglevel.load() >= RR_LOG_SYSTEM) TQ_vlogf(format, args);
    else TQ_vlogf_unechoed(format, args);
}

// The engine's kill message and failed allocations end the engine here.
void host_exit_hook(int status) { stop_engine(status); }

// The machine's detach request closes the files here.
void detach_all_hook() { all_detach(); }

bool is_option(const char* arg) { return arg[0] && std::strchr("+-=^@", arg[0]); }

// "--N" or "-N": the instance count for the next program, else -1.
t_RRINT instance_count(const char* arg)
{
    const char* digits = arg[0] == '-' && arg[1] == '-' ? arg + 2 : arg + 1;
    if (arg[0] != '-' || *digits < '0' || *digits > '9') return -1;
    return rr_option_number(digits);
}

// What one run of the host holds; released on every way out.
class Host_Run {
public:
    Host_Run()
    {
        s_end_status.store(RR_HOST_GO_ON);
        rr_std_forget_command_signal();
    }
    // The engine's host hooks go last, with the engine.
    ~Host_Run()
    {
        release_machine();
        release_shell();
        // The console's last lines go out while a stop's deadline still
        // stands (a terminal that takes no text cannot keep a stopped
        // engine running) and before the broken-pipe handler goes.
        TQ_flushConsole();
        if (m_handlers) {
            alarm(0); // the engine stopped: no deadline is left running
            sigaction(SIGALRM, &m_old_alarm, nullptr);
            for (size_t k = 0; k < std::size(k_stop_signals); k++) sigaction(k_stop_signals[k], &m_old_stop[k], nullptr);
            sigaction(SIGPIPE, &m_old_pipe, nullptr);
        }
    }

    void install_handlers()
    {
        // A termination request (a service stop, `timeout`, a closed terminal)
        // ends the engine as cleanly as an interrupt. A second signal while
        // cleaning up ends the process at once.
        struct sigaction on_stop {};
        on_stop.sa_handler = signal_int;
        sigemptyset(&on_stop.sa_mask);
        on_stop.sa_flags = SA_RESETHAND;
        for (size_t k = 0; k < std::size(k_stop_signals); k++) sigaction(k_stop_signals[k], &on_stop, &m_old_stop[k]);
        struct sigaction on_deadline {};
        on_deadline.sa_handler = signal_stop_deadline;
        sigemptyset(&on_deadline.sa_mask);
        sigaction(SIGALRM, &on_deadline, &m_old_alarm);
        struct sigaction on_pipe {};
        on_pipe.sa_handler = signal_pipe;
        sigemptyset(&on_pipe.sa_mask);
        sigaction(SIGPIPE, &on_pipe, &m_old_pipe);
        m_handlers = true;
    }

    // Detaches, deletes the machine and shuts the compiler down.
    void release_machine()
    {
        if (Ruru_VM* vm = engine.vm()) {
            // Writers are completed only once the audio thread no longer
            // ticks them.
            vm->stop_audio();
            all_detach();
            retire();
        }
        // No command runs any more: what commands left running ends too.
        rr_std_end_commands();
        engine.teardown();
    }

    // A shell that runs on its own thread is waited for; one never started
    // is deleted here.
    void release_shell()
    {
        if (shell_thread) {
            delete shell_thread; // cancels and joins a shell still reading
            shell_thread = nullptr;
        }
        if (Ruru_Shell* shell = g_shell.exchange(nullptr)) delete shell;
    }

    Ruru_Engine engine{ruru_host_compiler()};
    XThread* shell_thread = nullptr;

private:
    static constexpr int k_stop_signals[] = {SIGINT, SIGTERM, SIGHUP};
    bool m_handlers = false;
    struct sigaction m_old_stop[std::size(k_stop_signals)] {};
    struct sigaction m_old_alarm {};
    struct sigaction m_old_pipe {};
};

// Creates g_shell with a console, initialised for the machine (or none).
int make_shell(Ruru_VM* vm)
{
    auto* shell = new Ruru_Shell;
    auto* console = new Ruru_Console;
    shell->vm_stopper = stop_from_shell;
    g_shell.store(shell);
    if (!console->init()) {
        EM_printf("[ruru]: error starting shell UI...\n");
        delete console;
        return 1;
    }
    if (!shell->init(vm, console)) {
        EM_printf("[ruru]: error starting shell...\n");
        delete console;
        return 1;
    }
    return RR_HOST_GO_ON;
}

int run_empty_shell()
{
    int status = make_shell(nullptr);
    if (status != RR_HOST_GO_ON) {
        delete g_shell.exchange(nullptr);
        return status;
    }
    g_shell.load()->run();
    delete g_shell.exchange(nullptr);
    return 0;
}

// Pass 2: compiles every program and sporks it, in command-line order.
int compile_programs(int argc, const char* const argv[], Ruru_Host_Compiler* compiler, Ruru_VM* vm)
{
    t_RRINT count = 1;
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        if (is_option(arg)) {
            if (!std::strcmp(arg, "--dump") || !std::strcmp(arg, "+d")) compiler->set_dump(true);
            else if (!std::strcmp(arg, "--nodump") || !std::strcmp(arg, "-d")) compiler->set_dump(false);
            else if (instance_count(arg) >= 0) count = instance_count(arg);
            continue;
        }
        std::string filename;
        std::vector<std::string> args;
        if (!extract_args(arg, filename, args)) {
            EM_printf("[ruru]: malformed filename with argument list...\n");
            EM_printf("    -->  '%s'", arg);
            return 1;
        }
        EM_log(RR_LOG_FINE, "compiling '%s'...", filename.c_str());
        EM_pushlog();
        Ruru_VM_Code* code = compiler->compile(filename);
        if (!code) {
            EM_poplog();
            return 1;
        }
        code->name += arg;
        EM_log(RR_LOG_FINE, "sporking %d %s...", count, count == 1 ? "instance" : "instances");
        for (t_RRINT k = 0; k < count; k++) {
            Ruru_VM_Shred* shred = vm->spork(code, nullptr);
            if (!shred) {
                // It could not start (its line is written): the start-up ends
                // as for a program that did not compile, rather than leave a
                // machine waiting for shreds that never came.
                code->release();
                EM_poplog();
                return 1;
            }
            shred->args = args;
        }
        code->release();
        EM_poplog();
        count = 1;
    }
    return RR_HOST_GO_ON;
}

// Raises the host thread's priority. Without the privilege for real-time
// scheduling the engine goes on at normal priority after one warning line.
int raise_priority(Ruru_VM* vm)
{
    t_RRINT p = Ruru_VM::our_priority;
    if (p == 0x7fffffff || Ruru_VM::set_priority(p, vm)) return RR_HOST_GO_ON;
    if (p < sched_get_priority_min(SCHED_RR) || p > sched_get_priority_max(SCHED_RR)) {
        EM_printf("[ruru]: %s\n", vm->last_error().c_str());
        return 1;
    }
    // Shown at every level: a user who asked for real-time audio learns once
    // that the engine does not have it.
    EM_log(RR_LOG_CORE, "real-time priority %d refused (no privilege): running at normal priority...", p);
    return RR_HOST_GO_ON;
}

int start_machine(int argc, const char* const argv[], const Ruru_Host_Settings& s,
                  const std::vector<Ruru_Module_Row>& app_modules, bool embedded, Host_Run& run)
{
    const bool built = run.engine.build(s, app_modules, {host_exit_hook, detach_all_hook, audio_setup_line});
    Ruru_VM* vm = run.engine.vm();
    announce(vm);
    if (!built) {
        EM_printf("[ruru]: %s\n", run.engine.error().c_str());
        return 1;
    }
    Ruru_Host_Compiler* compiler = run.engine.host_compiler();
    if (!embedded) run.install_handlers(); // an application handles its own signals
    if (s.shell) {
        int status = make_shell(vm);
        if (status != RR_HOST_GO_ON) return status;
    }
    compiler->set_deprecate(s.deprecate);

    EM_log(RR_LOG_SEVERE, "starting compilation...");
    EM_pushlog();
    int status = compile_programs(argc, argv, compiler, vm);
    EM_poplog();
    if (status != RR_HOST_GO_ON) return status;
    compiler->reset_parse();

    status = raise_priority(vm);
    if (status != RR_HOST_GO_ON) return status;
    if (!s.server) EM_log(RR_LOG_SYSTEM, "OTF server/listener: OFF");
    if (s.shell) {
        run.shell_thread = new XThread;
        run.shell_thread->start(shell_cb, g_shell.load());
    }
    return RR_HOST_GO_ON;
}

} // namespace

bool all_detach()
{
    EM_log(RR_LOG_INFO, "detaching all resources...");
    EM_pushlog();
    bool ok = stk_detach(0, nullptr);
    EM_poplog();
    return ok;
}

void ruru_request_stop()
{
    if (s_stoppable.load()) stop_engine(0);
}

void signal_int(int sig)
{
    // The stop and its deadline come first: the line after them may not
    // be written (standard error full), and nothing may keep them waiting.
    // A shell command the engine waits for gets the signal too.
    stop_engine(2);
    rr_std_signal_commands(sig);
    alarm(k_stop_deadline_seconds);
    static const char text[] = "[ruru]: cleaning up...\n";
    say_if_room(text, sizeof text - 1);
}

void signal_pipe(int)
{
    static const char text[] = "[ruru]: sigpipe handled - broken pipe (no connection)...\n";
    // Standard error may be the broken pipe itself: the line is written with
    // SIGPIPE ignored, so that writing it cannot raise the signal again.
    struct sigaction ignore {}, handler {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &handler);
    say_if_room(text, sizeof text - 1);
    // The signal that write raised is blocked in here, so it stays pending
    // and would run this handler again at once, forever: setting it to
    // ignored once more discards it before the handler comes back.
    sigaction(SIGPIPE, &ignore, nullptr);
    sigaction(SIGPIPE, &handler, nullptr);
    // Files are completed by the machine's thread, not inside the handler.
    if (g_sigpipe_mode) rr_request_detach();
}

int ruru_main(int argc, const char* const argv[]) { return ruru_main(argc, argv, {}); }

namespace {

// What the audio thread said during the run is on the console when the host
// returns, whichever way it ends.
struct Console_Shown {
    ~Console_Shown() { TQ_flushConsole(); }
};

int run_host(int argc, const char* const argv[], const std::vector<Ruru_Module_Row>& app_modules,
             bool embedded)
{
    Console_Shown shown;
    EM_setlog(RR_LOG_CORE);
    Ruru_Host_Settings s;
    int status = rr_host_read_options(argc, argv, s);
    if (status == RR_HOST_GO_ON) status = rr_host_derive_settings(s);
    if (status != RR_HOST_GO_ON) return status;
    if (s.empty) return run_empty_shell();

    Host_Run run;
    status = start_machine(argc, argv, s, app_modules, embedded, run);
    if (status != RR_HOST_GO_ON) return status;

    bool stopped_early = s_end_status.load() != RR_HOST_GO_ON;
    if (!stopped_early && !run.engine.vm()->run()) {
        // Inside an application the reason goes to the log: the application
        // tells the user in its own words.
        if (!embedded) EM_printf("[ruru]: %s\n", run.engine.vm()->last_error().c_str());
        else TQ_logf("[ruru]: %s\n", run.engine.vm()->last_error().c_str());
        return 1;
    }
    run.release_machine();

    status = s_end_status.load();
    if (status != RR_HOST_GO_ON) return status; // interrupted or killed: the shell is not waited for
    while (g_shell.load()) usleep(10000);
    return 0;
}

int run_host(const std::vector<std::string>& args, const std::vector<Ruru_Module_Row>& app_modules,
             bool embedded)
{
    std::vector<const char*> argv;
    argv.reserve(args.size() + 1);
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    return run_host(static_cast<int>(args.size()), argv.data(), app_modules, embedded);
}

} // namespace

int ruru_main(int argc, const char* const argv[], const std::vector<Ruru_Module_Row>& app_modules)
{
    return run_host(argc, argv, app_modules, false);
}

int ruru_main_then_exit(int argc, const char* const argv[], const std::vector<Ruru_Module_Row>& app_modules)
{
    rr_type_records_leave_to_exit();
    return run_host(argc, argv, app_modules, false);
}

int ruru_main(const std::vector<std::string>& args) { return ruru_main(args, {}); }

int ruru_main(const std::vector<std::string>& args, const std::vector<Ruru_Module_Row>& app_modules)
{
    return run_host(args, app_modules, false);
}

int ruru_main_embedded(const std::vector<std::string>& args, const std::vector<Ruru_Module_Row>& app_modules)
{
    return run_host(args, app_modules, true);
}
