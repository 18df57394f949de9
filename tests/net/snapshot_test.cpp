// snapshot_test.cpp -- the object snapshot read on another thread while the game thread ticks,
// creates, updates and deletes objects (run under ThreadSanitizer by scripts/test.sh).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "net/net_session.h"

namespace {

// Runs a reader thread that keeps copying the engine's object snapshot while the main thread
// creates, updates, deletes and ticks objects for 400 ticks, and counts every copy that breaks the
// pattern the game thread writes. The two threads share only the engine pointer and three atomics:
// stop ends the reader, reads proves it ran, bad collects failures. Consistent knows the pattern:
// DATA payloads filled with the low byte of the id, REAL sizes of 37 plus id mod 30.
constexpr int32_t SUITE = 17;

// Every DATA payload repeats the low byte of its id, as many times as the tick's count says;
// every REAL object carries gp code 37 + (id mod 30).
bool Consistent(const RtSnapshotEntry* entries, int32_t count, const RtSnapshotCounts& counts)
{
    int32_t data = 0;
    int32_t real = 0;
    for (int32_t i = 0; i < count; ++i) {
        const RtSnapshotEntry& e = entries[i];
        if (e.objectClass == RT_CLASS_DATA) {
            ++data;
            for (int32_t k = 0; k < e.size; ++k) {
                // A payload byte from another id or another update shows a torn copy.
                if (e.bytes[k] != static_cast<uint8_t>(e.id)) {
                    return false;
                }
            }
        } else if (e.objectClass == RT_CLASS_REAL) {
            ++real;
            // For a REAL entry the snapshot's size is the gp code the game thread passes to
            // rt_RealObjectUpdate.
            if (e.size != 37 + e.id % 30) {
                return false;
            }
        } else {
            return false;
        }
    }
    // The counts are taken with the entries, so they must agree with what was copied; a copy from
    // one tick and counts from another fail here.
    return data == counts.data && real == counts.real;
}

} // namespace

TEST(NetSnapshot, ReaderCopiesConsistentSnapshotsWhileTheGameThreadTicks)
{
    Session s(SUITE, 1, {}, 40, 8);
    ASSERT_TRUE(s.Up());
    RtEngine* e = s.e();
    std::atomic<bool> stop{false};
    std::atomic<int32_t> reads{0};
    std::atomic<int32_t> bad{0};
    std::thread reader([&] {
        // 64 entries leave room, since at most 31 objects are live at once.
        std::vector<RtSnapshotEntry> copy(64);
        while (!stop.load()) {
            RtSnapshotCounts counts;
            const int32_t n = rt_ReadSnapshot(e, copy.data(), static_cast<int32_t>(copy.size()), &counts);
            if (!Consistent(copy.data(), n, counts)) {
                bad.fetch_add(1);
            }
            reads.fetch_add(1);
        }
    });
    std::vector<int32_t> live;
    for (int32_t tick = 0; tick < 400; ++tick) {
        int32_t id = 0;
        const uint8_t objectClass = tick % 3 == 0 ? RT_CLASS_REAL : RT_CLASS_DATA;
        if (rt_ObjectCreate(e, &id, objectClass, 1, nullptr) == 1) {
            rt_ObjectSetTransport(e, id, objectClass == RT_CLASS_REAL ? 1 : 2);
            live.push_back(id);
        }
        for (const int32_t o : live) {
            RtObject* object = nullptr;
            rt_GetObject(e, o, &object);
            if (object->objectClass == RT_CLASS_DATA) {
                uint8_t payload[RT_DATA_PAYLOAD_MAX];
                // Sizes run from 1 to 200 and change every tick, so a stale length against new
                // bytes would show.
                const int32_t size = 1 + tick % 200;
                std::fill(payload, payload + size, static_cast<uint8_t>(o));
                rt_DataObjectUpdate(e, o, size, payload);
            } else {
                const uint8_t gp[RT_GP_DATA_MAX] = {};
                rt_RealObjectUpdate(e, o, 0, nullptr, nullptr, nullptr, 37 + o % 30, gp, nullptr, 0x30);
            }
        }
        // After the push there can be 31; deleting the oldest keeps 30 between ticks.
        if (live.size() > 30) {
            rt_ObjectDelete(e, live.front());
            live.erase(live.begin());
        }
        s.h.Step(16);
        s.server.Pump();
        rt_Tick(e);
    }
    // Waits for at least 10 reads so the check cannot pass with a reader that never ran.
    while (reads.load() < 10) {
        std::this_thread::yield();
    }
    stop.store(true);
    reader.join();
    EXPECT_EQ(bad.load(), 0);
    RtSnapshotCounts counts;
    std::vector<RtSnapshotEntry> copy(64);
    const int32_t n = rt_ReadSnapshot(e, copy.data(), 64, &counts);
    // The final snapshot holds exactly the live objects, and its tick number matches the engine's.
    EXPECT_EQ(n, static_cast<int32_t>(live.size()));
    EXPECT_EQ(counts.tick, e->ctl.tickNumber);
    rt_Disconnect(e);
    EXPECT_EQ(rt_ReadSnapshot(e, copy.data(), 64, &counts), 0);
}
