// Advancing time, waiting on events, the machine's unit generators and
// connecting unit generators.
#pragma once

#include "ruru_instr.h"

// t → t: the shred sleeps until time t.
struct Ruru_Instr_Time_Advance : Ruru_Instr {
    void execute(Ruru_VM* vm, Ruru_VM_Shred* shred) override;
};

// e → t: the shred waits on the event; the event pushes the wake time.
struct Ruru_Instr_Event_Wait : Ruru_Instr {
    void execute(Ruru_VM* vm, Ruru_VM_Shred* shred) override;
};

// → u: the machine's input unit generator.
struct Ruru_Instr_ADC : Ruru_Instr {
    void execute(Ruru_VM* vm, Ruru_VM_Shred* shred) override;
};

// → u: the machine's output unit generator.
struct Ruru_Instr_DAC : Ruru_Instr {
    void execute(Ruru_VM* vm, Ruru_VM_Shred* shred) override;
};

// → u: the pulled-but-silent sink.
struct Ruru_Instr_Bunghole : Ruru_Instr {
    void execute(Ruru_VM* vm, Ruru_VM_Shred* shred) override;
};

// a b → b: connects a into b; `analysis_link` non-zero for an analysis connection.
struct Ruru_Instr_UGen_Link : Ruru_Instr {
    explicit Ruru_Instr_UGen_Link(t_RRUINT analysis_link = 0) : m_analysis_link(analysis_link) {}
    void execute(Ruru_VM* vm, Ruru_VM_Shred* shred) override;

private:
    t_RRUINT m_analysis_link;
};

// a b → b: disconnects a from b.
struct Ruru_Instr_UGen_UnLink : Ruru_Instr {
    void execute(Ruru_VM* vm, Ruru_VM_Shred* shred) override;
};
