// helpers_test.cpp -- sorted-key searches, the cosine ease, tagged routine fields, pending restore.
#include <gtest/gtest.h>

#include "base/helpers.h"

TEST(BinarySearch, FindsTheFirstPositionTheSearchNarrowsTo)
{
    // Value 3 sits at indices 1 and 2 and the case table expects 1, the lower one. Absent values,
    // whether between keys, below the first or above the last, expect -1.
    const uint32_t keys[] = {1, 3, 3, 7};
    struct Case { uint32_t value; int32_t expected; };
    const Case cases[] = {{1, 0}, {3, 1}, {7, 3}, {4, -1}, {0, -1}, {8, -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(BinarySearch(keys, 4, c.value), c.expected) << "value " << c.value;
    }
    // A zero count answers -1 without reading the keys, so even a null table is accepted.
    EXPECT_EQ(BinarySearch(keys, 0, 1), -1);
    EXPECT_EQ(BinarySearch(nullptr, 0, 1), -1);
}

TEST(BinarySearch, AgreesWithAScanOverEveryKeyOfALongTable)
{
    uint32_t keys[100];
    for (uint32_t i = 0; i < 100; ++i) {
        // i / 3 * 2 gives 0, 0, 0, 2, 2, 2, ... up to 66, so each even key appears three times.
        // Values 0 to 69 then cover hits, gaps and values past the last key.
        keys[i] = i / 3 * 2;   // repeated even keys, odd values absent
    }
    for (uint32_t value = 0; value < 70; ++value) {
        int32_t expected = -1;
        // The scan breaks on the first match, so the expected index is the lowest position of the
        // value.
        for (int32_t i = 0; i < 100; ++i) {
            if (keys[i] == value) {
                expected = i;
                break;
            }
        }
        EXPECT_EQ(BinarySearch(keys, 100, value), expected) << "value " << value;
    }
}

TEST(FindKeyRange, GivesTheLowestAndHighestIndexOfAKey)
{
    const uint32_t keys[] = {1, 3, 3, 3, 7};
    struct Case { uint32_t value; int32_t found, first, last; };
    const Case cases[] = {{3, 1, 1, 3}, {1, 1, 0, 0}, {7, 1, 4, 4}, {5, 0, -9, -9},
                          {0, 0, -9, -9}, {8, 0, -9, -9}};
    for (const Case& c : cases) {
        // Both outputs start at -9, so the misses can show that first and last are left untouched
        // whenever found is 0.
        int32_t first = -9, last = -9;
        EXPECT_EQ(FindKeyRange(keys, 5, c.value, &first, &last), c.found) << "value " << c.value;
        EXPECT_EQ(first, c.first) << "value " << c.value;
        EXPECT_EQ(last, c.last) << "value " << c.value;
    }
    int32_t first = -9, last = -9;
    EXPECT_EQ(FindKeyRange(keys, 0, 1, &first, &last), 0);
}

TEST(CosineEase, ClampsAndEasesBetweenZeroAndOne)
{
    struct Case { float x, expected; };
    const Case cases[] = {{-2.0f, 0.0f}, {0.0f, 0.0f}, {0.5f, 0.5f}, {1.0f, 1.0f}, {2.0f, 1.0f},
                          {0.25f, 0.14644661f}};
    for (const Case& c : cases) {
        EXPECT_NEAR(CosineEase(c.x), c.expected, 1e-6f) << "x " << c.x;
    }
}

namespace {
// Ignores both arguments, so the test can call it with null pointers and still expect 42.
int32_t SelectKey42(ActorRecord*, ActorAI*) { return 42; }
}  // namespace

TEST(RoutineField, TellsRoutinesFromKeyListsByTag)
{
    static const int16_t list[] = {5, 1, -1, 0};
    // The three constructors fill one record type. The tag each one sets decides which predicate
    // answers 1, and a plain key answers neither.
    RoutineOrTable routine = RoutineFieldRoutine(SelectKey42);
    RoutineOrTable table = RoutineFieldKeyList(list);
    RoutineOrTable key = RoutineFieldKey(7);

    EXPECT_EQ(IsCodeAddress(routine), 1);
    EXPECT_EQ(IsDataTableAddress(routine), 0);
    EXPECT_EQ(routine.routine(nullptr, nullptr), 42);
    EXPECT_EQ(IsCodeAddress(table), 0);
    EXPECT_EQ(IsDataTableAddress(table), 1);
    EXPECT_EQ(IsCodeAddress(key), 0);
    EXPECT_EQ(IsDataTableAddress(key), 0);
    EXPECT_EQ(key.key, 7);
}

TEST(PendingRestore, StaysEmptySoNoRestorePathRuns)
{
    // Clearing first keeps the test independent of any pending state left by earlier tests.
    ClearPendingRestore();
    EXPECT_EQ(GetPendingRestore(), nullptr);
    // With nothing pending, ticking and dropping must not create a block. The getter stays null,
    // applying reports 0 and the level reads 0.
    PendingRestoreTick();
    DropPendingRestoreBlock();
    EXPECT_EQ(GetPendingRestore(), nullptr);
    EXPECT_EQ(ApplyPendingRestore(), 0);
    EXPECT_EQ(GetPendingRestoreLevel(), 0);
}
