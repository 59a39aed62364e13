// The input-device classes HidMsg and Hid.
#pragma once

struct Ruru_Env;

// Registers the classes in the environment; true on success.
bool init_class_HID(Ruru_Env* env);
