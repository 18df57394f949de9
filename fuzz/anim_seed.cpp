// anim_seed.cpp -- seeds of anim_fuzz: animations of every codec with events, loop keys,
// smoothing and constant bones, written by the animation writer.
#include "datagen/animation_writer.h"
#include "seeds.h"

namespace {

// Builds a writer for a walking animation of `keys` keys under the given codec; callers may chain
// further writer calls before Build, as the wide seed does with Codec.
datagen::AnimationWriter Walk(int32_t codec, int32_t keys)
{
    datagen::AnimationWriter w;
    std::vector<std::array<float, 3>> t;
    std::vector<std::array<float, 4>> r;
    std::vector<int16_t> yaws;
    for (int32_t k = 0; k < keys; ++k) {
        // Key k moves to (k, 0.5 * (k % 3), 0.1 * k * k); for k = 3 that is (3, 0, 0.9).
        t.push_back({static_cast<float>(k), 0.5f * static_cast<float>(k % 3), static_cast<float>(k * k) * 0.1f});
        r.push_back({0.0f, 0.0f, 0.1f * static_cast<float>(k % 4), 1.0f});
        yaws.push_back(static_cast<int16_t>(k * 300));
    }
    datagen::AnimEventSpec first;
    first.id = 10;
    datagen::AnimEventSpec last = first;
    // The second event sits on the last key, keys - 1, and bone 1, so keys must be at least 1.
    last.key = static_cast<uint16_t>(keys - 1);
    last.bone = 1;
    w.Keys(keys, yaws).Bone(0, 0).Bone(-1, 1, {{0.0f, 0.0f, 10.0f}}).Bone(-1, -1, {{0.0f, 0.0f, 10.0f}});
    w.Header(3, static_cast<uint16_t>(keys - 1), 1, 2, 15.0f).Event(first).Event(last);
    w.Translation(t).Rotation(r).Rotation(r);
    // Only codec 1, the smoothed seed, gets a nonzero last argument.
    w.Codec(codec, codec == 0 ? 10 : 12, 4, codec == 1 ? 2 : 0);
    return w;
}

} // namespace

SEED_ROUTINE(AnimSeeds)
{
    seeds.Put("anim_fuzz", "cubic", Walk(0, 9).Build(), 0);
    seeds.Put("anim_fuzz", "quantised_smoothed", Walk(1, 6).Build(), 1);
    seeds.Put("anim_fuzz", "raw", Walk(2, 3).Build(), 3);
    seeds.Put("anim_fuzz", "cubic_wide", Walk(0, 40).Codec(0, 32, 63).Build(), 5);
}
