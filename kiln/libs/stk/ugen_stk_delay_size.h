// Line sizes that programs ask for (delay maximums, echo and chorus
// lengths): kept between one sample and 60 seconds at the module's rate.
#pragma once

// The whole part of `samples` + `round`, limited to 1 .. 60 s; a size
// outside (or not a number) is replaced with a message naming the class
// and member ("[ruru](via STK): Delay: max(...) ...").
long rr_stk_delay_size(const char* cls, const char* member, double samples, double round);
