// The on-the-fly client: one command per connection, its records, the
// closing record and one reply.
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "ruru_errmsg.h"
#include "ruru_otf.h"
#include "ruru_parse.h"
#include "ruru_vm.h"
#include "util_network.h"
#include "util_string.h"

// The host start-up owns these settings; these definitions give them their
// defaults in programs that use the client without it.
__attribute__((weak)) t_RRINT g_otf_log = 5;
__attribute__((weak)) volatile bool g_sigpipe_mode = false;

namespace {

// Bounds both the sends, set in otf_send_connect, and the wait for the reply, set in
// finish_command.
constexpr long OTF_TIMEOUT_SECONDS = 2;

// Opens a source file and checks that it parses; the open file (rewound),
// or null after a message naming `op`.
FILE* open_parsed(const std::string& filename, const char* op)
{
    // A writable copy is needed because open_cat_rr may append ".rr" in place: "foo" can come back
    // as "foo.rr", and the parse must then be given the name that was really opened. A name that
    // does not fit with its terminator leaves `fd` null and is reported as a file that cannot be
    // opened.
    char path[rr_path_max];
    FILE* fd = nullptr;
    if (filename.size() < sizeof path) {
        std::memcpy(path, filename.c_str(), filename.size() + 1);
        fd = open_cat_rr(path, sizeof path);
    }
    if (!fd) {
        EM_printf("[ruru]: cannot open file '%s' for [%s]...\n", filename.c_str(), op);
        return nullptr;
    }
    // ruru_parse closes only files it opened itself, so `fd` stays open here whatever the result.
    // The tree it leaves in g_program is dropped at once: the parse is only a check, and what gets
    // sent is the source text.
    bool parsed = ruru_parse(path, fd) != 0;
    delete_program(g_program);
    g_program = nullptr;
    if (!parsed) {
        EM_printf("[ruru]: skipping file '%s' for [%s]...\n", filename.c_str(), op);
        std::fclose(fd);
        return nullptr;
    }
    return fd;
}

// Measures by seeking to the end, then rewinds so that the first read in otf_send_file starts at
// byte 0. When ftell fails the size counts as 0, and the header then announces no data.
long file_size(FILE* fd)
{
    std::fseek(fd, 0, SEEK_END);
    long size = std::ftell(fd);
    std::rewind(fd);
    return size < 0 ? 0 : size;
}

// A negative number wraps to its unsigned form, so "-1" travels as 4294967295. Text with no
// leading number gives 0.
uint32_t int_argument(const char* text) { return static_cast<uint32_t>(std::atoi(text)); }

// `msg` is reused from the command, so the words and text left by its last header or chunk are
// cleared first. The marker and the argument stay as they were.
void send_done(rr_socket_* sock, Net_Msg& msg)
{
    msg.command = MSG_TYPE_DONE;
    msg.remaining = msg.read_count = msg.chunk_length = 0;
    std::memset(msg.text, 0, sizeof msg.text);
    otf_send_record(sock, msg);
}

// Sends the closing record, waits for the reply and reports it; true when
// the other side answered with success.
bool finish_command(rr_socket_* sock, Net_Msg& msg)
{
    send_done(sock, msg);
    EM_log(RR_LOG_INFO, "otf sending request...");
    // otf_send_connect limits only the sends, so the receive limit has to be set before the read
    // below, or a silent engine could hold the client here.
    rr_recv_timeout(sock, OTF_TIMEOUT_SECONDS, 0);
    EM_log(RR_LOG_INFO, "otf awaiting reply...");

    Net_Msg reply;
    // A record cut short is no reply.
    if (rr_recv(sock, &reply, sizeof reply) != static_cast<long>(sizeof reply)) {
        EM_printf("[ruru]: remote operation timed out...\n");
        return false;
    }
    otf_ntoh(&reply);
    // The text comes off the wire and may fill the whole buffer, so it is terminated before strchr
    // and the print below read it as a string.
    reply.text[NET_BUFFER_SIZE - 1] = '\0';
    if (reply.argument) {
        EM_log(RR_LOG_INFO, "reply received...");
        return true;
    }
    // The reason is what follows the first colon: "add:bad file" prints "bad file". A text without
    // a colon is printed whole.
    const char* colon = std::strchr(reply.text, ':');
    EM_printf("[ruru(remote)]:operation failed (sorry)");
    EM_printf("...(reason: %s)\n", colon ? colon + 1 : reply.text);
    return false;
}

// Compares whole strings, which keeps "-", "--" and "--remove" apart.
bool is_one_of(const char* arg, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        if (std::strcmp(arg, name) == 0) return true;
    return false;
}

// The 0 is passed straight on as otf_send_cmd's result. *is_otf is still 1 then, which tells the
// caller that the argument was a command but nothing was sent.
int not_enough_arguments(const char* op)
{
    EM_printf("[ruru]: not enough arguments following [%s]...\n", op);
    return 0;
}

// One record of a command that carries no file, with its progress line.
struct Request {
    uint32_t command;
    uint32_t argument;
    // Empty for a command that logs no progress line.
    std::string note;
};

// `format` must take exactly one int. A shred id of 4294967295 therefore shows as -1, and the line
// is cut to 127 characters.
std::string format_note(const char* format, int value)
{
    char line[128];
    std::snprintf(line, sizeof line, format, value);
    return line;
}

// Keeps a command's log lines one level deeper.
struct Log_Nesting {
    // Paired with the destructor so that the early returns in otf_send_cmd restore the log level
    // too.
    Log_Nesting() { EM_pushlog(); }
    ~Log_Nesting() { EM_poplog(); }
};

} // namespace

