// A test that needs something the set-up installs (offscreen OpenGL ES,
// sox, Xvfb, SDL's dummy drivers) skips without it, and ctest reports the
// skip as one. On a machine the set-up has prepared (scripts/test.sh says
// so with RURU_TEST_SET_UP=1) the want is a failure instead: a skip there
// would leave a feature untested while the suite reads green.
//
//     if (!target)
//         SKIP_WITHOUT_SET_UP("offscreen OpenGL ES") << error;
#pragma once

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

inline bool setUpHasPreparedThisMachine()
{
    const char* prepared = std::getenv("RURU_TEST_SET_UP");
    return prepared && *prepared && std::strcmp(prepared, "0") != 0;
}

inline std::string wantOfSetUp(const char* what)
{
    return setUpHasPreparedThisMachine() ? std::string("the set-up installs ") + what + ", yet it is missing"
                                         : std::string("no ") + what;
}

// GTEST_SKIP's own form, with the result's kind chosen when it runs.
#define SKIP_WITHOUT_SET_UP(what)                                                                              \
    return ::testing::internal::AssertHelper(setUpHasPreparedThisMachine()                                     \
                                                 ? ::testing::TestPartResult::kFatalFailure                    \
                                                 : ::testing::TestPartResult::kSkip,                           \
                                             __FILE__, __LINE__, wantOfSetUp(what).c_str()) = ::testing::Message() \
                                                                                              << ": "
