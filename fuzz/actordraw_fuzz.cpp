// actordraw_fuzz.cpp -- fuzz target: any bytes as a model's "anim geometry" whose bone table
// (entry 3) the nearest-bone search walks, and as a "lit vertices" block whose flagged colours
// follow the colour wave. A bone found lies inside the block with a whole record; the colour
// table handed out lies inside the block.
#include "base/framestate.h"
#include "fuzz_support.h"
#include "world/world.h"

namespace {

alignas(16) float g_Pose[MAX_MODEL_BONES][16];

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in = SplitChoice(data, size);
    if (in.bytes.size() > 0x7FFFFFFF) return 0;
    for (auto& m : g_Pose) {
        for (int32_t i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
    }
    // The block as the cache holds it: an exact-size copy, so a read past it is caught.
    std::vector<uint8_t> bytes = in.bytes;
    CacheBlock block{};
    block.data = bytes.empty() ? nullptr : bytes.data();
    block.size = static_cast<uint32_t>(bytes.size());

    const uint32_t mask = in.choice & 0x80 ? 0xFFFFFFFFu : 1u << (in.choice & 31);
    const float point[3] = {static_cast<float>(in.choice), 10.0f, -5.0f};
    const uint8_t* record = nullptr;
    const int32_t bone = NearestBoneIn(&block, &g_Pose[0][0], mask, point, &record);
    FuzzCheck(bone >= -1 && bone < MAX_MODEL_BONES);
    if (bone >= 0) FuzzCheck(Inside(record, BONE_RECORD_SIZE, bytes.data(), bytes.size()));

    g_FrameCounter = in.choice & 0x7E;   // even: the wave runs
    const uint8_t* colours = LitVerticesColours(&block, nullptr);
    if (colours) FuzzCheck(Inside(colours, 0, bytes.data(), bytes.size()));
    return 0;
}
