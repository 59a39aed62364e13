// Module "opsc": the engine classes OscSend, OscEvent and OscRecv over the
// packet writer, the address spaces and the port receivers.
#include "ulib_opsc.h"

#include <cstdio>

#include "ruru_dl.h"
#include "ruru_env.h"
#include "ruru_errmsg.h"
#include "ruru_event.h"
#include "ruru_instantiate.h"
#include "ruru_native_class.h"
#include "ruru_string.h"
#include "util_opsc.h"

// Registers three engine classes and forwards their methods to native objects. Each script object
// keeps a pointer to its native object in a member slot, and the offsets below say where that slot
// is; they stay invalid until opensoundcontrol_query registers the classes. Constructors fill the
// slot, destructors free it, and the method handlers fetch the pointer, unpack their arguments and
// call the native method. Receiving joins two classes: an OscRecv holds address spaces, each
// belonging to an OscEvent that dispatch wakes and from which the program then reads messages.
t_RRUINT osc_send_offset_data = RR_INVALID_OFFSET;
t_RRUINT osc_address_offset_data = RR_INVALID_OFFSET;
t_RRUINT osc_recv_offset_data = RR_INVALID_OFFSET;
// Set by opensoundcontrol_query once OscEvent has begun; event_for needs it to create OscEvent
// objects from native code.
Ruru_Type* osc_addr_type_ptr = nullptr;

