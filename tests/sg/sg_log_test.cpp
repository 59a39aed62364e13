// The scene graph's messages in the application log: one line each, though
// they are written without a line end.
#include "SGLog.h"
#include "log_lines.h"

#include <gtest/gtest.h>

namespace {

TEST(SGLog, EachMessageIsALineOfItsOwnInTheApplicationLog)
{
    const size_t mark = log_lines().size();
    SG_log("Loading compressed texture at path \"%s\"", "wooden.pvr");
    SG_log("Loading compressed texture at path \"%s\"", "circle_glow.pvr");
    EXPECT_EQ(log_lines_since(mark), (std::vector<std::string>{"Loading compressed texture at path \"wooden.pvr\"",
                                                                "Loading compressed texture at path \"circle_glow.pvr\""}));
}

} // namespace
