// HID: the driver table, opening devices (with the exact log lines), two
// ports sharing one device, tilt-sensor reads and sends, and the HID
// thread that the engine's shut-down stops and joins.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <sstream>

#include "hidio.h"
#include "log_capture.h"
#include "ruru_dl.h"
#include "util_buffers.h"

namespace {

// The lines the message module wrote, each without its level prefix
// "[ruru]:(4:WARNING): " (error lines keep theirs).
std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // A warning line such as "[ruru]:(4:WARNING): text" matches this longer prefix and keeps
        // what follows "): ". An error line starts with "[ruru]: ", has no bracket after the
        // colon, and so goes through whole.
        if (line.rfind("[ruru]:(", 0) == 0) {
            const size_t end = line.find("): ");
            line = line.substr(end + 3);
            while (line.rfind(" | ", 0) == 0) line = line.substr(3);
        }
        out.push_back(line);
    }
    return out;
}

struct PortDeleter {
    void operator()(HidIn* p) const { delete p; }
};
using Port = std::unique_ptr<HidIn, PortDeleter>;

// The caller owns the port, so an ASSERT that returns early still deletes it.
Port new_port() { return Port(new HidIn); }

} // namespace

// Fixture for the C++ side of HID. It sets the manager up before each test and captures the
// message module's output, which the tests compare line by line.
class Hid : public ::testing::Test {
protected:
    LogCapture capture;
    // Level-4 lines must get through, since the tests compare the reasons for refusals and not
    // just the final error.
    LogLevel level{RR_LOG_WARNING};
    void SetUp() override
    {
        HidInManager::init();
        // Whatever init() wrote is dropped here, so a test sees only the lines of its own calls.
        LogCapture::text().clear();
    }
    // Returns everything since the last clear and clears nothing itself. A test that wants the
    // lines of a single call has to clear the text just before it.
    std::vector<std::string> log() { return lines_of(LogCapture::text()); }
};

TEST_F(Hid, DriverTableAsThisPlatformFillsIt)
{
    // The table is indexed by device type. A type without a driver still has its entry, with null
    // functions, so callers must check a function before using it.
    const HidDriverEntry* t = HidInManager::default_drivers;
    EXPECT_EQ(t[CK_HID_DEV_NONE].open, nullptr);
    EXPECT_EQ(t[CK_HID_DEV_TABLET].open, nullptr);
    EXPECT_EQ(t[CK_HID_DEV_TABLET].driver_name, nullptr);
    struct Case {
        int type;
        const char* name;
        int count;
        bool has_elements, has_send, has_read;
    };
    // A count does not promise that a device opens: the mouse driver reports 1 device here, and
    // its open(0) still returns -1.
    const Case cases[] = {{CK_HID_DEV_JOYSTICK, "joystick", 0, true, false, false},
                          {CK_HID_DEV_MOUSE, "mouse", 1, true, false, false},
                          {CK_HID_DEV_KEYBOARD, "keyboard", 0, true, true, false},
                          {CK_HID_DEV_WIIREMOTE, "wii remote", 0, false, true, false},
                          {CK_HID_DEV_TILTSENSOR, "tilt sensor", 1, false, false, true}};
    HidMsgRecord r{};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HidDriverEntry& e = t[c.type];
        EXPECT_STREQ(e.driver_name, c.name);
        ASSERT_NE(e.init, nullptr);
        ASSERT_NE(e.quit, nullptr);
        EXPECT_EQ(e.count(), c.count);
        EXPECT_EQ(e.count_elements != nullptr, c.has_elements);
        // Optional functions are called only where the driver has them. With no such device
        // present they answer -1 and do not touch the record.
        if (e.count_elements) {
            EXPECT_EQ(e.count_elements(0, 0), -1);
        }
        EXPECT_EQ(e.send != nullptr, c.has_send);
        if (e.send) {
            EXPECT_EQ(e.send(0, &r), -1);
        }
        EXPECT_EQ(e.read != nullptr, c.has_read);
        EXPECT_EQ(e.name(0), nullptr);
        // Device 0 of the tilt sensor is the one that opens in this table. For the other types
        // both open(0) and the close(0) after it fail.
        const int ok = c.type == CK_HID_DEV_TILTSENSOR ? 0 : -1;
        EXPECT_EQ(e.open(0), ok);
        EXPECT_EQ(e.close(0), ok);
        // Number 1 is refused for each driver, the tilt sensor included, because its count is 1
        // and numbers start at 0.
        EXPECT_EQ(e.open(1), -1);
    }
    // These functions are called directly, not through the table, and report failure with -1 as
    // well.
    EXPECT_EQ(Mouse_start_cursor_track(), -1);
    EXPECT_EQ(TiltSensor_setPollRate(10000), -1);
    EXPECT_EQ(TiltSensor_getPollRate(), -1);
}

