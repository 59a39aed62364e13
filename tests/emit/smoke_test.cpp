/*
 * Prints the instruction listing of a small expression that must compile.
 */
#include "emit_fixture.h"

TEST_F(CompilerTest, Smoke)
{
    auto l = top("1 + 2;");
    for (auto& s : l) printf("%s\n", s.c_str());
}
