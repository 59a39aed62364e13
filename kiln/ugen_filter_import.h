// Shared by the registration units of the module "filter".
#pragma once

#include <initializer_list>
#include <utility>

#include "ruru_dl.h"

struct Ruru_Env;

// Imports a member function into the open class: result type, name,
// callback and its arguments (type, name) in call order.
bool filter_import_mfun(Ruru_Env* env, const char* type, const char* name, f_mfun mfun,
                        std::initializer_list<std::pair<const char*, const char*>> args = {});

// Closes the open class after a failed import and reports the failure.
bool filter_import_fail(Ruru_Env* env);

// The native state a hidden member holds.
template <class T>
T* filter_record(Ruru_Object* self, t_RRUINT offset)
{
    return static_cast<T*>(rr_member_ptr(self, offset));
}

// Each registers one class of the module; false when an import failed.
bool import_biquad(Ruru_Env* env);
bool import_teabox(Ruru_Env* env);
