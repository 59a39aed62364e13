// The OSC packet writer: messages and bundles written into a fixed buffer
// with their type tags checked, and the transmitter that sends each packet
// as soon as it is complete.
#include <cstdio>
#include <cstring>
#include <string>

#include "TQLog.h"
#include "ruru_errmsg.h"
#include "util_opsc.h"

// Holds the text of the latest failure. A successful call does not clear it, so it means something
// only right after a nonzero return code.
const char* OSC_errorMessage = "";

// The OSC standard reserves this time tag, all zero bits but the last, for "immediately".
OSCTimeTag OSCTT_Immediately() { return OSCTimeTag{0, 1}; }

namespace {

int fail(int code, const char* text)
{
    OSC_errorMessage = text;
    return code;
}

// put_word, put_string and reserve_size write without any check of their own, so a writer must
// compare its whole need with this before calling them.
int free_bytes(const OSCbuf_struct* buf) { return buf->size - OSC_packetSize(buf); }

// OSC words are big-endian. Shifting gives that order on any host: 440 is 0x000001B8 and is stored
// as 00 00 01 B8.
void write_word(char* at, uint32_t value)
{
    at[0] = static_cast<char>(value >> 24);
    at[1] = static_cast<char>(value >> 16);
    at[2] = static_cast<char>(value >> 8);
    at[3] = static_cast<char>(value);
}

void put_word(OSCbuf_struct* buf, uint32_t value)
{
    write_word(buf->bufptr, value);
    buf->bufptr += 4;
}

// The text with its NUL and NULs up to the next multiple of four.
void put_string(OSCbuf_struct* buf, const char* text)
{
    const size_t length = std::strlen(text);
    // The encoded length counts at least one NUL: "#bundle" has 7 characters and takes 8 bytes,
    // while a text of 4 characters also takes 8.
    const int encoded = OSC_effectiveStringLength(length);
    std::memcpy(buf->bufptr, text, length);
    std::memset(buf->bufptr + length, 0, static_cast<size_t>(encoded) - length);
    buf->bufptr += encoded;
}

// A size word gets the bytes written after it, not counting itself.
void patch_size(OSCbuf_struct* buf, char* word)
{
    // With the size word at offset 16 and the cursor at offset 40, the stored size is 40 - 16 - 4
    // = 20.
    write_word(word, static_cast<uint32_t>(buf->bufptr - word - 4));
}

// Reserves a size word, filled with `fill` until it is patched.
char* reserve_size(OSCbuf_struct* buf, unsigned char fill)
{
    char* word = buf->bufptr;
    std::memset(word, fill, 4);
    buf->bufptr += 4;
    return word;
}

int check_end(OSCbuf_struct* buf)
{
    // A null tag pointer means the message declared no types, so there is nothing to hold it to.
    // Otherwise the pointer must have reached the NUL that ends the tags, or declared arguments
    // are still unwritten.
    if (buf->typeStringPtr && *buf->typeStringPtr != '\0')
        return fail(OSC_TYPE_MISMATCH, "According to the type tag I expected more arguments.");
    return OSC_OK;
}

// Checks the declared letter under the cursor without moving it.
int peek_type(OSCbuf_struct* buf, char letter)
{
    if (!buf->typeStringPtr) return OSC_OK;
    if (*buf->typeStringPtr == '\0')
        return fail(OSC_TYPE_MISMATCH, "According to the type tag I didn't expect any more arguments.");
    if (*buf->typeStringPtr != letter) {
        TQ_out(true, "* Expected %c, string now %s\n", letter, buf->typeStringPtr);
        return fail(OSC_TYPE_MISMATCH, "According to the type tag I expected an argument of a different type.");
    }
    return OSC_OK;
}

void advance_type(OSCbuf_struct* buf)
{
    if (buf->typeStringPtr) buf->typeStringPtr++;
}

int write_word_arg(OSCbuf_struct* buf, char letter, uint32_t bits)
{
    // Both checks run before anything moves, so a failed argument leaves the cursor and the
    // expected letter as they were. Space is checked first, so a full buffer reports overflow even
    // when the type is wrong too.
    if (free_bytes(buf) < 4) return fail(OSC_BUFFER_OVERFLOW, "buffer overflow");
    if (int r = peek_type(buf, letter)) return r;
    advance_type(buf);
    put_word(buf, bits);
    buf->gettingFirstUntypedArg = 0;
    return OSC_OK;
}

} // namespace

// The storage is borrowed: it must outlive the buffer struct and hold at least `size` bytes.
void OSC_initBuffer(OSCbuf_struct* buf, int size, char* storage)
{
    buf->buffer = storage;
    buf->size = size;
    OSC_resetBuffer(buf);
}

