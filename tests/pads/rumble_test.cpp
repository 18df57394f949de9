// rumble_test.cpp -- rumble on the pads and the rumble effect lists.
#include <gtest/gtest.h>

#include "pads_fixture.h"

namespace {

// Fixture for the rumble tests: after each test it empties g_RumbleTables before the PadWorld
// teardown runs, because one test points the tables at arrays that live on its own stack.
class Rumble : public PadWorld {
protected:
    void TearDown() override
    {
        // Leaving the tables empty means the next test's RumbleStartType finds no world data and
        // returns 0, which the type test checks before it sets any tables.
        g_RumbleTables = {};
        PadWorld::TearDown();
    }
};

TEST_F(Rumble, SetRumbleOnlyStoresANonZeroLevel)
{
    PadRecord& pad = g_Pads[1];
    RumbleEffect* handle = nullptr;
    // One effect with no entry, flags 0 and no curves; its back reference is handle, so the
    // level-0 stop can be seen writing null into it.
    RumbleStart(&pad.rumble, nullptr, 0, nullptr, 0.0f, 0.0f, &handle);
    PadSetRumble(&pad, 1);
    EXPECT_EQ(pad.rumbleLevel, 1u);
    EXPECT_EQ(pad.rumble.active.count, 1);
    EXPECT_EQ(pad.motorPresent, 0u);
    EXPECT_NE(handle, nullptr);
    // Level 0 stops the pad: the effect list is reset and the owner forgets its slot.
    PadSetRumble(&pad, 0);
    EXPECT_EQ(pad.rumbleLevel, 0u);
    EXPECT_EQ(pad.rumble.active.count, 0);
    // Once stopped, every one of the PAD_RUMBLE_SLOTS slots is back on the free list.
    EXPECT_EQ(pad.rumble.free.count, PAD_RUMBLE_SLOTS);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(pad.motorPresent, 0u);   // no motor ever answers here
    PadSetRumble(nullptr, 1);          // harmless
}

TEST_F(Rumble, SetRumbleAllZeroEmptiesEveryListAndTheMergedOne)
{
    // Fill every slot of the merged any-pad list; the next start finds none and returns null.
    for (int32_t i = 0; i < ANY_PAD_RUMBLE_SLOTS; ++i) {
        ASSERT_NE(RumbleStart(&g_AnyPad.rumble, nullptr, 0, nullptr, 0.0f, 0.0f, nullptr), nullptr);
    }
    EXPECT_EQ(RumbleStart(&g_AnyPad.rumble, nullptr, 0, nullptr, 0.0f, 0.0f, nullptr), nullptr);
    // One effect on pad 2, so the level-0 call can be seen emptying a pad's own list as well as
    // the merged one.
    RumbleStart(&g_Pads[2].rumble, nullptr, 0, nullptr, 0.0f, 0.0f, nullptr);
    // A non-zero level is stored on the pads and leaves both lists as they were: the full merged
    // list still counts ANY_PAD_RUMBLE_SLOTS afterwards.
    PadSetRumbleAll(3);
    EXPECT_EQ(g_Pads[0].rumbleLevel, 3u);
    EXPECT_EQ(g_AnyPad.rumble.active.count, ANY_PAD_RUMBLE_SLOTS);
    PadSetRumbleAll(0);
    EXPECT_EQ(g_AnyPad.rumble.active.count, 0);
    EXPECT_EQ(g_AnyPad.rumble.free.count, ANY_PAD_RUMBLE_SLOTS);
    EXPECT_EQ(g_Pads[2].rumble.active.count, 0);
    EXPECT_EQ(g_Pads[0].rumbleLevel, 0u);
}

TEST_F(Rumble, StartWithoutAFreeSlotGivesNullAndStoppedOwnersForgetTheirSlot)
{
    RumbleList& list = g_Pads[0].rumble;
    RumbleEffect* handles[PAD_RUMBLE_SLOTS] = {};
    for (RumbleEffect*& handle : handles) {
        // Each start takes the next free slot, writes it into its handle and stores the flags; 7,
        // 1.0 and 2.0 are arbitrary non-zero values, and only the flags are read back.
        RumbleEffect* slot = RumbleStart(&list, nullptr, 7, nullptr, 1.0f, 2.0f, &handle);
        ASSERT_NE(slot, nullptr);
        EXPECT_EQ(handle, slot);
        EXPECT_EQ(slot->flags, 7u);
    }
    // The handle holds a non-null slot address, so a refused start that wrote null into it would
    // show.
    RumbleEffect* extra = &g_Pads[0].rumbleSlots[0];
    EXPECT_EQ(RumbleStart(&list, nullptr, 0, nullptr, 0.0f, 0.0f, &extra), nullptr);
    EXPECT_EQ(extra, &g_Pads[0].rumbleSlots[0]);   // a refused start leaves the handle alone

    // A handle detached with RumbleSetBackRef is not touched by the stop.
    RumbleEffect* detached = handles[1];
    RumbleSetBackRef(handles[1], nullptr);
    // RumbleStopAll puts every slot back on the free list and writes null through each back
    // reference still set, here the handles of slots 0 and 2.
    RumbleStopAll(&list);
    EXPECT_EQ(handles[0], nullptr);
    EXPECT_EQ(handles[1], detached);
    EXPECT_EQ(handles[2], nullptr);
    EXPECT_EQ(list.free.count, PAD_RUMBLE_SLOTS);
    EXPECT_EQ(list.active.count, 0);
}

TEST_F(Rumble, StartTypeStartsOneEffectPerEntryOfTheType)
{
    // keys and entries run in parallel: key 3 sits at indexes 1 and 2, so type 3 starts two
    // effects and type 5, which no key matches, starts none.
    const uint32_t keys[] = {1, 3, 3, 7};
    // An entry's two numbers index curves: {1, 2} picks curveB and curveC, while {2, 9} picks
    // curveC and 9, which is past the three curves and gives a null curve.
    const RumbleEntry entries[] = {{{0, 0}}, {{1, 2}}, {{2, 9}}, {{0, 1}}};
    // Only the addresses of these curves are compared, so their values do not matter.
    const int32_t curveA = 0, curveB = 0, curveC = 0;
    const void* const curves[] = {&curveA, &curveB, &curveC};
    RumbleList& list = g_Pads[0].rumble;

    EXPECT_EQ(RumbleStartType(nullptr, &list, 3, 0, nullptr, 0.0f, 0.0f), 0);   // no world data yet

    // Four keyed entries and three curves.
    g_RumbleTables = {keys, entries, 4, curves, 3};
    EXPECT_EQ(RumbleStartType(nullptr, &list, 5, 0, nullptr, 0.0f, 0.0f), 0);
    // The result is the number of effects started; 51.2 and 0.5 are the two parameters handed to
    // each effect.
    EXPECT_EQ(RumbleStartType(nullptr, &list, 3, 4, nullptr, 51.2f, 0.5f), 2);
    ASSERT_EQ(list.active.count, 2);
    // The active list keeps start order: its head is the effect for entries[1], and links.next
    // leads to the one for entries[2].
    const auto* first = static_cast<const RumbleEffect*>(list.active.head);
    const auto* second = static_cast<const RumbleEffect*>(first->links.next);
    EXPECT_EQ(first->entry, &entries[1]);
    EXPECT_EQ(first->curves[0].curve, &curveB);
    EXPECT_EQ(first->curves[1].curve, &curveC);
    EXPECT_EQ(second->entry, &entries[2]);
    EXPECT_EQ(second->curves[1].curve, nullptr);   // curve 9 does not exist
    EXPECT_FLOAT_EQ(second->param1, 51.2f);
    // A newly started curve begins at position 0 and time 0.
    EXPECT_EQ(second->curves[0].position, 0);
    EXPECT_EQ(second->curves[0].time, 0.0f);
}

} // namespace
