// The text prefixes that label songs and performances; callers join a
// prefix and a handle with "%@%@".
#pragma once

#include <string>

class PSLUIUtilities {
public:
    PSLUIUtilities() = delete;
    static std::string creatorTextPrefix() { return "Creator: "; }
    static std::string composerTextPrefix() { return "Created by "; }
    static std::string performerTextPrefix() { return "Performed by "; }
};
