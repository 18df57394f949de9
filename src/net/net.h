// net.h -- the network engine's client: message framing and bodies, id factory, cipher set-up
// and clocks, all held in one engine instance per client.
#pragma once

#include "net/rt_clock.h"
#include "net/rt_crypto.h"
#include "net/rt_engine.h"
#include "net/rt_idfact.h"
#include "net/rt_message.h"
