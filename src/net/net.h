// net.h -- the network engine's client: its public operations, message framing and bodies,
// histories and recovery, id factory, cipher set-up, clocks, sockets, objects and dead reckoning,
// the links to the server and the diagnostics, all held in one engine instance per client.
#pragma once

#include "net/rt_client.h"
#include "net/rt_clock.h"
#include "net/rt_control.h"
#include "net/rt_crypto.h"
#include "net/rt_diag.h"
#include "net/rt_engine.h"
#include "net/rt_idfact.h"
#include "net/rt_message.h"
#include "net/rt_object.h"
#include "net/rt_recovery.h"
#include "net/rt_socket.h"
