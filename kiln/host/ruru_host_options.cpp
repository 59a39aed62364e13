// The engine's command line: the option table's first pass, the derived
// settings, the on-the-fly commands it sends, and the usage text.
#include "ruru_host_options.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "digiio_rtaudio.h"
#include "ruru_errmsg.h"
#include "ruru_main.h"
#include "ruru_otf.h"
#include "ruru_vm.h"
#include "ulib_std.h"
#include "util_string.h"

namespace {

// Turns the argument list into settings in two steps. rr_host_read_options walks the arguments
// from left to right and stores values in the settings record or in globals such as g_host, g_port
// and g_priority. rr_host_derive_settings must run after it, since it works out values that depend
// on several options together. Both return RR_HOST_GO_ON to continue or an exit status to end. An
// option that fits no branch is tried as an on-the-fly command, using the host, port and log level
// read so far.
bool is(const char* arg, const char* a, const char* b = nullptr)
{
    return std::strcmp(arg, a) == 0 || (b && std::strcmp(arg, b) == 0);
}

// The rest of arg after whichever prefix it begins with, else null.
const char* after(const char* arg, const char* a, const char* b = nullptr)
{
    // A bare option gives an empty string, not null, so callers can tell "--log" from "--log3" by
    // looking at *v. For "--srate48000" with the prefix "--srate" the result is "48000".
    size_t n = std::strlen(a);
    if (std::strncmp(arg, a, n) == 0) return arg + n;
    if (b) {
        n = std::strlen(b);
        if (std::strncmp(arg, b, n) == 0) return arg + n;
    }
    return nullptr;
}

// The arg[0] test is needed because strchr also finds the terminating null: without it an empty
// argument would pass as an option. As it stands, it counts as a program file.
bool is_option(const char* arg) { return arg[0] && std::strchr("+-=^@", arg[0]); }

bool is_count(const char* arg)
{
    // Steps over one or two dashes: "-4" and "--4" both leave "4". "+4" gives null and a lone "-"
    // leaves an empty string, so both are refused.
    const char* digits = arg[0] == '-' && arg[1] == '-' ? arg + 2 : arg[0] == '-' ? arg + 1 : nullptr;
    return digits && *digits >= '0' && *digits <= '9';
}

void set_host(const char* name)
{
    std::strncpy(g_host, name, sizeof g_host - 1);
    // strncpy adds no terminator when the name fills the space, so the last byte is set by hand; a
    // longer name is cut to fit.
    g_host[sizeof g_host - 1] = '\0';
}

// Mock error lines, forever.
[[noreturn]] void poop()
{
    static const char* const lines[] = {
        "[ruru]: bus error...",
        "[ruru]: segmentation fault, core dumped...",
        "[ruru]: access violation, NULL pointer...",
        "[ruru]: Unhandled exception in ruru: 0xC0000005: Access violation",
        "[ruru]: malloc: damage after normal block...",
        "[ruru]: virtual machine panic!!!",
        "[ruru]: confused by earlier errors, bailing out...",
        "[ruru]: lack of destructors have led to the unrecoverable mass build-up of trash\n"
        "         the ruru garbage collector will now run, deleting all files (bye.)",
        "[ruru]: calling machine.crash()...",
        "[ruru]: an unknown fatal error has occured.  please restart your computer...",
        "[ruru]: an unknown fatal error has occured.  please reinstall your OS...",
        "[ruru]: an unknown fatal error has occured.  please update to ruru-3.0",
        "[ruru]: internal error: unknown error",
        "[ruru]: page fault!!!",
        "[ruru]: error printing error message.  cannot continue 2#%%HGAFf9a0x",
    };
    // random() stays below 2 to the power 31, so the quotient is below 1 and the index runs from 0
    // to 14. The 15 used there must match the number of entries in lines.
    constexpr double range = 2147483648.0;
    srandom(static_cast<unsigned>(std::time(nullptr)));
    for (;;) {
        int index = static_cast<int>(random() / range * 15);
        std::printf("%s\n", lines[index]);
        std::fflush(stdout);
        usleep(static_cast<useconds_t>(random() / range * 2 * 1000000));
    }
}

// The system and processor the engine was built for.
#if defined(__linux__)
#define RR_TARGET_SYSTEM "linux"
#elif defined(__APPLE__)
#define RR_TARGET_SYSTEM "mac os x"
#else
#define RR_TARGET_SYSTEM "unknown system"
#endif
#if defined(__x86_64__)
#define RR_TARGET_CPU "x86_64"
#elif defined(__aarch64__)
#define RR_TARGET_CPU "arm64"
#elif defined(__i386__)
#define RR_TARGET_CPU "intel"
#else
#define RR_TARGET_CPU "unknown processor"
#endif
// Adjacent literals join at compile time, for example into "linux : x86_64".
#define RR_EXE_TARGET RR_TARGET_SYSTEM " : " RR_TARGET_CPU

void print_version_lines()
{
    EM_printf("ruru version: %s\n", RR_VERSION);
    EM_printf("   exe target: %s\n", RR_EXE_TARGET);
    EM_printf("   %s\n\n", RR_HOME_PAGE);
}

// An argument that matches no option: maybe an on-the-fly command.
int otf_or_invalid(int argc, const char* const argv[], int& i, const Ruru_Host_Settings& s)
{
    // This path ends before rr_host_derive_settings would set the log level, so it is set here
    // from the options read so far.
    EM_setlog(s.log_level);
    g_otf_log = 1;
    int is_otf = 0;
    bool answered = false;
    // Kept before the call, so that the message below names this argument even if i is moved.
    const char* arg = argv[i];
    // A command that was refused or never answered ends with status 1.
    if (otf_send_cmd(argc, argv, i, g_host, g_port, &is_otf, &answered)) return answered ? 0 : 1;
    // A recognised command whose call failed ends with 1 and no usage text; that text is for
    // arguments that are no command at all.
    if (is_otf) return 1;
    EM_printf("[ruru]: invalid flag '%s'\n", arg);
    usage();
    return 1;
}

} // namespace

