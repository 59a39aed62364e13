// The limits of program-supplied line sizes.
#include "ugen_stk_delay_size.h"

#include <cmath>
#include <cstdio>

#include "ruru_errmsg.h"
#include "ugen_stk_delay.h"

// Turns a requested size into a usable whole number of samples, the floor of `samples` plus
// `round`, falling back to the nearer limit with a message.
long rr_stk_delay_size(const char* cls, const char* member, double samples, double round)
{
    const long longest = rr_stk::Delay::longest();
    const double wanted = std::floor(samples + round);
    // The range is checked in double before the cast, because converting a NaN or a value too big
    // for long is undefined.
    if (wanted >= 1 && wanted <= static_cast<double>(longest)) return static_cast<long>(wanted);
    // A NaN fails the comparison and so gives 1.
    const long used = wanted >= 1 ? longest : 1;
    EM_printf("[ruru](via STK): %s: %s(%g) out of range ... using %ld samples!\n", cls, member, samples, used);
    return used;
}