rr_socket_* otf_send_connect(const char* host, int port)
{
    EM_log(RR_LOG_INFO, "otf connect: %s:%i", host, port);
    rr_socket_* sock = rr_tcp_create(0);
    if (!sock || sock->descriptor < 0) {
        EM_printf("[ruru]: cannot open socket to send command...\n");
        rr_close(sock);
        return nullptr;
    }
    // Only this exact text is left out; "localhost" still gets the line.
    if (std::strcmp(host, "127.0.0.1") != 0)
        EM_log(g_otf_log, "connecting to %s on port %i via TCP...", host, port);
    if (!rr_connect(sock, host, port)) {
        EM_printf("cannot open TCP socket on %s:%i...\n", host, port);
        rr_close(sock);
        return nullptr;
    }
    rr_send_timeout(sock, OTF_TIMEOUT_SECONDS, 0);
    return sock;
}

int otf_send_file(const char* filename_args, Net_Msg& msg, const char* op, rr_socket_* sock)
{
    std::string filename;
    std::vector<std::string> args;
    if (!extract_args(filename_args, filename, args)) {
        EM_printf("[ruru]: malformed filename + argument list...\n");
        EM_printf("    -->  '%s'", filename_args);
        return 0;
    }
    size_t length = std::strlen(filename_args);
    // At most 511 characters fit, because the receiver needs a terminator inside `text`; the zero
    // fill below supplies it.
    if (length >= NET_BUFFER_SIZE) {
        EM_printf("[ruru]: filename + argument list too long for [%s] (at most %zu characters)...\n", op,
                  NET_BUFFER_SIZE - 1);
        return 0;
    }
    std::memset(msg.text, 0, sizeof msg.text);
    std::memcpy(msg.text, filename_args, length);

    // The file is opened and parsed before the header goes out, so a file that fails here leaves
    // nothing on the wire and the next one can follow on the same connection.
    FILE* fd = open_parsed(filename, op);
    if (!fd) return 0;

    long left = file_size(fd);
    EM_log(RR_LOG_INFO, "sending TCP file %s, size=%d", filename.c_str(), static_cast<int>(left));
    EM_pushlog();
    msg.remaining = static_cast<uint32_t>(left);
    msg.read_count = 0;
    msg.chunk_length = 0;
    otf_send_record(sock, msg);

    // `remaining` counts down to 0, which is how recv_file knows the last chunk. A 1200-byte file
    // sends a header with 1200, then chunks of 512, 512 and 176 bytes with 688, 176 and 0
    // remaining. After a short read only the bytes read are subtracted, and the next pass asks for
    // the rest.
    while (left > 0) {
        EM_log(RR_LOG_FINER, "%03d bytes left ... ", static_cast<int>(left));
        size_t wanted = left < static_cast<long>(NET_BUFFER_SIZE) ? static_cast<size_t>(left) : NET_BUFFER_SIZE;
        std::memset(msg.text, 0, sizeof msg.text);
        size_t got = std::fread(msg.text, 1, wanted, fd);
        // Only the bytes actually read are file data.
        msg.read_count = static_cast<uint32_t>(got);
        msg.chunk_length = static_cast<uint32_t>(got);
        if (got == 0) {
            EM_printf("[ruru]: error while reading '%s'...\n", filename.c_str());
            // The header promised more data, so the receiver must be told that none will come;
            // recv_file gives up on this value.
            msg.remaining = NET_NO_DATA;
        } else {
            left -= static_cast<long>(got);
            msg.remaining = static_cast<uint32_t>(left);
        }
        EM_log(RR_LOG_FINER, "sending buffer %03d length %03d...", msg.read_count, msg.chunk_length);
        otf_send_record(sock, msg);
        // `left` did not change, so without this the loop would send failure records endlessly.
        if (got == 0) break;
    }

    EM_poplog();
    std::fclose(fd);
    return 1;
}

