// What the application may know of the machine it runs on: model and system
// from uname(2) and os-release, and a random identifier made once per
// installation and kept in the user defaults. Never a hardware serial.
#pragma once

#include <map>
#include <string>

class UserDefaults;

struct DeviceInfo {
    std::string machine;        // uname machine, e.g. "x86_64"
    std::string model;          // e.g. "Linux PC (x86_64)"
    std::string systemName;     // os-release NAME, else uname sysname
    std::string systemVersion;  // os-release VERSION_ID, else uname release
    std::string kernelRelease;  // uname release
};

// Read once and cached.
const DeviceInfo& device_info();

// The per-installation identifier: a random version-4 UUID in lowercase,
// made on first use and stored under kDeviceIdentifierKey in the defaults
// (which are synchronised then); the same text on every later call and run.
std::string device_identifier(UserDefaults& defaults);
std::string device_identifier();
inline constexpr const char* kDeviceIdentifierKey = "TQDeviceIdentifier";

// Helpers, exposed for tests.
std::map<std::string, std::string> parse_os_release(const std::string& text);
std::string random_uuid();
bool is_uuid(const std::string& text);
