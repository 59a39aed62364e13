// Fuzz entry: arbitrary text compiled and, when it compiles, run on a
// fake-time machine for a bounded number of samples. A watchdog stops the
// machine when the run takes too long in wall-clock time (a shred looping
// without advancing time), so that only real hangs reach libFuzzer's own
// timeout.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "fuzz_session.h"
#include "ruru_vm.h"

namespace {

// At most a quarter second of logical time per input.
constexpr t_RRINT k_samples = fuzz::Session::k_rate / 4;
constexpr auto k_watchdog = std::chrono::milliseconds(500);

class Watchdog {
public:
    explicit Watchdog(Ruru_VM* vm)
        : m_thread([this, vm] {
              std::unique_lock<std::mutex> hold(m_lock);
              if (!m_done_cv.wait_for(hold, k_watchdog, [this] { return m_done; })) vm->stop();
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Session session;
    if (!session.ok()) __builtin_trap();
    Ruru_VM_Code* code = session.compile(fuzz::source_text(data, size));
    if (!code) return 0;
    Ruru_VM* vm = session.vm();
    vm->spork(code, nullptr);
    if (!vm->initialize_audio_sides()) __builtin_trap();
    vm->m_is_running = true;
    {
        Watchdog watchdog(vm);
        vm->run(k_samples);
    }
    vm->m_is_running = false;
    return 0;
}
