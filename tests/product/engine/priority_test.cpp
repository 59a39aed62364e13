// Without the privilege for real-time scheduling the engine still starts,
// at normal priority, and the instrument becomes ready.
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>

#include "bridge_engine_fixture.h"

namespace {

// Takes real-time scheduling away from this thread and the threads it
// starts: no real-time priority allowed and no capability to exceed it.
bool drop_realtime_privilege()
{
    rlimit none{0, 0};
    if (setrlimit(RLIMIT_RTPRIO, &none) != 0) return false;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (syscall(SYS_capget, &header, data) != 0) return false;
    data[CAP_SYS_NICE / 32].effective &= ~(1u << (CAP_SYS_NICE % 32));
    return syscall(SYS_capset, &header, data) == 0;
}

class RealtimeRefused : public EngineTest {};

TEST_F(RealtimeRefused, TheEngineStartsAtNormalPriority)
{
    if (ran_in_a_process_of_its_own()) return;
    ASSERT_TRUE(drop_realtime_privilege());
    sched_param param{};
    param.sched_priority = 80;
    ASSERT_NE(sched_setscheduler(0, SCHED_RR, &param), 0) << "real-time scheduling is still allowed";
    PSLRuruBridge bridge;
    LifecycleRecorder rec;
    bridge.delegate = &rec;
    bridge.startRuruWithFiles({"Portal.rr", "PetalSlidehorn.rr", "slidehorn.rr"});
    ASSERT_TRUE(run_until([&] { return rec.ready > 0 || rec.finished > 0; }, 60));
    EXPECT_EQ(rec.ready, 1);
    EXPECT_EQ(rec.finished, 0);
    bridge.shutdownRuru();
    EXPECT_TRUE(run_until([&] { return rec.finished > 0; }, 10));
    EXPECT_FALSE(bridge.finishedUnexpectedly());
}

} // namespace
