// Open Sound Control 1.0 for engine programs: the packet writer and its
// transmitter, the datagram reader, address patterns, and the address
// spaces in which received messages wait for the program.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "util_opsc_udp.h"
#include "util_thread.h"

struct Ruru_Event;
class OSC_Receiver;

// --- writing -------------------------------------------------------------------------

constexpr int OSC_WRITE_BUFFER = 2048;
constexpr int MAX_BUNDLE_NESTING = 32;
// Address, NUL, ',', type letters and NUL of one started message.
constexpr int OSC_START_SCRATCH = 512;

struct OSCTimeTag {
    uint32_t seconds;
    uint32_t fraction;
};
// The time tag that means "immediately": seconds 0, fraction 1.
OSCTimeTag OSCTT_Immediately();

// Writer error codes; the text of the last one is in OSC_errorMessage.
enum {
    OSC_OK = 0,
    OSC_BUFFER_OVERFLOW = 1,
    OSC_NESTED_TOO_DEEP = 2,
    OSC_BUNDLE_IN_ONE_MESSAGE = 3,
    OSC_BUNDLE_WHEN_DONE = 4,
    OSC_NO_BUNDLE_OPEN = 5,
    OSC_ADDRESS_IN_ONE_MESSAGE = 7,
    OSC_ADDRESS_WHEN_DONE = 8,
    OSC_TYPE_MISMATCH = 9,
};
extern const char* OSC_errorMessage;

// Writer states.
enum {
    OSC_STATE_EMPTY = 0,
    OSC_STATE_ONE_MESSAGE = 1,
    OSC_STATE_IN_BUNDLE = 2,
    OSC_STATE_MESSAGE_IN_BUNDLE = 3,
    OSC_STATE_DONE = 4,
};

// One packet being written into a caller's buffer.
struct OSCbuf_struct {
    char* buffer;
    int size;
    char* bufptr;
    int state;
    char* thisMsgSize;                       // size word in front of the message being written
    char* prevCounts[MAX_BUNDLE_NESTING];    // size word of each open bundle, by depth
    int bundleDepth;                         // open bundles, 0 to MAX_BUNDLE_NESTING - 1
    char* typeStringPtr;                     // next declared type letter, or null
    int gettingFirstUntypedArg;
};

void OSC_initBuffer(OSCbuf_struct* buf, int size, char* storage);
void OSC_resetBuffer(OSCbuf_struct* buf);
int OSC_openBundle(OSCbuf_struct* buf, OSCTimeTag tt);
int OSC_closeBundle(OSCbuf_struct* buf);
int OSC_writeAddress(OSCbuf_struct* buf, const char* address);
int OSC_writeAddressAndTypes(OSCbuf_struct* buf, const char* address, const char* types);
int OSC_writeIntArg(OSCbuf_struct* buf, int32_t arg);
int OSC_writeFloatArg(OSCbuf_struct* buf, float arg);
int OSC_writeStringArg(OSCbuf_struct* buf, const char* arg);
inline int OSC_packetSize(const OSCbuf_struct* buf) { return static_cast<int>(buf->bufptr - buf->buffer); }
// Bytes an OSC string of `length` characters takes: with its NUL, raised
// to a multiple of four.
inline int OSC_effectiveStringLength(size_t length) { return static_cast<int>((length + 4) & ~static_cast<size_t>(3)); }

// The packet writer of one OscSend: packets leave as soon as they are
// complete, unless held.
class OSC_Transmitter {
public:
    OSC_Transmitter();
    virtual ~OSC_Transmitter();
    OSC_Transmitter(const OSC_Transmitter&) = delete;
    OSC_Transmitter& operator=(const OSC_Transmitter&) = delete;

    void setHost(const char* host, int port);
    void holdMessage(bool on) { m_hold = on; }
    void startMessage(const char* address, const char* args);
    void startMessage(const char* spec);
    void addInt(int32_t value);
    void addFloat(float value);
    void addString(const char* value);
    void openBundle(OSCTimeTag tt);
    void closeBundle();
    // Sends the packet when it is complete and not held.
    void tryMessage();
    // Sends whatever the buffer holds.
    void kickMessage();

    const OSCbuf_struct& packet() const { return m_osc; }

private:
    void send_and_reset();
    // After a write that does not fit: the message being written is taken
    // out whole (the packet as it was before its start) with a line, and
    // the arguments it still declared are swallowed as they come, so the
    // next message starts afresh.
    void drop_message(const char* declared_after);
    // Swallows one argument of a dropped message; false when none is left.
    bool swallow_argument();
    // The packet as it stood before the message being written.
    void mark_message_start(const char* address);

    char m_buffer[OSC_WRITE_BUFFER];
    OSCbuf_struct m_osc;
    OSCbuf_struct m_before_message;
    std::string m_message_address;
    int m_swallow = 0; // arguments of a dropped message still to come
    UDP_Transmitter* m_out;
    bool m_hold = false;
};

// --- reading -------------------------------------------------------------------------

constexpr int OSC_READ_BUFFER = 8192;

// The message being dispatched: pointers into the receiver's payload copy.
struct OSCMesg {
    char* address = nullptr;
    char* typeTags = nullptr; // the ',' that starts the tags, or null
    char* args = nullptr;
    char* payload = nullptr;  // OSC_READ_BUFFER bytes, made at the first message
    int length = 0;
};

// Why a datagram cannot be read safely, or null when every size word,
// string, blob and bundle in it stays inside its bytes.
const char* OSC_checkPacket(const char* data, int length);