t_RRINT rr_option_number(const char* text)
{
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; text++) {
        value = value * 10 + (*text - '0');
        // Capping after each digit keeps the next multiplication by ten from overflowing, however
        // long the text is. The cap is one above the positive limit so that -2147483648 stays
        // reachable.
        if (value > 2147483648LL) value = 2147483648LL;
    }
    if (negative) value = -value;
    // "3000000000" is capped to 2147483648 above and becomes 2147483647 here, while "-3000000000"
    // ends as -2147483648.
    if (value > 2147483647LL) value = 2147483647LL;
    return static_cast<t_RRINT>(value);
}

void usage()
{
    EM_printf("usage: ruru --[options|commands] [+-=^] file1 file2 file3 ...\n");
    EM_printf("   [options] = halt|loop|audio|silent|dump|nodump|server|about|\n");
    EM_printf("               srate<N>|bufsize<N>|bufnum<N>|dac<N>|adc<N>|\n");
    EM_printf("               remote<hostname>|port<N>|verbose<N>|probe|\n");
    EM_printf("               channels<N>|out<N>|in<N>|shell|empty|level<N>|\n");
    EM_printf("               blocking|callback|deprecate:{stop|warn|ignore}\n");
    EM_printf("   [commands] = add|remove|replace|remove.all|status|time|kill\n");
    EM_printf("   [+-=^] = shortcuts for add, remove, replace, status\n");
    EM_printf("\n");
    print_version_lines();
}

