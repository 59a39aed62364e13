// Fuzz entry: arbitrary text compiled and, when it compiles, run on a
// fake-time machine for a bounded number of samples. A watchdog stops the
// machine when the run takes too long in wall-clock time (a shred looping
// without advancing time, a shell command that does not end), so that only
// real hangs reach libFuzzer's own timeout.
//
// Programs may add and replace shreds with the files of `shreds/` in the
// working folder (written at the first input): a shred with a child and a
// grandchild, one that calls a method of an object it drops, one whose
// expressions drop what they have taken (by calls, and by another shred
// while they wait), one whose conditional expressions and loop heads make
// and declare objects, one line, one whose classes' statics hold objects
// that hold each other.
//
// With RURU_FUZZ_SYSTEM=1 programs may run shell commands (Std.system); run
// it only as fuzz/run_fuzz.sh does, in a folder of its own with a PATH of a
// few harmless tools. When the process also leads a session of its own
// (RURU_FUZZ_TERMINAL=1, under setsid) it gets a pseudo-terminal as its
// controlling terminal and standard input, which a thread types lines,
// Ctrl-C and Ctrl-Z into, as a person at a terminal would.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "fuzz_session.h"
#include "ruru_vm.h"
#include "ulib_std.h"
#include "ulib_std_command.h"

namespace {

// At most a quarter second of logical time per input.
constexpr t_RRINT k_samples = fuzz::Session::k_rate / 4;
constexpr auto k_watchdog = std::chrono::milliseconds(500);

class Watchdog {
public:
    explicit Watchdog(Ruru_VM* vm)
        : m_thread([this, vm] {
              std::unique_lock<std::mutex> hold(m_lock);
              if (!m_done_cv.wait_for(hold, k_watchdog, [this] { return m_done; })) {
                  vm->stop();
                  // A shell command the machine waits for ends too, by
                  // force when it ignores the signal, as the host does.
                  rr_std_signal_commands(SIGTERM);
                  if (!m_done_cv.wait_for(hold, k_watchdog, [this] { return m_done; }))
                      rr_std_kill_commands();
              }
          })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_done = true;
        }
        m_done_cv.notify_one();
        m_thread.join();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_done_cv;
    bool m_done = false;
    std::thread m_thread;
};

// The files programs add and replace shreds with.
void write_shred_files()
{
    const struct {
        const char* name;
        const char* text;
    } files[] = {
        {"with_child.rr", "fun void grandchild() { 1::second => now; }\n"
                          "fun void child() { spork ~ grandchild(); 1::second => now; }\n"
                          "spork ~ child(); 1::day => now;\n"},
        {"one.rr", "<<< \"one\" >>>;\n"},
        {"dropped_object.rr", "class A { int v; fun void play() { 1::samp => now; speak(); }\n"
                              "  fun void speak() { <<< \"v\", v >>>; } }\n"
                              "A a; fun void player() { a.play(); }\n"
                              "spork ~ player(); me.yield(); new A @=> a; 10::samp => now;\n"},
        {"held_operand.rr", "int arr[]; [1, 2, 3] @=> arr; string s; \"text\" => s;\n"
                            "class P { int v; fun void play() { <<< \"play\", v >>>; } } P objs[2];\n"
                            "fun int drop() { [7] @=> arr; null @=> s; \"new\" => s; new P[1] @=> objs; return 0; }\n"
                            "fun int later() { 1::samp => now; return 0; }\n"
                            "fun void other() { [8] @=> arr; \"other\" @=> s; }\n"
                            "arr << drop(); <<< arr[drop()], s + drop() >>>; objs[drop()].play();\n"
                            "[1, 2] @=> arr; spork ~ other(); <<< arr[later()], s + later() >>>;\n"
                            "5 => arr[later()]; 10::samp => now;\n"},
        {"nested_member.rr", "class Out { int e; static int s; class In { s => int q; e => int r; } In i; } Out o;\n"},
        {"before_declaration.rr", "spork ~ waiter(); me.yield(); Event e; 3 => int n;\n"
                                  "fun void waiter() { <<< n >>>; e => now; }\n"},
        {"conditional.rr", "class D { int v; } int arr[]; [1, 2, 3] @=> arr; \"abc\" => string s;\n"
                           "fun int ok() { return 1; } fun int[] make() { return [4, 5]; }\n"
                           "fun int idf(D d) { return d.v + 1; } fun int drop() { [7] @=> arr; null @=> s; return 1; }\n"
                           "<<< make()[ok() ? 1 : 0], s + \"x\" + (ok() ? \"!\" : \"?\"), arr[drop() > 0 ? 0 : 1] >>>;\n"
                           "0 => int n; while (idf(D d) > 0 && n < 5) { n++; 1::samp => now; }\n"
                           "{ n < 0 && idf(D e) > 0; } if (idf(D f) > 0) n++; for (D g; n < 9; idf(D h)) n++;\n"},
        {"class_statics.rr", "class B { A @ a; }\n"
                             "class A { B @ b; int data[]; static A @ one; static B @ many[]; static int count; }\n"
                             "new A @=> A.one; new B @=> A.one.b; A.one @=> A.one.b.a; new int[64] @=> A.one.data;\n"
                             "new B[2] @=> A.many; A.one @=> A.many[1].a; A.count++;\n"
                             "fun void reader() { 2::samp => now; A.one.data.size() => A.count; }\n"
                             "spork ~ reader(); 3::samp => now;\n"},
    };
    std::filesystem::create_directories("shreds");
    for (const auto& f : files) std::ofstream(std::filesystem::path("shreds") / f.name) << f.text;
}

