// Service operations of the type system: type paths from text, string
// escapes, reserved names, array-initialiser faults, signature comparison.
#include <algorithm>
#include <cassert>
#include <cctype>
#include <string>

#include "ruru_absyn.h"
#include "ruru_env.h"
#include "ruru_errmsg.h"

namespace {

// Gathers helpers for the rest of the type system: they turn a textual path into an identifier
// list, report faults in array brackets, decode string escapes in place, test names against the
// reserved words and compare two function signatures. They share little state beyond the word
// tables in the environment, from which type_engine_is_reserved builds a sorted symbol list. Mind
// the return values: the reserved-name checks give true when the name is refused, while
// verify_array, escape_str and type_engine_compat_func give true on success.
bool is_path_char(char c) { return c == '.' || c == '_' || std::isalnum(static_cast<unsigned char>(c)); }
bool is_octal(char c) { return c >= '0' && c <= '7'; }

} // namespace

// Trailing '[]' pairs are cut off and counted, then the rest is split at the dots. 'A.B[]' gives
// depth 1 and the list A, B. Empty text returns null without a message; the other null results are
// reported first.
a_Id_List_* str2list(const std::string& path, t_RRUINT& array_depth)
{
    array_depth = 0;
    std::string text = path;
    // 'int[][]' shrinks to 'int[]' and then 'int', giving depth 2. The minimum of three characters
    // keeps a bare '[]' whole, and its '[' is then reported as illegal.
    while (text.size() >= 3 && text.compare(text.size() - 2, 2, "[]") == 0) {
        text.resize(text.size() - 2);
        array_depth++;
    }
    // The first illegal character from the left is the one reported.
    for (char c : text)
        if (!is_path_char(c)) {
            EM_error2(0, "illegal character '%c' in path '%s'...", c, path.c_str());
            return nullptr;
        }

    a_Id_List list = nullptr;
    std::string name;
    const size_t len = text.size();
    // Reading from the right lets each finished name be put in front of the list, which ends up in
    // source order. The decrement inside the condition stops the unsigned index at 0.
    for (size_t i = len; i-- > 0;) {
        char c = text[i];
        if (c != '.') name.insert(name.begin(), c);
        if (c == '.' || i == 0) {
            // A dot is refused as the first or last character or right before another dot. The
            // test for the last position comes first, so text[i + 1] is read only inside the text.
            bool bad_dot = c == '.' && (i == 0 || i == len - 1 || text[i + 1] == '.');
            if (bad_dot) {
                EM_error2(0, "path '%s' must not begin or end with '.'", path.c_str());
                delete_id_list(list);
                return nullptr;
            }
            list = new_id_list(name.c_str(), list, 0);
            name.clear();
        }
    }
    return list;
}

// The fault was recorded in the array node earlier; here it becomes a message. check_new calls
// this before it looks at the sizes.
bool verify_array(a_Array_Sub_* array)
{
    switch (array->err_num) {
    case ae_array_ok: return true;
    case ae_array_multi_exp: EM_error2(array->err_pos, "invalid format for array init [...][...]..."); break;
    case ae_array_partly_empty: EM_error2(array->err_pos, "partially empty array init [...][]..."); break;
    default: EM_error2(array->err_pos, "internal error: unrecognized array error..."); break;
    }
    return false;
}

