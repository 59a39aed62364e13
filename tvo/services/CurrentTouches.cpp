// The process's one CurrentTouches: the touches of the current touch event.
#include "CurrentTouches.h"

CurrentTouches currentTouches;
