// draw2d_seed.cpp -- seeds of draw2d_fuzz: slide scripts of every op.
#include <cstring>

#include "seeds.h"

namespace {

// Packs each int32 into four bytes in host byte order, so {1, 6} gives eight bytes; the fuzz
// target copies them back into int32 words the same way.
datagen::Bytes Words(std::initializer_list<int32_t> words)
{
    datagen::Bytes bytes(words.size() * 4);
    size_t at = 0;
    for (int32_t w : words) {
        std::memcpy(bytes.data() + at, &w, 4);
        at += 4;
    }
    return bytes;
}

} // namespace

SEED_ROUTINE(SlideSeeds)
{
    seeds.Put("draw2d_fuzz", "park", Words({1, 0, -40, 6}), 0);
    seeds.Put("draw2d_fuzz", "show", Words({3, 0, 0, 2, 6}), 1);
    seeds.Put("draw2d_fuzz", "wait_glide_fall", Words({1, 50, 50, 2, 5, 3, 10, 20, 4, 4, 65536, 1, 0, 0, 5, -65536, 6}), 2);
    // Choice 3 sets both target bits: a stop word follows the script, and the slider restarts
    // whenever it goes idle.
    seeds.Put("draw2d_fuzz", "jumps", Words({1, 1, 1, 1, 2, 2, 1, 3, 3, 7}), 3);
}
