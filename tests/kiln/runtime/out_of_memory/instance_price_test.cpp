// The price an array's memory check puts on each object it is to make
// covers all that making one allocates (its record, function table, data,
// a unit generator's block buffers and channels), each block with the
// allocator's header; and no more than the allocator's rounding adds.
#include <gtest/gtest.h>

#include "failing_new.h"
#include "machine_engine.h"
#include "ruru_compile.h"
#include "ruru_env.h"
#include "ruru_instantiate.h"
#include "ruru_type.h"

namespace {

class InstancePrice : public MachineEngineTest {
protected:
    InstancePrice() : MachineEngineTest(true, 64) {}
};

TEST_F(InstancePrice, CoversWhatMakingOneObjectAllocates)
{
    ASSERT_TRUE(compiler.go("idle.rr", nullptr, "1::samp => now;\n"));
    Ruru_VM_Shred* shred = vm->spork(compiler.output(), nullptr);
    ASSERT_NE(shred, nullptr);
    shred->temps.reserve(16); // the temporaries' list is the array's to price, not the object's
    const t_RRUINT block = vm->shreduler()->m_max_block_size;
    ASSERT_GT(block, 0u) << "unit generators get block buffers";
    for (const char* name : {"Object", "Event", "string", "Shred", "Gain", "SinOsc", "Pan2", "FFT"}) {
        SCOPED_TRACE(name);
        Ruru_Type* type = compiler.env->global()->lookup_type(name, 1);
        ASSERT_NE(type, nullptr);
        const Allocation_Count before = allocations_on_this_thread();
        ASSERT_NE(instantiate_and_initialize_object(type, shred), nullptr);
        const Allocation_Count after = allocations_on_this_thread();
        const size_t bytes = after.bytes - before.bytes;
        const size_t requests = after.requests - before.requests;
        const size_t price = rr_instance_bytes(type, block);
        EXPECT_GE(price, bytes + sizeof(size_t) * requests);
        EXPECT_LE(price, bytes + 32 * requests);
        shred->release_temps(nullptr);
    }
}

} // namespace
