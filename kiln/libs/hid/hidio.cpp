// The HID device matrix, ports, devices and the HID thread.
#include "hidio.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <pthread.h>

#include "ruru_dl.h"
#include "ruru_errmsg.h"
#include "util_buffers.h"

// Opens HID devices through a table of driver functions and lets several ports share one open
// device. A port's open goes to the manager, which initializes everything on first use, finds or
// creates the device in a matrix indexed by kind and number, and joins the port to that device's
// buffer as a reader of its own. Receiving then takes records from that buffer, while read and
// send go straight to the driver. A background thread polls the platform until it is told to stop,
// and a later open starts it again.
HidDriverEntry HidInManager::default_drivers[CK_HID_DEV_COUNT];

namespace {

constexpr unsigned long k_device_buffer_records = 8192;
constexpr unsigned long k_msg_buffer_records = 1000;
// How long the HID thread rests between polls. The platform's poll has
// nothing to wait on, so without a rest the thread would spin a core; and
// as it has no devices, a shorter rest would only cost wake-ups (each one
// a fraction of a millisecond of CPU on a busy machine).
constexpr auto k_poll_interval = std::chrono::milliseconds(100);

// Set at the end of the first init and never cleared, so an open after shut-down restarts the
// thread without filling the drivers or resizing the matrix again.
bool g_has_init = false;
// Per device kind, the devices open by number; freed at process exit.
std::vector<std::unique_ptr<PhyHidDevIn>> g_matrix[CK_HID_DEV_COUNT];
std::unique_ptr<CBufferSimple> g_msg_buffer;

const char* driver_name(int type)
{
    // The bounds check comes before the table access, and a missing name becomes an empty string,
    // so the result can always be passed to a %s in the log calls.
    const char* name = type >= 0 && type < CK_HID_DEV_COUNT ? HidInManager::default_drivers[type].driver_name : nullptr;
    return name ? name : "";
}

// Guards each use of a kind as an index into default_drivers or g_matrix; the "none" kind is
// refused as well.
bool known_type(int type) { return type > CK_HID_DEV_NONE && type < CK_HID_DEV_COUNT; }

// The HID thread: polls, then rests until the next poll is due or it is
// told to stop. Stopped and joined by the engine's shut-down, or at
// process exit at the latest.
class Hid_Thread {
public:
    // At process exit the log may be gone already: the thread ends quietly.
    ~Hid_Thread()
    {
        // Must be set before stop(), so that the thread already sees it when it leaves its loop
        // and skips its last log line.
        m_at_exit = true;
        stop();
    }

    // Stays true until the thread is joined, even if its body has already returned.
    bool running() const { return m_thread.joinable(); }

    void start(void (*body)())
    {
        // Assigning to a std::thread that is still joinable would terminate the process.
        if (running()) return;
        // Set before the thread exists; otherwise the body could find going() false on its first
        // check and leave at once.
        m_going = true;
        m_thread = std::thread(body);
        pthread_setname_np(m_thread.native_handle(), "ruru-hid");
    }

    void stop()
    {
        if (!running()) return;
        {
            // The flag is atomic, yet it is changed under the mutex: without the lock the change
            // and the notify could fall between the check and the wait in rest(), and the wake-up
            // would be missed for a whole interval.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_going = false;
        }
        m_wake.notify_all();
        // Joined after the lock is released, because rest() must take the mutex again before it
        // can return.
        m_thread.join();
    }

    bool going() const { return m_going.load(); }
    bool at_exit() const { return m_at_exit.load(); }

    // Waits out one poll interval; false when told to stop.
    bool rest()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The condition is checked before waiting and after each wake-up, so a stop made earlier
        // returns at once and a spurious wake-up does not shorten the rest.
        m_wake.wait_for(lock, k_poll_interval, [this] { return !m_going.load(); });
        return m_going.load();
    }

private:
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::atomic<bool> m_going{false};
    std::atomic<bool> m_at_exit{false};
};

// Defined after g_matrix and therefore destroyed before it at process exit: the thread is joined
// while the devices still exist.
Hid_Thread g_thread;

} // namespace

// --- PhyHidDevIn ------------------------------------------------------------------------

PhyHidDevIn::~PhyHidDevIn() { delete cbuf; }

