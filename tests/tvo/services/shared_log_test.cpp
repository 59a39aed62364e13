/*
 * Sends engine messages and a plain formatted line through the process-wide log, flushes it, then
 * reads the file back to compare whole lines.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "TQLog.h"
#include "ruru_errmsg.h"
#include "test_dir.h"

// Engine text reaches the shared log, under the documents folder, as whole lines.
TEST(SharedLog, EngineTextReachesTheLogFile)
{
    std::string docs = fresh_test_dir();
    // Must precede the first sharedTQLog call, so that the log opens under this folder.
    setenv("PETAL_HOME", docs.c_str(), 1);
    TQLog& log = TQLog::sharedTQLog();
    log.setConsole(nullptr);
    EXPECT_EQ(log.currentLogFilePath(), docs + "/log/current.log");

    g_loglevel = 2;
    EM_log(2, "initializing %s...", "compiler");
    EM_pushlog();
    EM_log(2, "%s", "nested");
    EM_poplog();
    EM_printf("%d :(int)\n", 7);
    TQ_logf("%s", "plain\n");
    log.flushLog();

    std::ifstream in(docs + "/log/current.log");
    std::stringstream s;
    s << in.rdbuf();
    std::vector<std::string> lines;
    std::string line;
    // Cuts the 26-character time stamp; substr throws if a line is shorter.
    while (std::getline(s, line))
        lines.push_back(line.substr(26));
    EXPECT_EQ(lines, (std::vector<std::string>{"[ruru]:(2:SYSTEM): initializing compiler...",
                                               "[ruru]:(2:SYSTEM):  | nested", "7 :(int)", "plain"}));
}
