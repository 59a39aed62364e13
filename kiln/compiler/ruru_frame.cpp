// The slot allocator of one code block under construction: scopes and the
// byte offsets of their local variables.
#include "ruru_frame.h"

#include <cassert>

void Ruru_Frame::push_scope() { stack.push_back(nullptr); }

// Stops at the first marker and leaves it in place: once an inner scope has
// closed, its marker keeps the enclosing scope's earlier locals from being
// given back before the block ends. That is the allocation the code relies
// on, so it is kept.
void Ruru_Frame::pop_scope(std::vector<Ruru_Local*>& out)
{
    assert(stack.size() > 0 && "this->stack.size() > 0");
    while (!stack.empty() && stack.back()) {
        Ruru_Local* local = stack.back();
        stack.pop_back();
        if (!keeps_slots) curr_offset -= local->size;
        out.push_back(local);
    }
}

Ruru_Local* Ruru_Frame::alloc_local(t_RRUINT size, const std::string& name, t_RRUINT is_ref)
{
    m_made.push_back(std::make_unique<Ruru_Local>());
    Ruru_Local* local = m_made.back().get();
    local->name = name;
    local->size = size;
    local->is_ref = is_ref;
    local->offset = curr_offset;
    curr_offset += size;
    if (curr_offset > max_offset) max_offset = curr_offset;
    stack.push_back(local);
    return local;
}
