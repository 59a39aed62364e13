// Module "Std": the standard library's static functions (numbers, random,
// text conversion, environment, shell command, pitch and level).
#include "ulib_std.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "ruru_env.h"
#include "ruru_errmsg.h"
#include "ruru_native_class.h"
#include "ruru_string.h"
#include "ulib_std_command.h"
#include "util_string.h"

namespace {

// The C library's generator gives 0 .. 2147483647.
constexpr double RAND_TOP = 2147483647.0;
// One more than RAND_TOP, so a draw divided by it stays below 1 and a span of n values scaled by
// that never reaches n.
constexpr double TWO_TO_31 = 2147483648.0;

// Null reads as empty text. The pointer is into the string object's own storage, so it holds only
// while that object lives and is not changed.
const char* text_of(Ruru_String* s) { return s ? s->str.c_str() : ""; }

void new_string(Ruru_DL_Return* ret, const std::string& text, Ruru_VM_Shred* shred)
{
    ret->v_string = rr_new_string(text, shred);
}

} // namespace

// --- numbers -------------------------------------------------------------------------

void sgn_impl(void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    const double v = GET_NEXT_FLOAT(args);
    // Zero is tested first: -0.0 compares equal to 0 and gives plain 0.0.
    ret->v_float = v == 0 ? 0.0 : v > 0 ? 1.0 : -1.0;
}

namespace {

void abs_impl(void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    const t_RRINT v = GET_NEXT_INT(args);
    // Negating in unsigned keeps the language's wrap-around: abs of the
    // least int is itself.
    ret->v_int = v < 0 ? static_cast<t_RRINT>(0u - static_cast<t_RRUINT>(v)) : v;
}

void fabs_impl(void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*) { ret->v_float = std::fabs(GET_NEXT_FLOAT(args)); }

void rand_impl(void*, Ruru_DL_Return* ret, Ruru_VM_Shred*) { ret->v_int = std::rand(); }

// Both ends are included and may come in either order. For 1 and 6, d is 5: the draw is scaled to
// 0 .. 5.99, cut to 0 .. 5 and added to 1. For 6 and 1, d is -5 and the same 0 .. 5 is taken away
// from 6. Equal ends give that value.
void rand2_impl(void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    // Each read moves on to the next argument, so the reads stand in separate statements, in the
    // order of the arguments in the table.
    const t_RRINT min = GET_NEXT_INT(args);
    const t_RRINT max = GET_NEXT_INT(args);
    // The span is taken in 64 bits: in 32 it wraps for wide ranges and the
    // result would fall outside min..max.
    const int64_t d = static_cast<int64_t>(max) - min;
    // Drawn even when both ends are equal, so a call moves the generator on by one step whatever
    // its arguments.
    const double r = std::rand();
    int64_t v = min;
    if (d > 0) v = min + static_cast<int64_t>(static_cast<double>(d + 1) * r / TWO_TO_31);
    else if (d < 0) v = min - static_cast<int64_t>(static_cast<double>(1 - d) * r / TWO_TO_31);
    ret->v_int = static_cast<t_RRINT>(v);
}

// A draw of 0 gives -1.0 and a draw of RAND_TOP gives 1.0: both ends can occur.
void randf_impl(void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    ret->v_float = std::rand() * (2.0 / RAND_TOP) - 1.0;
}

// Divides by RAND_TOP, not TWO_TO_31, so that the top draw reaches max: for 2 and 4, a draw of 0
// gives 2 and the top draw gives 4. With max below min the difference is negative and the range
// simply runs downwards.
void rand2f_impl(void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    const double min = GET_NEXT_FLOAT(args);
    const double max = GET_NEXT_FLOAT(args);
    ret->v_float = min + (max - min) * (std::rand() / RAND_TOP);
}

void mtof_impl(void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*) { ret->v_float = mtof(GET_NEXT_FLOAT(args)); }
void ftom_impl(void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*) { ret->v_float = ftom(GET_NEXT_FLOAT(args)); }
void powtodb_impl(void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*) { ret->v_float = powtodb(GET_NEXT_FLOAT(args)); }
void rmstodb_impl(void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*) { ret->v_float = rmstodb(GET_NEXT_FLOAT(args)); }
void dbtopow_impl(void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*) { ret->v_float = dbtopow(GET_NEXT_FLOAT(args)); }
void dbtorms_impl(void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*) { ret->v_float = dbtorms(GET_NEXT_FLOAT(args)); }

} // namespace

