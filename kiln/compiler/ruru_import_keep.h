// Shared by the two import routes: what the imports keep alive until the
// type system shuts down, and the declaration trees both routes build.
#pragma once

#include "ruru_def.h"

struct a_Func_Def_;
struct a_Class_Def_;
struct a_Exp_;
struct Ruru_UGen_Info;
struct Ruru_Env;
struct Ruru_DL_Func;

void rr_import_keep(a_Func_Def_* f);
void rr_import_keep(a_Class_Def_* def);
void rr_import_keep(Ruru_UGen_Info* info); // takes a reference

// Registers one native function in the class being imported: straight
// from its record when it can, else through the scan passes and the check,
// which report what is wrong with it.
bool rr_import_func(Ruru_Env* env, Ruru_DL_Func* fun, bool is_static);

// A static declaration of one variable stored at `addr`; the type text's
// array depth is not applied. Null after a message when the type text is bad.
a_Exp_* rr_import_static_decl(const char* type, const char* name, void* addr);
