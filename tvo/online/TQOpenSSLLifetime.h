// OpenSSL's process-wide state and the worker threads that use it.
#pragma once

// Called before OpenSSL is first used (directly or through libcurl).
// OpenSSL frees its state in an exit handler registered on its first use,
// and that handler forgets the per-thread state of every thread still
// running, which then outlives the thread. Exit handlers run in the
// reverse order of their registration, so the handler registered here
// right after OpenSSL's own stops and joins every worker thread before
// OpenSSL cleans up, however the process exits.
void tqUseOpenSSL();
