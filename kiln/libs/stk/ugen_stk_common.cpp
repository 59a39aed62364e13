// The module-wide values of "stk" and the owned engine strings of its
// readers and writers.
#include "ugen_stk_common.h"

#include <cstdio>

#include "ruru_string.h"

namespace rr_stk {

float g_srate = 44100.0f;
int g_little_endian = 0;

void warn(const char* cls, const char* text) { std::fprintf(stderr, "[ruru](via STK): %s: %s\n", cls, text); }

} // namespace rr_stk

Ruru_Owned_String::~Ruru_Owned_String()
{
    if (m_string) m_string->release();
}

void Ruru_Owned_String::make(Ruru_VM_Shred* shred, const std::string& text)
{
    if (m_string) return;
    m_string = rr_new_string(text, shred);
    if (m_string) m_string->add_ref();
}

void Ruru_Owned_String::set(const std::string& text)
{
    if (!m_string) make(nullptr, text);
    else m_string->str = text;
}

const std::string& Ruru_Owned_String::text() const
{
    static const std::string empty;
    return m_string ? m_string->str : empty;
}
