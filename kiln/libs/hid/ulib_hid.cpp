// The input-device classes of the language: `HidMsg`, one message, and
// `Hid`, a port a shred reads messages from and can wait on.
#include "ulib_hid.h"

#include <cstdio>
#include <cstring>

#include "hidio.h"
#include "ruru_array.h"
#include "ruru_errmsg.h"
#include "ruru_instantiate.h"
#include "ruru_native_class.h"
#include "ruru_string.h"
#include "ruru_type.h"
#include "ruru_vm.h"

namespace {

// These offsets are filled in by import_hidmsg, which hands the address of each to mvar. Until
// then they hold the invalid marker, so fill_msg and HidIn_send depend on the registration having
// run.
t_RRUINT HidMsg_offset_device_type = RR_INVALID_OFFSET;
t_RRUINT HidMsg_offset_device_num = RR_INVALID_OFFSET;
t_RRUINT HidMsg_offset_type = RR_INVALID_OFFSET;
t_RRUINT HidMsg_offset_which = RR_INVALID_OFFSET;
t_RRUINT HidMsg_offset_idata = RR_INVALID_OFFSET;
t_RRUINT HidMsg_offset_fdata = RR_INVALID_OFFSET;
t_RRUINT HidMsg_offset_when = RR_INVALID_OFFSET;
t_RRUINT HidMsg_offset_deltax = RR_INVALID_OFFSET;
t_RRUINT HidMsg_offset_deltay = RR_INVALID_OFFSET;
t_RRUINT HidMsg_offset_cursorx = RR_INVALID_OFFSET;
t_RRUINT HidMsg_offset_cursory = RR_INVALID_OFFSET;
t_RRUINT HidMsg_offset_scaledcursorx = RR_INVALID_OFFSET;
t_RRUINT HidMsg_offset_scaledcursory = RR_INVALID_OFFSET;
t_RRUINT HidMsg_offset_x = RR_INVALID_OFFSET;
t_RRUINT HidMsg_offset_y = RR_INVALID_OFFSET;
t_RRUINT HidMsg_offset_z = RR_INVALID_OFFSET;
t_RRUINT HidMsg_offset_axis_position = RR_INVALID_OFFSET;
// Two members with nearly the same name: axis_position is an int taken from idata[0], while this
// one backs the float axisPosition, taken from fdata[0].
t_RRUINT HidMsg_offset_axis_position2 = RR_INVALID_OFFSET;
t_RRUINT HidMsg_offset_hat_position = RR_INVALID_OFFSET;
t_RRUINT HidMsg_offset_ascii = RR_INVALID_OFFSET;
t_RRUINT HidMsg_offset_key = RR_INVALID_OFFSET;
t_RRUINT HidMsg_offset_scaled_axis_position = RR_INVALID_OFFSET;
// Filled in by the state() call in import_hid. The hidden member it locates holds the HidIn that
// the object owns.
t_RRUINT HidIn_offset_data = RR_INVALID_OFFSET;

// The constants the language reads from this storage.
int64_t k_JOYSTICK = CK_HID_DEV_JOYSTICK, k_KEYBOARD = CK_HID_DEV_KEYBOARD, k_MOUSE = CK_HID_DEV_MOUSE,
        k_WII_REMOTE = CK_HID_DEV_WIIREMOTE, k_TILT_SENSOR = CK_HID_DEV_TILTSENSOR, k_TABLET = CK_HID_DEV_TABLET,
        k_AXIS_MOTION = CK_HID_JOYSTICK_AXIS, k_BUTTON_DOWN = CK_HID_BUTTON_DOWN, k_BUTTON_UP = CK_HID_BUTTON_UP,
        k_JOYSTICK_HAT = CK_HID_JOYSTICK_HAT, k_JOYSTICK_BALL = CK_HID_JOYSTICK_BALL,
        k_MOUSE_MOTION = CK_HID_MOUSE_MOTION, k_MOUSE_WHEEL = CK_HID_MOUSE_WHEEL,
        k_DEVICE_CONNECTED = CK_HID_DEVICE_CONNECTED, k_DEVICE_DISCONNECTED = CK_HID_DEVICE_DISCONNECTED,
        k_ACCELEROMETER = CK_HID_ACCELEROMETER, k_LED = CK_HID_LED, k_FORCE_FEEDBACK = CK_HID_FORCE_FEEDBACK;

// --- HidMsg -------------------------------------------------------------------------------

// Fills the message object's members from a record.
void fill_msg(Ruru_Object* msg, const HidMsgRecord& r)
{
    // The same few numbers are copied under several names, and the message type tells which name
    // is meaningful. With idata = {5, -3, 100, 200} the object gets deltaX, x, axis_position and
    // hatPosition 5, deltaY, y and key -3, cursorX, z and ascii 100, and cursorY 200.
    const struct {
        t_RRUINT offset;
        t_RRINT value;
    } ints[] = {{HidMsg_offset_device_type, r.device_type}, {HidMsg_offset_device_num, r.device_num},
                {HidMsg_offset_type, r.type},                {HidMsg_offset_which, r.eid},
                {HidMsg_offset_idata, r.idata[0]},           {HidMsg_offset_deltax, r.idata[0]},
                {HidMsg_offset_deltay, r.idata[1]},          {HidMsg_offset_cursorx, r.idata[2]},
                {HidMsg_offset_cursory, r.idata[3]},         {HidMsg_offset_x, r.idata[0]},
                {HidMsg_offset_y, r.idata[1]},               {HidMsg_offset_z, r.idata[2]},
                {HidMsg_offset_axis_position, r.idata[0]},   {HidMsg_offset_hat_position, r.idata[0]},
                {HidMsg_offset_ascii, r.idata[2]},           {HidMsg_offset_key, r.idata[1]}};
    for (const auto& m : ints) rr_set_member_int(msg, m.offset, m.value);
    // fdata[0] likewise goes to four members; only scaledCursorY comes from fdata[1].
    const struct {
        t_RRUINT offset;
        double value;
    } floats[] = {{HidMsg_offset_fdata, r.fdata[0]},
                  {HidMsg_offset_scaledcursorx, r.fdata[0]},
                  {HidMsg_offset_scaledcursory, r.fdata[1]},
                  {HidMsg_offset_axis_position2, r.fdata[0]},
                  {HidMsg_offset_scaled_axis_position, r.fdata[0]}};
    for (const auto& m : floats) rr_set_member_float(msg, m.offset, m.value);
}

// The message type is a template argument because the native function signature has no place for
// an extra value; each constant used in import_hidmsg yields its own function.
template <int Type>
void HidMsg_is(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    ret->v_int = rr_member_int(self, HidMsg_offset_type) == Type;
}

// --- Hid ------------------------------------------------------------------------------------

HidIn* port(Ruru_Object* self) { return rr_native_state<HidIn>(self, HidIn_offset_data); }

void HidIn_ctor(Ruru_Object* self, void*, Ruru_VM_Shred*)
{
    // The new port is not valid yet: until an open succeeds, recv, read and send fail and empty()
    // is true.
    auto* hin = new HidIn;
    // Needed before any open, since HidInManager::open passes SELF to the device's buffer as the
    // event of this reader.
    hin->SELF = self;
    rr_set_member_ptr(self, HidIn_offset_data, hin);
}

void HidIn_dtor(Ruru_Object* self, Ruru_VM_Shred*)
{
    // The destructor of HidIn gives up the port's reader; the device itself stays open for other
    // ports and later opens.
    delete port(self);
    // Cleared so that the object does not keep a pointer to the deleted port.
    rr_set_member_ptr(self, HidIn_offset_data, nullptr);
}

void HidIn_open(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    // The arguments are taken one after another from args, so these two statements must keep the
    // order declared in import_hid: type, then num.
    const t_RRINT type = GET_NEXT_INT(args);
    const t_RRINT num = GET_NEXT_INT(args);
    ret->v_int = port(self)->open(type, num);
}

// The device kind is fixed at compile time and only the number comes from the script.
// openJoystick(1) thus does the same as open(JOYSTICK, 1).
template <int Type>
void HidIn_open_kind(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    ret->v_int = port(self)->open(Type, GET_NEXT_INT(args));
}

void HidIn_open_tiltsensor(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    // Takes no argument: the tilt sensor is opened as device number 0, the same one that
    // tilt_port() uses.
    ret->v_int = port(self)->open(CK_HID_DEV_TILTSENSOR, 0);
}

void HidIn_good(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*) { ret->v_int = port(self)->m_valid; }

void HidIn_num(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    HidIn* hin = port(self);
    // Returns -1 rather than 0 for a port that is not open, because 0 is a valid device number.
    ret->v_int = hin->m_valid ? hin->m_num : -1;
}

void HidIn_name(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred* shred)
{
    // name() gives a single space, never null, when the port is not open or the device has no
    // name.
    ret->v_string = rr_new_string(port(self)->name(), shred);
}

void HidIn_printerr(Ruru_Object* self, void* args, Ruru_DL_Return*, Ruru_VM_Shred*)
{
    // The meaning is inverted on the way in: printerr(0) sets the flag to true, and any other
    // value clears it.
    port(self)->m_suppress_output = !GET_NEXT_INT(args);
}

void HidIn_recv(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    Ruru_Object* msg = GET_NEXT_OBJECT(args);
    // With no message object or nothing pending, the function leaves ret as the caller set it up.
    if (!msg) return;
    HidMsgRecord r{};
    // The record is received into a local first, so the script's message object keeps its old
    // contents when nothing was pending. Each successful call takes one message, which lets a
    // script loop until recv fails.
    if (!port(self)->recv(&r)) return;
    fill_msg(msg, r);
    ret->v_int = 1;
}

void HidIn_read(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    // This is an element type, such as ACCELEROMETER, and not a device kind; the kind was settled
    // when the port was opened.
    const t_RRINT type = GET_NEXT_INT(args);
    const t_RRINT which = GET_NEXT_INT(args);
    Ruru_Object* msg = GET_NEXT_OBJECT(args);
    if (!msg) return;
    HidMsgRecord r{};
    // Polls the driver for the current state of one element. Messages queued for recv are left as
    // they are.
    if (!port(self)->read(type, which, &r)) return;
    fill_msg(msg, r);
    ret->v_int = 1;
}

void HidIn_send(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    Ruru_Object* msg = GET_NEXT_OBJECT(args);
    if (!msg) return;
    // Zero-initialized because only five fields are filled from the object. What a script stores
    // in deltaY, fdata or the other members is not sent, and idata[1] onwards goes out as 0.
    HidMsgRecord r{};
    r.device_type = rr_member_int(msg, HidMsg_offset_device_type);
    r.device_num = rr_member_int(msg, HidMsg_offset_device_num);
    r.type = rr_member_int(msg, HidMsg_offset_type);
    r.eid = rr_member_int(msg, HidMsg_offset_which);
    r.idata[0] = rr_member_int(msg, HidMsg_offset_idata);
    ret->v_int = port(self)->send(&r);
}

void HidIn_can_wait(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    // Waiting makes sense only when nothing is pending, so a queued message gives 0 and the script
    // should call recv first. A port that is not open counts as empty and gives 1.
    ret->v_int = port(self)->empty();
}

// The process's own tilt-sensor port, opened by the first read. It lives
// until the process ends (never destroyed, so it cannot outlive the devices).
HidIn* tilt_port()
{
    // Remembers a failed open for the rest of the process: later reads return at once instead of
    // trying the driver and reporting the error again.
    static bool can_open = true;
    static HidIn* port = nullptr;
    if (!can_open) return nullptr;
    if (!port) {
        // Made without a language object, so SELF stays null and the device's buffer gets no event
        // for this reader.
        port = new HidIn;
        if (!port->open(CK_HID_DEV_TILTSENSOR, 0)) {
            can_open = false;
            return nullptr;
        }
    }
    return port;
}

void HidIn_read_tilt_sensor(void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    auto* array = new Ruru_Array4(false, 3);
    // The array must be set up as a language object before it can be handed out. If that fails it
    // is deleted here, and ret stays as the caller set it up.
    if (!initialize_object(array, t_array)) {
        delete array;
        return;
    }
    HidMsgRecord r{};
    // The three elements are set only after a successful read. Without a sensor the script still
    // receives an array of length 3, not null.
    if (HidIn* hin = tilt_port(); hin && hin->read(CK_HID_ACCELEROMETER, 0, &r))
        for (long i = 0; i < 3; i++) array->set(i, r.idata[i]);
    ret->v_object = array;
}

// Rates cross to the platform in whole microseconds.
double platform_rate_to_dur(int usec, double srate) { return srate * usec * 0.000001; }

// Lets the two poll-rate functions test a single pointer, whether the shred itself or its machine
// is absent.
Ruru_VM* shred_machine(Ruru_VM_Shred* shred) { return shred ? shred->vm_ref : nullptr; }

void HidIn_ctrl_tiltPollRate(void* args, Ruru_DL_Return* ret, Ruru_VM_Shred* shred)
{
    Ruru_VM* vm = shred_machine(shred);
    // A language duration is counted in samples, so without a machine there is no sample rate to
    // convert with.
    if (!vm) {
        EM_printf("[ruru](via HID): can't set tiltPollRate on NULL shred/VM...\n");
        return;
    }
    const double srate = vm->srate();
    const double d = GET_NEXT_DUR(args);
    // Samples to seconds to microseconds: at 44100 samples per second, a duration of 4410 samples
    // is 0.1 s, or 100000 microseconds.
    double usec = d / srate * 1000000;
    // Written as a negated comparison so that NaN becomes 0 along with negative values. Both
    // limits must come before the cast, since converting a double outside the int range is
    // undefined.
    if (!(usec >= 0)) usec = 0;
    if (usec > 2147483647.0) usec = 2147483647.0;
    // Returns the rate the platform call reports, not the one asked for, and the cast drops
    // fractions. One sample at 44100 is 22.68 microseconds, is passed on as 22 and, if the
    // platform reports 22, comes back as about 0.97 samples.
    ret->v_dur = platform_rate_to_dur(TiltSensor_setPollRate(static_cast<int>(usec)), srate);
}

void HidIn_cget_tiltPollRate(void*, Ruru_DL_Return* ret, Ruru_VM_Shred* shred)
{
    Ruru_VM* vm = shred_machine(shred);
    if (!vm) {
        EM_printf("[ruru](via HID): can't get tiltPollRate on NULL shred/VM...\n");
        return;
    }
    ret->v_dur = platform_rate_to_dur(TiltSensor_getPollRate(), vm->srate());
}

void HidIn_start_cursor_track(void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    // The platform call reports success as 0; the comparison turns that into 1 for the script.
    ret->v_int = Mouse_start_cursor_track() == 0;
}

void HidIn_stop_cursor_track(void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    ret->v_int = Mouse_stop_cursor_track() == 0;
}

// --- registration -------------------------------------------------------------------------

bool import_hidmsg(Ruru_Env* env)
{
    // Registered without constructor or destructor: a message holds only plain numbers and owns
    // nothing that needs freeing.
    Ruru_Class_Import c(env, rr_class_begin(env, "HidMsg", "Object", nullptr, nullptr));
    // Each mvar ties a script name to the offset variable that fill_msg uses, so a new member
    // needs both an entry here and one in fill_msg's tables. Most tests are registered under two
    // spellings that share one function.
    c.mvar("int", "deviceType", &HidMsg_offset_device_type)
        .mvar("int", "deviceNum", &HidMsg_offset_device_num)
        .mvar("int", "type", &HidMsg_offset_type)
        .mvar("int", "which", &HidMsg_offset_which)
        .mvar("int", "idata", &HidMsg_offset_idata)
        .mvar("float", "fdata", &HidMsg_offset_fdata)
        .mvar("time", "when", &HidMsg_offset_when)
        .mvar("int", "deltaX", &HidMsg_offset_deltax)
        .mvar("int", "deltaY", &HidMsg_offset_deltay)
        .mvar("int", "cursorX", &HidMsg_offset_cursorx)
        .mvar("int", "cursorY", &HidMsg_offset_cursory)
        .mvar("float", "scaledCursorX", &HidMsg_offset_scaledcursorx)
        .mvar("float", "scaledCursorY", &HidMsg_offset_scaledcursory)
        .mvar("int", "x", &HidMsg_offset_x)
        .mvar("int", "y", &HidMsg_offset_y)
        .mvar("int", "z", &HidMsg_offset_z)
        .mvar("int", "axis_position", &HidMsg_offset_axis_position)
        .mvar("float", "axisPosition", &HidMsg_offset_axis_position2)
        .mvar("int", "hatPosition", &HidMsg_offset_hat_position)
        .mvar("int", "ascii", &HidMsg_offset_ascii)
        .mvar("int", "key", &HidMsg_offset_key)
        .mvar("float", "scaled_axis_position", &HidMsg_offset_scaled_axis_position)
        .mfun("int", "is_axis_motion", HidMsg_is<CK_HID_JOYSTICK_AXIS>)
        .mfun("int", "isAxisMotion", HidMsg_is<CK_HID_JOYSTICK_AXIS>)
        .mfun("int", "is_button_down", HidMsg_is<CK_HID_BUTTON_DOWN>)
        .mfun("int", "isButtonDown", HidMsg_is<CK_HID_BUTTON_DOWN>)
        .mfun("int", "is_button_up", HidMsg_is<CK_HID_BUTTON_UP>)
        .mfun("int", "isButtonUp", HidMsg_is<CK_HID_BUTTON_UP>)
        .mfun("int", "is_mouse_motion", HidMsg_is<CK_HID_MOUSE_MOTION>)
        .mfun("int", "isMouseMotion", HidMsg_is<CK_HID_MOUSE_MOTION>)
        .mfun("int", "is_hat_motion", HidMsg_is<CK_HID_JOYSTICK_HAT>)
        .mfun("int", "isHatMotion", HidMsg_is<CK_HID_JOYSTICK_HAT>)
        .mfun("int", "isWheelMotion", HidMsg_is<CK_HID_MOUSE_WHEEL>);
    return c.end();
}

bool import_hid(Ruru_Env* env)
{
    // Deriving from Event is what lets a shred wait on the port, and HidInManager::open relies on
    // it when it casts SELF to Ruru_Event. The constructor and destructor belong together: one
    // creates the HidIn, the other deletes it.
    Ruru_Class_Import c(env, rr_class_begin(env, "Hid", "Event", HidIn_ctor, HidIn_dtor));
    // The parameter lists must match the order in which the native functions take their arguments.
    // globalTiltPollRate is registered twice: the version with a duration sets the rate, the one
    // without reads it. The svar entries pass addresses, so the constants need storage that lasts
    // as long as the class.
    c.mfun("int", "open", HidIn_open, {{"int", "type"}, {"int", "num"}})
        .mfun("int", "openJoystick", HidIn_open_kind<CK_HID_DEV_JOYSTICK>, {{"int", "num"}})
        .mfun("int", "openMouse", HidIn_open_kind<CK_HID_DEV_MOUSE>, {{"int", "num"}})
        .mfun("int", "openKeyboard", HidIn_open_kind<CK_HID_DEV_KEYBOARD>, {{"int", "num"}})
        .mfun("int", "openTiltSensor", HidIn_open_tiltsensor)
        .mfun("int", "good", HidIn_good)
        .mfun("int", "num", HidIn_num)
        .mfun("string", "name", HidIn_name)
        .mfun("void", "printerr", HidIn_printerr, {{"int", "print_or_not"}})
        .mfun("int", "recv", HidIn_recv, {{"HidMsg", "msg"}})
        .mfun("int", "read", HidIn_read, {{"int", "type"}, {"int", "which"}, {"HidMsg", "msg"}})
        .mfun("int", "send", HidIn_send, {{"HidMsg", "msg"}})
        .mfun("int", "can_wait", HidIn_can_wait)
        .sfun("int[]", "readTiltSensor", HidIn_read_tilt_sensor)
        .sfun("dur", "globalTiltPollRate", HidIn_ctrl_tiltPollRate, {{"dur", "d"}})
        .sfun("dur", "globalTiltPollRate", HidIn_cget_tiltPollRate)
        .sfun("int", "startCursorTrack", HidIn_start_cursor_track)
        .sfun("int", "stopCursorTrack", HidIn_stop_cursor_track)
        .state("Hid", &HidIn_offset_data)
        .svar("int", "JOYSTICK", &k_JOYSTICK)
        .svar("int", "KEYBOARD", &k_KEYBOARD)
        .svar("int", "MOUSE", &k_MOUSE)
        .svar("int", "WII_REMOTE", &k_WII_REMOTE)
        .svar("int", "TILT_SENSOR", &k_TILT_SENSOR)
        .svar("int", "TABLET", &k_TABLET)
        .svar("int", "AXIS_MOTION", &k_AXIS_MOTION)
        .svar("int", "BUTTON_DOWN", &k_BUTTON_DOWN)
        .svar("int", "BUTTON_UP", &k_BUTTON_UP)
        .svar("int", "JOYSTICK_HAT", &k_JOYSTICK_HAT)
        .svar("int", "JOYSTICK_BALL", &k_JOYSTICK_BALL)
        .svar("int", "MOUSE_MOTION", &k_MOUSE_MOTION)
        .svar("int", "MOUSE_WHEEL", &k_MOUSE_WHEEL)
        .svar("int", "DEVICE_CONNECTED", &k_DEVICE_CONNECTED)
        .svar("int", "DEVICE_DISCONNECTED", &k_DEVICE_DISCONNECTED)
        .svar("int", "ACCELEROMETER", &k_ACCELEROMETER)
        .svar("int", "LED", &k_LED)
        .svar("int", "FORCE_FEEDBACK", &k_FORCE_FEEDBACK);
    return c.end();
}

} // namespace

bool init_class_HID(Ruru_Env* env)
{
    // HidMsg has to come first, because recv, read and send of Hid name it as a parameter type. If
    // it fails, Hid is not registered at all.
    if (!import_hidmsg(env)) return false;
    // Keeps the older class name HidIn usable in scripts as a deprecated name for Hid.
    rr_register_deprecates(env, {{"HidIn", "Hid"}});
    return import_hid(env);
}
