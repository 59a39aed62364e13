// OSC address spaces: the spec (address and type letters), the queue that
// the listener thread fills and the audio thread drains, and the reading
// of the current message's arguments.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "ruru_errmsg.h"
#include "util_opsc.h"
#include "util_opsc_bytes.h"

// Turns a spec such as "/foo,if" into an address and type letters, keeps matching messages in a
// ring of argument slots and hands them out one at a time. Dispatch tests matches, then queue_mesg
// fills the row at the write index and publishes it. The consumer calls next_mesg to move the
// oldest waiting row into the current message, then reads its arguments in order with next_int,
// next_float and next_string. Both sides share the atomic indexes and the count of waiting bytes,
// while m_queue_mutex guards taking, dropping, resizing and respecifying. The read index marks the
// last row taken, so the oldest waiting row comes right after it.
const char* const osc_typename_strings[OSC_KIND_COUNT + 1] = {
    "untyped", "no arguments", "integer", "float", "string", "blob", "ERROR: num types exceeded",
};

OSC_Address_Space::OSC_Address_Space() : OSC_Address_Space("/undefined/default,i") {}

OSC_Address_Space::OSC_Address_Space(const char* spec)
{
    // A refused spec leaves the previous one in place, so an empty one is parsed first: the queue
    // then has its one slot per message even when setSpec fails.
    apply(",");
    setSpec(spec);
}

OSC_Address_Space::OSC_Address_Space(const char* address, const char* type)
{
    apply(",");
    setSpec(address, type);
}

OSC_Address_Space::~OSC_Address_Space()
{
    // remove_address takes the receiver's mutex, so a dispatch in progress ends before this space
    // goes away. A receiver that is destroyed first sets owner to null.
    if (owner) owner->remove_address(this);
}

bool OSC_Address_Space::setSpec(const char* spec) { return apply(spec ? spec : ""); }

// Both parts go through the same folding as a single spec, so separators inside them count: "/a,i"
// with type "f" becomes "/a,if". A null part reads as empty.
bool OSC_Address_Space::setSpec(const char* address, const char* type)
{
    return apply(std::string(address ? address : "") + "," + (type ? type : ""));
}

// The first ' ' or ',' becomes the one ','; later ones are dropped.
bool OSC_Address_Space::apply(const std::string& joined)
{
    // For example "/a, i f" becomes "/a,if": the comma is kept and both spaces are dropped, each
    // with a log line.
    std::string spec;
    bool separated = false;
    for (char c : joined) {
        if (c != ' ' && c != ',') {
            spec += c;
        } else if (!separated) {
            spec += ',';
            separated = true;
        } else if (c == ' ') {
            EM_log(RR_LOG_INFO, "OSC-Address-Space: spaces in OSC type tag string! ignoring");
        }
    }
    // An address alone, "/a", becomes "/a,", which stands for a message without arguments.
    if (!separated) spec += ',';
    // The size leaves out the NUL, hence the >=. A refusal returns before anything has changed, so
    // the old spec and its waiting messages stay.
    if (spec.size() >= static_cast<size_t>(OSC_SPEC_MAX)) {
        EM_printf("[ruru](via OSC): address spec of %zu characters refused (at most %d)\n", spec.size(),
                  OSC_SPEC_MAX - 1);
        return false;
    }
    // Dispatch reads the address and the queue under the receiver's mutex.
    OSC_Receiver* listed_in = owner;
    if (listed_in) listed_in->m_mutex.acquire();
    std::memcpy(m_spec, spec.c_str(), spec.size() + 1);
    m_spec_changed = true;
    const bool parsed = parseSpec();
    if (listed_in) listed_in->m_mutex.release();
    return parsed;
}