namespace {

// Turns a null script string into empty text, so the native calls get a valid pointer. The result
// points into the string object and is good only while that object lives unchanged.
const char* text_of(Ruru_String* s) { return s ? s->str.c_str() : ""; }

OSC_Transmitter* sender(Ruru_Object* self) { return rr_native_state<OSC_Transmitter>(self, osc_send_offset_data); }
// Unlike the other two accessors this one accepts a null object, because add_address and
// remove_address pass it an argument of the script, which may be null.
OSC_Address_Space* space(Ruru_Object* self)
{
    return self ? rr_native_state<OSC_Address_Space>(self, osc_address_offset_data) : nullptr;
}
OSC_Receiver* receiver(Ruru_Object* self) { return rr_native_state<OSC_Receiver>(self, osc_recv_offset_data); }

// --- OscSend ---

void osc_send_ctor(Ruru_Object* self, void*, Ruru_VM_Shred*)
{
    // The transmitter lives exactly as long as the script object: made here, released in
    // osc_send_dtor through the same offset.
    rr_native_make<OSC_Transmitter>(self, osc_send_offset_data);
}
void osc_send_dtor(Ruru_Object* self, Ruru_VM_Shred*) { rr_native_free<OSC_Transmitter>(self, osc_send_offset_data); }

void osc_send_setHost(Ruru_Object* self, void* args, Ruru_DL_Return*, Ruru_VM_Shred*)
{
    // Arguments are taken from the block one after another, so the reads must follow the order
    // declared at registration: host first, then port.
    Ruru_String* host = GET_NEXT_STRING(args);
    const t_RRINT port = GET_NEXT_INT(args);
    if (OSC_Transmitter* out = sender(self)) out->setHost(text_of(host), port);
}

void osc_send_startMesg(Ruru_Object* self, void* args, Ruru_DL_Return*, Ruru_VM_Shred*)
{
    Ruru_String* address = GET_NEXT_STRING(args);
    Ruru_String* types = GET_NEXT_STRING(args);
    // Address and type letters arrive apart here; the one-argument overload below passes them as a
    // single text.
    if (OSC_Transmitter* out = sender(self)) out->startMessage(text_of(address), text_of(types));
}

void osc_send_startMesg_spec(Ruru_Object* self, void* args, Ruru_DL_Return*, Ruru_VM_Shred*)
{
    Ruru_String* spec = GET_NEXT_STRING(args);
    if (OSC_Transmitter* out = sender(self)) out->startMessage(text_of(spec));
}

void osc_send_addInt(Ruru_Object* self, void* args, Ruru_DL_Return*, Ruru_VM_Shred*)
{
    const t_RRINT value = GET_NEXT_INT(args);
    // OSC integers have 32 bits, so a wider script integer keeps only its low 32 bits: 4294967297
    // goes out as 1.
    if (OSC_Transmitter* out = sender(self)) out->addInt(static_cast<int32_t>(value));
}

void osc_send_addFloat(Ruru_Object* self, void* args, Ruru_DL_Return*, Ruru_VM_Shred*)
{
    const double value = GET_NEXT_FLOAT(args);
    // The script's double is rounded to the 32-bit float that goes into the packet, so 0.1 is sent
    // as about 0.100000001.
    if (OSC_Transmitter* out = sender(self)) out->addFloat(static_cast<float>(value));
}

void osc_send_addString(Ruru_Object* self, void* args, Ruru_DL_Return*, Ruru_VM_Shred*)
{
    Ruru_String* value = GET_NEXT_STRING(args);
    if (OSC_Transmitter* out = sender(self)) out->addString(text_of(value));
}

// The time given is not used: every bundle is for "immediately".
void osc_send_openBundle(Ruru_Object* self, void*, Ruru_DL_Return*, Ruru_VM_Shred*)
{
    if (OSC_Transmitter* out = sender(self)) out->openBundle(OSCTT_Immediately());
}

void osc_send_closeBundle(Ruru_Object* self, void*, Ruru_DL_Return*, Ruru_VM_Shred*)
{
    if (OSC_Transmitter* out = sender(self)) out->closeBundle();
}

void osc_send_holdMesg(Ruru_Object* self, void* args, Ruru_DL_Return*, Ruru_VM_Shred*)
{
    const t_RRINT on = GET_NEXT_INT(args);
    // Any nonzero value holds, including negative ones. The call only sets a flag: hold(0) does
    // not itself send what has gathered in the buffer, kick does.
    if (OSC_Transmitter* out = sender(self)) out->holdMessage(on != 0);
}

void osc_send_kickMesg(Ruru_Object* self, void*, Ruru_DL_Return*, Ruru_VM_Shred*)
{
    if (OSC_Transmitter* out = sender(self)) out->kickMessage();
}

// --- OscEvent ---

void osc_address_ctor(Ruru_Object* self, void*, Ruru_VM_Shred*)
{
    OSC_Address_Space* made = rr_native_make<OSC_Address_Space>(self, osc_address_offset_data);
    // Dispatch wakes the event through this pointer, so without it a waiting shred would not be
    // woken by a message. The cast holds because OscEvent is registered with Event as its parent.
    // The pointer is not counted, which works because the space is freed together with the object.
    made->event_object = static_cast<Ruru_Event*>(self);
}

void osc_address_dtor(Ruru_Object* self, Ruru_VM_Shred*)
{
    // Also frees spaces made by event_for, since those sit in the same slot. The space's
    // destructor takes it off its receiver's list before it goes away.
    rr_native_free<OSC_Address_Space>(self, osc_address_offset_data);
}

void osc_address_set(Ruru_Object* self, void* args, Ruru_DL_Return*, Ruru_VM_Shred*)
{
    Ruru_String* spec = GET_NEXT_STRING(args);
    // A spec that is too long is refused with a line on standard error, and the subscription keeps
    // the one it had.
    if (OSC_Address_Space* s = space(self)) s->setSpec(text_of(spec));
}

void osc_address_has_mesg(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    OSC_Address_Space* s = space(self);
    // The conditional applies to the whole test, so a missing space and an empty queue both give
    // 0.
    ret->v_int = s && s->has_mesg() ? 1 : 0;
}

void osc_address_next_mesg(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    OSC_Address_Space* s = space(self);
    ret->v_int = s ? s->next_mesg() : 0;
}

void osc_address_next_int(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    OSC_Address_Space* s = space(self);
    ret->v_int = s ? s->next_int() : 0;
}

void osc_address_next_float(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    OSC_Address_Space* s = space(self);
    ret->v_float = s ? s->next_float() : 0.0;
}

void osc_address_next_string(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred* shred)
{
    OSC_Address_Space* s = space(self);
    const char* text = s ? s->next_string() : nullptr;
    // next_string gives null when there is no text to give; the program then receives an empty
    // string object instead of a null reference.
    ret->v_string = rr_new_string(text ? text : "", shred);
}

// Runs under the event's queue lock (see Ruru_Event::wait): a message
// queued after this check finds the shred waiting and wakes it.
void osc_address_can_wait(Ruru_Object* self, void*, Ruru_DL_Return* ret, Ruru_VM_Shred*)
{
    OSC_Address_Space* s = space(self);
    // The reverse of hasMsg: 0 when a message is already queued, so the shred goes on at once, and
    // 1 when it has to wait. A missing space also answers 1.
    ret->v_int = s && s->has_mesg() ? 0 : 1;
}

// --- OscRecv ---

void osc_recv_ctor(Ruru_Object* self, void*, Ruru_VM_Shred*) { rr_native_make<OSC_Receiver>(self, osc_recv_offset_data); }
void osc_recv_dtor(Ruru_Object* self, Ruru_VM_Shred*) { rr_native_free<OSC_Receiver>(self, osc_recv_offset_data); }

void osc_recv_port(Ruru_Object* self, void* args, Ruru_DL_Return*, Ruru_VM_Shred*)
{
    const t_RRINT port = GET_NEXT_INT(args);
    // Only stores the number; no socket is touched until one of the listen calls.
    if (OSC_Receiver* r = receiver(self)) r->bind_to_port(port);
}

void osc_recv_listen_port(Ruru_Object* self, void* args, Ruru_DL_Return*, Ruru_VM_Shred*)
{
    const t_RRINT port = GET_NEXT_INT(args);
    // The native call reports success as a bool, which is not passed on to the script.
    if (OSC_Receiver* r = receiver(self)) r->listen(port);
}

void osc_recv_listen(Ruru_Object* self, void*, Ruru_DL_Return*, Ruru_VM_Shred*)
{
    if (OSC_Receiver* r = receiver(self)) r->listen();
}

void osc_recv_listen_stop(Ruru_Object* self, void*, Ruru_DL_Return*, Ruru_VM_Shred*)
{
    if (OSC_Receiver* r = receiver(self)) r->stopListening();
}

// A null OscEvent has no address space: the call is ignored.
void osc_recv_add_address(Ruru_Object* self, void* args, Ruru_DL_Return*, Ruru_VM_Shred*)
{
    OSC_Address_Space* s = space(GET_NEXT_OBJECT(args));
    OSC_Receiver* r = receiver(self);
    // The receiver lists the pointer without owning the space; the space still belongs to its
    // OscEvent.
    if (r && s) r->add_address(s);
}

void osc_recv_remove_address(Ruru_Object* self, void* args, Ruru_DL_Return*, Ruru_VM_Shred*)
{
    OSC_Address_Space* s = space(GET_NEXT_OBJECT(args));
    OSC_Receiver* r = receiver(self);
    if (r && s) r->remove_address(s);
}

// A new OscEvent for a new address space of this receiver, made without
// running the OscEvent constructor; the space is listed only once it knows
// its event, so the listener never sees it half made.
template <class Make>
Ruru_Object* event_for(Make make_space, Ruru_VM_Shred* shred)
{
    // The plain instantiation leaves the slot for the line below to fill. Running the constructor
    // too would create a second space, whose pointer would then be overwritten and lost.
    Ruru_Object* event = instantiate_and_initialize_object(osc_addr_type_ptr, shred);
    if (!event) return nullptr;
    // make_space runs first, as an argument, and receives the event so that the space is complete
    // when listed. Storing the result hands the space to the event, whose destructor frees it.
    rr_set_member_ptr(event, osc_address_offset_data, make_space(static_cast<Ruru_Event*>(event)));
    return event;
}

void osc_recv_new_address(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred* shred)
{
    Ruru_String* spec = GET_NEXT_STRING(args);
    OSC_Receiver* r = receiver(self);
    if (!r) return;
    // The lambda captures by reference, which is sound because event_for calls it before returning
    // and does not keep it. A failed instantiation gives the script a null OscEvent.
    ret->v_object = event_for([&](Ruru_Event* e) { return r->new_event(text_of(spec), e); }, shred);
}

void osc_recv_new_address_type(Ruru_Object* self, void* args, Ruru_DL_Return* ret, Ruru_VM_Shred* shred)
{
    Ruru_String* address = GET_NEXT_STRING(args);
    Ruru_String* type = GET_NEXT_STRING(args);
    OSC_Receiver* r = receiver(self);
    if (!r) return;
    ret->v_object = event_for([&](Ruru_Event* e) { return r->new_event(text_of(address), text_of(type), e); }, shred);
}

// Closes the class; a failed member import is reported.
bool close_class(Ruru_Class_Import& c)
{
    // With a type still open and a failed import, end() is called to close the class but its
    // result is ignored, so the caller sees failure either way. Otherwise end() decides.
    if (c.type() && !c.ok()) {
        EM_printf("class import error!\n");
        c.end();
        return false;
    }
    return c.end();
}

} // namespace