int rr_host_read_options(int argc, const char* const argv[], Ruru_Host_Settings& s)
{
    // Only this start's own option lets programs run shell commands; an
    // earlier engine of the process does not leave it on.
    libstd_set_system_commands(false);
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        const char* v = nullptr;
        if (!is_option(arg)) {
            s.num_files++;
            continue;
        }
        // This empty branch matters: without it these arguments would reach the final else and end
        // the start-up as a command or an invalid flag.
        if (is(arg, "--dump", "+d") || is(arg, "--nodump", "-d") || is_count(arg)) {
            // read again in pass 2
        } else if (is(arg, "--audio", "-a")) {
            s.audio = true;
        } else if (is(arg, "--silent", "-s")) {
            s.audio = false;
        } else if (is(arg, "--halt", "-t")) {
            s.halt = true;
        } else if (is(arg, "--loop", "-l")) {
            // With halt off, rr_host_derive_settings accepts a start without program files. A
            // later --halt turns it back on but leaves server set.
            s.halt = false;
            s.server = true;
        } else if (is(arg, "--server")) {
            s.server = true;
        } else if (is(arg, "--standalone")) {
            s.server = false;
        } else if (is(arg, "--callback")) {
            s.block = false;
        } else if (is(arg, "--blocking")) {
            s.block = true;
        } else if (is(arg, "--hid")) {
        } else if (is(arg, "--shell", "-e")) {
            s.shell = true;
            s.halt = false;
        } else if (is(arg, "--empty")) {
            s.empty = true;
        } else if ((v = after(arg, "--srate", "-r"))) {
            t_RRINT n = rr_option_number(v);
            // A missing, zero or negative number leaves the current rate alone, so "--srate0" on
            // its own keeps 44100.
            if (n > 0) s.srate = static_cast<t_RRUINT>(n);
        } else if ((v = after(arg, "--bufsize", "-b"))) {
            t_RRINT n = rr_option_number(v);
            if (n > 0) s.buffer_size = static_cast<t_RRUINT>(n);
        } else if ((v = after(arg, "--bufnum", "-n"))) {
            t_RRINT n = rr_option_number(v);
            if (n > 0) s.num_buffers = static_cast<t_RRUINT>(n);
        } else if ((v = after(arg, "--dac"))) {
            t_RRINT n = rr_option_number(v);
            s.dac = n > 0 ? static_cast<t_RRUINT>(n) : 0;
        } else if ((v = after(arg, "--adc"))) {
            t_RRINT n = rr_option_number(v);
            s.adc = n > 0 ? static_cast<t_RRUINT>(n) : 0;
        } else if ((v = after(arg, "--channels", "-c"))) {
            t_RRINT n = rr_option_number(v);
            // Sets both directions, and a bad number gives 2 rather than keeping the old value.
            // Later options win: "--channels4 --out2" ends with 2 out and 4 in.
            s.out_channels = s.in_channels = n > 0 ? static_cast<t_RRUINT>(n) : 2;
        } else if ((v = after(arg, "--out", "-o"))) {
            t_RRINT n = rr_option_number(v);
            s.out_channels = n > 0 ? static_cast<t_RRUINT>(n) : 2;
        } else if ((v = after(arg, "--in", "-i"))) {
            t_RRINT n = rr_option_number(v);
            s.in_channels = n > 0 ? static_cast<t_RRUINT>(n) : 2;
        } else if ((v = after(arg, "--level"))) {
            g_priority = rr_option_number(v);
            // Keeps rr_host_derive_settings from replacing this priority with one chosen from the
            // audio and blocking modes.
            s.priority_given = true;
        } else if ((v = after(arg, "--watchdog"))) {
            s.watchdog = true;
            g_watchdog_timeout = std::atof(v);
            // A bare "--watchdog" makes atof return 0, which selects 0.5 here.
            if (g_watchdog_timeout <= 0) g_watchdog_timeout = 0.5;
        } else if (after(arg, "--nowatchdog")) {
            s.watchdog = false;
        } else if ((v = after(arg, "--remote"))) {
            set_host(v);
        } else if (arg[0] == '@') {
            set_host(arg + 1);
        } else if ((v = after(arg, "--port", "-p"))) {
            g_port = rr_option_number(v);
        } else if (after(arg, "--auto", "-u")) {
            s.auto_depend = true;
        } else if ((v = after(arg, "--log", "--verbose")) || (v = after(arg, "-v"))) {
            // "--log" alone means level 5, while "--log0" really gives 0.
            s.log_level = *v ? rr_option_number(v) : 5;
        } else if ((v = after(arg, "--adaptive"))) {
            // -1 marks a size to be taken from the buffer size, which is not final until
            // rr_host_derive_settings has adjusted it.
            s.adaptive = *v ? rr_option_number(v) : -1;
        } else if ((v = after(arg, "--deprecate"))) {
            if (is(v, ":stop")) s.deprecate = 0;
            else if (is(v, ":warn")) s.deprecate = 1;
            else if (is(v, ":ignore")) s.deprecate = 2;
            else {
                EM_printf("[ruru]: invalid arguments for '--deprecate'...\n");
                EM_printf("[ruru]: ... (looking for :stop, :warn, or :ignore)\n");
                return 1;
            }
        } else if (is(arg, "--probe")) {
            s.probe = true;
        } else if (is(arg, "--poop")) {
            poop();
        } else if (is(arg, "--caution-to-the-wind")) {
            libstd_set_system_commands(true);
        } else if (is(arg, "--help", "-h") || is(arg, "--about")) {
            usage();
            return 2;
        } else if (is(arg, "--version")) {
            EM_printf("\n");
            print_version_lines();
            return 2;
        } else {
            // The scan ends here, so a --remote or --port placed after the command is not read by
            // this loop.
            return otf_or_invalid(argc, argv, i, s);
        }
    }
    return RR_HOST_GO_ON;
}

int rr_host_derive_settings(Ruru_Host_Settings& s)
{
    EM_setlog(s.log_level);
    // A probe replaces the run: it ends with status 0 even when program files were given.
    if (s.probe) {
        Digitalio::probe();
        return 0;
    }
    long size = ensurepow2(s.buffer_size);
    // The limits apply to the result of ensurepow2, and the final size must be stored before the
    // adaptive size is copied from it below.
    if (size < static_cast<long>(RR_MIN_BUFFER_SIZE)) size = RR_MIN_BUFFER_SIZE;
    if (size > static_cast<long>(RR_MAX_BUFFER_SIZE)) size = RR_MAX_BUFFER_SIZE;
    s.buffer_size = static_cast<t_RRUINT>(size);
    // A silent run is blocking even after --callback, and the priority choice below relies on
    // that.
    s.block = s.block || !s.audio;
    if (!s.priority_given) {
        if (!s.block) g_priority = g_priority_low;
        // raise_priority in the start-up takes this value to mean that the thread's priority is
        // left alone. With audio on, callback mode uses g_priority_low and blocking mode keeps
        // g_priority.
        if (!s.audio) g_priority = 0x7fffffff;
    }
    Ruru_VM::our_priority = g_priority;
    g_do_watchdog = s.watchdog;
    if (s.adaptive < 0) s.adaptive = static_cast<t_RRINT>(s.buffer_size);
    // Having no files is an error only when the machine would halt and no shell can feed it;
    // --loop clears halt and so passes.
    if (s.num_files == 0 && s.halt && !s.shell) {
        EM_printf("[ruru]: no input files... (try --help)\n");
        return 1;
    }
    if (s.empty && !s.shell) {
        EM_printf("[ruru]: '--empty' can only be used with shell...\n");
        return 1;
    }
    return RR_HOST_GO_ON;
}
