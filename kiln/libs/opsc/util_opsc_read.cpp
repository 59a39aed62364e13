// The OSC datagram reader: the bounds check of a whole datagram, the walk
// through bundles down to messages, and the receiver that subscribes to a
// port and dispatches each message to its matching address spaces.
#include <algorithm>
#include <cstring>

#include "ruru_errmsg.h"
#include "ruru_event.h"
#include "util_opsc.h"
#include "util_opsc_bytes.h"

namespace {

// Deeper than any datagram of the listener's buffer can nest (each level
// takes at least 20 bytes); it bounds the walk's stack for longer input.
constexpr int OSC_READ_MAX_DEPTH = 512;

const char* check_message(const char* data, int length)
{
    const int address = osc_string_bytes(data, length);
    if (address < 0) return "address without its NUL";
    if (address >= length || data[address] != ',') return nullptr; // no type tags: ignored, not unsafe
    const int tags = osc_string_bytes(data + address, length - address);
    if (tags < 0) return "type tags without their NUL";
    int at = address + tags;
    for (const char* tag = data + address + 1; *tag; ++tag) {
        const int n = osc_arg_bytes(*tag, data + at, length - at);
        if (n < 0) return "argument runs past the end";
        at += n;
    }
    return nullptr;
}

const char* check_element(const char* data, int length, int depth)
{
    if (length <= 0) return "empty element";
    if (data[0] != '#') return check_message(data, length);
    if (depth >= OSC_READ_MAX_DEPTH) return "bundles nested too deeply";
    if (length < 16) return "bundle shorter than its header";
    for (int at = 16; at < length;) {
        if (length - at < 4) return "size word cut short";
        const int32_t size = osc_read_word(data + at);
        if (size <= 0 || size > length - at - 4) return "element size outside its bundle";
        if (const char* why = check_element(data + at + 4, size, depth + 1)) return why;
        at += 4 + size;
    }
    return nullptr;
}

} // namespace

const char* OSC_checkPacket(const char* data, int length)
{
    if (!data) return "no data";
    return check_element(data, length, 0);
}

// --- the receiver --------------------------------------------------------------------

OSC_Receiver::OSC_Receiver() = default;

OSC_Receiver::~OSC_Receiver()
{
    // Off the port first: the listener hands out no datagram after this.
    unsubscribe();
    m_mutex.acquire();
    for (OSC_Address_Space* space : m_spaces) space->owner = nullptr;
    m_spaces.clear();
    m_mutex.release();
    delete[] m_msg.payload;
}

bool OSC_Receiver::listen(int port)
{
    if (port < 0 || port > 65535) {
        EM_log(RR_LOG_SYSTEM, "(via OSC): listen -> port %d is not a UDP port", port);
        return false;
    }
    m_chosen_port = port;
    unsubscribe();
    return subscribe(port);
}

bool OSC_Receiver::listen()
{
    if (m_chosen_port < 0) {
        EM_log(RR_LOG_SYSTEM, "(via OSC): listen -> no port chosen; call port(p) or listen(p) first");
        return false;
    }
    return listen(m_chosen_port);
}

void OSC_Receiver::stopListening() { unsubscribe(); }

void OSC_Receiver::onReceive(char* data, int length) { handle_mesg(data, length); }

void OSC_Receiver::handle_mesg(const char* data, int length)
{
    if (const char* why = OSC_checkPacket(data, length)) {
        EM_log(RR_LOG_SYSTEM, "(via OSC): malformed packet of %d bytes dropped: %s", length, why);
        return;
    }
    m_mutex.acquire();
    if (data[0] == '#') handle_bundle(data, length);
    else dispatch_message(data, length);
    m_mutex.release();
}

// Elements in packet order; time tags are not looked at: every message is
// delivered on arrival. The datagram was checked whole before.
void OSC_Receiver::handle_bundle(const char* data, int length)
{
    for (int at = 16; at + 4 <= length;) {
        const int size = static_cast<int>(osc_read_word(data + at));
        if (size <= 0 || size > length - at - 4) return;
        const char* element = data + at + 4;
        if (element[0] == '#') handle_bundle(element, size);
        else dispatch_message(element, size);
        at += 4 + size;
    }
}

void OSC_Receiver::dispatch_message(const char* data, int length)
{
    if (length > OSC_READ_BUFFER) {
        EM_log(RR_LOG_SYSTEM, "(via OSC): message of %d bytes dropped (more than %d)", length, OSC_READ_BUFFER);
        return;
    }
    if (!m_msg.payload) m_msg.payload = new char[OSC_READ_BUFFER];
    std::memcpy(m_msg.payload, data, static_cast<size_t>(length));
    m_msg.length = length;
    m_msg.address = m_msg.payload;
    const int address = osc_string_bytes(m_msg.payload, length);
    if (address < 0 || address >= length || m_msg.payload[address] != ',') return; // no type tags
    m_msg.typeTags = m_msg.payload + address;
    const int tags = osc_string_bytes(m_msg.typeTags, length - address);
    if (tags < 0) return;
    m_msg.args = m_msg.typeTags + tags;

    for (OSC_Address_Space* space : m_spaces) {
        if (!space->matches(m_msg.address, m_msg.typeTags + 1)) continue;
        space->queue_mesg(&m_msg);
        if (space->event_object) space->event_object->queue_broadcast();
    }
}

void OSC_Receiver::add_address(OSC_Address_Space* space)
{
    if (!space) return;
    // A space has one writer: one that another receiver lists moves here.
    if (space->owner && space->owner != this) space->owner->remove_address(space);
    m_mutex.acquire();
    m_spaces.push_back(space);
    space->owner = this;
    m_mutex.release();
}

void OSC_Receiver::remove_address(OSC_Address_Space* space)
{
    m_mutex.acquire();
    remove_locked(space);
    m_mutex.release();
}

void OSC_Receiver::remove_locked(OSC_Address_Space* space)
{
    bool found = false;
    for (size_t i = 0; i < m_spaces.size();) {
        if (m_spaces[i] != space) {
            i++;
            continue;
        }
        found = true;
        m_spaces[i] = m_spaces.back();
        m_spaces.pop_back();
    }
    if (found && space->owner == this) space->owner = nullptr;
}

OSC_Address_Space* OSC_Receiver::new_event(const char* spec, Ruru_Event* event)
{
    auto* space = new OSC_Address_Space(spec);
    space->event_object = event;
    add_address(space);
    return space;
}

OSC_Address_Space* OSC_Receiver::new_event(const char* address, const char* type, Ruru_Event* event)
{
    auto* space = new OSC_Address_Space(address, type);
    space->event_object = event;
    add_address(space);
    return space;
}
