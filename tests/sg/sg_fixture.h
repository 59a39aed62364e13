// A headless OpenGL ES 1.1 context for scene-graph tests, the scene
// graph's log lines, and the generated art as the resources.
#pragma once

#include "SGLog.h"
#include "gl_target.h"

#include <GLES/gl.h>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
#include "set_up_skip.h"

// A folder of the running test's own under the tests' temporary folder,
// so tests running side by side never share a file.
inline std::string sgTestDir()
{
    const char* tmp = std::getenv("RURU_TEST_TMP");
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/sg/" + info->test_suite_name() + "." + info->name();
    std::filesystem::create_directories(dir);
    return dir;
}

class SGLogLines {
public:
    SGLogLines() { m_previous = SG_setLogSink(&SGLogLines::sink); lines().clear(); }
    ~SGLogLines() { SG_setLogSink(m_previous); }
    static std::vector<std::string>& lines()
    {
        static std::vector<std::string> l;
        return l;
    }

private:
    static void sink(const char* format, va_list args)
    {
        char buf[1024];
        vsnprintf(buf, sizeof buf, format, args);
        lines().push_back(buf);
    }
    SGLogSink m_previous;
};

class SGContext : public ::testing::Test {
protected:
    // Named as the fixture is made, before a derived fixture's members start
    // threads that read the environment, so none reads it while it changes.
    SGContext() { setenv("PETAL_RESOURCES", PETAL_ART_DIR, 1); }
    void SetUp() override
    {
        std::string error;
        target = makeHeadlessTarget(width(), height(), error);
        if (!target)
            SKIP_WITHOUT_SET_UP("offscreen OpenGL ES") << error;
        target->bind();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    virtual int width() const { return 64; }
    virtual int height() const { return 96; }
    std::vector<uint8_t> screenshot()
    {
        std::vector<uint8_t> rgba;
        glFinish();
        target->readPixels(rgba);
        return rgba;
    }
    // Pixel (x, y) of a screenshot, top row first.
    const uint8_t* pixel(const std::vector<uint8_t>& rgba, int x, int y) const
    {
        return &rgba[(size_t(y) * width() + x) * 4];
    }
    SGLogLines log;
    std::unique_ptr<GLTarget> target;
};
