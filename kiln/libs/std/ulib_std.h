// Module "Std": the standard library class (absolute values, random numbers,
// text and number conversion, environment variables, the refused-by-default
// shell command, pitch and level conversions) and the StringTokenizer.
// Math shares the callbacks declared here.
#pragma once

#include <string>

#include "ruru_dl.h"
#include "ulib_sfun_table.h"

// Registration of the module; nonzero on success.
t_RRUINT libstd_query(Ruru_DL_Query* query);

// Whether Std.system runs shell commands: off unless the host allows it
// (the "--caution-to-the-wind" option).
void libstd_set_system_commands(bool allowed);
bool libstd_system_commands();

// Functions that Std and Math both register, each group in this order:
// abs and fabs; rand, rand2, randf and rand2f; mtof, ftom, powtodb,
// rmstodb, dbtopow and dbtorms.
extern const Ruru_Static_Func k_std_abs_funcs[2];
extern const Ruru_Static_Func k_std_random_funcs[4];
extern const Ruru_Static_Func k_std_scale_funcs[6];
// Math registers sgn on its own, among other functions.
void sgn_impl(void* ARGS, Ruru_DL_Return* RETURN, Ruru_VM_Shred* SHRED);

// Std.ftoa's text: `value` in fixed notation with `precision` decimals.
// Longest text it gives; a longer one is refused.
constexpr int RR_FTOA_MAX_CHARS = 127;
// False, with a line on standard error, when the precision is negative or
// the text would be longer than RR_FTOA_MAX_CHARS.
bool rr_std_ftoa(double value, t_RRINT precision, std::string& out);

// StringTokenizer: registered by libstd_query; false when an import failed
// (nothing is left open).
bool strtok_import(Ruru_Env* env);
