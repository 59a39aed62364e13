// The on-the-fly command record on the wire: byte-order conversion of its
// words and sending one whole record over a socket.
#include <arpa/inet.h>

#include "ruru_otf.h"
#include "util_network.h"

namespace {

template <uint32_t (*swap)(uint32_t)>
void swap_words(Net_Msg* msg)
{
    msg->marker = swap(msg->marker);
    msg->command = swap(msg->command);
    msg->argument = swap(msg->argument);
    msg->remaining = swap(msg->remaining);
    msg->read_count = swap(msg->read_count);
    msg->chunk_length = swap(msg->chunk_length);
}

} // namespace

void otf_hton(Net_Msg* msg) { swap_words<htonl>(msg); }

void otf_ntoh(Net_Msg* msg) { swap_words<ntohl>(msg); }

bool otf_send_record(rr_socket_* sock, const Net_Msg& msg)
{
    Net_Msg wire = msg;
    otf_hton(&wire);
    return rr_send(sock, &wire, sizeof wire) == static_cast<long>(sizeof wire);
}
