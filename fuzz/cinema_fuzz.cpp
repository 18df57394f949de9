// cinema_fuzz.cpp -- fuzz target: any bytes as a stored "Cinema" record. The decoding measures and
// then writes into a buffer of exactly the measured size, or refuses with a fault; what it accepts
// is a four-entry table whose splines hold their counted knots. The same bytes then go through the
// cache's post-load routine, and an accepted record is played the way the cut-scene player reads
// it: eye, target, field of view, fade and letterbox at clocks inside, before and past its span.
#include <cstring>
#include <vector>

#include "data/dataimage.h"
#include "data/streaming.h"
#include "data/tables.h"
#include "fuzz_support.h"
#include "stored_block_run.h"
#include "world/cinema.h"

namespace {

constexpr uint32_t CINEMA_BLOCK_KEY = 64;
std::vector<uint8_t> s_CinemaImage;

void IgnoreCinemaReport(const char*) {}

ByteView CinemaEntry(ByteView table, int32_t i)
{
    ByteView entry;
    FuzzCheck(TableEntryView(table, i, &entry));
    FuzzCheck(entry.size == 0 || Inside(entry.data, entry.size, table.data, table.size));
    return entry;
}

int32_t CinemaI32(const uint8_t* p)
{
    int32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void CheckDecodedCinema(ByteView block)
{
    FuzzCheck(TableCount(block) == 4);
    const ByteView paths = CinemaEntry(block, CINEMA_PATHS);
    const int32_t count = TableCount(paths);
    FuzzCheck(count >= 0);
    for (int32_t i = 0; i < count; ++i) {
        const ByteView path = CinemaEntry(paths, i);
        FuzzCheck(TableCount(path) == 3);
        for (int32_t s = 0; s < 2; ++s) {
            const ByteView spline = CinemaEntry(path, s);
            FuzzCheck(spline.size >= 8 && CinemaI32(spline.data) == CINEMA_KNOT_SIZE);
            FuzzCheck(8 + static_cast<int64_t>(CinemaI32(spline.data + 4)) * CINEMA_KNOT_SIZE == spline.size);
        }
        FuzzCheck(CinemaEntry(path, 2).size == 8);
    }
}

void PlayCinema(const std::vector<uint8_t>& stored, uint8_t choice, uint32_t measured)
{
    StartStoredBlockRun(IgnoreCinemaReport, CINEMA_BLOCK_KEY, stored, &s_CinemaImage);
    const ByteView view{stored.data(), static_cast<uint32_t>(stored.size())};
    const char* fault = nullptr;
    std::vector<uint8_t> out(measured, 0xA5);
    if (CinemaDecodeBytes(view, out.data(), measured, &fault) == measured) {
        CheckDecodedCinema(ByteView{out.data(), measured});
    } else {
        FuzzCheck(fault == nullptr);   // only a scratch block may fail here
    }
    std::vector<uint8_t> shortOut(measured - 1, 0xA5);
    FuzzCheck(CinemaDecodeBytes(view, shortOut.data(), measured - 1, &fault) == 0);
    CacheBlock* block = CacheRequest(CINEMA_BLOCK_KEY, static_cast<uint32_t>(stored.size()), 19, nullptr,
                                     CinemaDecode, "Cinema", 1);
    if (block != nullptr && block->data != nullptr) {
        CheckDecodedCinema(ByteView{block->data, block->size});
        CinemaReset();
        CinemaState& c = g_CinemaState;
        c.block = block;
        c.data = block->data;
        c.playing = 1;
        c.descriptor.aspect = (choice & 3) - 1;
        float total = 0.0f;
        CinemaRecordTimes(c.data, &total, &c.firstTime, &c.endTime);
        c.spanEnd = total;
        const float clocks[] = {-1e30f, -1.0f, 0.0f, 0.5f * total, total, total + 0.2f, 1e30f,
                                static_cast<float>(choice) * 0.37f};
        for (float clock : clocks) {
            c.clock = clock;
            float p[3];
            CinemaPathPosition(p, clock);
            CinemaPathTarget(p, clock);
            CinemaFadeColourAt(p, clock);
            (void)CinemaFadeAlphaAt(clock);
            (void)CinemaFieldOfViewAt(clock);
            (void)CinemaLetterboxBar();
        }
        c.block = nullptr;
        c.data = nullptr;
        c.playing = 0;
    }
    EndStoredBlockRun(block);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const FuzzInput in = SplitChoice(data, size);
    const std::vector<uint8_t> stored = in.bytes;   // exact-size copy
    const ByteView view{stored.data(), static_cast<uint32_t>(stored.size())};
    const char* fault = nullptr;
    const uint32_t measured = CinemaDecodeBytes(view, nullptr, 0, &fault);
    if (measured == 0) {
        FuzzCheck(fault != nullptr);
    } else if (measured <= (1u << 22)) {
        FuzzCheck(fault == nullptr);
        // Decoding builds splines in scratch blocks of the cache.
        if (stored.size() <= 0x40000) PlayCinema(stored, in.choice, measured);
    }
    return 0;
}
