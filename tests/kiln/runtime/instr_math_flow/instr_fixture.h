// Runs single instructions on a shred outside any machine, with direct access
// to its two stacks.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "instr_registry.h"
#include "ruru_def.h"
#include "ruru_vm.h"

class InstrRunner {
public:
    InstrRunner()
    {
        m_code = make_code("instr", {});
        m_code->add_ref();
        shred = new Ruru_VM_Shred;
        shred->add_ref();
        shred->initialize(m_code);
        shred->name = "instr";
        shred->xid = 7;
        reset();
    }
    ~InstrRunner()
    {
        shred->release();
        m_code->release();
    }
    InstrRunner(const InstrRunner&) = delete;
    InstrRunner& operator=(const InstrRunner&) = delete;

    // Empty operand stack, frame base at the start of the memory stack.
    void reset()
    {
        shred->reg->sp = shred->reg->stack;
        shred->mem->sp = shred->mem->stack;
        shred->base_ref = shred->mem->stack;
        shred->is_running = true;
        shred->is_done = false;
        shred->pc = 0;
        shred->next_pc = 1;
    }

    void run(Ruru_Instr& instr, Ruru_VM* vm = nullptr) { instr.execute(vm, shred); }
    void run(const std::string& name)
    {
        auto instr = make_instr(name);
        if (instr) run(*instr);
    }

    t_RRBYTE*& sp() { return shred->reg->sp; }
    // Bytes on the operand stack.
    size_t depth() const { return static_cast<size_t>(shred->reg->sp - shred->reg->stack); }
    bool ended() const { return shred->is_done && !shred->is_running; }

    void push_int(t_RRINT v) { rr_push_int(sp(), v); }
    void push_float(double v) { rr_push_float(sp(), v); }
    void push_ptr(const void* p) { rr_push_ptr(sp(), p); }
    template <class T>
    void push(const T& v)
    {
        rr_store(sp(), v);
        sp() += sizeof v;
    }
    template <class T>
    T top() const
    {
        return rr_load<T>(shred->reg->sp - sizeof(T));
    }

    Ruru_VM_Shred* shred;

private:
    Ruru_VM_Code* m_code;
};

inline bool ends_with(const std::string& s, const std::string& suffix)
{
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Distance in representable doubles (0 for bit-identical values; NaN matches NaN).
inline uint64_t ulps_apart(double a, double b)
{
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b) ? 0 : UINT64_MAX;
    auto key = [](double d) {
        int64_t i;
        std::memcpy(&i, &d, sizeof i);
        return i < 0 ? INT64_MIN - i : i; // monotonic over all doubles, -0 next to +0
    };
    const int64_t ka = key(a), kb = key(b);
    return ka > kb ? static_cast<uint64_t>(ka) - static_cast<uint64_t>(kb)
                   : static_cast<uint64_t>(kb) - static_cast<uint64_t>(ka);
}

// Bit-identical, or both NaN.
inline bool same_double(double a, double b)
{
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// What a shred's stacks held when a Test_Capture instruction ran.
struct StackSnapshot {
    t_RRUINT shred_id;
    const Ruru_VM_Shred* shred;
    std::vector<t_RRWORD> reg;    // operand stack, bottom to top
    size_t frame_offset;          // frame base minus the start of the memory stack, bytes
    std::vector<t_RRWORD> frame;  // the first words of the frame
};

inline std::vector<StackSnapshot>& snapshots()
{
    static std::vector<StackSnapshot> all;
    return all;
}

struct Test_Capture : Ruru_Instr {
    explicit Test_Capture(size_t frame_words = 4) : m_frame_words(frame_words) {}
    void execute(Ruru_VM*, Ruru_VM_Shred* shred) override
    {
        StackSnapshot s{shred->xid, shred, {}, static_cast<size_t>(shred->mem->sp - shred->mem->stack), {}};
        for (t_RRBYTE* p = shred->reg->stack; p < shred->reg->sp; p += sz_WORD) s.reg.push_back(rr_load<t_RRWORD>(p));
        for (size_t i = 0; i < m_frame_words; i++) s.frame.push_back(rr_load<t_RRWORD>(shred->mem->sp + rr_words(i)));
        snapshots().push_back(std::move(s));
    }
    size_t m_frame_words;
};