// The text is rewritten in the caller's buffer. That works because an escape reads two or four
// characters and writes one, so the write position cannot pass the read position. On failure the
// buffer may already be partly rewritten.
bool escape_str(char* str_lit, int linepos)
{
    // Filled on the first call. A zero entry means an unknown escape, which is why '\0' needs a
    // branch of its own.
    static char escapes[256];
    static bool filled = false;
    if (!filled) {
        escapes[static_cast<unsigned char>('\'')] = '\'';
        escapes[static_cast<unsigned char>('"')] = '"';
        escapes[static_cast<unsigned char>('\\')] = '\\';
        escapes[static_cast<unsigned char>('a')] = 7;
        escapes[static_cast<unsigned char>('b')] = 8;
        escapes[static_cast<unsigned char>('f')] = 12;
        escapes[static_cast<unsigned char>('n')] = 10;
        escapes[static_cast<unsigned char>('r')] = 13;
        escapes[static_cast<unsigned char>('t')] = 9;
        escapes[static_cast<unsigned char>('v')] = 11;
        filled = true;
    }

    char* str = str_lit;
    const char* in = str_lit;
    while (*in) {
        if (*in != '\\') {
            *str++ = *in++;
            continue;
        }
        char c = in[1];
        if (c == '\0') {
            EM_error2(linepos, "invalid: string ends with escape charactor '\\'");
            return false;
        }
        if (c == 'x') {
            EM_error2(linepos, "hex escape sequence not (yet) supported (use octal!)");
            return false;
        }
        // A zero not followed by an octal digit stands for a zero byte; followed by one, as in
        // '\012', it goes to the three-digit form below.
        if (c == '0' && !is_octal(in[2])) {
            *str++ = '\0';
            in += 2;
        } else if (is_octal(c)) {
            char c2 = in[2];
            // The third digit is read only if the second is not the terminator, so a short
            // sequence at the end of the text is not read past.
            char c3 = c2 ? in[3] : '\0';
            if (!is_octal(c2) || !is_octal(c3)) {
                // The three characters, as far as the text has them.
                char seq[4] = {c, c2, c3, '\0'};
                EM_error2(linepos, "malformed octal escape sequence '\\%s'", seq);
                return false;
            }
            // '\101' gives 64 + 0 + 1 = 65. Values above one byte wrap: '\777' is 511 and is
            // stored as 255.
            int v = 64 * (c - '0') + 8 * (c2 - '0') + (c3 - '0');
            *str++ = static_cast<char>(v % 256);
            in += 4;
        } else if (escapes[static_cast<unsigned char>(c)]) {
            *str++ = escapes[static_cast<unsigned char>(c)];
            in += 2;
        } else {
            EM_error2(linepos, "unrecognized escape sequence '\\%c'", c);
            return false;
        }
    }
    assert(str <= in && "str <= str_lit");
    *str = '\0';
    return true;
}

bool type_engine_check_reserved(Ruru_Env* env, const std::string& xid, int pos)
{
    if (env->key_words.count(xid)) {
        EM_error2(pos, "illegal use of keyword '%s'.", xid.c_str());
        return true;
    }
    if (env->key_values.count(xid)) {
        EM_error2(pos, "illegal re-declaration of reserved value '%s'.", xid.c_str());
        return true;
    }
    if (env->key_types.count(xid)) {
        EM_error2(pos, "illegal use of reserved type id '%s'.", xid.c_str());
        return true;
    }
    return false;
}

// Answers by symbol instead of by text, without printing. The sorted list is rebuilt when the
// total number of words changes, so additions are noticed but a swap that keeps the total is not.
bool type_engine_is_reserved(Ruru_Env* env, S_Symbol xid)
{
    const size_t count = env->key_words.size() + env->key_values.size() + env->key_types.size();
    if (count != env->reserved_symbols_count) {
        env->reserved_symbols.clear();
        for (const auto* table : {&env->key_words, &env->key_values, &env->key_types})
            for (const auto& entry : *table) env->reserved_symbols.push_back(insert_symbol(entry.first.c_str()));
        // The binary search below depends on this order, which is that of the symbols and not of
        // the alphabet.
        std::sort(env->reserved_symbols.begin(), env->reserved_symbols.end());
        env->reserved_symbols_count = count;
    }
    return std::binary_search(env->reserved_symbols.begin(), env->reserved_symbols.end(), xid);
}

// The symbol test comes first, so a string is built and a message printed only for a name that is
// reserved.
bool type_engine_check_reserved(Ruru_Env* env, S_Symbol xid, int pos)
{
    return type_engine_is_reserved(env, xid) && type_engine_check_reserved(env, std::string(S_name(xid)), pos);
}

// Compares the access keyword and then the argument types pair by pair; return types are not
// looked at. With print false the answer comes without messages.
bool type_engine_compat_func(a_Func_Def_* lhs, a_Func_Def_* rhs, int pos, bool print)
{
    if (lhs->func_decl != rhs->func_decl) {
        if (print) {
            EM_error2(pos, "function signatures differ in access modifiers...");
            EM_error2(pos, "(both must be one of public/private/protected/function)...");
        }
        return false;
    }
    a_Arg_List e1 = lhs->arg_list;
    a_Arg_List e2 = rhs->arg_list;
    // Counts from 1 for the message: (int, float) against (int, int, int) fails at argument 2,
    // before the differing lengths are noticed.
    int count = 1;
    for (; e1 && e2; e1 = e1->next, e2 = e2->next, count++) {
        assert(e1->type && e2->type && "e1->type && e2->type");
        if (!equals(e1->type, e2->type)) {
            if (print) EM_error2(pos, "function signatures differ in argument %i's type...", count);
            return false;
        }
    }
    // One list still has entries after all pairs matched, as with (int) against (int, int).
    if (e1 || e2) {
        if (print) EM_error2(pos, "function signatures differ in number of arguments...");
        return false;
    }
    return true;
}
