// The engine's HID objects: a physical device opened through its driver
// (`PhyHidDevIn`), a port that reads one device's messages (`HidIn`), and
// the process-wide `HidInManager` with the driver table, the matrix of open
// devices and the HID thread.
#pragma once

#include <vector>

#include "ruru_event.h"
#include "util_hid.h"

class CBufferAdvance;
class CBufferSimple;

struct PhyHidDevIn {
    PhyHidDevIn() = default;
    ~PhyHidDevIn();
    PhyHidDevIn(const PhyHidDevIn&) = delete;
    PhyHidDevIn& operator=(const PhyHidDevIn&) = delete;

    // 1 when the driver opened device `number` of kind `type`; else 0 after
    // a level-4 line.
    int open(int type, int number);
    int close();
    // The device's name; " " when it has none (after a level-4 line).
    const char* name();
    int read(int element_type, int element_num, HidMsgRecord* msg);
    int send(const HidMsgRecord* msg);

    CBufferAdvance* cbuf = nullptr; // 8192 records, made by open
    int device_type = CK_HID_DEV_NONE;
    int device_num = 0;
};

struct HidIn : Ruru_Event {
    ~HidIn() override;

    // Valid when HidInManager opened the device for this port.
    bool open(int type, int number);
    // Takes the next pending message; false when none (or not valid).
    bool recv(HidMsgRecord* msg);
    bool read(int type, int which, HidMsgRecord* msg);
    bool send(const HidMsgRecord* msg);
    bool empty();
    const char* name();

    PhyHidDevIn* phin = nullptr;
    CBufferAdvance* cbuf = nullptr;
    unsigned long m_buffer = 0; // this port's reader in cbuf
    int m_valid = 0;
    int m_num = 0;
    Ruru_Object* SELF = nullptr; // the language object, none for internal ports
    bool m_suppress_output = false;
};

class HidInManager {
public:
    // Fills the driver table, sizes the matrix and starts the HID thread; once.
    static void init();
    // Stops the HID thread and waits for it (the engine's shut-down); a
    // later open starts it again.
    static void stop_thread();
    // Opens device (type, number) for the port, sharing a device already
    // open; 1 on success, else 0 after the reason was reported.
    static int open(HidIn* hin, int type, int number);
    static bool thread_running();

    static HidDriverEntry default_drivers[CK_HID_DEV_COUNT];
    static const int k_matrix_slots = 1024; // device numbers per kind: 0 .. 1023

private:
    static void start_thread();
    static void cb_hid_input();
};