TEST_F(Hid, OpenResultsAndTheirLines)
{
    // The lines are compared as a whole list, so their order and number matter as much as their
    // text.
    struct Case {
        int type, num;
        bool opens;
        std::vector<std::string> lines;
    };
    // A bad type ends with one line from the manager. A bad number gives two, first the reason and
    // then the port's own report. Tilt sensor 1 gets as far as the driver, which refuses it, while
    // -1 and 1024 are stopped by the manager, as the different prefixes show.
    const Case cases[] = {
        {5, 0, true, {}},
        {1, 0, false,
         {"PhyHidDevIn: open() failed -> invalid joystick number 0", "[ruru]: HidIn: couldn't open joystick 0..."}},
        {2, 0, false, {"PhyHidDevIn: open() failed -> invalid mouse number 0", "[ruru]: HidIn: couldn't open mouse 0..."}},
        {5, 1, false,
         {"PhyHidDevIn: open() failed -> invalid tilt sensor number 1", "[ruru]: HidIn: couldn't open tilt sensor 1..."}},
        {0, 0, false, {"HidInManager: open() failed -> invalid type '0'..."}},
        {7, 0, false, {"HidInManager: open() failed -> invalid type '7'..."}},
        {-3, 0, false, {"HidInManager: open() failed -> invalid type '-3'..."}},
        // The tablet has no driver: no open, and an empty name.
        {6, 0, false, {"PhyHidDevIn: open() failed ->  does not support open", "[ruru]: HidIn: couldn't open  0..."}},
        // Numbers outside the matrix are refused before it is touched.
        {5, -1, false,
         {"HidInManager: open() failed -> invalid tilt sensor number -1...",
          "[ruru]: HidIn: couldn't open tilt sensor -1..."}},
        {5, 1024, false,
         {"HidInManager: open() failed -> invalid tilt sensor number 1024...",
          "[ruru]: HidIn: couldn't open tilt sensor 1024..."}},
        {1, INT_MAX, false,
         {"HidInManager: open() failed -> invalid joystick number 2147483647...",
          "[ruru]: HidIn: couldn't open joystick 2147483647..."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.num));
        // The port of the previous round was deleted at the end of that round, so anything its
        // closing logged is dropped here too.
        LogCapture::text().clear();
        Port p = new_port();
        EXPECT_EQ(p->open(c.type, c.num), c.opens);
        // m_valid has to agree with the result of open(), as a port that failed to open must not
        // count as usable.
        EXPECT_EQ(p->m_valid, c.opens ? 1 : 0);
        EXPECT_EQ(log(), c.lines);
    }
}

// The report that a device could not be opened goes through the error
// channel, so it shows at every log level; the reason is a level-4 line.
TEST_F(Hid, CouldNotOpenShowsAtEveryLevel)
{
    // This level replaces the fixture's WARNING and hides the line "invalid joystick number 0",
    // which would otherwise come first.
    LogLevel quiet(RR_LOG_NONE);
    Port p = new_port();
    EXPECT_FALSE(p->open(CK_HID_DEV_JOYSTICK, 0));
    EXPECT_EQ(log(), std::vector<std::string>{"[ruru]: HidIn: couldn't open joystick 0..."});
}

