// The module-wide values of "stk" and the owned engine strings of its
// readers and writers.
#include "ugen_stk_common.h"


#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "audio_device.h"

#include "ruru_errmsg.h"
#include "ruru_string.h"
#include "ruru_type.h"

namespace rr_stk {

float g_srate = 44100.0f;
int g_little_endian = 0;

namespace {

// The last line the audio render thread printed. A program that sets the
// same bad value every control step would repeat it there hundreds of times
// a second (and hold up the sound writing them): it is printed once, until
// another line comes between.
thread_local char t_last_render_line[256];

} // namespace

void warn(const char* cls, const char* text)
{
    char line[sizeof t_last_render_line];
    std::snprintf(line, sizeof line, "[ruru](via STK): %s: %s\n", cls, text);
    if (platform::on_audio_render_thread()) {
        if (std::strcmp(line, t_last_render_line) == 0) return;
        std::memcpy(t_last_render_line, line, sizeof line);
    }
    EM_printf("%s", line);
}

void warnf(const char* cls, const char* format, ...)
{
    char text[sizeof t_last_render_line];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    warn(cls, text);
}

bool finite_argument(const char* cls, double x)
{
    if (std::isfinite(x)) return true;
    const char* text = std::isnan(x) ? "nan" : x > 0 ? "inf" : "-inf";
    warnf(cls, "%s is not a finite number ... ignored!", text);
    return false;
}

bool finite_argument(Ruru_Object* self, double x) { return finite_argument(self->type_ref->c_name(), x); }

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
