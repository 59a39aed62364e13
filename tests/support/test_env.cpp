// Linked into every test executable: points the application's documents
// folder (and so its log) into the tests' temporary folder unless a test
// run chose one, so tests never write under the user's home; makes sure the
// temporary folder exists; keeps the OpenGL driver single-threaded.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

struct TestEnvironment {
    TestEnvironment()
    {
        // Mesa's software rasteriser draws on the calling thread: no driver
        // threads are left running while the leak checker stops the process.
        setenv("LP_NUM_THREADS", "0", 0);
        const char* tmp = std::getenv("RURU_TEST_TMP");
        std::string root = tmp && *tmp ? tmp : "/tmp/ruru-tests";
        // Tests write their files straight into it, also on a fresh build tree.
        std::error_code ignored;
        std::filesystem::create_directories(root, ignored);
        if (std::getenv("PETAL_HOME"))
            return;
        setenv("PETAL_HOME", (root + "/petal_home").c_str(), 1);
    }
} g_test_environment;

} // namespace
