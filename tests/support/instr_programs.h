// Hand-assembled programs built from real instructions, shaped as the
// emitter shapes them: a counting loop and a recursive function.
#pragma once

#include <cstdint>

#include "engine_fixture.h"
#include "ruru_instr_flow.h"
#include "ruru_instr_math.h"
#include "ruru_instr_stack.h"

inline t_RRWORD rr_imm(const void* p) { return reinterpret_cast<t_RRWORD>(p); }
inline t_RRWORD rr_imm(t_RRINT v) { return static_cast<t_RRWORD>(static_cast<int64_t>(v)); }

// Top-level code: for (i = 0; i < n; i++) sum += i; then stores sum (a whole
// int word) at `out`. Locals: i at offset 0, sum one word above.
inline constexpr int kSumLoopInstrPerIteration = 13;

inline Ruru_VM_Code* sum_loop_code(t_RRINT n, int64_t* out)
{
    const t_RRWORD i = 0, sum = sz_WORD;
    return make_code("sum_loop", {
        /*  0 */ new Ruru_Instr_Alloc_Word(i),
        /*  1 */ new Ruru_Instr_Reg_Pop_Word,
        /*  2 */ new Ruru_Instr_Alloc_Word(sum),
        /*  3 */ new Ruru_Instr_Reg_Pop_Word,
        /*  4 */ new Ruru_Instr_Reg_Push_Mem(i, 0), // loop top
        /*  5 */ new Ruru_Instr_Reg_Push_Imm(rr_imm(n)),
        /*  6 */ new Ruru_Instr_Lt_int,
        /*  7 */ new Ruru_Instr_Reg_Push_Imm(0),
        /*  8 */ new Ruru_Instr_Branch_Eq_int(18),
        /*  9 */ new Ruru_Instr_Reg_Push_Mem(i, 0),
        /* 10 */ new Ruru_Instr_Reg_Push_Mem_Addr(sum, 0),
        /* 11 */ new Ruru_Instr_Add_int_Assign,
        /* 12 */ new Ruru_Instr_Reg_Pop_Word,
        /* 13 */ new Ruru_Instr_Reg_Push_Mem_Addr(i, 0),
        /* 14 */ new Ruru_Instr_PostInc_int,
        /* 15 */ new Ruru_Instr_Reg_Pop_Word,
        /* 16 */ new Ruru_Instr_Goto(4),
        /* 17 */ new Ruru_Instr_EOC, // not reached
        /* 18 */ new Ruru_Instr_Reg_Push_Mem(sum, 0),
        /* 19 */ new Ruru_Instr_Reg_Push_Imm(rr_imm(out)),
        /* 20 */ new Ruru_Instr_Assign_Primitive,
        /* 21 */ new Ruru_Instr_Reg_Pop_Word,
        /* 22 */ new Ruru_Instr_EOC,
    });
}

// fun int fib(int n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }
// n is the frame's only slot, so calls inside pass L = one word.
struct FibProgram {
    FibProgram()
    {
        func = new Ruru_Func;
        func->add_ref();
        func->name = "fib";
        const t_RRWORD L = sz_WORD;
        body = make_code("fib", {
            /*  0 */ new Ruru_Instr_Reg_Push_Mem(0, 0),
            /*  1 */ new Ruru_Instr_Reg_Push_Imm(2),
            /*  2 */ new Ruru_Instr_Lt_int,
            /*  3 */ new Ruru_Instr_Reg_Push_Imm(0),
            /*  4 */ new Ruru_Instr_Branch_Eq_int(7),
            /*  5 */ new Ruru_Instr_Reg_Push_Mem(0, 0),
            /*  6 */ new Ruru_Instr_Func_Return,
            /*  7 */ new Ruru_Instr_Reg_Push_Mem(0, 0),
            /*  8 */ new Ruru_Instr_Reg_Push_Imm(1),
            /*  9 */ new Ruru_Instr_Minus_int,
            /* 10 */ new Ruru_Instr_Reg_Push_Imm(rr_imm(func)),
            /* 11 */ new Ruru_Instr_Func_To_Code,
            /* 12 */ new Ruru_Instr_Reg_Push_Imm(L),
            /* 13 */ new Ruru_Instr_Func_Call,
            /* 14 */ new Ruru_Instr_Reg_Push_Mem(0, 0),
            /* 15 */ new Ruru_Instr_Reg_Push_Imm(2),
            /* 16 */ new Ruru_Instr_Minus_int,
            /* 17 */ new Ruru_Instr_Reg_Push_Imm(rr_imm(func)),
            /* 18 */ new Ruru_Instr_Func_To_Code,
            /* 19 */ new Ruru_Instr_Reg_Push_Imm(L),
            /* 20 */ new Ruru_Instr_Func_Call,
            /* 21 */ new Ruru_Instr_Add_int,
            /* 22 */ new Ruru_Instr_Func_Return,
        });
        body->stack_depth = static_cast<t_RRUINT>(rr_kind_bytes(kind_WORD));
        body->add_ref();
        rr_assign_ref(func->code, body); // the function holds its own count
    }
    ~FibProgram()
    {
        body->release();
        func->release();
    }
    FibProgram(const FibProgram&) = delete;
    FibProgram& operator=(const FibProgram&) = delete;

    // Top-level code that stores fib(n) at `out`.
    Ruru_VM_Code* caller(t_RRINT n, int64_t* out) const
    {
        return make_code("fib_caller", {
            new Ruru_Instr_Reg_Push_Imm(rr_imm(n)),
            new Ruru_Instr_Reg_Push_Imm(rr_imm(func)),
            new Ruru_Instr_Func_To_Code,
            new Ruru_Instr_Reg_Push_Imm(0),
            new Ruru_Instr_Func_Call,
            new Ruru_Instr_Reg_Push_Imm(rr_imm(out)),
            new Ruru_Instr_Assign_Primitive,
            new Ruru_Instr_Reg_Pop_Word,
            new Ruru_Instr_EOC,
        });
    }

    // Instructions one call of fib(n) executes: 7 at a leaf, 21 plus its two calls otherwise.
    static uint64_t instructions(int n) { return n < 2 ? 7 : 21 + instructions(n - 1) + instructions(n - 2); }

    Ruru_Func* func;
    Ruru_VM_Code* body;
};