// The callbacks are local to this source; other modules reach them only through these tables,
// which the header's extern declarations make visible. The sizes must agree with those
// declarations, and a row's arguments with the order in which its callback reads them.
const Ruru_Static_Func k_std_abs_funcs[2] = {
    {"int", "abs", abs_impl, {{"int", "value"}}},
    {"float", "fabs", fabs_impl, {{"float", "value"}}},
};

const Ruru_Static_Func k_std_random_funcs[4] = {
    {"int", "rand", rand_impl},
    {"int", "rand2", rand2_impl, {{"int", "min"}, {"int", "max"}}},
    {"float", "randf", randf_impl},
    {"float", "rand2f", rand2f_impl, {{"float", "min"}, {"float", "max"}}},
};

const Ruru_Static_Func k_std_scale_funcs[6] = {
    {"float", "mtof", mtof_impl, {{"float", "value"}}},
    {"float", "ftom", ftom_impl, {{"float", "value"}}},
    {"float", "powtodb", powtodb_impl, {{"float", "value"}}},
    {"float", "rmstodb", rmstodb_impl, {{"float", "value"}}},
    {"float", "dbtopow", dbtopow_impl, {{"float", "value"}}},
    {"float", "dbtorms", dbtorms_impl, {{"float", "value"}}},
};

// Formats twice: a first pass without a buffer counts the characters, the second writes them.
// 3.14159 with 2 decimals counts 4 and gives "3.14". On a refusal `out` is left empty, never with
// its earlier text.
bool rr_std_ftoa(double value, t_RRINT precision, std::string& out)
{
    out.clear();
    // For snprintf a negative ".*" precision means none was given, which would quietly yield six
    // decimals.
    if (precision < 0) {
        EM_printf("[ruru](via Std): ftoa: precision %d is negative; no text made...\n", static_cast<int>(precision));
        return false;
    }
    // Measured before anything is written; a precision beyond the limit
    // alone would already make the text too long (and is not counted on,
    // so that no precision overflows the count).
    const int needed = precision > RR_FTOA_MAX_CHARS ? RR_FTOA_MAX_CHARS + 1
                                                     : std::snprintf(nullptr, 0, "%.*f", precision, value);
    // The count includes sign and point but not the terminator. A large value can exceed the limit
    // without decimals: 1e200 needs 201 digits. Below zero, snprintf itself failed.
    if (needed < 0 || needed > RR_FTOA_MAX_CHARS) {
        EM_printf("[ruru](via Std): ftoa: %g with %d decimals needs more than %d characters; no text made...\n", value,
                  static_cast<int>(precision), RR_FTOA_MAX_CHARS);
        return false;
    }
    out.resize(static_cast<size_t>(needed));
    // The size passed has room for the terminator, which lands on the string's own closing null.
    std::snprintf(out.data(), out.size() + 1, "%.*f", precision, value);
    return true;
}

