// Module "Machine": programs add, remove and replace shreds through the
// on-the-fly receiver.
#pragma once

#include "ruru_compile.h"

struct Net_Msg;
struct rr_socket_;

// The on-the-fly receiver (otf_process_msg) that the Machine class hands
// its command records to.
typedef t_RRUINT (*ruru_otf_receiver)(Ruru_VM* vm, Ruru_Compiler* compiler, Net_Msg* msg, bool immediate,
                                      rr_socket_* sock);

// Registration of the module; nonzero on success.
t_RRUINT machine_query(Ruru_DL_Query* query);
// Keeps the machine, the compiler and the receiver for the Machine class;
// returns 1. The loader calls it right after the module loads.
t_RRUINT machine_init(Ruru_Compiler* compiler, ruru_otf_receiver receiver);
