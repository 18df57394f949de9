// net_fuzz_input.cpp -- one instance per input with a stepped clock and no sockets; the bytes
// go to clt_ReceiveStream and clt_ReceiveDatagram (whose sequence numbers drive the receive
// window, its duplicates and RETRANSMIT requests, and whose RETRANSMITs resend what the update
// link's history holds), and every chunk is followed by a tick's object work (class lists,
// walks, dead reckoning, the repair of gaps, the snapshot).
#include "net/net_fuzz_input.h"

#include <vector>

#include "net/net.h"

namespace {

uint32_t g_now = 0;

uint32_t Now(void*)
{
    return g_now;
}

int32_t Swallow(void*, RtLink*, const uint8_t*, int32_t)
{
    return 1;
}

void Tick(RtEngine* engine)
{
    g_now += 37;
    msg_RepairGaps(engine, &engine->client.update);
    rt_PublishSnapshot(engine);
    obj_RebuildClassLists(engine);
    RtObject* o = nullptr;
    for (int32_t id = obj_FirstReal(engine, &o); id != 0; id = obj_NextReal(engine, &o)) {
    }
    for (int32_t id = obj_FirstInactive(engine, &o); id != 0; id = obj_NextInactive(engine, &o)) {
    }
    obj_DeadReckonAll(engine, static_cast<uint16_t>(rt_GetNetTime(engine)));
    clt_ClearTickLists(engine);
}

} // namespace

void NetFeedInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return;
    }
    g_now = 1000;
    RtInstanceSetup setup;
    setup.clientObjects = 2;   // the golden messages name ids 5 .. 9: server ids here
    setup.serverObjects = 30;
    setup.time.clockMs = Now;
    setup.time.localMs = Now;
    setup.transmit = Swallow;
    RtEngine* engine = rt_NewInstance(setup);
    engine->debugNetwork = (data[0] & 0x80) != 0;
    engine->debugObject = (data[0] & 0x40) != 0;
    idf_CreateIdFact(engine, 3 * 40);
    obj_CreateObjects(engine, 2, 30, 8);
    msg_CreateModule(engine);
    clt_ClearTickLists(engine);
    engine->state = RT_STATE_CONNECTED;
    engine->ctl.names.assign(33, RtPendingName{});
    engine->ctl.snapshot.entries.reserve(32);
    engine->ctl.building.reserve(32);
    engine->client.update.open = true;   // no socket: what it sends goes to Swallow
    // Some history for RETRANSMITs to find.
    for (uint32_t id = 3; id <= 6; ++id) {
        RtDataUpdateMsg update{};
        update.objectId = id;
        update.size = static_cast<uint8_t>(id);
        msg_SendDataUpdate(engine, &engine->client.update, update);
    }
    int32_t own = 0;
    obj_NewObject(engine, &own, RT_CLASS_DATA, 0);   // an object of this client for the replies
    obj_NewObject(engine, &own, RT_CLASS_REAL, 0);

    const size_t cuts = data[0] & 7;
    size_t at = 1;
    std::vector<size_t> points;
    size_t offset = 0;
    for (size_t i = 0; i < cuts && at < size; ++i, ++at) {
        offset += static_cast<size_t>(data[at]) + 1;
        points.push_back(offset);
    }
    const uint8_t* traffic = data + at;
    const size_t length = size - at;
    points.push_back(length);

    size_t from = 0;
    for (size_t point : points) {
        const size_t to = point < length ? point : length;
        if (to <= from) {
            continue;
        }
        if (clt_ReceiveStream(engine, &engine->client.control, std::span<const uint8_t>(traffic + from, to - from)) < 0) {
            break;
        }
        Tick(engine);
        from = to;
    }
    from = 0;
    for (size_t point : points) {
        const size_t to = point < length ? point : length;
        if (to > from) {
            clt_ReceiveDatagram(engine, std::span<const uint8_t>(traffic + from, to - from));
            Tick(engine);
            from = to;
        }
    }
    rt_DeleteInstance(engine);
}