namespace {

// Reseeds the one process-wide generator behind rand, rand2, randf and rand2f, replacing the clock
// seed from libstd_query; the same seed repeats the same sequence. A negative seed wraps to
// unsigned.
void srand_impl(void* args, Ruru_DL_Return*, Ruru_VM_Shred*)
{
    std::srand(static_cast<unsigned>(GET_NEXT_INT(args)));
}

// Read afresh at each Std.system call; atomic, so it may be set from another thread.
std::atomic<bool> g_system_commands{false};

// Running a shell command from a program is refused unless the engine was
// started with its explicit option.
void system_impl(void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    const char* cmd = text_of(GET_NEXT_STRING(args));
    if (!g_system_commands.load()) {
        EM_printf("[ruru]:error: VM not authorized to call Std.system( string )...\n");
        EM_printf("[ruru]:  (command string was: \"%s\")\n", cmd);
        EM_printf("[ruru]:  (note: enable via --caution-to-the-wind flag or other means)\n");
        ret->v_int = 0;
        return;
    }
    // Logged before the command starts, because the call below returns only once the command's
    // shell has ended.
    EM_log(RR_LOG_SEVERE, "invoking system( CMD )...");
    EM_pushlog();
    EM_log(RR_LOG_SEVERE, "CMD: \"%s\"", cmd);
    EM_poplog();
    // This is a wait status, not the bare exit code: a command that exits with 3 gives 3 << 8,
    // that is 768. It is -1 when the command could not start.
    ret->v_int = rr_std_run_command(cmd);
}

void atoi_impl(void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    Ruru_String* s = GET_NEXT_STRING(args);
    // strtol does not overflow; the language's int keeps the low 32 bits.
    ret->v_int = s ? static_cast<t_RRINT>(std::strtol(s->str.c_str(), nullptr, 10)) : 0;
}

// Reads the longest leading number and ignores the rest: "1.5e3x" gives 1500, and text without a
// number gives 0.
void atof_impl(void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    Ruru_String* s = GET_NEXT_STRING(args);
    ret->v_float = s ? std::strtod(s->str.c_str(), nullptr) : 0.0;
}

void itoa_impl(void* args, Ruru_DL_Return* ret, Ruru_VM_Shred* shred)
{
    new_string(ret, itoa(GET_NEXT_INT(args)), shred);
}

void ftoa_impl(void* args, Ruru_DL_Return* ret, Ruru_VM_Shred* shred)
{
    const double value = GET_NEXT_FLOAT(args);
    const t_RRINT precision = GET_NEXT_INT(args);
    std::string text;
    rr_std_ftoa(value, precision, text); // a refused text stays empty
    new_string(ret, text, shred);
}

void getenv_impl(void* args, Ruru_DL_Return* ret, Ruru_VM_Shred* shred)
{
    Ruru_String* key = GET_NEXT_STRING(args);
    const char* value = key ? std::getenv(key->str.c_str()) : nullptr;
    // An unset variable and one set to empty text both come back as "". The value is copied into a
    // std::string for this call, so a later setenv does not affect it.
    new_string(ret, value ? value : "", shred);
}

void setenv_impl(void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    Ruru_String* key = GET_NEXT_STRING(args);
    Ruru_String* value = GET_NEXT_STRING(args);
    // The 1 replaces an existing value. The result is 0 on success and -1 on failure, such as an
    // empty key or one containing "=". The change is to the engine's own environment, so later
    // getenv calls and Std.system commands see it.
    ret->v_int = key && value ? ::setenv(key->str.c_str(), value->str.c_str(), 1) : -1;
}

// Std's own, between the random and the scale functions.
const Ruru_Static_Func k_std_funcs[] = {
    {"void", "srand", srand_impl, {{"int", "seed"}}},
    {"float", "sgn", sgn_impl, {{"float", "value"}}},
    {"int", "system", system_impl, {{"string", "cmd"}}},
    {"int", "atoi", atoi_impl, {{"string", "value"}}},
    {"float", "atof", atof_impl, {{"string", "value"}}},
    {"string", "itoa", itoa_impl, {{"int", "i"}}},
    {"string", "ftoa", ftoa_impl, {{"float", "f"}, {"int", "precision"}}},
    {"string", "getenv", getenv_impl, {{"string", "value"}}},
    {"int", "setenv", setenv_impl, {{"string", "key"}, {"string", "value"}}},
};

} // namespace

void libstd_set_system_commands(bool allowed) { g_system_commands.store(allowed); }

bool libstd_system_commands() { return g_system_commands.load(); }

t_RRUINT libstd_query(Ruru_DL_Query* query)
{
    Ruru_Env* env = Ruru_Env::instance();
    query->setname(query, "Std");
    rr_register_deprecates(env, {{"std", "Std"}});
    // rr_add_sfuns records into whichever class is open, so the four tables must stay between
    // begin_class and end_class.
    query->begin_class(query, "Std", "Object");
    rr_add_sfuns(query, k_std_abs_funcs);
    rr_add_sfuns(query, k_std_random_funcs);
    rr_add_sfuns(query, k_std_funcs);
    rr_add_sfuns(query, k_std_scale_funcs);
    query->end_class(query);

    // Gives runs different random sequences by default; the clock counts whole seconds, so two
    // starts within one second share a sequence.
    std::srand(static_cast<unsigned>(std::time(nullptr)));

    rr_register_deprecates(env, {{"PRC", "StringTokenizer"}});
    // Runs after Std is closed, and its result alone decides whether the module reports success.
    return strtok_import(env) ? 1 : 0;
}