TEST_F(Hid, TiltSensorPort)
{
    Port p = new_port();
    ASSERT_TRUE(p->open(CK_HID_DEV_TILTSENSOR, 0));
    EXPECT_EQ(p->m_num, 0);
    HidMsgRecord r{};
    // Nothing has put a message into the device's buffer yet, so recv() fails at once and does not
    // wait for one.
    EXPECT_FALSE(p->recv(&r));
    EXPECT_TRUE(p->empty());
    LogCapture::text().clear();
    // The driver returns a null name for device 0. The port turns that into a single space, so
    // callers get a printable string, and logs the reason.
    EXPECT_STREQ(p->name(), " ");
    EXPECT_EQ(log(), std::vector<std::string>{"PhyHidDevIn: name() failed -> invalid tilt sensor number 0"});

    // The 5 is a marker. read() reports success although the driver writes nothing, so success
    // alone does not mean that the record holds fresh data.
    r.idata[0] = 5;
    EXPECT_TRUE(p->read(CK_HID_ACCELEROMETER, 0, &r));
    EXPECT_EQ(r.idata[0], 5) << "the driver leaves the record as it was";

    LogCapture::text().clear();
    // The tilt sensor's table entry has a null send, so the port must refuse before it calls
    // through it.
    EXPECT_FALSE(p->send(&r));
    EXPECT_EQ(log(), std::vector<std::string>{"PhyHidDevIn: send() failed -> tilt sensor does not support send"});

    // A port that is not open reads and names nothing, quietly.
    Port closed = new_port();
    LogCapture::text().clear();
    EXPECT_FALSE(closed->read(CK_HID_ACCELEROMETER, 0, &r));
    EXPECT_STREQ(closed->name(), " ");
    EXPECT_TRUE(closed->empty());
    // An empty list means no line was written, neither a warning nor an error.
    EXPECT_EQ(log(), std::vector<std::string>{});
}

TEST_F(Hid, TwoPortsShareOneDeviceEachWithItsOwnReader)
{
    Port a = new_port();
    Port b = new_port();
    ASSERT_TRUE(a->open(CK_HID_DEV_TILTSENSOR, 0));
    ASSERT_TRUE(b->open(CK_HID_DEV_TILTSENSOR, 0));
    // Both ports point to the same device and the same message buffer. Only m_buffer, each port's
    // place as a reader of that buffer, differs.
    EXPECT_EQ(a->phin, b->phin);
    EXPECT_EQ(a->cbuf, b->cbuf);
    EXPECT_NE(a->m_buffer, b->m_buffer);

    HidMsgRecord sent{};
    sent.type = CK_HID_ACCELEROMETER;
    sent.idata[1] = 42;
    // The message is put once, straight into the shared buffer, in place of a device event. Each
    // port should then receive it exactly once.
    ASSERT_TRUE(a->cbuf->put(&sent, 1));
    HidMsgRecord got{};
    ASSERT_TRUE(a->recv(&got));
    EXPECT_EQ(got.idata[1], 42);
    // Port a has used up its one message, yet b still has it waiting: reading through one port
    // must not move the other's position.
    EXPECT_FALSE(a->recv(&got));
    EXPECT_FALSE(b->empty());
    ASSERT_TRUE(b->recv(&got));
    EXPECT_EQ(got.idata[1], 42);
    EXPECT_TRUE(b->empty());
}

TEST_F(Hid, EngineShutdownStopsAndJoinsTheThread)
{
    Port p = new_port();
    ASSERT_TRUE(p->open(CK_HID_DEV_TILTSENSOR, 0));
    // Opening a device is enough to have the HID thread running; the test does not start it
    // itself.
    EXPECT_TRUE(HidInManager::thread_running());
    {
        // The thread's farewell is an INFO line, which the fixture's WARNING level would hide. The
        // inner scope limits the lower threshold to the shut-down.
        LogLevel info(RR_LOG_INFO);
        rr_run_engine_shutdown();
    }
    // This is checked at once, without waiting, because the shut-down joins the thread before it
    // returns.
    EXPECT_FALSE(HidInManager::thread_running());
    EXPECT_NE(LogCapture::text().find("HID thread exiting..."), std::string::npos);
    // A later open starts it again.
    Port q = new_port();
    // No second init() is needed between the shut-down and this open.
    ASSERT_TRUE(q->open(CK_HID_DEV_TILTSENSOR, 0));
    EXPECT_TRUE(HidInManager::thread_running());
    // The open above started a new thread, so it is stopped here and does not run on into the next
    // test.
    HidInManager::stop_thread();
}

