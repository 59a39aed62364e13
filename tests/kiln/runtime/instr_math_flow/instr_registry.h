// Every instruction class of the arithmetic, stack, memory, cast and flow
// families, with sample operands and the operand text those print.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ruru_instr.h"

enum class InstrBase { Plain, Binary, Unary, Unary2, Branch };

struct InstrEntry {
    std::string name; // without the common "Ruru_Instr_" prefix
    InstrBase base;
    Ruru_Instr* (*make)();
    std::string params; // what params() prints for the sample operands
};

const std::vector<InstrEntry>& math_flow_registry();

// A fresh instance of the named class (name without the prefix), built with
// its sample operands; fails the test when the name is unknown.
std::unique_ptr<Ruru_Instr> make_instr(const std::string& name);
