// StringTokenizer: splits a line into whitespace-separated words and hands
// them out one at a time or by index.
#include <sstream>
#include <string>
#include <vector>

#include "ruru_env.h"
#include "ruru_native_class.h"
#include "ruru_string.h"
#include "ulib_std.h"

namespace {

struct StrTok {
    std::vector<std::string> tokens;
    size_t index = 0; // the next word to hand out
};

t_RRUINT StrTok_offset_data = RR_INVALID_OFFSET;

StrTok* state(Ruru_Object* self) { return rr_native_state<StrTok>(self, StrTok_offset_data); }

const std::string& word_at(const StrTok* tok, t_RRINT index)
{
    static const std::string none;
    return index >= 0 && static_cast<size_t>(index) < tok->tokens.size() ? tok->tokens[index] : none;
}

// The word at the index, which then moves on; empty when none is left.
std::string take_next(StrTok* tok)
{
    if (tok->index >= tok->tokens.size()) return std::string();
    return tok->tokens[tok->index++];
}

// The word goes into `out` and `out` is the result. A string literal of
// the program text is shared by every use of it and is never written: the
// word then comes back in a new string.
void copy_out(Ruru_String* out, const std::string& word, Ruru_DL_Return* ret, Ruru_VM_Shred* shred)
{
    if (out && out->is_literal) {
        ret->v_string = rr_new_string(word, shred);
        return;
    }
    if (out) out->str = word;
    ret->v_string = out;
}

void StrTok_ctor(Ruru_Object* self, void*, Ruru_VM_Shred*) { rr_native_make<StrTok>(self, StrTok_offset_data); }
void StrTok_dtor(Ruru_Object* self, Ruru_VM_Shred*) { rr_native_free<StrTok>(self, StrTok_offset_data); }

void StrTok_set(Ruru_Object* self, void* args, Ruru_DL_Return*, Ruru_VM_Shred*)
{
    Ruru_String* line = GET_NEXT_STRING(args);
    StrTok* tok = state(self);
    tok->tokens.clear();
    tok->index = 0;
    std::istringstream stream(line ? line->str : std::string());
    for (std::string word; stream >> word;) tok->tokens.push_back(word);
}

void StrTok_reset(Ruru_Object* self, void*, Ruru_DL_Return*, Ruru_VM_Shred*) { state(self)->index = 0; }

void StrTok_more(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    const StrTok* tok = state(self);
    ret->v_int = tok->index < tok->tokens.size() ? 1 : 0;
}

void StrTok_next(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred* shred)
{
    ret->v_string = rr_new_string(take_next(state(self)), shred);
}

void StrTok_next2(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred* shred)
{
    Ruru_String* out = GET_NEXT_STRING(args);
    copy_out(out, take_next(state(self)), ret, shred);
}

void StrTok_get(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred* shred)
{
    const t_RRINT index = GET_NEXT_INT(args);
    ret->v_string = rr_new_string(word_at(state(self), index), shred);
}

void StrTok_get2(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred* shred)
{
    const t_RRINT index = GET_NEXT_INT(args);
    Ruru_String* out = GET_NEXT_STRING(args);
    copy_out(out, word_at(state(self), index), ret, shred);
}

void StrTok_size(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    ret->v_int = static_cast<t_RRINT>(state(self)->tokens.size());
}

} // namespace

bool strtok_import(Ruru_Env* env)
{
    Ruru_Class_Import c(env, rr_class_begin(env, "StringTokenizer", "Object", StrTok_ctor, StrTok_dtor));
    c.state<StrTok>("StrTok", &StrTok_offset_data)
        .mfun("void", "set", StrTok_set, {{"string", "line"}})
        .mfun("void", "reset", StrTok_reset)
        .mfun("int", "more", StrTok_more)
        .mfun("string", "next", StrTok_next)
        .mfun("string", "next", StrTok_next2, {{"string", "out"}})
        .mfun("string", "get", StrTok_get, {{"int", "index"}})
        .mfun("string", "get", StrTok_get2, {{"int", "index"}, {"string", "out"}})
        .mfun("int", "size", StrTok_size);
    return c.end();
}
