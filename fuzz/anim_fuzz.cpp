// anim_fuzz.cpp -- fuzz target: any bytes as a stored animation. The decoding measures and then
// writes into a buffer of exactly the measured size, or refuses with a fault; what it accepts is
// a six-entry table whose tracks hold the counted keys. The same bytes then go through the cache's
// post-load routine, and an accepted animation is played and sampled bone by bone the way the
// players do, so every key and constant a player reads lies inside the decoded block.
#include <cstring>
#include <vector>

#include "base/framestate.h"
#include "data/dataimage.h"
#include "data/streaming.h"
#include "data/tables.h"
#include "fuzz_support.h"
#include "stored_block_run.h"
#include "world/animation.h"

namespace {

// Where the stored animation starts in the image: the cache's keys are image offsets.
constexpr uint32_t ANIM_BLOCK_KEY = 64;
std::vector<uint8_t> s_AnimImage;

void IgnoreAnimReport(const char*) {}

int32_t AnimI32(const uint8_t* p)
{
    int32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

ByteView AnimEntry(ByteView table, int32_t i)
{
    ByteView entry;
    FuzzCheck(TableEntryView(table, i, &entry));
    FuzzCheck(entry.size == 0 || Inside(entry.data, entry.size, table.data, table.size));
    return entry;
}

void CheckDecodedAnimation(ByteView block)
{
    FuzzCheck(TableCount(block) == 6);
    const ByteView tracks = AnimEntry(block, ANIM_TRACKS);
    FuzzCheck(TableCount(tracks) == 3);
    const ByteView header = AnimEntry(tracks, 0);
    FuzzCheck(header.size == ANIM_TRACK_HEADER_SIZE);
    const int32_t n = AnimI32(header.data + 4);
    FuzzCheck(n >= 1);
    for (int32_t which = 1; which <= 2; ++which) {
        const ByteView table = AnimEntry(tracks, which);
        const int32_t count = TableCount(table);
        FuzzCheck(count == AnimI32(header.data + (which == 1 ? 20 : 16)));
        for (int32_t t = 0; t < count; ++t) FuzzCheck(AnimEntry(table, t).size == static_cast<uint32_t>(n) * ANIM_KEY_SIZE);
    }
}

// The animation through the cache, played for a few frames of several lengths and sampled.
void PlayAnimation(const std::vector<uint8_t>& stored, uint8_t choice)
{
    StartStoredBlockRun(IgnoreAnimReport, ANIM_BLOCK_KEY, stored, &s_AnimImage);
    CacheBlock* block = CacheRequest(ANIM_BLOCK_KEY, static_cast<uint32_t>(stored.size()), 0x4, nullptr,
                                     AnimDecode, "animation", 1);
    if (block != nullptr && block->data != nullptr) {
        AnimPlayer player;
        AnimPlayerInit(&player);
        player.block = block;
        player.currentIndex = player.requestedIndex = 0;
        ByteView header;
        ByteView info;
        const ByteView top{block->data, block->size};
        FuzzCheck(TableEntryView(top, ANIM_HEADER, &header) && header.size >= 6);
        FuzzCheck(TableEntryView(top, ANIM_INFO, &info) && info.size >= 12);
        int16_t keys;
        std::memcpy(&keys, header.data + 4, 2);
        uint16_t loop;
        std::memcpy(&loop, info.data + 2, 2);
        player.keyCount = keys;
        player.loopKey = (choice & 1) ? loop : ANIM_NO_LOOP;
        const float ticks[] = {0.25f, 1.0f, 7.5f, 100.0f};
        for (int32_t frame = 0; frame < 8; ++frame) {
            g_FrameTicks = ticks[(frame + (choice >> 1)) & 3];
            float move[3];
            float turn = 0.0f;
            AnimAdvance(&player, move, &turn, nullptr);
            AnimFramePair pair;
            if (AnimFramePairOf(&player, &pair)) {
                for (int32_t bone = -1; bone < 40; ++bone) {
                    float t[3];
                    float q[4];
                    AnimSampleBone(&pair, bone, frame & 1, t, q);
                }
            }
        }
        g_FrameTicks = 1.0f;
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
    const uint32_t measured = AnimDecodeBytes(view, nullptr, 0, &fault);
    if (measured == 0) {
        FuzzCheck(fault != nullptr);
    } else {
        FuzzCheck(fault == nullptr);
        std::vector<uint8_t> out(measured, 0xA5);
        FuzzCheck(AnimDecodeBytes(view, out.data(), measured, &fault) == measured);
        CheckDecodedAnimation(ByteView{out.data(), measured});
        std::vector<uint8_t> shortOut(measured - 1, 0xA5);
        FuzzCheck(AnimDecodeBytes(view, shortOut.data(), measured - 1, &fault) == 0);
    }
    if (stored.size() > 0 && stored.size() <= 0x40000) PlayAnimation(stored, in.choice);
    return 0;
}