// Splits m_spec at its comma and empties the queue, because waiting rows were filled for the old
// type letters. When the space is listed, apply holds the receiver's mutex here, so the lock order
// is receiver first, then queue.
bool OSC_Address_Space::parseSpec()
{
    if (!m_spec_changed) return false;
    const char* comma = std::strrchr(m_spec, ',');
    const size_t address_length = comma ? static_cast<size_t>(comma - m_spec) : std::strlen(m_spec);
    std::memcpy(m_address, m_spec, address_length);
    m_address[address_length] = '\0';
    std::strcpy(m_types, comma ? comma + 1 : "");
    m_no_args = m_types[0] == '\0';
    // A message without arguments still takes one slot, so the row arithmetic holds and queue_mesg
    // has a slot 0 to mark.
    const int slots = std::max(1, static_cast<int>(std::strlen(m_types)));

    m_queue_mutex.acquire();
    // Storage is laid out again only when the row width changes; a capacity that grew earlier is
    // kept.
    if (slots != m_slots) {
        m_queue.assign(static_cast<size_t>(capacity()) * static_cast<size_t>(slots), OSC_Arg_Slot{});
        m_current.assign(static_cast<size_t>(slots), OSC_Arg_Slot{});
        m_slots = slots;
    }
    // Swapping with an empty string gives the memory back, which clear() need not do. Free slots
    // must hold no text, because message_bytes counts whatever is in them, even for a slot that
    // then receives an integer.
    for (OSC_Arg_Slot& slot : m_queue) std::string().swap(slot.bytes);
    // Read 0 and write 1 is the empty state: the row after the last one taken is the next to be
    // written.
    m_read.store(0, std::memory_order_release);
    m_write.store(1, std::memory_order_release);
    m_pending_bytes.store(0, std::memory_order_release);
    m_queue_mutex.release();
    m_spec_changed = false;
    return true;
}

bool OSC_Address_Space::matches(const char* address, const char* tags) const
{
    // The incoming address is the pattern and m_address the text it is tried on. The type letters
    // must be equal as a whole: a space for "i" does not take "if".
    return (std::strcmp(address, m_address) == 0 || PatternMatch(address, m_address)) && std::strcmp(tags, m_types) == 0;
}

// --- the queue -------------------------------------------------------------------------

long OSC_Address_Space::message_bytes(int index) const
{
    // Four bytes per slot plus its text: "is" with the string "hello" gives 4 + 4 + 5 = 13.
    // Queuing adds this amount and taking or dropping subtracts it, so the text of a waiting row
    // must not change in between.
    long bytes = 0;
    const OSC_Arg_Slot* slots = &m_queue[static_cast<size_t>(index) * static_cast<size_t>(m_slots)];
    for (int k = 0; k < m_slots; k++) bytes += 4 + static_cast<long>(slots[k].bytes.size());
    return bytes;
}

// The caller holds m_queue_mutex and has made sure that a message is waiting. The bytes are
// subtracted while the slots still hold their text, then the read index moves onto the dropped row
// as if it had been taken.
void OSC_Address_Space::drop_oldest_locked(int capacity)
{
    const int oldest = (m_read.load(std::memory_order_relaxed) + 1) % capacity;
    m_pending_bytes.fetch_sub(message_bytes(oldest), std::memory_order_acq_rel);
    OSC_Arg_Slot* slots = &m_queue[static_cast<size_t>(oldest) * static_cast<size_t>(m_slots)];
    for (int k = 0; k < m_slots; k++) std::string().swap(slots[k].bytes);
    m_read.store(oldest, std::memory_order_release);
}

