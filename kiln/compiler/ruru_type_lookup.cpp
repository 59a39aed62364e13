// Lookups of types, values and namespaces by name or dotted path, with the
// fallback to deprecated names.
#include <string>

#include "ruru_absyn.h"
#include "ruru_env.h"
#include "ruru_errmsg.h"

// Resolves names from a program to types, values and namespaces. A path's first name is looked up
// from the current namespace, with the table of deprecated names as fallback; each further name is
// looked up inside the type found before it and that type's parents. Failed type lookups print
// their own message, whereas value lookups return null silently and leave the report to the
// caller. type_path joins a path into one static buffer for these messages, so its result must be
// used or copied before the next call.
const char* type_path(a_Id_List_* path)
{
    static std::string text;
    text.clear();
    for (a_Id_List p = path; p; p = p->next) {
        text += S_name(p->xid);
        if (p->next) text += ".";
    }
    return text.c_str();
}

// Registering the same former name again replaces its earlier successor.
bool type_engine_register_deprecate(Ruru_Env* env, const std::string& former, const std::string& latter)
{
    env->deprecated[former] = latter;
    return true;
}

bool type_engine_get_deprecate(Ruru_Env* env, const std::string& from, std::string& to)
{
    auto it = env->deprecated.find(from);
    if (it == env->deprecated.end()) return false;
    to = it->second;
    return true;
}

// Just the first name of the path is matched against the table, so a deprecated name is recognised
// at the head of a path and not after a dot. The notice is printed while the level is below
// te_deprecate_ignore, and the type is returned either way.
Ruru_Type* type_engine_find_deprecated_type(Ruru_Env* env, a_Id_List_* path)
{
    std::string replacement;
    if (!type_engine_get_deprecate(env, S_name(path->xid), replacement)) return nullptr;
    Ruru_Type* t = env->curr->lookup_type(replacement, 1);
    if (t && env->deprecate_level < te_deprecate_ignore) {
        std::string old = type_path(path);
        EM_error2(path->linepos, "deprecated: '%s' --> use: '%s'...", old.c_str(), replacement.c_str());
    }
    return t;
}

Ruru_Type* type_engine_find_type(Ruru_Env* env, a_Id_List_* path)
{
    Ruru_Type* t = env->curr->lookup_type(path->xid, 1);
    if (!t && env->deprecate_level > te_deprecate_stop) t = type_engine_find_deprecated_type(env, path);
    if (!t) {
        EM_error2(path->linepos, "undefined type '%s'...", type_path(path));
        return nullptr;
    }
    // For A.B.C, B is searched in A and then in A's parents, and C likewise starting from B. A
    // parent without a namespace is stepped over, not taken as the end of the chain.
    for (a_Id_List rest = path->next; rest; rest = rest->next) {
        Ruru_Type* found = nullptr;
        for (Ruru_Type* scope = t; scope && !found; scope = scope->parent)
            if (scope->info) found = scope->info->lookup_type(rest->xid, -1);
        if (!found) {
            EM_error2(rest->linepos, "undefined type '%s'...", type_path(rest));
            // A type without namespace (a primitive) has no name to show.
            const char* where = t->info ? t->info->name.c_str() : t->c_name();
            EM_error2(rest->linepos, "...(cannot find class '%s' in namespace '%s')", S_name(rest->xid), where);
            return nullptr;
        }
        t = found;
    }
    return t;
}

// The nearest class wins, so a member hides one of the same name in a parent. Unlike the loop in
// type_engine_find_type, this walk ends at the first type without a namespace.
Ruru_Value* type_engine_find_value(Ruru_Type* type, S_Symbol name)
{
    for (Ruru_Type* t = type; t && t->info; t = t->parent)
        if (Ruru_Value* v = t->info->lookup_value(name, -1)) return v;
    return nullptr;
}

Ruru_Value* type_engine_find_value(Ruru_Type* type, const std::string& name)
{
    return type_engine_find_value(type, insert_symbol(name.c_str()));
}

Ruru_Value* type_engine_find_value(Ruru_Env* env, const std::string& name, long climb, int line)
{
    return type_engine_find_value(env, insert_symbol(name.c_str()), climb, line);
}

Ruru_Value* type_engine_find_value(Ruru_Env* env, S_Symbol sym, long climb, int line)
{
    if (Ruru_Value* v = env->curr->lookup_value(sym, climb)) return v;
    // A climb of 0 asks about this one scope, so a deprecated name must not bring in a value from
    // elsewhere.
    if (climb == 0) return nullptr;
    const std::string name = S_name(sym);
    std::string replacement;
    if (!type_engine_get_deprecate(env, name, replacement)) return nullptr;
    Ruru_Value* v = env->curr->lookup_value(replacement, 1);
    if (v && env->deprecate_level < te_deprecate_ignore)
        EM_error2(line, "deprecated: '%s' --> use: '%s'...", name.c_str(), replacement.c_str());
    return v;
}

Ruru_Namespace* type_engine_find_nspc(Ruru_Env* env, a_Id_List_* path)
{
    if (!path) return env->global();
    // A leading 'global' is dropped: 'global' alone is the global namespace, and 'global.A' is
    // resolved just like 'A'.
    if (std::string(S_name(path->xid)) == "global") {
        if (!path->next) return env->global();
        path = path->next;
    }
    Ruru_Type* t = type_engine_find_type(env, path);
    if (!t) return nullptr;
    if (t->info) return t->info;
    if (isprim(t))
        EM_error2(0, "primitive type '%s' has no namespace and cannot be extended...", t->c_name());
    else
        EM_error2(0, "internal error: type '%s' without namespace...", t->c_name());
    return nullptr;
}
