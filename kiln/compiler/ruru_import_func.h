// The direct registration of a native function (see ruru_import_func.cpp).
#pragma once

struct Ruru_Env;
struct Ruru_DL_Func;
struct a_Func_Def_;

// Registers the recorded function in the class being imported and returns
// its signature record, to be kept while the type system lives. Null, with
// nothing changed, when the record is not one it takes: the full route then
// registers it or reports why not.
a_Func_Def_* rr_import_func_direct(Ruru_Env* env, Ruru_DL_Func* fun, bool is_static);
