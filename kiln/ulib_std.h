// Module "Std": the standard library class (absolute values, random numbers,
// text and number conversion, environment variables, the refused-by-default
// shell command, pitch and level conversions) and the StringTokenizer.
// Math shares the callbacks declared here.
#pragma once

#include <string>

#include "ruru_dl.h"

// Registration of the module; nonzero on success.
t_RRUINT libstd_query(Ruru_DL_Query* query);

// Callbacks that Std and Math both register.
void abs_impl(void* ARGS, Ruru_DL_Return* RETURN, Ruru_VM_Shred* SHRED);
void fabs_impl(void* ARGS, Ruru_DL_Return* RETURN, Ruru_VM_Shred* SHRED);
void sgn_impl(void* ARGS, Ruru_DL_Return* RETURN, Ruru_VM_Shred* SHRED);
void rand_impl(void* ARGS, Ruru_DL_Return* RETURN, Ruru_VM_Shred* SHRED);
void rand2_impl(void* ARGS, Ruru_DL_Return* RETURN, Ruru_VM_Shred* SHRED);
void randf_impl(void* ARGS, Ruru_DL_Return* RETURN, Ruru_VM_Shred* SHRED);
void rand2f_impl(void* ARGS, Ruru_DL_Return* RETURN, Ruru_VM_Shred* SHRED);
void mtof_impl(void* ARGS, Ruru_DL_Return* RETURN, Ruru_VM_Shred* SHRED);
void ftom_impl(void* ARGS, Ruru_DL_Return* RETURN, Ruru_VM_Shred* SHRED);
void powtodb_impl(void* ARGS, Ruru_DL_Return* RETURN, Ruru_VM_Shred* SHRED);
void rmstodb_impl(void* ARGS, Ruru_DL_Return* RETURN, Ruru_VM_Shred* SHRED);
void dbtopow_impl(void* ARGS, Ruru_DL_Return* RETURN, Ruru_VM_Shred* SHRED);
void dbtorms_impl(void* ARGS, Ruru_DL_Return* RETURN, Ruru_VM_Shred* SHRED);

// Std.ftoa's text: `value` in fixed notation with `precision` decimals.
// Longest text it gives; a longer one is refused.
constexpr int RR_FTOA_MAX_CHARS = 127;
// False, with a line on standard error, when the precision is negative or
// the text would be longer than RR_FTOA_MAX_CHARS.
bool rr_std_ftoa(double value, t_RRINT precision, std::string& out);

// StringTokenizer: registered by libstd_query; false when an import failed
// (nothing is left open).
bool strtok_import(Ruru_Env* env);