int PhyHidDevIn::open(int type, int number)
{
    // device_type doubles as the "open" mark. It is set only after the driver and the buffer have
    // both succeeded, so a failed open leaves the object ready for another try.
    if (device_type != CK_HID_DEV_NONE) {
        EM_log(RR_LOG_WARNING, "PhyHidDevIn: open() failed -> already open!");
        return 0;
    }
    if (!known_type(type)) {
        EM_log(RR_LOG_WARNING, "PhyHidDevIn: open() failed -> invalid device type %d", type);
        return 0;
    }
    const HidDriverEntry& driver = HidInManager::default_drivers[type];
    if (!driver.open) {
        EM_log(RR_LOG_WARNING, "PhyHidDevIn: open() failed -> %s does not support open", driver_name(type));
        return 0;
    }
    // Drivers report success as 0, while the methods of this struct return 1 for success; each
    // driver call here turns the result round.
    if (driver.open(number) != 0) {
        EM_log(RR_LOG_WARNING, "PhyHidDevIn: open() failed -> invalid %s number %d", driver_name(type), number);
        return 0;
    }
    cbuf = new CBufferAdvance;
    if (!cbuf->initialize(k_device_buffer_records, sizeof(HidMsgRecord))) {
        EM_log(RR_LOG_WARNING, "PhyHidDevIn: open operation failed: cannot initialize buffer");
        delete cbuf;
        cbuf = nullptr;
        // The driver has already opened the device at this point, so it is closed again before the
        // failure is reported.
        if (driver.close) driver.close(number);
        return 0;
    }
    device_type = type;
    device_num = number;
    return 1;
}

int PhyHidDevIn::close()
{
    // The buffer goes first, whatever the driver answers later. Ports hold a plain copy of this
    // pointer and must not use it after this.
    delete cbuf;
    cbuf = nullptr;
    if (!known_type(device_type)) {
        EM_log(RR_LOG_WARNING, "PhyHidDevIn: close() failed -> invalid device type %d", device_type);
        return 0;
    }
    const HidDriverEntry& driver = HidInManager::default_drivers[device_type];
    if (!driver.close) {
        EM_log(RR_LOG_WARNING, "PhyHidDevIn: close() failed -> %s does not support close", driver_name(device_type));
        return 0;
    }
    if (driver.close(device_num) != 0) {
        EM_log(RR_LOG_WARNING, "PhyHidDevIn: close() failed -> invalid %s number %d", driver_name(device_type),
               device_num);
        return 0;
    }
    device_num = 0;
    device_type = CK_HID_DEV_NONE;
    return 1;
}

const char* PhyHidDevIn::name()
{
    if (device_type == CK_HID_DEV_NONE) return " ";
    if (!known_type(device_type)) {
        EM_log(RR_LOG_WARNING, "PhyHidDevIn: name() failed -> invalid device type %d", device_type);
        return " ";
    }
    const HidDriverEntry& driver = HidInManager::default_drivers[device_type];
    // A driver without a name function is no error: the name of the device kind stands in, and
    // nothing is logged.
    if (!driver.name) return driver_name(device_type);
    if (const char* name = driver.name(device_num)) return name;
    EM_log(RR_LOG_WARNING, "PhyHidDevIn: name() failed -> invalid %s number %d", driver_name(device_type), device_num);
    return " ";
}

int PhyHidDevIn::read(int element_type, int element_num, HidMsgRecord* msg)
{
    // A device that is not open fails silently here; only a missing driver function or a driver
    // error is logged.
    if (!known_type(device_type)) return 0;
    const HidDriverEntry& driver = HidInManager::default_drivers[device_type];
    if (!driver.read) {
        EM_log(RR_LOG_WARNING, "PhyHidDevIn: read() failed -> %s does not support read", driver_name(device_type));
        return 0;
    }
    if (driver.read(device_num, element_type, element_num, msg) != 0) {
        EM_log(RR_LOG_WARNING, "PhyHidDevIn: read() failed for %s %i, element type %i, element number %i",
               driver_name(device_type), device_num, element_type, element_num);
        return 0;
    }
    return 1;
}

int PhyHidDevIn::send(const HidMsgRecord* msg)
{
    if (!known_type(device_type)) return 0;
    const HidDriverEntry& driver = HidInManager::default_drivers[device_type];
    if (!driver.send) {
        EM_log(RR_LOG_WARNING, "PhyHidDevIn: send() failed -> %s does not support send", driver_name(device_type));
        return 0;
    }
    if (driver.send(device_num, msg) != 0) {
        EM_log(RR_LOG_WARNING, "PhyHidDevIn: send() failed for %s %i", driver_name(device_type), device_num);
        return 0;
    }
    return 1;
}

// --- HidIn --------------------------------------------------------------------------------

// The device stays open in the matrix; only this port's reader goes.
HidIn::~HidIn()
{
    // m_buffer is a reader number only while m_valid is set, so a port that never opened has
    // nothing to resign.
    if (m_valid && cbuf) cbuf->resign(m_buffer);
    m_valid = 0;
}

