// The STK module's engine-wide hooks.
#pragma once

// Closes every open sound-file writer and forgets it; called at every
// engine end, on the kill message and on an interrupt. Returns true.
bool stk_detach(unsigned long type, void* data);
