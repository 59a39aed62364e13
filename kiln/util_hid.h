// Human-interface devices: the message record device buffers carry, the
// driver table's entry, the device and message kinds, and this platform's
// drivers. The platform offers no devices: every driver is a placeholder,
// only tilt sensor 0 opens, and reading it leaves the record as it was.
#pragma once

#include <cstdint>

// Device kinds (index of the driver table and of the device matrix).
enum Hid_Device_Type : int32_t {
    CK_HID_DEV_NONE = 0,
    CK_HID_DEV_JOYSTICK = 1,
    CK_HID_DEV_MOUSE = 2,
    CK_HID_DEV_KEYBOARD = 3,
    CK_HID_DEV_WIIREMOTE = 4,
    CK_HID_DEV_TILTSENSOR = 5,
    CK_HID_DEV_TABLET = 6,
    CK_HID_DEV_COUNT = 7,
};

// Message kinds.
enum Hid_Msg_Type : int32_t {
    CK_HID_JOYSTICK_AXIS = 0,
    CK_HID_BUTTON_DOWN = 1,
    CK_HID_BUTTON_UP = 2,
    CK_HID_JOYSTICK_HAT = 3,
    CK_HID_JOYSTICK_BALL = 4,
    CK_HID_MOUSE_MOTION = 5,
    CK_HID_MOUSE_WHEEL = 6,
    CK_HID_DEVICE_CONNECTED = 7,
    CK_HID_DEVICE_DISCONNECTED = 8,
    CK_HID_ACCELEROMETER = 9,
    CK_HID_LED = 11,
    CK_HID_FORCE_FEEDBACK = 12,
};

// One input message, 64 bytes wide.
struct HidMsgRecord {
    int32_t device_type;
    int32_t device_num;
    int32_t type;
    int32_t eid;
    int32_t idata[4];
    double fdata[4];
};
static_assert(sizeof(HidMsgRecord) == 64);

// One device kind's driver. Operations answer 0 for success; name answers
// text or null. A missing operation is null.
struct HidDriverEntry {
    void (*init)() = nullptr;
    void (*quit)() = nullptr;
    int (*count)() = nullptr;
    int (*count_elements)(int num, int type) = nullptr;
    int (*open)(int num) = nullptr;
    int (*close)(int num) = nullptr;
    int (*send)(int num, const HidMsgRecord* msg) = nullptr;
    int (*read)(int num, int type, int eid, HidMsgRecord* msg) = nullptr;
    const char* (*name)(int num) = nullptr;
    const char* driver_name = nullptr;
};

// Fills the table, indexed by device kind, as this platform offers it.
void Hid_fill_drivers(HidDriverEntry (&table)[CK_HID_DEV_COUNT]);

// The HID thread's set-up and one poll; neither has work on this platform.
void Hid_init();
void Hid_poll();

// Platform calls behind the language's static members; this platform
// supports none of them (-1).
int Mouse_start_cursor_track();
int Mouse_stop_cursor_track();
int TiltSensor_setPollRate(int usec);
int TiltSensor_getPollRate();