// --- the language classes -----------------------------------------------------------------

#include "lib_fixture.h"
#include "ruru_array.h"
#include "ulib_hid.h"

// Fixture for the language classes Hid and HidMsg, imported into a fresh type environment on top
// of the library fixture.
class HidClass : public LibTest {
protected:
    void SetUp() override
    {
        LibTest::SetUp();
        // The event and array types go in before the HID classes. readTiltSensor, for one, hands
        // back an array.
        import_base(t_event);
        import_base(t_array);
        ASSERT_TRUE(init_class_HID(env)) << log();
    }

    // Follows the chain of overloads through next and picks one by its number of arguments. For
    // example, globalTiltPollRate has a setter with 1 and a getter with 0. A function without a
    // definition counts as 0, and null means that no overload fits.
    Ruru_Func* static_func(const char* name, size_t argc)
    {
        for (Ruru_Func* f = func(type("Hid"), name); f; f = f->next) {
            size_t n = 0;
            for (a_Arg_List a = f->def ? f->def->arg_list : nullptr; a; a = a->next) n++;
            if (n == argc) return f;
        }
        return nullptr;
    }
};

TEST_F(HidClass, ClassesAndTheirMembers)
{
    ASSERT_NE(type("HidMsg"), nullptr);
    ASSERT_NE(type("Hid"), nullptr);
    for (const char* member : {"deviceType", "which", "fdata", "when", "scaledCursorY", "axisPosition", "key",
                               "scaled_axis_position"})
        EXPECT_NE(type_engine_find_value(type("HidMsg"), member), nullptr) << member;
    for (const char* member : {"openTiltSensor", "recv", "can_wait", "readTiltSensor", "FORCE_FEEDBACK"})
        EXPECT_NE(type_engine_find_value(type("Hid"), member), nullptr) << member;
}

// Without a shred (and its machine) the poll rate has no sample rate to
// convert with: a line on standard error and 0.
TEST_F(HidClass, TiltPollRateNeedsAShredWithAMachine)
{
    Ruru_Func* set = static_func("globalTiltPollRate", 1);
    Ruru_Func* get = static_func("globalTiltPollRate", 0);
    ASSERT_NE(set, nullptr);
    ASSERT_NE(get, nullptr);
    // The case depends on this: with a machine attached there would be a sample rate, and neither
    // message would appear.
    ASSERT_EQ(shred->vm_ref, nullptr);
    LogCapture::mark();
    // The setter is given 160 but must answer 0, not echo its argument, so a caller can tell that
    // nothing was set.
    call_static(set, kind_FLOAT, [](t_RRBYTE*& sp) { rr_push_float(sp, 160.0); });
    const double set_result = result<double>();
    call_static(get, kind_FLOAT, no_args);
    const double get_result = result<double>();
    EXPECT_EQ(LogCapture::since_mark(),
              "[ruru](via HID): can't set tiltPollRate on NULL shred/VM...\n"
              "[ruru](via HID): can't get tiltPollRate on NULL shred/VM...\n");
    EXPECT_EQ(set_result, 0.0);
    EXPECT_EQ(get_result, 0.0);
}

TEST_F(HidClass, ReadTiltSensorGivesANewArrayOfZerosEachCall)
{
    Ruru_Func* read = static_func("readTiltSensor", 0);
    ASSERT_NE(read, nullptr);
    call_static(read, kind_WORD, no_args);
    auto* a = static_cast<Ruru_Array4*>(result<void*>());
    // The test holds its own reference, so the first array is still alive during the second call.
    // Otherwise the new array could reuse its address and the comparison below would mean nothing.
    a->add_ref();
    call_static(read, kind_WORD, no_args);
    auto* b = static_cast<Ruru_Array4*>(result<void*>());
    b->add_ref();
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->m_vector, (std::vector<t_RRWORD>{0, 0, 0}));
    EXPECT_EQ(b->m_vector, (std::vector<t_RRWORD>{0, 0, 0}));
    a->release();
    b->release();
}
