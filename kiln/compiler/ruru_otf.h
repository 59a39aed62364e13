// On-the-fly commands: the 536-byte command record, the client that sends a
// command-line style command to a running engine over TCP, and the receiver
// that turns a record into a control message for the machine (compiling the
// source first for add and replace).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "ruru_def.h"

struct Ruru_VM;
struct Ruru_VM_Code;
struct rr_socket_;
class Ruru_Compiler;

constexpr size_t NET_BUFFER_SIZE = 512;
constexpr uint32_t NET_MSG_MARKER = 0x8C8CC8C8u;
// `remaining` of a header record with no file data, and of a chunk after a
// read error.
constexpr uint32_t NET_NO_DATA = 0xFFFFFFFFu;

// One command record. The six words travel in network byte order; `text` is
// never swapped. Every record is sent whole.
struct Net_Msg {
    uint32_t marker;       // NET_MSG_MARKER in every record written
    uint32_t command;      // MSG_TYPE_* code
    uint32_t argument;     // shred id (remove, replace), exit code (kill); nonzero for success in a reply
    uint32_t remaining;    // header: file size; chunk: bytes still to come after it
    uint32_t read_count;   // chunk: bytes read from the file
    uint32_t chunk_length; // chunk: bytes of `text` that carry file data
    char text[NET_BUFFER_SIZE]; // header: "file:arg:arg"; chunk: file data; reply: "...:reason"
};
static_assert(sizeof(Net_Msg) == 536, "the command record is a wire format");

// Swap the six words between host and network byte order.
void otf_hton(Net_Msg* msg);
void otf_ntoh(Net_Msg* msg);

// --- client ----------------------------------------------------------------------

// Log level of the client's "connecting to ..." line.
extern t_RRINT g_otf_log;
// Set by the client: a broken pipe then detaches the engine's resources.
extern volatile bool g_sigpipe_mode;

// Opens the command connection with a 2-second send time-out; null (with a
// line on standard error) when no connection could be made.
rr_socket_* otf_send_connect(const char* host, int port);
// Sends `msg` (fields in host order) as one record in network order; true
// when the whole record went out.
bool otf_send_record(rr_socket_* sock, const Net_Msg& msg);
// Sends the header record and the chunks of one "file:arg:arg" argument.
// The file is parsed first and skipped when it does not parse. `msg` holds
// the command and argument; `op` names the operation in messages. Nonzero
// on success.
int otf_send_file(const char* filename_args, Net_Msg& msg, const char* op, rr_socket_* sock);
// Reads the command at argv[index] (and the arguments it takes, leaving
// index on the last one used), sends it to host:port and waits up to 2 s
// for the reply. Returns 1 when a command was sent, 0 otherwise;
// *is_otf tells whether argv[index] was a command at all. *answered, when
// given, tells whether a sent command had the other side's success reply
// (false after a refusal or a reply that never came).
int otf_send_cmd(int argc, const char* const argv[], int& index, const char* host, int port, int* is_otf,
                 bool* answered = nullptr);

// --- receiver --------------------------------------------------------------------

// Compiles one unit for the receiver: `filename` names it and is opened by
// name when `fd` is null; `fd` is an open file holding its source. Returns
// the top-level code with one count held for the caller, or null when the
// compile failed (the compiler has reported why).
typedef Ruru_VM_Code* (*otf_compile_fn)(Ruru_Compiler* compiler, const char* filename, FILE* fd);
// The compile the receiver uses. The compiler driver installs its own; the
// stand-in refuses every unit.
extern otf_compile_fn g_otf_compile;

// Receives chunk records from `sock` into a new temporary file until the
// last chunk; the open file, or null when a record was short, malformed or
// marked as a failed read on the sending side.
FILE* recv_file(rr_socket_* sock);
// Executes one received record (fields in host order; `text` is cut to 511
// characters). With `immediate` the message is applied now and its result
// returned (call it on the machine's thread); otherwise it is queued and 1
// returned. The socket carries the file data of add and replace; it may be
// null when no data follows. 0 on failure, reported on standard error.
t_RRUINT otf_process_msg(Ruru_VM* vm, Ruru_Compiler* compiler, Net_Msg* msg, bool immediate, rr_socket_* sock);
