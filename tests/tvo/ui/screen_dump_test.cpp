// The text dump of the host's test screen matches the checked-in golden.
// Set UPDATE_GOLDENS=1 to rewrite the golden after an intended change.
#include "ui_fixture.h"

#include "test_screen.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

using ScreenDump = UITest;

TEST_F(ScreenDump, TestScreenMatchesTheGolden)
{
    TestScreen screen;
    screen.showAlert();
    std::string dump = dumpViewTree(*screen.window);
    const std::string path = std::string(UI_GOLDEN_DIR) + "/test_screen.txt";
    if (std::getenv("UPDATE_GOLDENS")) {
        std::ofstream(path) << dump;
        GTEST_SKIP() << "golden rewritten";
    }
    std::ifstream in(path);
    ASSERT_TRUE(in) << path;
    std::stringstream golden;
    golden << in.rdbuf();
    EXPECT_EQ(dump, golden.str());
    EXPECT_EQ(screen.tableCellsMade, 5);
}

} // namespace