// Only the cursor and the bookkeeping go back to the start. The old bytes stay in the storage and
// are overwritten by the next packet.
void OSC_resetBuffer(OSCbuf_struct* buf)
{
    buf->bufptr = buf->buffer;
    buf->state = OSC_STATE_EMPTY;
    buf->thisMsgSize = nullptr;
    for (char*& word : buf->prevCounts) word = nullptr;
    buf->bundleDepth = 0;
    buf->typeStringPtr = nullptr;
    buf->gettingFirstUntypedArg = 0;
}

int OSC_openBundle(OSCbuf_struct* buf, OSCTimeTag tt)
{
    if (buf->state == OSC_STATE_ONE_MESSAGE)
        return fail(OSC_BUNDLE_IN_ONE_MESSAGE, "Can't open a bundle in a one-message packet");
    if (buf->state == OSC_STATE_DONE) return fail(OSC_BUNDLE_WHEN_DONE, "This packet is finished; can't open a new bundle");
    // The size word of a nested bundle is kept at index bundleDepth + 1, so this limit keeps the
    // highest index used at MAX_BUNDLE_NESTING - 1.
    if (buf->bundleDepth >= MAX_BUNDLE_NESTING - 1)
        return fail(OSC_NESTED_TOO_DEEP, "Bundles nested too deeply; change MAX_BUNDLE_NESTING in OpenSoundControl");
    if (int r = check_end(buf)) return r;
    const bool outermost = buf->state == OSC_STATE_EMPTY;
    // "#bundle" with its NUL takes 8 bytes and the time tag 8 more. A nested bundle also needs 4
    // for its size word.
    if (free_bytes(buf) < (outermost ? 16 : 20)) return fail(OSC_BUFFER_OVERFLOW, "buffer overflow");

    // The message before a nested bundle ends here. Its size has to be patched before reserve_size
    // moves the cursor, or it would count the bundle's size word as its own.
    if (buf->state == OSC_STATE_MESSAGE_IN_BUNDLE) patch_size(buf, buf->thisMsgSize);
    if (!outermost) buf->prevCounts[buf->bundleDepth + 1] = reserve_size(buf, 0xAA);
    put_string(buf, "#bundle");
    put_word(buf, tt.seconds);
    put_word(buf, tt.fraction);
    buf->bundleDepth++;
    buf->state = OSC_STATE_IN_BUNDLE;
    buf->typeStringPtr = nullptr;
    buf->gettingFirstUntypedArg = 0;
    return OSC_OK;
}

int OSC_closeBundle(OSCbuf_struct* buf)
{
    if (buf->bundleDepth == 0) return fail(OSC_NO_BUNDLE_OPEN, "Can't close bundle; no bundle is open!");
    if (int r = check_end(buf)) return r;
    if (buf->state == OSC_STATE_MESSAGE_IN_BUNDLE) patch_size(buf, buf->thisMsgSize);
    // The outermost bundle has no size word, since the datagram's length gives its size. Closing
    // it finishes the packet.
    if (buf->bundleDepth == 1) {
        buf->state = OSC_STATE_DONE;
    } else {
        // For an empty inner bundle the cursor stands 20 bytes past the word, so the size written
        // is 16.
        patch_size(buf, buf->prevCounts[buf->bundleDepth]);
        buf->state = OSC_STATE_IN_BUNDLE;
    }
    buf->bundleDepth--;
    buf->typeStringPtr = nullptr;
    buf->gettingFirstUntypedArg = 0;
    return OSC_OK;
}

int OSC_writeAddress(OSCbuf_struct* buf, const char* address)
{
    if (buf->state == OSC_STATE_ONE_MESSAGE)
        return fail(OSC_ADDRESS_IN_ONE_MESSAGE, "This packet is not a bundle, so you can't write another address");
    if (buf->state == OSC_STATE_DONE)
        return fail(OSC_ADDRESS_WHEN_DONE, "This packet is finished; can't write another address");
    if (int r = check_end(buf)) return r;
    const int encoded = OSC_effectiveStringLength(std::strlen(address));
    // A message alone in its packet carries no size word. Inside a bundle each one is preceded by
    // its size, hence the 4 extra bytes in the other branch.
    if (buf->state == OSC_STATE_EMPTY) {
        if (free_bytes(buf) < encoded) return fail(OSC_BUFFER_OVERFLOW, "buffer overflow");
        buf->state = OSC_STATE_ONE_MESSAGE;
    } else {
        if (free_bytes(buf) < encoded + 4) return fail(OSC_BUFFER_OVERFLOW, "buffer overflow");
        // As in OSC_openBundle, the previous message is closed before the new size word is
        // reserved.
        if (buf->state == OSC_STATE_MESSAGE_IN_BUNDLE) patch_size(buf, buf->thisMsgSize);
        buf->thisMsgSize = reserve_size(buf, 0xBB);
        buf->state = OSC_STATE_MESSAGE_IN_BUNDLE;
    }
    put_string(buf, address);
    buf->typeStringPtr = nullptr;
    // Tells OSC_writeStringArg that the next bytes stand where a reader looks for type tags.
    buf->gettingFirstUntypedArg = 1;
    return OSC_OK;
}

