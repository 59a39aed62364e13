#include "TQALL.h"

// Placeholder until the device layer lands: configuration always succeeds,
// no device ever starts.
bool TQALL::init(double, unsigned, unsigned) { return true; }
bool TQALL::start(TQALL_Callback, void*) { return false; }
void TQALL::stop() {}
