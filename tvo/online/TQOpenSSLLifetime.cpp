#include "TQOpenSSLLifetime.h"

#include <openssl/crypto.h>

#include <cstdlib>
#include <mutex>

#include "worker_thread.h"

void tqUseOpenSSL()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Options none of which is done yet: asked for nothing, the call
        // would return at once and register nothing.
        OPENSSL_init_crypto(OPENSSL_INIT_ADD_ALL_DIGESTS, nullptr);
        std::atexit([] { stopAllWorkerThreads(); });
    });
}
