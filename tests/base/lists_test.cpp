// lists_test.cpp -- intrusive lists, node pools, weighted random choice and the quicksort.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "base/lists.h"
#include "base/math.h"

namespace {

// Sets the main generator so that its next RandomInt() returns r (r < 65536): the state that
// steps to r << 16, found with the inverse of the generator's odd multiplier.
void ForceNextRandom(uint32_t r)
{
    // The generator's multiplier. It has an inverse modulo 2^32 because it is odd.
    const uint32_t mul = 0x57B5A4ADu;
    uint32_t inverse = mul;
    for (int i = 0; i < 5; ++i) {
        // An odd number is its own inverse modulo 8, so the start is right in three bits. Five
        // steps give 6, 12, 24 and then 48 bits, past the 32 needed.
        inverse *= 2u - mul * inverse;   // Newton step, doubling the correct low bits
    }
    // 0x58348C2D is the state the generator reaches from zero, as
    // RandomIntFollowsTheGeneratorFromZero checks. Subtracting the wanted state r << 16 and
    // multiplying by the inverse gives the state whose next step is r << 16.
    g_RandomState = (0x58348C2Du - (r << 16)) * inverse;
}

// A test record linked into two lists at once through separate link fields. The headers find those
// fields only by byte offsets.
struct Record {
    int id;
    ListLinks byAge;
    ListLinks byPlace;
};

// Each header takes the byte offsets of prev and next within the whole record, so each offset is
// the link field's offset plus the pointer's offset inside ListLinks.
constexpr size_t AGE_PREV = offsetof(Record, byAge) + offsetof(ListLinks, prev);
constexpr size_t AGE_NEXT = offsetof(Record, byAge) + offsetof(ListLinks, next);
constexpr size_t PLACE_PREV = offsetof(Record, byPlace) + offsetof(ListLinks, prev);
constexpr size_t PLACE_NEXT = offsetof(Record, byPlace) + offsetof(ListLinks, next);

// Ids from head to tail, walked with a cursor; also checks the walk back from the tail.
std::vector<int> Ids(const ListHeader& header)
{
    std::vector<int> ids;
    // The walk uses a copy, so ListCursorNext can advance head and count while the real header
    // stays intact. The loop stops at count zero or at a null head.
    ListHeader cursor = header;
    while (cursor.count != 0 && cursor.head != nullptr) {
        ids.push_back(static_cast<Record*>(cursor.head)->id);
        ListCursorNext(&cursor);
    }
    std::vector<int> back;
    for (void* m = header.tail; m != nullptr;) {
        back.push_back(static_cast<Record*>(m)->id);
        void* prev;
        // Reads prev at the header's own offset, the same one the list code uses. The backward
        // walk therefore depends on the header and not on field names.
        std::memcpy(&prev, static_cast<char*>(m) + header.prevOffset, sizeof(prev));
        m = prev;
    }
    std::reverse(back.begin(), back.end());
    // Comparing both walks catches a next or prev link left stale by an insert or a remove.
    EXPECT_EQ(ids, back) << "forward and backward links disagree";
    EXPECT_EQ(static_cast<int32_t>(ids.size()), header.count);
    return ids;
}

}  // namespace

TEST(List, PushesAtBothEndsAndInsertsBeforeAMember)
{
    Record r[5] = {{0, {}, {}}, {1, {}, {}}, {2, {}, {}}, {3, {}, {}}, {4, {}, {}}};
    ListHeader list;
    EXPECT_EQ(ListInit(&list, AGE_PREV, AGE_NEXT), &list);
    ListPushTail(&list, &r[1]);
    ListPushHead(&list, &r[0]);
    ListPushTail(&list, &r[2]);
    EXPECT_EQ(Ids(list), (std::vector<int>{0, 1, 2}));

    // Inserting before the head must also update list.head, which is checked on its own below.
    ListInsertBefore(&list, &r[0], &r[3]);   // at the head: becomes the head
    EXPECT_EQ(list.head, &r[3]);
    ListInsertBefore(&list, &r[2], &r[4]);   // in the middle
    EXPECT_EQ(Ids(list), (std::vector<int>{3, 0, 1, 4, 2}));

    // This moves the tail to the head, so its old predecessor r[4] must become the new tail.
    ListMoveToHead(&list, &r[2]);
    EXPECT_EQ(Ids(list), (std::vector<int>{2, 3, 0, 1, 4}));
    EXPECT_EQ(list.tail, &r[4]);
}

