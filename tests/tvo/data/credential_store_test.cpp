// Choosing the credential store: a session bus that answers but keeps no
// secrets (no keyring running on it) must not be taken for a secret service.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <gio/gio.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "TQCredentialStore.h"
#include "test_dir.h"

extern char** environ;

namespace {

// A private session bus with nothing on it and nothing it could start (its
// socket goes under /tmp: the test folder's path is too long for one).
class BareSessionBus
{
public:
    explicit BareSessionBus(const std::string& dir)
    {
        const std::string config = dir + "/bus.conf";
        std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                                 " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                 "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen><auth>EXTERNAL</auth>"
                                 "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                 "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
        int out[2];
        if (pipe(out) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0); // its notices
        std::string program = "dbus-daemon", configArg = "--config-file=" + config, noFork = "--nofork",
                    print = "--print-address=1";
        char* argv[] = {program.data(), configArg.data(), noFork.data(), print.data(), nullptr};
        if (posix_spawnp(&m_pid, "dbus-daemon", &actions, nullptr, argv, environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        FILE* reader = fdopen(out[0], "r");
        char line[512] = {0};
        if (reader && std::fgets(line, sizeof line, reader)) {
            m_address = line;
            while (!m_address.empty() && (m_address.back() == '\n' || m_address.back() == '\r'))
                m_address.pop_back();
        }
        if (reader)
            std::fclose(reader);
    }
    ~BareSessionBus()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    const std::string& address() const { return m_address; }

private:
    pid_t m_pid = -1;
    std::string m_address;
};

TEST(CredentialStore, ASessionBusWithoutAKeyringIsNotTakenForASecretService)
{
    BareSessionBus bus(fresh_test_dir());
    ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
    // The process's shared connection must outlive the bus quietly: by
    // default its closing would end the process.
    GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_NE(connection, nullptr);
    g_dbus_connection_set_exit_on_close(connection, FALSE);

    EXPECT_EQ(makeSecretServiceCredentialStore(), nullptr);

    g_dbus_connection_close_sync(connection, nullptr, nullptr);
    g_object_unref(connection);
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

} // namespace
