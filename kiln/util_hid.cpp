// This platform's HID drivers: placeholders with no devices, except the
// tilt sensor number 0, which opens and reads nothing.
#include "util_hid.h"

namespace {

void nothing() {}
// Three overloads share this name, and the driver member being assigned picks the one whose
// parameters fit: open and close take the first, count_elements the second, send the third.
int none_failed(int) { return -1; }
int none_failed(int, int) { return -1; }
int none_failed(int, const HidMsgRecord*) { return -1; }
const char* no_name(int) { return nullptr; }

int no_joysticks() { return 0; }
// The count does not depend on whether a device opens: the mouse driver reports 1 while its open
// is none_failed and answers -1.
int one_mouse() { return 1; }
int no_keyboards() { return 0; }
int no_wii_remotes() { return 0; }
int one_tilt_sensor() { return 1; }

// Agrees with one_tilt_sensor: number 0 gives 0, while 1 or a negative number gives -1.
int tilt_open_close(int num) { return num == 0 ? 0 : -1; }
int tilt_read(int, int, int, HidMsgRecord*) { return 0; }

} // namespace

void Hid_fill_drivers(HidDriverEntry (&table)[CK_HID_DEV_COUNT])
{
    // Clears whatever the caller's table held. The NONE and TABLET kinds get no driver below, so
    // their entries stay all null, and a caller must test an operation before calling it.
    for (HidDriverEntry& e : table) e = HidDriverEntry{};

    HidDriverEntry& joystick = table[CK_HID_DEV_JOYSTICK];
    joystick.init = joystick.quit = nothing;
    joystick.count = no_joysticks;
    joystick.count_elements = none_failed;
    joystick.open = joystick.close = none_failed;
    joystick.name = no_name;
    joystick.driver_name = "joystick";

    HidDriverEntry& mouse = table[CK_HID_DEV_MOUSE];
    mouse.init = mouse.quit = nothing;
    mouse.count = one_mouse;
    mouse.count_elements = none_failed;
    mouse.open = mouse.close = none_failed;
    mouse.name = no_name;
    mouse.driver_name = "mouse";

    HidDriverEntry& keyboard = table[CK_HID_DEV_KEYBOARD];
    keyboard.init = keyboard.quit = nothing;
    keyboard.count = no_keyboards;
    keyboard.count_elements = none_failed;
    keyboard.open = keyboard.close = none_failed;
    keyboard.send = none_failed;
    keyboard.name = no_name;
    keyboard.driver_name = "keyboard";

    HidDriverEntry& wii = table[CK_HID_DEV_WIIREMOTE];
    wii.init = wii.quit = nothing;
    wii.count = no_wii_remotes;
    // count_elements and read are left null here, unlike operations set to none_failed, which can
    // be called and answer -1.
    wii.open = wii.close = none_failed;
    wii.send = none_failed;
    wii.name = no_name;
    wii.driver_name = "wii remote";

    HidDriverEntry& tilt = table[CK_HID_DEV_TILTSENSOR];
    tilt.init = tilt.quit = nothing;
    tilt.count = one_tilt_sensor;
    tilt.open = tilt.close = tilt_open_close;
    tilt.read = tilt_read;
    tilt.name = no_name;
    tilt.driver_name = "tilt sensor";
}

void Hid_init() {}
void Hid_poll() {}

int Mouse_start_cursor_track() { return -1; }
int Mouse_stop_cursor_track() { return -1; }
int TiltSensor_setPollRate(int) { return -1; }
int TiltSensor_getPollRate() { return -1; }
