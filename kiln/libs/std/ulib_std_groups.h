// The process groups of Std.system's commands once their shell has ended:
// others of a group may go on (a job the command left in the background, a
// shell that ignored the signal that ended its parent), and nothing a
// command started outlives the engine, which ends them as it ends. Each
// shell stays uncollected meanwhile: its number names the group, and no
// other process can take it while it is there. Whether anything of a
// group still runs takes a look through every process of the system, so
// the groups are looked at in batches: once a few have been recorded, and
// at the engine's end.
#pragma once

#include <sys/types.h>

// Records the group of `leader`, a command's shell that has ended and is
// left uncollected; `signalled`: the engine's stop signal reached it.
// Collects the shells of the recorded groups of which nothing runs any
// more once there are a few.
void rr_groups_keep(pid_t leader, bool signalled);
// Ends every recorded group, once no command runs: `sig` (unless the group
// had the stop signal already) with SIGCONT, a moment to end, then SIGKILL
// for what is left; collects their shells.
void rr_groups_end_all(int sig);
// Async-signal-safe: SIGKILL to every recorded group.
void rr_groups_kill_all();
