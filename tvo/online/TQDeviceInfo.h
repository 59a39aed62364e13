// Device information the statistics, feedback and audio set-up report:
// the build text, product name, hardware code and system version numbers.
// Each value is computed once and then kept for the run.
#pragma once

#include <array>
#include <string>

// "<version> (<build>-beta)", e.g. "1.0 (17-beta)".
const std::string& build_id();
const std::string& product_name();
// 1 to 4 for the handheld models the instrument was made for, 0 for any other machine.
int hardware_id();
int hardware_id_for_machine(const std::string& machine);
// Up to six numbers of the system version, left to right; -1 after the last.
const std::array<int, 6>& os_version();
std::array<int, 6> os_version_from_text(const std::string& text);