bool HidIn::open(int type, int number)
{
    // A port opened again reads only the new device.
    if (m_valid && cbuf) cbuf->resign(m_buffer);
    // After a failed open, phin and cbuf may still point at the former device; m_valid at 0 is
    // what keeps the other methods from using them.
    m_valid = 0;
    m_valid = HidInManager::open(this, type, number);
    return m_valid != 0;
}

bool HidIn::recv(HidMsgRecord* msg)
{
    if (!m_valid || !cbuf) return false;
    // Takes one record at most through this port's own reader number.
    return cbuf->get(msg, 1, m_buffer) == 1;
}

bool HidIn::read(int type, int which, HidMsgRecord* msg)
{
    if (!m_valid || !phin) return false;
    // Asks the driver directly, so messages pending in the buffer are neither used nor removed.
    return phin->read(type, which, msg) != 0;
}

bool HidIn::send(const HidMsgRecord* msg)
{
    if (!m_valid || !phin) return false;
    return phin->send(msg) != 0;
}

bool HidIn::empty()
{
    if (!m_valid || !cbuf) return true;
    return cbuf->empty(m_buffer);
}

const char* HidIn::name()
{
    if (!m_valid || !phin) return " ";
    return phin->name();
}

// --- HidInManager ---------------------------------------------------------------------------

void HidInManager::init()
{
    if (g_has_init) return;
    EM_log(RR_LOG_INFO, "initializing HID...");
    EM_pushlog();
    // The table must be filled before the loop below calls the drivers' init functions and before
    // the thread starts polling.
    Hid_fill_drivers(default_drivers);
    for (auto& devices : g_matrix) devices.resize(k_matrix_slots);
    g_msg_buffer = std::make_unique<CBufferSimple>();
    g_msg_buffer->initialize(k_msg_buffer_records, sizeof(HidMsgRecord));
    for (const HidDriverEntry& driver : default_drivers)
        if (driver.init) driver.init();
    // Registered once, under the g_has_init guard; start_thread can then run many times without
    // adding further hooks.
    rr_on_engine_shutdown(stop_thread);
    start_thread();
    g_has_init = true;
    EM_poplog();
}

void HidInManager::start_thread() { g_thread.start(cb_hid_input); }

void HidInManager::stop_thread() { g_thread.stop(); }

bool HidInManager::thread_running() { return g_thread.running(); }

void HidInManager::cb_hid_input()
{
    // Runs on the HID thread itself, and again each time the thread is restarted.
    Hid_init();
    while (g_thread.going()) {
        Hid_poll();
        if (!g_thread.rest()) break;
    }
    if (!g_thread.at_exit()) EM_log(RR_LOG_INFO, "HID thread exiting...");
}

int HidInManager::open(HidIn* hin, int type, int number)
{
    init();
    if (!known_type(type)) {
        EM_log(RR_LOG_WARNING, "HidInManager: open() failed -> invalid type '%d'...", type);
        return 0;
    }
    // Checked before the matrix is touched: a number outside it names no device.
    auto& devices = g_matrix[type];
    if (number < 0 || static_cast<size_t>(number) >= devices.size()) {
        EM_log(RR_LOG_WARNING, "HidInManager: open() failed -> invalid %s number %d...", driver_name(type), number);
        EM_error2(0, "HidIn: couldn't open %s %d...", driver_name(type), number);
        return 0;
    }
    // Does nothing while the thread runs; it matters for an open that follows stop_thread().
    start_thread();

    std::unique_ptr<PhyHidDevIn>& slot = devices[static_cast<size_t>(number)];
    // Only the first open of a number reaches the driver; later ports share the device. A failed
    // device is never stored, so the next open of that number tries again.
    if (!slot) {
        auto device = std::make_unique<PhyHidDevIn>();
        if (!device->open(type, number)) {
            EM_error2(0, "HidIn: couldn't open %s %d...", driver_name(type), number);
            if (device->device_type != CK_HID_DEV_NONE) device->close();
            return 0;
        }
        slot = std::move(device);
    }
    // Borrowed pointers: the matrix owns the device, and no slot is emptied while the process
    // runs.
    hin->phin = slot.get();
    hin->cbuf = slot->cbuf;
    // SELF is the language object given to the buffer as the reader's event; it is null for a port
    // made without one, such as the tilt-sensor port.
    hin->m_buffer = slot->cbuf->join(static_cast<Ruru_Event*>(hin->SELF));
    hin->m_num = number;
    return 1;
}
