// Std.system's shell command, run in a process group of its own: a stop
// signal that the host passes on reaches the command and whatever it
// started, so the engine waiting for it goes on to stop, and what is left
// of the group when the command's shell ends goes with the engine: it
// leaves nothing running behind it.
#pragma once

// Runs `command` with "/bin/sh -c" and waits for its end; the wait status
// as the C library's system() gives it, or -1 when it could not start.
// Unlike system(), an interrupt is not ignored while it waits.
int rr_std_run_command(const char* command);

// Async-signal-safe: sends `sig` to the process group of the command that
// runs now, and to every command that starts after it until
// rr_std_forget_command_signal (a stopping engine waits for none).
void rr_std_signal_commands(int sig);
void rr_std_forget_command_signal();
// Async-signal-safe: ends the process group of the command that runs now,
// and those earlier commands left running, with SIGKILL, for a stop that
// the command outlasted by ignoring its signal: nothing the engine started
// outlives the engine.
void rr_std_kill_commands();
// The engine's end, once no command runs: what earlier commands left
// running (a job in the background, a shell that ignored the signal that
// ended its parent) gets the stop signal, or SIGTERM at a program's own
// end, a moment to end, and then SIGKILL.
void rr_std_end_commands();