// Dispatch calls this with the receiver's mutex held, so there is one writer at a time. The reader
// stops short of the write index, which is why that row can be filled without m_queue_mutex.
void OSC_Address_Space::queue_mesg(const OSCMesg* msg)
{
    int capacity = this->capacity();
    int write = m_write.load(std::memory_order_relaxed);
    const int read = m_read.load(std::memory_order_acquire);
    EM_log(RR_LOG_FINE, "OSC address(%s): read: %d write: %d size: %d", m_address, read, write, capacity);
    // The ring counts as full at capacity - 2 waiting messages: with 8 rows, read 0 and write 7,
    // rows 1 to 6 are waiting.
    if ((write + 1) % capacity == read) {
        if (capacity < OSC_QUEUE_MAX) {
            resizeQueue(capacity * 2);
        } else {
            EM_log(RR_LOG_INFO, "OSC_Address_Space(%s): message queue reached max size %d...", m_address, capacity);
            EM_log(RR_LOG_INFO, "...(dropping oldest message %d)", read);
            m_queue_mutex.acquire();
            // The reader may have taken messages meanwhile: the queue is full
            // only while the read index has not moved.
            if (m_read.load(std::memory_order_relaxed) == read) drop_oldest_locked(capacity);
            m_queue_mutex.release();
        }
        // Resizing may have changed both the capacity and the write index.
        capacity = this->capacity();
        write = m_write.load(std::memory_order_relaxed);
    }

    OSC_Arg_Slot* slots = &m_queue[static_cast<size_t>(write) * static_cast<size_t>(m_slots)];
    if (m_no_args) {
        slots[0].kind = OSC_KIND_NONE;
        slots[0].value = 0;
    } else {
        const char* at = msg->args;
        const char* end = msg->payload + msg->length;
        for (int k = 0; k < m_slots; k++) {
            OSC_Arg_Slot& slot = slots[k];
            const char tag = m_types[k];
            const int left = static_cast<int>(end - at);
            const int n = at ? osc_arg_bytes(tag, at, left) : -1;
            slot.kind = OSC_KIND_UNTYPED;
            slot.value = 0;
            if (n < 0) continue; // checked before dispatch; never read past the end
            switch (tag) {
            case 'i': slot.kind = OSC_KIND_INT; slot.value = osc_read_word(at); break;
            // The float's bits are kept in the integer field, 1.0f as 0x3F800000; next_float
            // copies them back.
            case 'f': slot.kind = OSC_KIND_FLOAT; slot.value = osc_read_word(at); break;
            // The copy ends at the NUL, so padding after the text is not stored.
            case 's': slot.kind = OSC_KIND_STRING; slot.bytes.assign(at, strnlen(at, static_cast<size_t>(left))); break;
            case 'b': slot.kind = OSC_KIND_BLOB; slot.bytes.assign(at + 4, static_cast<size_t>(osc_read_word(at))); break;
            default: break; // no value is kept for other letters; their bytes are stepped over
            }
            at += n;
        }
    }
    // The byte limit: the oldest waiting messages make room for this one.
    const long bytes = message_bytes(write);
    if (m_pending_bytes.load(std::memory_order_acquire) + bytes > OSC_QUEUE_MAX_BYTES) {
        if (!m_bytes_capped)
            EM_log(RR_LOG_SYSTEM, "OSC address (%s): waiting messages hold more than %ld bytes; dropping the oldest",
                   m_address, OSC_QUEUE_MAX_BYTES);
        m_bytes_capped = true;
        m_queue_mutex.acquire();
        // Stops when the new message fits or nothing is left to drop, so a single message larger
        // than the limit is still queued, alone.
        while (m_pending_bytes.load(std::memory_order_acquire) + bytes > OSC_QUEUE_MAX_BYTES &&
               (m_read.load(std::memory_order_relaxed) + 1) % capacity != write)
            drop_oldest_locked(capacity);
        m_queue_mutex.release();
    } else if (m_pending_bytes.load(std::memory_order_acquire) + bytes <= OSC_QUEUE_MAX_BYTES / 2) {
        m_bytes_capped = false; // drained: a new flood is announced again
    }
    // Counted before it is published: the reader subtracts these bytes when it takes the message,
    // and the total could otherwise drop too low.
    m_pending_bytes.fetch_add(bytes, std::memory_order_acq_rel);
    // Publishes the message to the reader.
    m_write.store((write + 1) % capacity, std::memory_order_release);
}

// queue_mesg calls this when the ring is full. The mutex keeps next_mesg out while rows move, so
// that it finds storage, indexes and capacity that belong together. A request that does not
// enlarge the queue is ignored.
void OSC_Address_Space::resizeQueue(int new_capacity)
{
    const int old_capacity = capacity();
    if (new_capacity <= old_capacity) return;
    m_queue_mutex.acquire();
    const int read = m_read.load(std::memory_order_relaxed);
    const int write = m_write.load(std::memory_order_relaxed);
    EM_log(RR_LOG_INFO, "OSC_Address (%s) -- buffer full ( r:%d , w:%d, of %d(x%d) ), resizing...", m_address, read,
           write, old_capacity, m_slots);
    const size_t slots = static_cast<size_t>(m_slots);
    std::vector<OSC_Arg_Slot> grown(static_cast<size_t>(new_capacity) * slots);
    auto move_messages = [&](int from, int count, int to) {
        for (size_t k = 0; k < static_cast<size_t>(count) * slots; k++)
            grown[static_cast<size_t>(to) * slots + k] = std::move(m_queue[static_cast<size_t>(from) * slots + k]);
    };
    if (read < write) {
        // The waiting rows do not wrap here, so rows and indexes keep their numbers and the new
        // rows follow at the end.
        move_messages(0, old_capacity, 0);
    } else {
        // The oldest message goes first: read index .. end, then 0 .. read.
        move_messages(read, old_capacity - read, 0);
        move_messages(0, read, old_capacity - read);
        m_read.store(0, std::memory_order_release);
        // With 8 rows, read 5 and write 4, rows 5 to 7 go to 0 to 2 and rows 0 to 4 go to 3 to 7.
        // The write index becomes 4 + 8 - 5 = 7, and rows 1 to 6 are waiting.
        m_write.store(write + old_capacity - read, std::memory_order_release);
    }
    m_queue.swap(grown);
    m_capacity.store(new_capacity, std::memory_order_release);
    m_queue_mutex.release();
}

