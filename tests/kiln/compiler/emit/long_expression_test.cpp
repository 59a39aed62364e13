// Very long expressions: a sum of 100,000 terms and a literal of 100,000
// numbers compile and decode (decoding walks each instruction run once);
// a million terms are refused with a compile error instead of a crash.
#include "emit_fixture.h"

#include "ruru_vm_decode.h"

namespace {

std::string sum_of_ones(size_t terms)
{
    std::string src = "1";
    src.reserve(terms * 4 + 32);
    for (size_t i = 1; i < terms; i++) src += " + 1";
    return src;
}

std::string list_of_ones(size_t terms)
{
    std::string src = "1";
    src.reserve(terms * 3 + 32);
    for (size_t i = 1; i < terms; i++) src += ", 1";
    return src;
}

using LongExpression = CompilerTest;

TEST_F(LongExpression, OneHundredThousandTermsCompileAndDecode)
{
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer's runtime keeps its own record of every active call in
    // a fixed space of about 65,000 entries; a walk 100,000 levels deep
    // overruns that record, not the compiler's large stack.
    GTEST_SKIP() << "recursion deeper than ThreadSanitizer's call record";
#endif
    struct Row {
        const char* what;
        std::string src;
    };
    const Row rows[] = {
        {"sum", sum_of_ones(100000) + " => int total;\n"},
        {"array literal", "[" + list_of_ones(100000) + "] @=> int ones[];\n"},
        {"print list", "<<< " + list_of_ones(100000) + " >>>;\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Ruru_VM_Code* code = compile(row.src);
        ASSERT_NE(code, nullptr) << log();
        EXPECT_GT(code->num_instr, 100000u);
        ASSERT_NE(rr_decoded(code), nullptr);
    }
}

TEST_F(LongExpression, AMillionTermsAreRefusedWithTheirLine)
{
    EXPECT_EQ(compile("<<< \"before\" >>>;\n" + sum_of_ones(1000000) + " => int total;\n"), nullptr);
    EXPECT_NE(log().find("line(2): expression nested too deeply (more than 150000 levels)..."), std::string::npos)
        << log().substr(0, 500);
    // The compiler goes on working after the refusal.
    EXPECT_NE(compile("1 + 2 => int three;"), nullptr) << log();
}

} // namespace