t_RRUINT opensoundcontrol_query(Ruru_DL_Query* query)
{
    query->setname(query, "opsc");
    Ruru_Env* env = Ruru_Env::instance();

    // Each class goes through the same steps: begin, reserve the state slot, add methods, close.
    // The first failure returns 0 and the classes after it are not registered.
    Ruru_Type* send_type = rr_class_begin(env, "OscSend", "Object", osc_send_ctor, osc_send_dtor);
    if (!send_type) return 0;
    Ruru_Class_Import send(env, send_type);
    // Reserving the slot writes its offset, which the constructor and the handlers use, so it must
    // happen before any OscSend is created. The two startMsg entries are overloads told apart by
    // their argument lists.
    send.state<OSC_Transmitter>("OscSend", &osc_send_offset_data)
        .mfun("int", "setHost", osc_send_setHost, {{"string", "address"}, {"int", "port"}})
        .mfun("int", "startMsg", osc_send_startMesg, {{"string", "address"}, {"string", "args"}})
        .mfun("int", "startMsg", osc_send_startMesg_spec, {{"string", "spec"}})
        .mfun("int", "addInt", osc_send_addInt, {{"int", "value"}})
        .mfun("float", "addFloat", osc_send_addFloat, {{"float", "value"}})
        .mfun("string", "addString", osc_send_addString, {{"string", "value"}})
        .mfun("int", "openBundle", osc_send_openBundle, {{"time", "value"}})
        .mfun("int", "closeBundle", osc_send_closeBundle)
        .mfun("int", "hold", osc_send_holdMesg, {{"int", "on"}})
        .mfun("int", "kick", osc_send_kickMesg);
    if (!close_class(send)) return 0;

    Ruru_Type* event_type = rr_class_begin(env, "OscEvent", "Event", osc_address_ctor, osc_address_dtor);
    if (!event_type) return 0;
    Ruru_Class_Import event(env, event_type);
    // The slot is declared as an ordinary member here; its offset serves both the constructor path
    // and rr_set_member_ptr in event_for.
    event.mvar("int", "@OscEvent_Data", &osc_address_offset_data);
    osc_addr_type_ptr = event_type;
    // can_wait is registered like the other methods but serves the event's wait, which asks it
    // whether the shred should block.
    event.mfun("int", "set", osc_address_set, {{"string", "addr"}})
        .mfun("int", "hasMsg", osc_address_has_mesg)
        .mfun("int", "nextMsg", osc_address_next_mesg)
        .mfun("int", "getInt", osc_address_next_int)
        .mfun("float", "getFloat", osc_address_next_float)
        .mfun("string", "getString", osc_address_next_string)
        .mfun("int", "can_wait", osc_address_can_wait);
    if (!close_class(event)) return 0;

    // Comes after OscEvent because the signatures below name that type as argument and result.
    Ruru_Type* recv_type = rr_class_begin(env, "OscRecv", "Object", osc_recv_ctor, osc_recv_dtor);
    if (!recv_type) return 0;
    Ruru_Class_Import recv(env, recv_type);
    // The names event and address lead to the same two handlers, so a change to either handler
    // affects both names.
    recv.state<OSC_Receiver>("OscRecv", &osc_recv_offset_data)
        .mfun("int", "port", osc_recv_port, {{"int", "port"}})
        .mfun("int", "listen", osc_recv_listen_port, {{"int", "port"}})
        .mfun("int", "listen", osc_recv_listen)
        .mfun("int", "stop", osc_recv_listen_stop)
        .mfun("int", "add_address", osc_recv_add_address, {{"OscEvent", "addr"}})
        .mfun("int", "remove_address", osc_recv_remove_address, {{"OscEvent", "addr"}})
        .mfun("OscEvent", "event", osc_recv_new_address, {{"string", "spec"}})
        .mfun("OscEvent", "event", osc_recv_new_address_type, {{"string", "address"}, {"string", "type"}})
        .mfun("OscEvent", "address", osc_recv_new_address, {{"string", "spec"}})
        .mfun("OscEvent", "address", osc_recv_new_address_type, {{"string", "address"}, {"string", "type"}});
    return close_class(recv) ? 1 : 0;
}
