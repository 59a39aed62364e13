// The classes of the module "stk" that register from their own units, one
// import each, called by `stk_query` in the module's registration order.
#pragma once

struct Ruru_Env;

// Each opens, fills and closes its class; false when an import failed.
bool import_stk_envelope(Ruru_Env* env);
bool import_stk_adsr(Ruru_Env* env);
bool import_stk_wvin(Ruru_Env* env);
bool import_stk_waveloop(Ruru_Env* env);
bool import_stk_wvout(Ruru_Env* env);
