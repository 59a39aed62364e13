// TEMPORARY start-up stand-in for the compiler, until it lands: registers
// the few built-in types the machine needs to make its audio roots
// ("Object", "UGen", "DAC", "ADC") and refuses every program file.
#pragma once

#include <vector>

#include "ruru_host_seams.h"

struct Ruru_Type;

// Gives the built-in Object and UGen types what their class registration
// would, adds "DAC" and "ADC" and sets g_t_dac and g_t_adc; the release
// undoes it. Both may run any number of times, in turn.
void ruru_bootstrap_register_types();
void ruru_bootstrap_release_types();

class Ruru_Bootstrap_Compiler : public Ruru_Host_Compiler {
public:
    bool initialize(Ruru_VM* vm) override;
    // Reports that this engine cannot compile yet; always null.
    Ruru_VM_Code* compile(const std::string& filename) override;
    void set_dump(bool) override {}
    void set_auto_depend(bool) override {}
    void set_deprecate(t_RRINT) override {}
    void reset_parse() override {}
    void shutdown() override;
};
