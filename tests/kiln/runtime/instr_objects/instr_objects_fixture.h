// Language types, value-pushing instructions and a probe shred for the
// object, array, string, time and print instructions.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_fixture.h"
#include "ruru_array.h"
#include "ruru_event.h"
#include "ruru_string.h"

// The built-in types these instructions look at, given namespaces for the
// fixture's life (the test machine's own types have Object and UGen), and
// classes of the language made for a test.
struct LangTypes {
    explicit LangTypes(TestTypes& base) : b(base)
    {
        object = b.object;
        ugen = b.ugen;
        int_ = t_int;
        float_ = t_float;
        time = t_time;
        dur = t_dur;
        complex = t_complex;
        polar = t_polar;
        void_ = t_void;
        string = b.adopt(t_string, nullptr);
        event = b.adopt(t_event, nullptr);
        shred = b.adopt(t_shred, nullptr);
        array = b.adopt(t_array, nullptr);
        auto* uana_info = TestTypes::ugen_info();
        uana_info->tock = [](Ruru_Object*, Ruru_UAna*, Ruru_UAnaBlobProxy*, Ruru_VM_Shred*) { return true; };
        uana = b.adopt(t_uana, uana_info);
    }
    ~LangTypes() { g_alloc_fails = nullptr; }

    // A class of the language deriving from `parent`, with `data_bytes` of members.
    Ruru_Type* user(const char* name, Ruru_Type* parent, t_RRUINT data_bytes = 0, Ruru_UGen_Info* info = nullptr)
    {
        Ruru_Type* t = b.make(name, parent, info);
        t->obj_size = data_bytes;
        return t;
    }
    // A type outside the language's own, holding values of the kind.
    Ruru_Type* prim(const char* name, t_RRUINT kind)
    {
        Ruru_Type* t = b.make(name, nullptr, nullptr);
        t->size = kind;
        return t;
    }
    // An array type of the element type with the given depth.
    Ruru_Type* array_of(Ruru_Type* element, t_RRUINT depth)
    {
        Ruru_Type* t = b.make(element->name.c_str(), array, nullptr);
        t->xid = te_array;
        t->array_depth = depth;
        t->array_type = element;
        return t;
    }

    TestTypes& b;
    Ruru_Type *object, *ugen, *int_, *float_, *time, *dur, *complex, *polar, *void_, *string, *event, *shred, *array,
        *uana;
};

// An object that counts its deletions.
struct Counted : Ruru_Object {
    explicit Counted(int* deleted) : m_deleted(deleted) {}
    ~Counted() override { ++*m_deleted; }
    int* m_deleted;
};

// Holds one count of an object for a scope.
template <class T>
struct Held {
    explicit Held(T* o) : obj(o)
    {
        if (obj) obj->add_ref();
    }
    ~Held()
    {
        if (obj) obj->release();
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    T* operator->() const { return obj; }
    T* get() const { return obj; }
    T* obj;
};

// --- instructions that put values on the operand stack -------------------------

struct Test_Push_Int : Ruru_Instr {
    explicit Test_Push_Int(t_RRINT v) : m_v(v) {}
    void execute(Ruru_VM*, Ruru_VM_Shred* shred) override { rr_push_int(shred->reg->sp, m_v); }
    t_RRINT m_v;
};

struct Test_Push_Ptr : Ruru_Instr {
    explicit Test_Push_Ptr(const void* p) : m_p(p) {}
    void execute(Ruru_VM*, Ruru_VM_Shred* shred) override { rr_push_ptr(shred->reg->sp, m_p); }
    const void* m_p;
};

// Records the float on top of the operand stack (the value of a time
// expression) with the shred's id, and pops it.
struct Test_Take_Time : Ruru_Instr {
    void execute(Ruru_VM*, Ruru_VM_Shred* shred) override
    {
        taken().emplace_back(shred->xid, rr_pop_float(shred->reg->sp));
    }
    static std::vector<std::pair<t_RRUINT, double>>& taken()
    {
        static std::vector<std::pair<t_RRUINT, double>> v;
        return v;
    }
};

// --- a machine with the language types and one probe shred ----------------------

// Instructions under test run directly on `shred`, a shred the machine
// knows but has not run; its operand stack is filled and read by hand.
struct InstrTest : ::testing::Test {
    TestMachine m;
    LangTypes t{m.types};
    LogCapture log;
    Ruru_VM_Shred* shred = nullptr;

    void SetUp() override
    {
        Test_Take_Time::taken().clear();
        shred = m.spork(make_code("probe", {new Test_End}));
    }

    void exec(Ruru_Instr&& instr) { instr.execute(m.vm, shred); }
    void exec(Ruru_Instr& instr) { instr.execute(m.vm, shred); }

    t_RRBYTE*& sp() { return shred->reg->sp; }
    size_t depth() { return static_cast<size_t>(shred->reg->sp - shred->reg->stack); }
    void push_int(t_RRINT v) { rr_push_int(sp(), v); }
    void push_float(double v) { rr_push_float(sp(), v); }
    void push_pair(double a, double b) { rr_push_complex(sp(), t_RRCOMPLEX{a, b}); }
    void push_ptr(const void* p) { rr_push_ptr(sp(), p); }
    t_RRINT pop_int() { return rr_pop_int(sp()); }
    double pop_float() { return rr_pop_float(sp()); }
    t_RRCOMPLEX pop_pair() { return rr_pop_complex(sp()); }
    template <class T = Ruru_Object>
    T* pop_obj()
    {
        return static_cast<T*>(static_cast<Ruru_Object*>(rr_pop_ptr(sp())));
    }

    // The probe shred ended by an exception (it is freed with the machine).
    bool ended() const { return shred->is_done && !shred->is_running; }
    // The exception line the probe shred would write for `what` at its pc.
    std::string line(const std::string& what) const
    {
        return "[ruru](VM): " + what + " in shred[id=" + std::to_string(shred->xid) + ":probe], PC=[" +
               std::to_string(shred->pc) + "]\n";
    }

    Ruru_String* str(const std::string& text) { return rr_new_string(text, shred); }
};
