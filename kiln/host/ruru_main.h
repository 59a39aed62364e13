// The engine's host entry: reads a command line in the engine's option
// language, starts the machine and the compiler, compiles and sporks the
// programs, runs the machine until it stops and releases everything.
#pragma once

#include <string>
#include <vector>

#include "ruru_def.h"

struct Ruru_Module_Row;

#define RR_VERSION "2.0.1.0 (ember)"
#define RR_HOME_PAGE "https://petalslidehorn.example/ruru/"

extern char g_host[256];        // host of on-the-fly commands
extern t_RRINT g_port;          // port of on-the-fly commands
extern t_RRINT g_priority;      // engine thread priority ("--level")
extern t_RRINT g_priority_low;  // used in callback mode without "--level"
// g_otf_log and g_sigpipe_mode, the on-the-fly client's settings, are
// defined with the host's globals; see ruru_otf.h.

// Runs the engine; returns its exit status: 0 after a normal end, 1 after
// an error or a kill, 2 after the usage or version text or an interrupt.
// Does not return while the engine runs. argv[0] is the program name.
int ruru_main(int argc, const char* const argv[]);
int ruru_main(const std::vector<std::string>& args);
// The same with the executable's own module rows, which load right after
// the built-in libraries.
int ruru_main(int argc, const char* const argv[], const std::vector<Ruru_Module_Row>& app_modules);
int ruru_main(const std::vector<std::string>& args, const std::vector<Ruru_Module_Row>& app_modules);
// The same for a process that ends as soon as it returns (the `ruru`
// command): the type system's records are left for the process's end to
// reclaim rather than freed one by one. Everything else is released as
// usual: files and recordings closed, the log flushed.
int ruru_main_then_exit(int argc, const char* const argv[], const std::vector<Ruru_Module_Row>& app_modules);
// The same inside an application, which handles the process's signals
// itself and tells the user about failures in its own words: no interrupt
// or broken-pipe handler is installed, and the audio failure goes to the log.
int ruru_main_embedded(const std::vector<std::string>& args, const std::vector<Ruru_Module_Row>& app_modules);

// Asks the running engine to stop, from any thread: ruru_main then returns
// 0 on its own thread. Harmless when no engine runs.
void ruru_request_stop();

// Interrupt handler (SIGINT, also SIGTERM and SIGHUP) and broken-pipe
// (SIGPIPE) handler.
void signal_int(int sig);
void signal_pipe(int sig);

// Detaches the resources that must be closed before the process ends.
bool all_detach();
