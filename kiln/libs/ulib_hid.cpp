#include "ulib_hid.h"

// The input-device classes come with the library.
bool init_class_HID(Ruru_Env*) { return true; }
