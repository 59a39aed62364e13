// The application as app_on_host.h starts it, against the game's server
// seeded with an Arena (seeded_arena.h), on a device of its own.
#pragma once

#include "app_on_host.h"
#include "game_server.h"
#include "seeded_arena.h"
#include "test_dir.h"

#include <string>
#include <utility>

// Starting the application against a live server takes two steps: the server member is built with
// the fixture, then SetUp() checks its port before the base class starts the application. The base
// SetUp() calls configureNetwork(), which hands over the server's addresses and the device's
// identity.
class AppOnSeededServer : public AppOnHost {
protected:
    static constexpr const char* kAppSecret = "0123456789abcdef0123456789abcdef01234567";
    static constexpr const char* kTarvoSecret = "fedcba9876543210fedcba9876543210fedcba98";

    explicit AppOnSeededServer(std::string deviceIdentifier) : m_deviceIdentifier(std::move(deviceIdentifier)) {}

    void SetUp() override
    {
        ASSERT_GT(server.port(), 0) << "the game's server did not start";
        AppOnHost::SetUp();
    }
    void configureNetwork(TQHttpSettings& settings) override
    {
        settings.appURL = server.baseURL();
        settings.judgingServerURLSetting = server.judgingURL();
        settings.deviceIdentifier = m_deviceIdentifier;
        // Both secrets must equal those given to the server below, since the two sides sign with
        // them.
        settings.shaHashSecret = kAppSecret;
        settings.tarvoShaHashSecret = kTarvoSecret;
    }

    GameServer server{seededArena(fresh_test_dir("server")), kAppSecret, kTarvoSecret};

private:
    std::string m_deviceIdentifier;
};
