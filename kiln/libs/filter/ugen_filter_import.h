// The classes of the module "filter" that register from their own units.
#pragma once

struct Ruru_Env;

// Each registers its class; false when an import failed.
bool import_biquad(Ruru_Env* env);
bool import_teabox(Ruru_Env* env);