TEST(List, RecordOnTwoListsLeavesOneAndStaysOnTheOther)
{
    Record r[3] = {{0, {}, {}}, {1, {}, {}}, {2, {}, {}}};
    ListHeader byAge, byPlace;
    ListInit(&byAge, AGE_PREV, AGE_NEXT);
    ListInit(&byPlace, PLACE_PREV, PLACE_NEXT);
    for (Record& rec : r) {
        ListPushTail(&byAge, &rec);
        // Pushed at the tail of one list and the head of the other, so the two orders differ. An
        // offset mix-up then shows in the ids.
        ListPushHead(&byPlace, &rec);
    }
    // Removing from byAge changes only the byAge links, so r[1] stays in the middle of byPlace.
    ListRemove(&byAge, &r[1]);
    EXPECT_EQ(Ids(byAge), (std::vector<int>{0, 2}));
    EXPECT_EQ(Ids(byPlace), (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(ListContains(&byAge, &r[1]), 0);
    EXPECT_EQ(ListContains(&byPlace, &r[1]), 1);
}

TEST(List, RemovingTheOnlyMemberEmptiesTheListAndKeepsItsLinks)
{
    Record only{7, {}, {}};
    ListHeader list;
    ListInit(&list, AGE_PREV, AGE_NEXT);
    ListPushTail(&list, &only);
    ListRemove(&list, &only);
    EXPECT_EQ(list.head, nullptr);
    EXPECT_EQ(list.tail, nullptr);
    EXPECT_EQ(list.count, 0);
    // A single member's links were null from the push, and removal leaves them null.
    EXPECT_EQ(only.byAge.prev, nullptr);
    EXPECT_EQ(only.byAge.next, nullptr);

    // A member's links are left as they were: removing the tail of two keeps its prev link.
    Record first{1, {}, {}}, second{2, {}, {}};
    ListPushTail(&list, &first);
    ListPushTail(&list, &second);
    // Removing the tail relinks first as the tail but leaves second's own links set. A non-null
    // link therefore does not prove membership; ListContains is the check.
    ListRemove(&list, &second);
    EXPECT_EQ(second.byAge.prev, &first);
    EXPECT_EQ(Ids(list), (std::vector<int>{1}));
}

TEST(List, RandomMemberStepsRandomModCountFromTheHead)
{
    Record r[3] = {{0, {}, {}}, {1, {}, {}}, {2, {}, {}}};
    ListHeader list;
    ListInit(&list, AGE_PREV, AGE_NEXT);
    // An empty list answers null. A single member is returned whatever the draw.
    EXPECT_EQ(ListRandomMember(&list), nullptr);
    ListPushTail(&list, &r[0]);
    EXPECT_EQ(ListRandomMember(&list), &r[0]);
    ListPushTail(&list, &r[1]);
    ListPushTail(&list, &r[2]);
    // Draws 0, 1 and 2 pick each position once. Draw 4 wraps: 4 % 3 = 1, one step from the head to
    // r[1].
    for (uint32_t draw : {0u, 1u, 2u, 4u}) {
        ForceNextRandom(draw);
        EXPECT_EQ(ListRandomMember(&list), &r[draw % 3]) << "draw " << draw;
    }
}

TEST(NodePool, TakesInArrayOrderThenNothingAndReusesGivenNodes)
{
    // ListNode is placed first, so in the checks below a node and its links share an address.
    struct Node {
        ListNode links;
        int payload;
    };
    Node nodes[3] = {};
    NodePool pool;
    NodePoolInit(&pool, nodes, sizeof(Node), 3);
    // Init puts all three nodes on the free list. Each take moves one to the active list in array
    // order, and a fourth take finds the free list empty.
    EXPECT_EQ(pool.freeList.count, 3);
    EXPECT_EQ(NodePoolTake(&pool), &nodes[0]);
    EXPECT_EQ(NodePoolTake(&pool), &nodes[1]);
    EXPECT_EQ(NodePoolTake(&pool), &nodes[2]);
    EXPECT_EQ(NodePoolTake(&pool), nullptr);
    EXPECT_EQ(pool.activeList.count, 3);
    EXPECT_EQ(pool.activeList.first, &nodes[0].links);
    EXPECT_EQ(pool.activeList.last, &nodes[2].links);

    // Giving back the middle node unlinks it from the active list, so the first node now links
    // straight to the third.
    NodePoolGive(&pool, &nodes[1]);
    EXPECT_EQ(pool.activeList.count, 2);
    EXPECT_EQ(pool.activeList.first->next, &nodes[2].links);
    // The given node is the next one taken and is appended at the active tail. The pool is then
    // empty again.
    EXPECT_EQ(NodePoolTake(&pool), &nodes[1]);
    EXPECT_EQ(pool.activeList.last, &nodes[1].links);
    EXPECT_EQ(NodePoolTake(&pool), nullptr);
}

TEST(PickWeightedId, ReturnsTheFirstPairWhoseRunningTotalReachesTheDraw)
{
    static const int16_t evenSmall[] = {7, 1, 9, 1, -1, 0};
    static const int16_t evenLarge[] = {7, 10, 9, 10, -1, 0};
    struct Case { const int16_t* pairs; uint32_t draw; int32_t expected; };
    // Pairs are id then weight, ending at id -1. Weights 1 and 1 sum to 2, so draws 0, 1 and 3
    // reduce to 0, 1 and 1. The first running total, 1, already reaches each.
    std::vector<Case> cases = {{evenSmall, 0, 7}, {evenSmall, 1, 7}, {evenSmall, 3, 7}};
    // With weights 10 and 10, the first total of 10 reaches draws 0 to 10. Draws 11 to 19 are
    // reached only by the second total, 20.
    for (uint32_t r = 0; r <= 10; ++r) {
        cases.push_back({evenLarge, r, 7});
    }
    for (uint32_t r = 11; r <= 19; ++r) {
        cases.push_back({evenLarge, r, 9});
    }
    // 35 % 20 = 15, which lands between the totals 10 and 20.
    cases.push_back({evenLarge, 20 + 15, 9});   // the draw is taken modulo the sum
    for (const Case& c : cases) {
        ForceNextRandom(c.draw);
        EXPECT_EQ(PickWeightedId(c.pairs), c.expected) << "draw " << c.draw;
    }
}

TEST(PickWeightedId, AnswersNoneForAZeroSumOrAnEmptyList)
{
    static const int16_t zero[] = {7, 0, 9, 0, -1, 0};
    static const int16_t empty[] = {-1, 0};
    // A zero weight sum answers -1, the same as a list that holds only its terminator.
    EXPECT_EQ(PickWeightedId(zero), -1);
    EXPECT_EQ(PickWeightedId(empty), -1);
}

TEST(PickWeightedId, StoredBytesStopAtTheirEnd)
{
    // Little-endian 16-bit values: pairs 7/10 and 9/10, then the -1 terminator and a zero weight,
    // 12 bytes in all.
    const uint8_t full[] = {7, 0, 10, 0, 9, 0, 10, 0, 0xFF, 0xFF, 0, 0};
    ForceNextRandom(15);
    // Draw 15 falls past the first total of 10, as in the int16 form, so the bytes give 9.
    EXPECT_EQ(PickWeightedIdFromBytes(full, sizeof(full)), 9);
    ForceNextRandom(15);
    EXPECT_EQ(PickWeightedIdFromBytes(full, 10), 9) << "a terminator without a weight is enough";
    // Eight bytes hold both pairs but no terminator, so ten is the smallest count that works. A
    // count that cuts a pair also answers -1.
    EXPECT_EQ(PickWeightedIdFromBytes(full, 8), -1) << "no terminator inside the bytes";
    EXPECT_EQ(PickWeightedIdFromBytes(full, 6), -1) << "cut inside a pair";
    EXPECT_EQ(PickWeightedIdFromBytes(full, 0), -1);
}

TEST(WeightedTable, HoldsTwentyFourPairsAndPicksFromThem)
{
    WeightedTable table;
    ClearWeightedTable(&table);
    // A cleared table has no pairs and answers -1.
    EXPECT_EQ(PickFromWeightedTable(&table), -1);
    for (int32_t i = 0; i < WEIGHTED_TABLE_MAX; ++i) {
        // Every entry up to WEIGHTED_TABLE_MAX is accepted with 1.
        ASSERT_EQ(AddWeightedEntry(&table, 100 + i, 1), 1);
    }
    // A copy of the whole struct, so the rejected add below can be shown to change no byte.
    WeightedTable before = table;
    EXPECT_EQ(AddWeightedEntry(&table, 999, 5), 0);
    EXPECT_EQ(table.count, WEIGHTED_TABLE_MAX);
    EXPECT_EQ(std::memcmp(&before, &table, sizeof(table)), 0);

    ForceNextRandom(5);   // running totals 1, 2, ...: total 5 is reached at index 4
    EXPECT_EQ(PickFromWeightedTable(&table), 104);
    // The pairs array keeps room for a -1 terminator after the last pair, and the terminator is
    // there even when the table is full.
    EXPECT_EQ(table.pairs[2 * WEIGHTED_TABLE_MAX], -1);
}

namespace {

// Shared with the callbacks below, which receive only element pointers. SwapInts turns those
// pointers back into indices against keys.
struct SortLog {
    int* keys;
    int* partner;   // parallel array that must move with the keys
    // Counted on every call, so tests can check how many comparisons a given size needs.
    int compares;
    std::vector<std::pair<ptrdiff_t, ptrdiff_t>> swaps;
};
SortLog g_Log;

int32_t CompareInts(const void* a, const void* b)
{
    g_Log.compares += 1;
    int x = *static_cast<const int*>(a), y = *static_cast<const int*>(b);
    // Three-way result: -1, 0 or 1.
    return x > y ? 1 : (x < y ? -1 : 0);
}

void SwapInts(void* a, void* b)
{
    // Pointers become indices by subtracting keys. The swap can then be logged and repeated on the
    // partner array at the same positions.
    ptrdiff_t i = static_cast<int*>(a) - g_Log.keys, j = static_cast<int*>(b) - g_Log.keys;
    g_Log.swaps.push_back({i, j});
    std::swap(g_Log.keys[i], g_Log.keys[j]);
    // A null partner means only the keys move.
    if (g_Log.partner) {
        std::swap(g_Log.partner[i], g_Log.partner[j]);
    }
}

void Sort(std::vector<int>& keys, int* partner = nullptr)
{
    // The log is reset on each call, so counts from an earlier sort don't carry over.
    g_Log = SortLog{keys.data(), partner, 0, {}};
    QuickSort(keys.data(), static_cast<int32_t>(keys.size()), sizeof(int), CompareInts, SwapInts);
}

}  // namespace

TEST(QuickSort, EightElementsOnlySelect)
{
    std::vector<int> keys = {5, 1, 8, 3, 8, 2, 7, 4};
    Sort(keys);
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    // Selection puts the largest at the end of a shrinking range: one swap per position 7..1.
    ASSERT_EQ(g_Log.swaps.size(), 7u);
    for (size_t k = 0; k < 7; ++k) {
        // Each pass ends with a swap into the last slot of its range, even a swap of a slot with
        // itself, which gives exactly seven.
        EXPECT_EQ(g_Log.swaps[k].second, static_cast<ptrdiff_t>(7 - k));
    }
    EXPECT_EQ(g_Log.swaps[0].first, 2) << "the first of equal largest ones is taken";
    // 28 = 7 + 6 + ... + 1, one comparison for each other element of a shrinking range.
    EXPECT_EQ(g_Log.compares, 28);
}

TEST(QuickSort, NineElementsPartitionOnceAroundTheMiddle)
{
    std::vector<int> keys = {9, 1, 8, 2, 5, 3, 7, 4, 6};
    Sort(keys);
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    // The middle goes to the front as pivot, one partition places it at 4, and the two parts of
    // four (equal spans: the left waits on the stack) are finished by selection, right first.
    const std::vector<std::pair<ptrdiff_t, ptrdiff_t>> expected = {
        {4, 0}, {2, 7}, {4, 5}, {0, 4},           // pivot, two exchanges, pivot into place
        {5, 8}, {7, 7}, {6, 6},                   // selection of [5, 8]
        {2, 3}, {0, 2}, {0, 1}};                  // selection of [0, 3]
    // The exact sequence fixes the pivot choice, the partition scan and the order the parts are
    // finished in. Self-swaps such as {7, 7} are logged as well.
    EXPECT_EQ(g_Log.swaps, expected);
}

TEST(QuickSort, MovesAParallelArrayInStepThroughDuplicates)
{
    std::mt19937 random(12345);
    // The sizes fall on both sides of the eight-element selection case shown above.
    for (int n : {2, 3, 9, 17, 64, 500}) {
        std::vector<int> keys(n);
        std::vector<int> partner(n);
        for (int i = 0; i < n; ++i) {
            keys[i] = static_cast<int>(random() % 7);   // many duplicates
            // partner holds key * 1000 + original index. With n at most 500 the index stays below
            // 1000, so / 1000 gives back the key and % 1000 the index.
            partner[i] = keys[i] * 1000 + i;
        }
        Sort(keys, partner.data());
        EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end())) << "n " << n;
        std::vector<int> seen;
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(partner[i] / 1000, keys[i]) << "n " << n << " at " << i;
            seen.push_back(partner[i] % 1000);
        }
        // The sorted original indices must be exactly 0 to n - 1, so no swap lost or duplicated an
        // element.
        std::sort(seen.begin(), seen.end());
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(seen[i], i) << "every element kept once";
        }
    }
}

