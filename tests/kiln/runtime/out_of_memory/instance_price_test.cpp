// The price an array's memory check puts on each object it is to make
// covers all that making one allocates (its record, function table, data,
// a unit generator's block buffers and channels, the native state its
// classes' constructors make), each block with the allocator's header; and
// no more than the allocator's rounding adds, so that it never refuses an
// array that would fit.
#include <gtest/gtest.h>

#include <vector>

#include "failing_new.h"
#include "machine_engine.h"
#include "ruru_compile.h"
#include "ruru_env.h"
#include "ruru_instantiate.h"
#include "ruru_type.h"
#include "ruru_vm.h"

namespace {

class InstancePrice : public MachineEngineTest {
protected:
    InstancePrice() : MachineEngineTest(true, 64) {}
};

// The native constructors of the type's classes, the root's first, as
// the object's pre-constructors run them.
void run_native_constructors(Ruru_Type* type, Ruru_Object* object, Ruru_VM_Shred* shred)
{
    if (!type) return;
    run_native_constructors(type->parent, object, shred);
    const Ruru_VM_Code* ctor = type->info->pre_ctor;
    if (ctor && ctor->native_func) reinterpret_cast<f_ctor>(ctor->native_func)(object, nullptr, shred);
}

TEST_F(InstancePrice, CoversWhatMakingOneObjectAllocates)
{
    ASSERT_TRUE(compiler.go("idle.rr", nullptr, "1::samp => now;\n"));
    Ruru_VM_Shred* shred = vm->spork(compiler.output(), nullptr);
    ASSERT_NE(shred, nullptr);
    shred->temps.reserve(16); // the temporaries' list is the array's to price, not the object's
    const t_RRUINT block = vm->shreduler()->m_max_block_size;
    ASSERT_GT(block, 0u) << "unit generators get block buffers";
    // Classes whose constructors make nothing beyond their native state,
    // priced whole; classes whose constructors make buffers of their own as
    // well, which the price leaves out.
    const std::vector<const char*> whole = {"Object", "Event", "string",  "Shred",  "Gain",   "SinOsc",
                                            "SqrOsc", "Pan2",  "Impulse", "CNoise", "BiQuad", "Gen7"};
    const std::vector<const char*> in_part = {"StringTokenizer", "FFT", "ZeroX", "DelayP", "Dyno", "LiSa", "Flux"};
    for (const auto* names : {&whole, &in_part})
        for (const char* name : *names) {
            SCOPED_TRACE(name);
            Ruru_Type* type = compiler.env->global()->lookup_type(name, 1);
            ASSERT_NE(type, nullptr);
            const Allocation_Count before = allocations_on_this_thread();
            Ruru_Object* object = instantiate_and_initialize_object(type, shred);
            ASSERT_NE(object, nullptr);
            run_native_constructors(type, object, shred);
            const Allocation_Count after = allocations_on_this_thread();
            const size_t bytes = after.bytes - before.bytes;
            const size_t requests = after.requests - before.requests;
            const size_t price = rr_instance_bytes(type, block);
            if (names == &whole) {
                EXPECT_GE(price, bytes + sizeof(size_t) * requests);
            }
            // Never more than making one takes: an array that fits is not refused.
            EXPECT_LE(price, bytes + 32 * requests);
            shred->release_temps(nullptr);
        }
}

} // namespace