// The machine being run, for the interrupt handler.
std::atomic<Ruru_VM*> s_running{nullptr};

// What the engine's host does with an interrupt: the machine stops and the
// command it waits for gets the signal.
void on_interrupt(int sig)
{
    if (Ruru_VM* vm = s_running.load()) vm->request_stop();
    rr_std_signal_commands(sig);
}

// The terminal: a pseudo-terminal that this session leader takes as its
// controlling terminal and standard input, and a thread that types into it
// and reads what it shows.
void open_terminal()
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    const char* name = ptsname(master);
    const int slave = name ? open(name, O_RDWR) : -1; // a session leader without one: its terminal now
    if (slave < 0) return;
    dup2(slave, STDIN_FILENO);
    std::thread([master] {
        const char* typed[] = {"line\n", "\x03", "words of a line\n", "\x1a", "\n"};
        for (unsigned k = 0;; k++) {
            struct pollfd fd = {master, POLLIN, 0};
            if (poll(&fd, 1, 20) > 0) {
                char shown[4096];
                if (read(master, shown, sizeof shown) < 0) return;
            }
            if (k % 5 == 0) {
                const char* keys = typed[(k / 5) % (sizeof typed / sizeof typed[0])];
                if (write(master, keys, std::strlen(keys)) < 0) return;
            }
        }
    }).detach();
}

void set_up_process()
{
    write_shred_files();
    if (const char* system = getenv("RURU_FUZZ_SYSTEM"); !system || std::strcmp(system, "1") != 0) return;
    libstd_set_system_commands(true);
    // The sanitizers' symbolizer runs in this process's group, the one a
    // Ctrl-C typed on the terminal reaches: a write to it once it has ended
    // fails rather than end the fuzzing. A handler, not SIG_IGN: commands
    // start with the default.
    struct sigaction on_pipe {};
    on_pipe.sa_handler = [](int) {};
    sigemptyset(&on_pipe.sa_mask);
    sigaction(SIGPIPE, &on_pipe, nullptr);
    struct sigaction on_stop {};
    on_stop.sa_handler = on_interrupt;
    sigemptyset(&on_stop.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &on_stop, nullptr);
    if (const char* terminal = getenv("RURU_FUZZ_TERMINAL"); terminal && std::strcmp(terminal, "1") == 0 &&
                                                           getsid(0) == getpid())
        open_terminal();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool set_up = (set_up_process(), true);
    (void)set_up;
    fuzz::Session session;
    if (!session.ok()) __builtin_trap();
    Ruru_VM_Code* code = session.compile(fuzz::source_text(data, size));
    if (!code) return 0;
    Ruru_VM* vm = session.vm();
    vm->spork(code, nullptr);
    if (!vm->initialize_audio_sides()) __builtin_trap();
    rr_std_forget_command_signal();
    vm->m_is_running = true;
    s_running.store(vm);
    {
        Watchdog watchdog(vm);
        vm->run(k_samples);
    }
    s_running.store(nullptr);
    vm->m_is_running = false;
    // What its commands left running ends with the input, as with the engine.
    rr_std_end_commands();
    return 0;
}