// OSC 1.0 address patterns, matched against the whole address ('*', '?'
// and the lists also match '/'). Time and space are polynomial in the
// lengths; a faulty pattern prints its line once and does not match.
bool PatternMatch(const char* pattern, const char* test);

// --- address spaces ------------------------------------------------------------------

constexpr int OSC_SPEC_MAX = 512;
constexpr int OSC_QUEUE_START = 512;
constexpr int OSC_QUEUE_MAX = 32768;
// Bytes the messages waiting in one address space may hold (their values
// and the text of their strings and blobs): any host that reaches the port
// can fill a queue, so past this the oldest waiting messages are dropped.
constexpr long OSC_QUEUE_MAX_BYTES = 4L << 20;

enum {
    OSC_KIND_UNTYPED = 0,
    OSC_KIND_NONE = 1,
    OSC_KIND_INT = 2,
    OSC_KIND_FLOAT = 3,
    OSC_KIND_STRING = 4,
    OSC_KIND_BLOB = 5,
    OSC_KIND_COUNT = 6,
};
extern const char* const osc_typename_strings[OSC_KIND_COUNT + 1];

struct OSC_Arg_Slot {
    int kind = OSC_KIND_UNTYPED;
    int32_t value = 0;    // the integer, or the float's bits
    std::string bytes;    // a string's text or a blob's bytes, reused
};

// One subscription: an address with its type tags, the queue of messages
// received for it and the message the program reads. One writer (the
// listener thread) and one reader (the audio thread).
class OSC_Address_Space {
public:
    OSC_Address_Space();
    explicit OSC_Address_Space(const char* spec);
    OSC_Address_Space(const char* address, const char* type);
    // Leaves its receiver's list first, so no dispatch reaches it after.
    virtual ~OSC_Address_Space();
    OSC_Address_Space(const OSC_Address_Space&) = delete;
    OSC_Address_Space& operator=(const OSC_Address_Space&) = delete;

    // A spec is an address and type letters after the first ',' or ' '.
    // False (after a line on standard error) when it is too long; the
    // spec in force then stays.
    bool setSpec(const char* spec);
    bool setSpec(const char* address, const char* type);

    void queue_mesg(const OSCMesg* msg);
    void resizeQueue(int capacity);
    bool has_mesg() const;
    int next_mesg();
    int32_t next_int();
    float next_float();
    const char* next_string(); // null when there is no text to give

    bool matches(const char* address, const char* tags) const;

    const char* address() const { return m_address; }
    const char* types() const { return m_types; }
    const char* spec() const { return m_spec; }
    int capacity() const { return m_capacity.load(std::memory_order_relaxed); }
    int pending() const;
    // Bytes held by the waiting messages (see OSC_QUEUE_MAX_BYTES).
    long pending_bytes() const { return m_pending_bytes.load(std::memory_order_acquire); }

    Ruru_Event* event_object = nullptr; // what dispatch wakes; not counted
    OSC_Receiver* owner = nullptr;      // the receiver whose list holds it

private:
    bool parseSpec();
    const OSC_Arg_Slot* current_arg(const char* wanted, int kind);
    bool apply(const std::string& joined);
    // Bytes the message at queue index `index` holds.
    long message_bytes(int index) const;
    // Drops the oldest waiting message and frees what it held; under the
    // queue mutex.
    void drop_oldest_locked(int capacity);

    XMutex m_queue_mutex;
    char m_spec[OSC_SPEC_MAX] = {};
    bool m_spec_changed = false;
    char m_address[OSC_SPEC_MAX] = {};
    char m_types[OSC_SPEC_MAX] = {};
    std::vector<OSC_Arg_Slot> m_queue;
    std::vector<OSC_Arg_Slot> m_current;
    std::atomic<int> m_read{0};
    std::atomic<int> m_write{1};
    std::atomic<int> m_capacity{OSC_QUEUE_START};
    std::atomic<long> m_pending_bytes{0};
    bool m_bytes_capped = false; // the writer has said the byte limit was reached
    int m_cursor = 0;
    bool m_has_current = false;
    int m_slots = 0;
    bool m_no_args = false;
};

// The reader of one OscRecv: subscribed to at most one port, it dispatches
// every message it reads to its address spaces.
class OSC_Receiver : private UDP_Subscriber {
public:
    OSC_Receiver();
    ~OSC_Receiver() override;
    OSC_Receiver(const OSC_Receiver&) = delete;
    OSC_Receiver& operator=(const OSC_Receiver&) = delete;

    int& port() override { return m_port; }
    void onReceive(char* data, int length) override;

    void bind_to_port(int port) { m_chosen_port = port; }
    int chosen_port() const { return m_chosen_port; }
    bool listen(int port);
    bool listen();
    void stopListening();

    // Reads one datagram: a malformed one is dropped whole with a log line.
    void handle_mesg(const char* data, int length);

    void add_address(OSC_Address_Space* space);
    void remove_address(OSC_Address_Space* space);
    // A new address space of this receiver; `event` is what dispatch wakes,
    // set before the listener can see the space.
    OSC_Address_Space* new_event(const char* spec, Ruru_Event* event = nullptr);
    OSC_Address_Space* new_event(const char* address, const char* type, Ruru_Event* event = nullptr);
    int address_count() const { return static_cast<int>(m_spaces.size()); }

private:
    friend class OSC_Address_Space;
    void handle_bundle(const char* data, int length);
    void dispatch_message(const char* data, int length);
    void remove_locked(OSC_Address_Space* space);

    int m_port = -1;
    int m_chosen_port = -1;
    XMutex m_mutex; // guards the list of address spaces
    OSCMesg m_msg;
    std::vector<OSC_Address_Space*> m_spaces;
};
