// How the bindings of the module "stk" declare a class: the steps go to the
// registration sink (ruru_stk_record.h), which either writes the engine's
// table or binds the library to the classes the engine registered from it.
#pragma once

#include "ruru_stk_record.h"

// Opens a unit-generator class; -1 counts keep the parent's. Returns the sink
// the class's steps go to.
inline Stk_Sink* stk_ugen_begin(Stk_Sink* sink, const char* name, const char* parent, f_ctor ctor, f_dtor dtor,
                                f_tick tick, f_pmsg pmsg = nullptr, t_RRUINT ins = RR_AS_PARENT,
                                t_RRUINT outs = RR_AS_PARENT)
{
    sink->ugen(name, parent, ctor, dtor, tick, pmsg, ins, outs);
    return sink;
}

// One class being declared, opened by stk_ugen_begin; the same chain as the
// engine's class import.
class Stk_Class {
public:
    Stk_Class(Stk_Sink*, Stk_Sink* opened) : m_sink(opened) {}
    Stk_Class(const Stk_Class&) = delete;
    Stk_Class& operator=(const Stk_Class&) = delete;

    Stk_Class& state(const char* prefix, t_RRUINT* offset)
    {
        m_sink->state(prefix, offset);
        return *this;
    }
    Stk_Class& mfun(const char* type, const char* name, f_mfun f,
                    std::initializer_list<std::pair<const char*, const char*>> args = {})
    {
        m_sink->mfun(type, name, f, args);
        return *this;
    }
    bool end()
    {
        m_sink->end();
        return true;
    }

private:
    Stk_Sink* m_sink;
};