TEST(QuickSort, SortsAscendingAndDescendingRuns)
{
    // Already sorted and reversed input, at sizes far past the selection range.
    for (int n : {100, 1000}) {
        std::vector<int> up(n), down(n);
        for (int i = 0; i < n; ++i) {
            up[i] = i;
            down[i] = n - i;
        }
        Sort(up);
        EXPECT_TRUE(std::is_sorted(up.begin(), up.end()));
        Sort(down);
        EXPECT_TRUE(std::is_sorted(down.begin(), down.end()));
    }
}

TEST(QuickSort, FewerThanTwoElementsOrSizeZeroCallNothing)
{
    std::vector<int> one = {3};
    // With one element or none, the sort returns before any compare or swap.
    Sort(one);
    EXPECT_EQ(g_Log.compares, 0);
    EXPECT_TRUE(g_Log.swaps.empty());
    std::vector<int> none;
    Sort(none);
    EXPECT_EQ(g_Log.compares, 0);
    int two[2] = {2, 1};
    g_Log = SortLog{two, nullptr, 0, {}};
    // An element size of 0 also calls nothing, and the pair stays unsorted.
    QuickSort(two, 2, 0, CompareInts, SwapInts);
    EXPECT_EQ(g_Log.compares, 0);
    EXPECT_EQ(two[0], 2);
}
