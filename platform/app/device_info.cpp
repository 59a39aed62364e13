// Device model, system name and version, and the per-installation identifier.
#include "device_info.h"

#include "user_defaults.h"

#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <sys/random.h>
#include <sys/utsname.h>

// A key that occurs twice keeps its last value. Keys are taken as written, without trimming
// spaces.
std::map<std::string, std::string> parse_os_release(const std::string& text)
{
    std::map<std::string, std::string> fields;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        auto eq = line.find('=');
        // Lines with no '=' or no key are skipped. Only the first '=' splits, so A=b=c gives key A
        // and value b=c.
        if (eq == std::string::npos || eq == 0)
            continue;
        std::string value = line.substr(eq + 1);
        // The length test keeps a lone quote character from counting as both the opening and the
        // closing one.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        std::string plain;
        for (size_t i = 0; i < value.size(); ++i) {
            // A backslash is dropped and the character after it kept as it is, so \$ becomes $.
            // One at the very end has no follower and stays.
            if (value[i] == '\\' && i + 1 < value.size())
                ++i;
            plain += value[i];
        }
        fields[line.substr(0, eq)] = plain;
    }
    return fields;
}

const DeviceInfo& device_info()
{
    // The static's initialiser runs once even when several threads make the first call, and the
    // later ones wait for it.
    static const DeviceInfo info = [] {
        DeviceInfo d;
        struct utsname names {};
        if (uname(&names) == 0) {
            d.machine = names.machine;
            d.systemName = names.sysname;
            d.systemVersion = names.release;
            d.kernelRelease = names.release;
        }
        // The first file that opens is the only one read, even if it lacks the wanted fields.
        for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
            std::ifstream in(path);
            if (!in)
                continue;
            std::stringstream text;
            text << in.rdbuf();
            auto fields = parse_os_release(text.str());
            // Indexing adds an empty string for a missing key, so a missing and an empty field
            // alike leave the uname value in place.
            if (!fields["NAME"].empty())
                d.systemName = fields["NAME"];
            if (!fields["VERSION_ID"].empty())
                d.systemVersion = fields["VERSION_ID"];
            break;
        }
        d.model = "Linux PC (" + (d.machine.empty() ? std::string("unknown") : d.machine) + ")";
        return d;
    }();
    return info;
}

std::string random_uuid()
{
    unsigned char bytes[16] = {};
    size_t got = 0;
    // getrandom may return fewer bytes than asked, or -1 when interrupted; only bytes received
    // advance the count.
    while (got < sizeof bytes) {
        ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n > 0)
            got += static_cast<size_t>(n);
    }
    // Only the high four bits are replaced: 0xab becomes 0x4b. In byte 8 the top two bits are, so
    // 0xff becomes 0xbf.
    bytes[6] = (bytes[6] & 0x0f) | 0x40; // version 4
    bytes[8] = (bytes[8] & 0x3f) | 0x80; // RFC 4122 variant
    // 32 hex digits, 4 dashes and the terminator make 37.
    char text[37];
    std::snprintf(text, sizeof text,
                  "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                  bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7],
                  bytes[8], bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return text;
}

bool is_uuid(const std::string& text)
{
    // With the length settled first, the loop checks just the layout; either letter case and any
    // version digit pass.
    if (text.size() != 36)
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i])))
            return false;
    }
    return true;
}

std::string device_identifier(UserDefaults& defaults)
{
    // Holds lookup and store together, so two threads asking first cannot each make a different
    // identifier.
    static std::mutex creating;
    std::lock_guard lock(creating);
    auto stored = defaults.stringForKey(kDeviceIdentifierKey);
    // A stored text that is not a UUID is treated as absent and overwritten below.
    if (stored && is_uuid(*stored))
        return *stored;
    std::string fresh = random_uuid();
    defaults.setString(kDeviceIdentifierKey, fresh);
    defaults.synchronize();
    return fresh;
}

std::string device_identifier()
{
    return device_identifier(UserDefaults::standard());
}