// Works in stages: the arguments become a plan, the connection is opened, the records go out
// through one reused `msg`, and finish_command closes the command. There is one reply for the
// whole command, however many files or requests it held.
int otf_send_cmd(int argc, const char* const argv[], int& index, const char* host, int port, int* is_otf,
                 bool* answered)
{
    bool ignored = false;
    if (!answered) answered = &ignored;
    *answered = false;
    g_sigpipe_mode = true;
    int dummy = 0;
    if (!is_otf) is_otf = &dummy;
    *is_otf = 1;

    const char* cmd = argv[index];
    EM_log(RR_LOG_INFO, "examining otf command '%s'...", cmd);
    Log_Nesting nesting;

    Net_Msg msg;
    std::memset(&msg, 0, sizeof msg);
    msg.marker = NET_MSG_MARKER;

    // What to send, worked out before connecting: files to add, a file to
    // replace a shred with, or plain requests.
    std::vector<const char*> add_files;
    const char* replace_file = nullptr;
    uint32_t replace_id = 0;
    std::vector<Request> requests;

    if (is_one_of(cmd, {"--add", "+"})) {
        if (index + 1 >= argc) return not_enough_arguments("add");
        while (index + 1 < argc) add_files.push_back(argv[++index]);
    } else if (is_one_of(cmd, {"--remove", "-"})) {
        if (index + 1 >= argc) return not_enough_arguments("remove");
        // Takes every argument that is left: "- 3 5" queues two requests, for shreds 3 and 5, and
        // leaves `index` on the "5".
        while (index + 1 < argc) {
            uint32_t id = int_argument(argv[++index]);
            requests.push_back({MSG_TYPE_REMOVE, id, format_note("requesting removal of shred '%i'...", id)});
        }
    } else if (is_one_of(cmd, {"--"})) {
        requests.push_back({MSG_TYPE_REMOVE, RR_MSG_MOST_RECENT, "requesting removal of last shred..."});
    } else if (is_one_of(cmd, {"--replace", "="})) {
        // Both the id and the file must be there, hence the 2.
        if (index + 2 >= argc) return not_enough_arguments("replace");
        replace_id = int_argument(argv[++index]);
        replace_file = argv[++index];
    } else if (is_one_of(cmd, {"--removeall", "--remall", "--remove.all"})) {
        requests.push_back({MSG_TYPE_REMOVEALL, 0, "requesting removeall..."});
    } else if (is_one_of(cmd, {"--kill"})) {
        // The shreds are removed before the engine is told to exit; the send loop keeps this
        // order. The exit code is optional and defaults to 0.
        requests.push_back({MSG_TYPE_REMOVEALL, 0, ""});
        uint32_t code = index + 1 < argc ? int_argument(argv[++index]) : 0;
        requests.push_back({MSG_TYPE_KILL, code, ""});
    } else if (is_one_of(cmd, {"--time"})) {
        requests.push_back({MSG_TYPE_TIME, 0, ""});
    } else if (is_one_of(cmd, {"--rid"})) {
        requests.push_back({MSG_TYPE_RESET_ID, 0, ""});
    } else if (is_one_of(cmd, {"--status", "^"})) {
        requests.push_back({MSG_TYPE_STATUS, 0, ""});
    } else if (is_one_of(cmd, {"--abort.shred"})) {
        requests.push_back({MSG_TYPE_ABORT, 0, ""});
    } else {
        *is_otf = 0;
        return 0;
    }

    // Connecting waits until here so that an unknown or incomplete command never opens a
    // connection.
    rr_socket_* sock = otf_send_connect(host, port);
    if (!sock) return 0;

    bool sent = true;
    if (!add_files.empty()) {
        int files_sent = 0;
        for (const char* file : add_files) {
            EM_log(RR_LOG_INFO, "sending file:args '%s' for add...", mini(file));
            msg.command = MSG_TYPE_ADD;
            msg.argument = 1;
            files_sent += otf_send_file(file, msg, "add", sock) != 0;
        }
        // One file that cannot be sent does not stop the others: with three files of which one
        // fails to parse, two are sent and the command goes on to its reply.
        sent = files_sent > 0;
    } else if (replace_file) {
        EM_log(RR_LOG_INFO, "requesting replace shred '%i' with '%s'...", static_cast<int>(replace_id),
               mini(replace_file));
        msg.command = MSG_TYPE_REPLACE;
        msg.argument = replace_id;
        sent = otf_send_file(replace_file, msg, "replace", sock) != 0;
    } else {
        // The remaining words and `text` are still zero from the memset above, so only the command
        // and argument are set for each request.
        for (const Request& r : requests) {
            if (!r.note.empty()) EM_log(RR_LOG_INFO, "%s", r.note.c_str());
            msg.command = r.command;
            msg.argument = r.argument;
            otf_send_record(sock, msg);
        }
    }

    if (!sent) {
        // Nothing worth an answer went out: close the command and give up.
        send_done(sock, msg);
        rr_close(sock);
        return 0;
    }
    *answered = finish_command(sock, msg);
    rr_close(sock);
    return 1;
}
