// The platform's registry of open sound files for a forced exit. Made at
// compile time, so that a signal handler never meets it half made.
#include "exit_headers.h"

namespace platform {

namespace {
constinit Exit_Headers g_registry;
}

Exit_Headers& exit_headers() { return g_registry; }

} // namespace platform
