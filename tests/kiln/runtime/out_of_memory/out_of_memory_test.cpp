// Memory running out under a program: the allocation that fails ends only
// the shred that asked for it, with the exception's line, and the engine
// goes on running the others and whatever comes next.
#include <gtest/gtest.h>

#include <string>

#include "failing_new.h"
#include "log_capture.h"
#include "machine_engine.h"
#include "ruru_compile.h"

namespace {

// Larger requests fail: far above anything the engine asks for on its own
// while a program runs, far below what the programs below ask for.
constexpr size_t k_limit = 32u << 20;

// A machine that halts once its shreds have ended.
class OutOfMemory : public MachineEngineTest {
protected:
    OutOfMemory() : MachineEngineTest(true) {}

    // Compiles the text and starts it as a shred named `name`.
    void start(const std::string& name, const std::string& text)
    {
        ASSERT_TRUE(compiler.go(name, nullptr, text.c_str())) << LogCapture::text();
        ASSERT_NE(vm->spork(compiler.output(), nullptr), nullptr);
    }

    // Runs the machine, with the limit, until every shred has ended;
    // what the programs printed.
    std::string run()
    {
        LogCapture::text().clear();
        vm->m_is_running = true;
        {
            Allocation_Limit limit(k_limit);
            vm->run(-1);
        }
        vm->m_is_running = false;
        return LogCapture::text();
    }

    LogCapture capture;
};

TEST_F(OutOfMemory, AFailedAllocationEndsOnlyItsShred)
{
    struct Row {
        const char* what;
        const char* program;
    };
    const Row rows[] = {
        {"array resized to a billion floats", "float a[1];\na.size(1000000000);\n"},
        {"string doubled without end", "\"0123456789\" => string s;\nwhile (true) s + s => s;\n"},
        {"string doubled in place", "\"0123456789\" => string s;\nwhile (true) s +=> s;\n"},
        {"array grown past the limit", "int a[3000000];\na << 1;\n"},
        {"array of a hundred million", "new float[100000000] @=> float a[];\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        start("big.rr", std::string(row.program) + "<<< \"big ends\" >>>;\n");
        start("other.rr", "1::samp => now;\n<<< \"other goes on\" >>>;\n");
        const std::string printed = run();
        EXPECT_EQ(printed.rfind("[ruru](VM): OutOfMemory", 0), 0u) << printed;
        EXPECT_NE(printed.find("shred[id="), std::string::npos) << printed;
        EXPECT_EQ(printed.find("big ends"), std::string::npos) << printed;
        EXPECT_NE(printed.find("\"other goes on\" : (string)\n"), std::string::npos) << printed;
        EXPECT_EQ(vm->m_num_shreds, 0u);
        // The engine runs the next program as if nothing had happened.
        start("next.rr", "[1, 2, 3] @=> int a[];\n\"ab\" + \"cd\" => string s;\n<<< a.size(), s >>>;\n");
        EXPECT_EQ(run(), "3 abcd \n");
    }
}

} // namespace
