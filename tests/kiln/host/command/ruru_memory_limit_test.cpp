// The ruru command under a modest address-space limit (`ulimit -v`): it
// starts, runs its program and refuses what the limit cannot hold with its
// out-of-memory line, going on with the rest. Built without the sanitizers
// only (the release configuration's suite): their shadow memory cannot
// start under such a limit, and a skip would fail the sanitized suite.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "subprocess.h"
#include "test_dir.h"

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)

namespace {

// What `ulimit -v 30000` gives: 30,000 KB.
constexpr long k_limit = 30000L * 1024;

// The program run by the ruru command under an address-space limit of
// `limit` bytes.
Run_Result run_limited(const std::string& program, long limit)
{
    const std::string dir = fresh_test_dir();
    std::ofstream(std::filesystem::path(dir) / "limited.rr") << program;
    Run_Options options;
    options.cwd = dir;
    options.env = {{"PETAL_AUDIO", "file"}, {"PETAL_AUDIO_PACE", "fast"}};
    options.address_space_limit = limit;
    return run_ruru({"--silent", "limited.rr"}, options);
}

} // namespace

TEST(RuruMemoryLimit, StartsUnderAModestAddressSpaceLimitAndRefusesWhatItCannotHold)
{
    const Run_Result r = run_limited("fun void grab() { int m[0x7fffffff][2]; }\n"
                                     "spork ~ grab();\n"
                                     "1::samp => now;\n"
                                     "float f[1000];\n"
                                     "<<< \"goes on\", f.size() >>>;\n",
                                     k_limit);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("[ruru](VM): OutOfMemory: while allocating arrays...\n"
                         "[ruru](VM):     (note: in shred[id=2:spork~exp])\n"
                         "goes on 1000 \n"),
              std::string::npos)
        << r.err;
}

// Arrays of objects whose making takes more than the limit holds are
// refused by the shred that asks, before they grow into it: one that the
// price of each element's record, table and buffers shows too large
// before anything is made, one whose elements' constructors make most of
// it (a delay line's samples) once its first elements are made. Nothing
// that runs out on the way ends the engine.
TEST(RuruMemoryLimit, ArraysOfObjectsPastTheLimitEndOnlyTheirShred)
{
    // What `ulimit -v 2000000` gives: 2,000,000 KB.
    constexpr long k_two_gigabytes = 2000000L * 1024;
    const char* arrays[] = {"SinOsc m[5000000]", "Pan2 p[3000000]", "Event e[4000000]", "Delay d[200000]",
                            "Delay d[2][100000]"};
    for (const char* array : arrays) {
        SCOPED_TRACE(array);
        const Run_Result r = run_limited(std::string("fun void grab() { ") + array +
                                             "; <<< \"never\" >>>; }\n"
                                             "spork ~ grab();\n"
                                             "1::samp => now;\n"
                                             "SinOsc s[1000];\n"
                                             "<<< \"goes on\", s.size() >>>;\n",
                                         k_two_gigabytes);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "[ruru](VM): OutOfMemory: while allocating arrays...\n"
                         "[ruru](VM):     (note: in shred[id=2:spork~exp])\n"
                         "goes on 1000 \n");
    }
}

// A unit-generator array whose price, the native state each element's
// constructor makes counted, is past the limit, while its records alone
// are not: it is refused before its list, or any element, is made (the
// elements' own constructor counts them). An array of three quarters of
// that size, which the limit holds, is still made.
TEST(RuruMemoryLimit, AUnitGeneratorArrayPricedPastTheLimitMakesNoElement)
{
    constexpr long k_one_gigabyte = 1000000L * 1024;
    const Run_Result r = run_limited("class Counted extends SinOsc { static int made; made++; }\n"
                                     "fun void grab() { Counted m[800000]; <<< \"never\" >>>; }\n"
                                     "spork ~ grab();\n"
                                     "1::samp => now;\n"
                                     "<<< \"refused after\", Counted.made >>>;\n"
                                     "Counted fits[600000];\n"
                                     "<<< \"goes on\", fits.size(), Counted.made >>>;\n",
                                     k_one_gigabyte);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "[ruru](VM): OutOfMemory: while allocating arrays...\n"
                     "[ruru](VM):     (note: in shred[id=2:spork~exp])\n"
                     "refused after 0 \n"
                     "goes on 600000 600000 \n");
}

#endif
