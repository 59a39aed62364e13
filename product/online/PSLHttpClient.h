// The account service's four requests, synchronous (call them on a worker
// thread). Each is signed with the maker-wide secret over the raw values;
// the handle and the password are free text and travel percent-escaped. A
// request with a password is not sent where the settings keep passwords off
// plain http, and counts as having no reply.
#pragma once

#include <optional>
#include <string>

class PSLHttpClient
{
public:
    // 0 "ok", 1 "handle exists", 2 "invalid handle", 3 "invalid credentials",
    // 4 any other reply, a status other than 200 or no reply.
    static int createAccountWithHandle(const std::string& handle, const std::string& country,
                                       const std::string& password);
    // 0 for "ok", else 3.
    static int loginWithHandle(const std::string& handle);
    // The handle bound to this device; none without one or without a reply.
    static std::optional<std::string> handleForDevice();
    // 0 for "ok", else 1.
    static int setAccountPassword(const std::string& password);
};
