// Linked into every test executable: points the application's documents
// folder (and so its log) into the tests' temporary folder unless a test
// run chose one, so tests never write under the user's home; keeps the
// OpenGL driver single-threaded.
#include <cstdlib>
#include <string>

namespace {

struct TestEnvironment {
    TestEnvironment()
    {
        // Mesa's software rasteriser draws on the calling thread: no driver
        // threads are left running while the leak checker stops the process.
        setenv("LP_NUM_THREADS", "0", 0);
        if (std::getenv("PETAL_HOME"))
            return;
        const char* tmp = std::getenv("RURU_TEST_TMP");
        std::string root = tmp && *tmp ? tmp : "/tmp/ruru-tests";
        setenv("PETAL_HOME", (root + "/petal_home").c_str(), 1);
    }
} g_test_environment;

} // namespace
