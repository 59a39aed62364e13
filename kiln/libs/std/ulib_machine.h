// Module "Machine": programs add, remove and replace shreds and ask for the
// machine's status by handing command records to the on-the-fly receiver,
// which carries each out at once.
#pragma once

#include <string>

#include "ruru_compile.h"

struct Net_Msg;
struct rr_socket_;

// The on-the-fly receiver (otf_process_msg) that the Machine class hands
// its command records to.
typedef t_RRUINT (*ruru_otf_receiver)(Ruru_VM* vm, Ruru_Compiler* compiler, Net_Msg* msg, bool immediate,
                                      rr_socket_* sock);

// Registration of the module; nonzero on success.
t_RRUINT machine_query(Ruru_DL_Query* query);
// Keeps the machine (the global one now), the compiler and the receiver for
// the Machine class; returns 1. The loader calls it right after the module
// loads.
t_RRUINT machine_init(Ruru_Compiler* compiler, ruru_otf_receiver receiver);

// Fills `msg` as the Machine functions send it: the command, the shred id
// and, for add and replace, the path with its terminating zero. False, with
// a line on standard error naming `op`, when the path does not fit the
// record's text.
bool machine_fill_msg(Net_Msg& msg, t_RRUINT command, t_RRINT id, const std::string* path, const char* op);
