// Runs hand-assembled code on the engine: three shreds wait different
// durations in logical time and report when they wake.
#include <cstdio>

#include "ruru_engine_build.h"
#include "ruru_instr_flow.h"
#include "ruru_instr_math.h"
#include "ruru_instr_stack.h"
#include "ruru_instr_time.h"
#include "ruru_vm.h"

namespace {

constexpr t_RRUINT kRate = 16000;

// Prints the running shred's id, name and the machine's time.
struct Demo_Report : Ruru_Instr {
    void execute(Ruru_VM* vm, Ruru_VM_Shred* shred) override
    {
        double now = vm->shreduler()->now_system;
        std::printf("shred %u (%s) woke at sample %.0f (%.3f ms)\n", shred->xid, shred->name.c_str(), now,
                    now * 1000.0 / kRate);
    }
};

// now + wait => now; report; end.
Ruru_VM_Code* sleeper(const char* name, double wait_ms)
{
    auto* code = new Ruru_VM_Code;
    code->name = name;
    code->instr = {
        new Ruru_Instr_Reg_Push_Imm2(wait_ms * kRate / 1000.0),
        new Ruru_Instr_Reg_Push_Now,
        new Ruru_Instr_Add_double,
        new Ruru_Instr_Time_Advance,
        new Ruru_Instr_Reg_Pop_Word2,
        new Demo_Report,
        new Ruru_Instr_EOC,
    };
    code->num_instr = static_cast<t_RRUINT>(code->instr.size());
    return code;
}

} // namespace

int main()
{
    // Fake time, halting when the last shred ends, the host thread driving.
    Ruru_Host_Settings settings;
    settings.audio = false;
    settings.block = true;
    settings.srate = kRate;
    settings.out_channels = 1;
    settings.in_channels = 1;
    Ruru_Engine engine;
    if (!engine.build(settings)) {
        std::fprintf(stderr, "[ruru]: %s\n", engine.error().c_str());
        return 1;
    }
    Ruru_VM* vm = engine.vm();
    const struct {
        const char* name;
        double wait_ms;
    } shreds[] = {{"slow", 3.0}, {"quick", 1.0}, {"middle", 2.0}};
    for (const auto& s : shreds) {
        Ruru_VM_Shred* shred = vm->spork(sleeper(s.name, s.wait_ms), nullptr);
        std::printf("sporked shred %u (%s), waiting %.1f ms\n", shred->xid, s.name, s.wait_ms);
    }
    vm->run();
    std::printf("all shreds done at sample %.0f\n", vm->shreduler()->now_system);
    engine.teardown();
    return 0;
}
