// The run-time check of a cast down the class tree.
#pragma once

#include "ruru_instr.h"

struct Ruru_Type;

// o → o: ends the shred with "ClassCastException" when o is not null and its
// class is not the target class or one derived from it. Null passes.
struct Ruru_Instr_Cast_Check : Ruru_Instr {
    explicit Ruru_Instr_Cast_Check(Ruru_Type* type) : m_type(type) {}
    void execute(Ruru_VM* vm, Ruru_VM_Shred* shred) override;
    const char* params() const override;

private:
    Ruru_Type* m_type; // not counted
};