bool OSC_Address_Space::has_mesg() const
{
    const int capacity = m_capacity.load(std::memory_order_acquire);
    return (m_read.load(std::memory_order_acquire) + 1) % capacity != m_write.load(std::memory_order_acquire);
}

int OSC_Address_Space::pending() const
{
    const int capacity = m_capacity.load(std::memory_order_acquire);
    const int read = m_read.load(std::memory_order_acquire);
    const int write = m_write.load(std::memory_order_acquire);
    // The remainder of a negative number is negative in C++, hence the second step: capacity 8,
    // read 5 and write 2 give -4, then 4, for rows 6, 7, 0 and 1.
    return ((write - read - 1) % capacity + capacity) % capacity;
}

// Returns 1 when a message was taken and 0 when none waits; on 0 the current message and its read
// position stay as they were.
int OSC_Address_Space::next_mesg()
{
    m_queue_mutex.acquire();
    const int capacity = this->capacity();
    int read = m_read.load(std::memory_order_relaxed);
    if ((read + 1) % capacity == m_write.load(std::memory_order_acquire)) {
        m_queue_mutex.release();
        return 0;
    }
    read = (read + 1) % capacity;
    // Must come before the swap below, since it measures the text still in the slots.
    m_pending_bytes.fetch_sub(message_bytes(read), std::memory_order_acq_rel);
    OSC_Arg_Slot* slots = &m_queue[static_cast<size_t>(read) * static_cast<size_t>(m_slots)];
    for (int k = 0; k < m_slots; k++) {
        m_current[k].kind = slots[k].kind;
        m_current[k].value = slots[k].value;
        // The text moves to the current message and the slot keeps nothing,
        // so a drained queue holds no memory for what it once held.
        m_current[k].bytes.swap(slots[k].bytes);
        std::string().swap(slots[k].bytes);
    }
    m_read.store(read, std::memory_order_release);
    m_has_current = true;
    m_cursor = 0;
    m_queue_mutex.release();
    return 1;
}

// --- reading arguments -----------------------------------------------------------------

const OSC_Arg_Slot* OSC_Address_Space::current_arg(const char* wanted, int kind)
{
    if (!m_has_current) {
        EM_log(RR_LOG_SEVERE, "OscEvent: getVal(): nextMsg() must be called before reading data...");
        return nullptr;
    }
    if (m_cursor < 0 || m_cursor >= static_cast<int>(m_current.size())) {
        EM_log(RR_LOG_SEVERE, "OscEvent: read position %d outside message ...", m_cursor);
        return nullptr;
    }
    const OSC_Arg_Slot& slot = m_current[static_cast<size_t>(m_cursor)];
    if (slot.kind != kind) {
        // The name table is indexed by kind; a kind outside the range is shown as its extra last
        // entry.
        const int named = slot.kind >= 0 && slot.kind < OSC_KIND_COUNT ? slot.kind : OSC_KIND_COUNT;
        EM_log(RR_LOG_SEVERE, "OscEvent: error -> message type %s != request type %s", osc_typename_strings[named],
               wanted);
        return nullptr;
    }
    // The position advances only on success, so after a type mismatch the same argument can be
    // read again with the right call.
    m_cursor++;
    return &slot;
}

int32_t OSC_Address_Space::next_int()
{
    const OSC_Arg_Slot* slot = current_arg("integer", OSC_KIND_INT);
    // A failed read also gives 0, so the log is what tells it from a real zero.
    return slot ? slot->value : 0;
}

float OSC_Address_Space::next_float()
{
    const OSC_Arg_Slot* slot = current_arg("float", OSC_KIND_FLOAT);
    if (!slot) return 0.0f;
    float value;
    std::memcpy(&value, &slot->value, sizeof value);
    return value;
}

// The text belongs to the current message: the pointer holds until next_mesg takes another one,
// the spec changes or the space is destroyed. Null means that the read failed.
const char* OSC_Address_Space::next_string()
{
    const OSC_Arg_Slot* slot = current_arg("string", OSC_KIND_STRING);
    return slot ? slot->bytes.c_str() : nullptr;
}