int OSC_writeAddressAndTypes(OSCbuf_struct* buf, const char* address, const char* types)
{
    if (int r = check_end(buf)) return r;
    if (int r = OSC_writeAddress(buf, address)) return r;
    // When the tags do not fit, the address is already in the packet. The caller has to undo it,
    // as startMessage does by restoring its saved state through drop_message.
    if (free_bytes(buf) < OSC_effectiveStringLength(std::strlen(types)))
        return fail(OSC_BUFFER_OVERFLOW, "buffer overflow");
    char* tags = buf->bufptr;
    put_string(buf, types);
    // The tag cursor reads the tags inside the packet itself, past the leading comma. For ",if" it
    // points at 'i', then 'f', then the NUL that check_end looks for.
    buf->typeStringPtr = tags + 1;
    buf->gettingFirstUntypedArg = 0;
    return OSC_OK;
}

int OSC_writeIntArg(OSCbuf_struct* buf, int32_t arg) { return write_word_arg(buf, 'i', static_cast<uint32_t>(arg)); }

int OSC_writeFloatArg(OSCbuf_struct* buf, float arg)
{
    uint32_t bits;
    // The float's bits are copied unchanged, so 1.0f goes out as the word 0x3F800000.
    std::memcpy(&bits, &arg, sizeof bits);
    return write_word_arg(buf, 'f', bits);
}

int OSC_writeStringArg(OSCbuf_struct* buf, const char* arg)
{
    if (int r = peek_type(buf, 's')) return r;
    // Right after an address without tags, a string that begins with ','
    // would read as a type tag string: it gets one more ',' in front.
    const bool guard = buf->gettingFirstUntypedArg && arg[0] == ',';
    const size_t length = std::strlen(arg) + (guard ? 1 : 0);
    // The fit is checked before the cursor moves: a failed add leaves the
    // packet as it was.
    if (free_bytes(buf) < OSC_effectiveStringLength(length)) return fail(OSC_BUFFER_OVERFLOW, "buffer overflow");
    advance_type(buf);
    if (guard) {
        *buf->bufptr = ',';
        // `length` includes the added comma, so `rest` is the argument's own length. For ",x"
        // length is 3, rest is 2, and ",,x" with one NUL fills 4 bytes.
        const size_t rest = length - 1;
        const int encoded = OSC_effectiveStringLength(length);
        std::memcpy(buf->bufptr + 1, arg, rest);
        std::memset(buf->bufptr + length, 0, static_cast<size_t>(encoded) - length);
        buf->bufptr += encoded;
    } else {
        put_string(buf, arg);
    }
    buf->gettingFirstUntypedArg = 0;
    return OSC_OK;
}

// --- the transmitter -----------------------------------------------------------------

OSC_Transmitter::OSC_Transmitter() : m_out(new UDP_Transmitter)
{
    std::memset(m_buffer, 0, sizeof m_buffer);
    OSC_initBuffer(&m_osc, OSC_WRITE_BUFFER, m_buffer);
    // A plain copy of the struct serves as the rollback point. It shares m_buffer, so restoring it
    // moves the cursor back without touching bytes, and later writes cover what was dropped.
    m_before_message = m_osc;
}

OSC_Transmitter::~OSC_Transmitter() { delete m_out; }

void OSC_Transmitter::setHost(const char* host, int port) { m_out->set_host(host, port); }

namespace {

// Letters of an argument text: every character but ',' and ' '.
void append_letters(std::string& out, const char* text)
{
    for (const char* c = text; *c; ++c)
        if (*c != ',' && *c != ' ') out += *c;
}

void print_write_error(int code)
{
    EM_printf("[ruru](via OSC): error writing packet: %d %s\n", code, OSC_errorMessage);
}

} // namespace

void OSC_Transmitter::mark_message_start(const char* address)
{
    m_swallow = 0;
    // The copy must be taken before the address is written. Inside a bundle it still names the
    // previous message's size word, which is patched again when the next message or the bundle's
    // end comes.
    m_before_message = m_osc;
    m_message_address = address;
}

// `declared_after` points at the tags of the arguments the caller has yet to add. Their count goes
// into m_swallow so that those adds do not land in the packet as strays; null means no tags, so
// none are awaited.
void OSC_Transmitter::drop_message(const char* declared_after)
{
    m_swallow = declared_after ? static_cast<int>(std::strlen(declared_after)) : 0;
    m_osc = m_before_message;
    EM_printf("[ruru](via OSC): message '%s' dropped whole: it does not fit in the %d-byte packet\n",
              m_message_address.c_str(), OSC_WRITE_BUFFER);
}

