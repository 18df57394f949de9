// greeting_carrier.h -- a client engine's carrier that changes or loses its greeting (MACHINE TYPE)
// on the way to the server: one byte of the body rewritten (the machine type, the major version),
// or the first greetings not sent at all while the connection stays open. Every other message
// goes out on the link's socket unchanged.
#pragma once

#include <cstdint>
#include <vector>

#include "net/net.h"

// Offsets of the bytes a carrier may rewrite in a MACHINE TYPE message.
inline constexpr int32_t GREETING_MACHINE_TYPE_BYTE = RT_MSG_HEADER_SIZE;
inline constexpr int32_t GREETING_MAJOR_VERSION_BYTE = RT_MSG_HEADER_SIZE + 1;

struct GreetingCarrier {
    int32_t at = 0;          // the byte rewritten; 0: none
    uint8_t value = 0;       // what it becomes
    int32_t lose = 0;        // greetings lost before one goes out
    RtEngine* engine = nullptr;
};

inline int32_t CarryGreeting(void* context, RtLink* link, const uint8_t* bytes, int32_t size)
{
    auto* carrier = static_cast<GreetingCarrier*>(context);
    if (size <= RT_MSG_HEADER_SIZE || bytes[3] != RT_MSG_MACHINE_TYPE) {
        return clt_SocketTransmit(carrier->engine, link, bytes, size);
    }
    if (carrier->lose > 0) {
        --carrier->lose;
        return 1;   // as if sent: the server hears nothing
    }
    std::vector<uint8_t> changed(bytes, bytes + size);
    if (carrier->at >= RT_MSG_HEADER_SIZE && carrier->at < size) {
        changed[static_cast<size_t>(carrier->at)] = carrier->value;
        msg_FinishHeader(changed.data(), static_cast<uint8_t>(size));
    }
    return clt_SocketTransmit(carrier->engine, link, changed.data(), size);
}

// Makes the carrier the engine's: it must outlive the engine's sends, or be dropped first.
inline void UseGreetingCarrier(RtEngine* engine, GreetingCarrier* carrier)
{
    carrier->engine = engine;
    engine->transmit = CarryGreeting;
    engine->transmitContext = carrier;
}

// The engine's messages go out on the links' sockets again.
inline void DropGreetingCarrier(RtEngine* engine)
{
    engine->transmit = clt_SocketTransmit;
    engine->transmitContext = engine;
}
