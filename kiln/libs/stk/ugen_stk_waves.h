// The built-in "special:" waves of the module "stk": the computed sine and
// the stored tables, read once from the system's wave folder.
#pragma once

#include <string>
#include <vector>

namespace rr_stk {

enum class Builtin_Kind { none, sine, table };

struct Builtin_Wave {
    Builtin_Kind kind = Builtin_Kind::none;
    float rate = 22050.0f;
    // The stored table's samples (16-bit values); one silent sample when
    // the wave's file is absent.
    const std::vector<float>* table = nullptr;
};

// The first built-in name found inside `path`, in the table's order.
Builtin_Wave builtin_wave(const char* path);

// The system file of the first stored built-in name found inside `path`
// (a raw 16-bit file), or "" when there is none.
std::string builtin_wave_file(const char* path);

// Frames of the computed sine.
constexpr unsigned long k_sine_frames = 1024;

} // namespace rr_stk
