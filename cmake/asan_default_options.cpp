// Linked into every program of an address-sanitizer build.
//
// The leak check at exit scans each thread's dynamic TLS blocks, which the
// runtime learns of by intercepting __tls_get_addr. With the GL driver's and
// fontconfig's libraries loaded, that bookkeeping can hold a block already
// given back, and the tracer then faults reading it ("Tracer caught signal
// 11"), a few times in a hundred runs on a busy machine. Without the
// interception the check scans the static TLS and the threads' stacks only,
// and finds the same leaks in our code.
//
// Weak, so that a test needing more of the runtime can say so; it keeps
// this option too.
extern "C" __attribute__((weak)) const char* __asan_default_options()
{
    return "intercept_tls_get_addr=0";
}
