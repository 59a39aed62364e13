// Hears the mode controller's calls into its scene (and the bridge
// delegate's forwarding), in the order made, with their numeric arguments.
// Tests install one to see the frame's order; the application has none.
#pragma once

#include <initializer_list>

class PSLSceneTrace {
public:
    virtual ~PSLSceneTrace() = default;
    virtual void call(const char* what, std::initializer_list<double> args) = 0;
};

inline void PSL_trace(PSLSceneTrace* trace, const char* what, std::initializer_list<double> args = {})
{
    if (trace)
        trace->call(what, args);
}