bool OSC_Transmitter::swallow_argument()
{
    if (m_swallow == 0) return false;
    m_swallow--;
    return true;
}

void OSC_Transmitter::startMessage(const char* address, const char* args)
{
    std::string types = ",";
    append_letters(types, args ? args : "");
    mark_message_start(address);
    // Counts the address and the tags with one NUL each, without padding.
    const size_t whole = std::strlen(address) + 1 + types.size() + 1;
    if (whole > static_cast<size_t>(OSC_START_SCRATCH)) {
        EM_printf("[ruru](via OSC): startMsg: address and types take %zu bytes, more than %d; not started\n", whole,
                  OSC_START_SCRATCH);
        // The leading comma is not an argument: ",iff" has size 4 and leaves 3 adds to swallow.
        m_swallow = static_cast<int>(types.size()) - 1;
    } else if (OSC_writeAddressAndTypes(&m_osc, address, types.c_str()) == OSC_BUFFER_OVERFLOW) {
        drop_message(types.c_str() + 1);
    }
    // A message without arguments is already complete and goes out here. After a drop outside a
    // bundle the state is empty again, so nothing is sent.
    tryMessage();
}

void OSC_Transmitter::startMessage(const char* spec)
{
    // The address ends at the first comma or space, and one separator is skipped. "/a/b, f i"
    // gives the address "/a/b" and, once the spaces are removed, the tags ",fi".
    const size_t cut = std::strcspn(spec, ", ");
    const std::string address(spec, cut);
    startMessage(address.c_str(), spec[cut] ? spec + cut + 1 : "");
}

void OSC_Transmitter::addInt(int32_t value)
{
    if (swallow_argument()) return;
    if (int r = OSC_writeIntArg(&m_osc, value)) {
        print_write_error(r);
        // The failed write did not move the tag cursor. If "iff" overflows at its first f, the
        // cursor is on that f and + 1 leaves one more argument to swallow.
        if (r == OSC_BUFFER_OVERFLOW) drop_message(m_osc.typeStringPtr ? m_osc.typeStringPtr + 1 : nullptr);
    }
    tryMessage();
}

void OSC_Transmitter::addFloat(float value)
{
    if (swallow_argument()) return;
    if (int r = OSC_writeFloatArg(&m_osc, value)) {
        print_write_error(r);
        if (r == OSC_BUFFER_OVERFLOW) drop_message(m_osc.typeStringPtr ? m_osc.typeStringPtr + 1 : nullptr);
    }
    tryMessage();
}

void OSC_Transmitter::addString(const char* value)
{
    if (swallow_argument()) return;
    if (int r = OSC_writeStringArg(&m_osc, value ? value : "")) {
        print_write_error(r);
        if (r == OSC_BUFFER_OVERFLOW) drop_message(m_osc.typeStringPtr ? m_osc.typeStringPtr + 1 : nullptr);
    }
    tryMessage();
}

void OSC_Transmitter::openBundle(OSCTimeTag tt)
{
    m_swallow = 0;
    // Moving the rollback point past the bundle header keeps a later drop from removing the header
    // as well. A failed open leaves the point alone.
    if (OSC_openBundle(&m_osc, tt) == OSC_OK) m_before_message = m_osc;
}

void OSC_Transmitter::closeBundle()
{
    m_swallow = 0;
    if (OSC_closeBundle(&m_osc) == OSC_OK) m_before_message = m_osc;
    tryMessage();
}

void OSC_Transmitter::tryMessage()
{
    // While m_hold is set, a complete packet stays in the buffer; kickMessage sends regardless of
    // it.
    if (m_hold) return;
    if (m_osc.typeStringPtr && *m_osc.typeStringPtr != '\0') {
        OSC_errorMessage = "According to the type tag I expected more arguments.";
        return;
    }
    // Inside an open bundle neither state applies, so its messages wait until closeBundle closes
    // the outermost one.
    if (m_osc.state == OSC_STATE_ONE_MESSAGE || m_osc.state == OSC_STATE_DONE) send_and_reset();
}

void OSC_Transmitter::kickMessage()
{
    m_swallow = 0;
    if (m_osc.state != OSC_STATE_ONE_MESSAGE && m_osc.state != OSC_STATE_DONE)
        EM_printf("[ruru](via OSC): error -> sending incomplete packet!\n");
    send_and_reset();
}

void OSC_Transmitter::send_and_reset()
{
    // The result of the send is not looked at: the packet is discarded whether or not it went out.
    m_out->send(m_buffer, OSC_packetSize(&m_osc));
    OSC_resetBuffer(&m_osc);
    // Without this a later drop would bring back the state of the packet just sent.
    m_before_message = m_osc;
}
