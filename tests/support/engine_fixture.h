// A small machine for engine tests: built-in unit-generator types, a
// fake-time machine with its roots, hand-assembled code and captured log.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "digiio_rtaudio.h"
#include "log_capture.h"
#include "ruru_errmsg.h"
#include "ruru_instantiate.h"
#include "ruru_instr.h"
#include "ruru_type.h"
#include "ruru_ugen.h"
#include "ruru_vm.h"
#include "ugen_xxx.h"

// --- hand-assembled code ------------------------------------------------------

// Every wake-up a shred records: (shred id, machine time).
inline std::vector<std::pair<t_RRUINT, double>>& wake_log()
{
    static std::vector<std::pair<t_RRUINT, double>> log;
    return log;
}

struct Test_Record : Ruru_Instr {
    void execute(Ruru_VM* vm, Ruru_VM_Shred* shred) override
    {
        wake_log().emplace_back(shred->xid, vm->shreduler()->now_system);
    }
};

// Sleeps for a fixed number of samples, as advancing time does.
struct Test_Wait : Ruru_Instr {
    explicit Test_Wait(double samples) : m_samples(samples) {}
    void execute(Ruru_VM* vm, Ruru_VM_Shred* shred) override
    {
        vm->shreduler()->shredule(shred, shred->now + m_samples);
        shred->is_running = false;
    }
    double m_samples;
};

struct Test_End : Ruru_Instr {
    void execute(Ruru_VM*, Ruru_VM_Shred* shred) override
    {
        shred->is_done = true;
        shred->is_running = false;
    }
};

struct Test_Throw : Ruru_Instr {
    void execute(Ruru_VM*, Ruru_VM_Shred* shred) override { rr_throw(shred, "TestException:"); }
};

// Jumps back to instruction `target`: an endless loop of waits.
struct Test_Goto : Ruru_Instr {
    explicit Test_Goto(t_RRUINT target) : m_target(target) {}
    void execute(Ruru_VM*, Ruru_VM_Shred* shred) override { shred->next_pc = m_target; }
    t_RRUINT m_target;
};

inline Ruru_VM_Code* make_code(const std::string& name, std::vector<Ruru_Instr*> instrs)
{
    auto* code = new Ruru_VM_Code;
    code->name = name;
    code->instr = std::move(instrs);
    code->num_instr = static_cast<t_RRUINT>(code->instr.size());
    return code;
}

// Waits once for `samples`, records, ends.
inline Ruru_VM_Code* wait_then_record(const std::string& name, double samples)
{
    return make_code(name, {new Test_Record, new Test_Wait(samples), new Test_Record, new Test_End});
}

// --- types and machine --------------------------------------------------------

// Gives the built-in Object and UGen types the namespaces and unit-generator
// information the type system would, and adds the DAC and ADC classes.
struct TestTypes {
    TestTypes()
    {
        object = adopt(t_object, nullptr);
        ugen = adopt(t_ugen, ugen_info());
        dac = make("DAC", ugen, ugen_info(2, 2));
        adc = make("ADC", ugen, ugen_info(0, 2));
        g_t_dac = dac;
        g_t_adc = adc;
    }
    ~TestTypes()
    {
        g_t_dac = g_t_adc = nullptr;
        for (Ruru_Type* t : all) {
            delete t->ugen_info;
            t->ugen_info = nullptr;
            Ruru_Namespace* n = t->info;
            t->info = nullptr;
            n->release();
            t->release();
        }
    }
    static Ruru_UGen_Info* ugen_info(t_RRUINT ins = 1, t_RRUINT outs = 1)
    {
        auto* info = new Ruru_UGen_Info;
        info->tick = __ugen_tick;
        info->num_ins = ins;
        info->num_outs = outs;
        return info;
    }
    Ruru_Type* adopt(Ruru_Type* t, Ruru_UGen_Info* info)
    {
        t->info = new Ruru_Namespace;
        t->info->add_ref();
        t->ugen_info = info;
        t->add_ref();
        all.push_back(t);
        return t;
    }
    Ruru_Type* make(const char* name, Ruru_Type* parent, Ruru_UGen_Info* info)
    {
        return adopt(new Ruru_Type(te_user, name, parent, kind_WORD), info);
    }
    Ruru_Type *object, *ugen, *dac, *adc;
    std::vector<Ruru_Type*> all;
};

struct TestMachine {
    explicit TestMachine(t_RRUINT adaptive = 0, t_RRUINT out_channels = 2, t_RRUINT in_channels = 2, bool halt = true)
    {
        wake_log().clear();
        Digitalio::m_end = false;
        vm = new Ruru_VM;
        g_vm = vm;
        vm->initialize(0, halt, 16000, 256, 8, 0, 0, out_channels, in_channels, 0, adaptive);
        vm->initialize_synthesis();
        vm->initialize_audio_sides();
        vm->m_is_running = true;
    }
    ~TestMachine()
    {
        delete vm;
        g_vm = nullptr;
    }
    Ruru_VM_Shred* spork(Ruru_VM_Code* code) { return vm->spork(code, nullptr); }
    Ruru_VM_Shreduler* sh() { return vm->shreduler(); }
    double now() { return vm->shreduler()->now_system; }

    TestTypes types; // outlives the machine's objects
    Ruru_VM* vm;
};
