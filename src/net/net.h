// net.h -- the network engine's client: message framing and bodies, id factory, cipher set-up,
// clocks, sockets, objects and dead reckoning, and the links to the server, all held in one
// engine instance per client.
#pragma once

#include "net/rt_client.h"
#include "net/rt_clock.h"
#include "net/rt_crypto.h"
#include "net/rt_engine.h"
#include "net/rt_idfact.h"
#include "net/rt_message.h"
#include "net/rt_object.h"
#include "net/rt_socket.h"
