// What the bindings of the module "stk" share: the rate every class computes
// at, 4-byte number widths, messages, and the engine strings an object owns.
#pragma once

#include <string>

#include "ruru_def.h"
#include "ruru_native_class.h"
#include "ugen_stk_class.h"

struct Ruru_String;

namespace rr_stk {

// The rate of every class of the module, a 4-byte float: 44100 until the
// module registers, then the query record's rate.
extern float g_srate;
// Byte order of the sound-file classes: 1 once registered (this host is
// little-endian).
extern int g_little_endian;

// The largest 4-byte float: a rate that completes a stage in one tick.
constexpr float k_float_max = 3.40282347e38f;

// Values cross into the classes as 4-byte floats and come back widened.
inline float narrow(double v) { return static_cast<float>(v); }

// A duration in samples as seconds at the module's rate: divided in 8-byte
// floats, narrowed.
inline float seconds_of(double samples) { return static_cast<float>(samples / static_cast<double>(g_srate)); }

// "[ruru](via STK): <cls>: <text>" on standard error, one line; on the
// audio render thread a line the same as the one it printed last is not
// printed again.
void warn(const char* cls, const char* text);
// The same with printf-style text.
void warnf(const char* cls, const char* format, ...) __attribute__((format(printf, 2, 3)));

// True for a finite number; otherwise writes "[ruru](via STK): <cls>:
// <value> is not a finite number ... ignored!". Every setter refuses such
// a value: a filter's memory or an oscillator's phase would keep it for good.
bool finite_argument(const char* cls, double x);
// The same, naming the object's class.
bool finite_argument(Ruru_Object* self, double x);

// A setter whose `Doubles` arguments are floats or durations, guarded: an
// argument that is not a finite number as the 4-byte float the classes
// keep is refused (finite_argument's line names the object's class), and
// the result is the getter's, as for the instruments' setters.
template <f_mfun Set, f_mfun Get = nullptr, int Doubles = 1>
void finite_setter(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred* shred)
{
    void* peek = args;
    for (int i = 0; i < Doubles; i++) {
        if (finite_argument(self, narrow(GET_NEXT_FLOAT(peek)))) continue;
        if constexpr (Get != nullptr) Get(self, args, ret, shred);
        return;
    }
    Set(self, args, ret, shred);
}

} // namespace rr_stk

// An engine string that a reader or writer owns for its whole life and that
// its getters hand out: the owner holds one counted reference, so a program
// that keeps the string keeps it alive past the owner.
class Ruru_Owned_String {
public:
    Ruru_Owned_String() = default;
    ~Ruru_Owned_String();
    Ruru_Owned_String(const Ruru_Owned_String&) = delete;
    Ruru_Owned_String& operator=(const Ruru_Owned_String&) = delete;

    // Makes the string object (empty, or with `text`) when it does not exist yet.
    void make(Ruru_VM_Shred* shred, const std::string& text = std::string());
    void set(const std::string& text);
    const std::string& text() const;
    Ruru_String* object() const { return m_string; }

private:
    Ruru_String* m_string = nullptr;
};

// The STK object kept in a class's hidden member (null before the
// constructor and after the destructor).
template <class T>
inline T* rr_stk_object(Ruru_Object* self, t_RRUINT offset)
{
    return rr_native_state<T>(self, offset);
}
