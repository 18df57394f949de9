// picture_sets_test.cpp -- the sample's picture sets: in key order (the game finds a set by a
// binary search of its type), with the HUD's panel, icons and crosshairs among them.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "datagen/fonts.h"

TEST(SamplePictures, SetsAreInKeyOrderAndHoldTheHudPictures)
{
    const std::vector<datagen::PictureSetEntry> sets = datagen::SamplePictureSets();
    std::map<int32_t, int32_t> tiles;
    for (size_t i = 0; i < sets.size(); ++i) {
        if (i > 0) {
            EXPECT_LT(sets[i - 1].type, sets[i].type) << "at " << i;
        }
        ASSERT_GE(sets[i].set.size(), 2u);
        tiles[sets[i].type] = sets[i].set[0] << 8 | sets[i].set[1];
    }
    struct Want {
        int32_t type;
        int32_t tiles;
    };
    for (const Want w : {Want{300, 2}, Want{200, 1}, Want{220, 1}, Want{221, 9}, Want{501, 1}, Want{502, 1},
                         Want{503, 1}, Want{506, 1}, Want{508, 4}, Want{511, 1}, Want{700, 1}, Want{730, 1},
                         Want{811, 1}, Want{385, 1}, Want{100, 1}})
        EXPECT_EQ(tiles[w.type], w.tiles) << w.type;
}
