#include "CurrentTouches.h"

CurrentTouches currentTouches;
