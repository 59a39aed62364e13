// A test fixture with a fresh loopback server per test and dummy settings
// (device identifier and signing secrets).
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "TQBackgroundThread.h"
#include "run_loop.h"
#include "loopback_server.h"
#include "test_dir.h"

// A fixture with a fresh server per test.
class LoopbackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RunLoop::setMain(&mainLoop);
        server = std::make_unique<LoopbackServer>(LOOPBACK_SERVER, fresh_test_dir());
        ASSERT_GT(server->port(), 0) << "loopback server did not start";
        tqHttpSettings().deviceIdentifier = "DEV1";
        tqHttpSettings().shaHashSecret = "0123456789abcdef0123456789abcdef01234567";
        tqHttpSettings().tarvoShaHashSecret = "fedcba9876543210fedcba9876543210fedcba98";
    }
    // The shared worker ends with each test, so no upload outlives its server.
    void TearDown() override
    {
        TQBackgroundThread::shutdownSharedBackgroundThread();
        RunLoop::setMain(nullptr);
    }
    // Stands in for the main thread's loop: calls handed to the main thread
    // run when the test runs it.
    RunLoop mainLoop;
    std::unique_ptr<LoopbackServer> server;
};
