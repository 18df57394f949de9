// lists.cpp -- intrusive linked lists, node pools, weighted random choice and the quicksort.
#include "base/lists.h"

#include <cstring>

#include "base/bytes.h"
#include "base/math.h"

namespace {

// Links are read and written as bytes at their offsets, so a member may declare them as any
// pointer type.
void* LinkAt(const void* member, size_t offset)
{
    void* link;
    std::memcpy(&link, static_cast<const char*>(member) + offset, sizeof(link));
    return link;
}

void SetLinkAt(void* member, size_t offset, void* link)
{
    std::memcpy(static_cast<char*>(member) + offset, &link, sizeof(link));
}

void* PrevOf(const ListHeader* header, const void* member)
{
    return LinkAt(member, header->prevOffset);
}

void* NextOf(const ListHeader* header, const void* member)
{
    return LinkAt(member, header->nextOffset);
}

void SetPrev(const ListHeader* header, void* member, void* link)
{
    SetLinkAt(member, header->prevOffset, link);
}

void SetNext(const ListHeader* header, void* member, void* link)
{
    SetLinkAt(member, header->nextOffset, link);
}

constexpr size_t NODE_PREV = offsetof(ListNode, prev);
constexpr size_t NODE_NEXT = offsetof(ListNode, next);

}  // namespace

// ---- Intrusive lists ------------------------------------------------------------------------

ListHeader* ListInit(ListHeader* header, size_t prevOffset, size_t nextOffset)
{
    // The offsets say where, inside each member, its prev and next pointers live. Every later call
    // on this header reads and writes the links there.
    header->head = nullptr;
    header->tail = nullptr;
    header->prevOffset = prevOffset;
    header->nextOffset = nextOffset;
    header->count = 0;
    return header;
}

void ListPushHead(ListHeader* header, void* member)
{
    // The member's own links are set first. On an empty list (head null) it also becomes the tail;
    // otherwise the old head is pointed back at it.
    SetPrev(header, member, nullptr);
    SetNext(header, member, header->head);
    if (header->head) {
        SetPrev(header, header->head, member);
    } else {
        header->tail = member;
    }
    header->head = member;
    header->count += 1;
}

void ListPushTail(ListHeader* header, void* member)
{
    // Mirrors ListPushHead: on an empty list the member also becomes the head.
    SetNext(header, member, nullptr);
    SetPrev(header, member, header->tail);
    if (header->tail) {
        SetNext(header, header->tail, member);
    } else {
        header->head = member;
    }
    header->tail = member;
    header->count += 1;
}

void ListInsertBefore(ListHeader* header, void* at, void* member)
{
    // The member at must already be in this list. When at is the head, before is null and member
    // becomes the new head. The tail never changes, because member lands ahead of at.
    void* before = PrevOf(header, at);
    SetPrev(header, member, before);
    SetNext(header, member, at);
    SetPrev(header, at, member);
    if (before) {
        SetNext(header, before, member);
    } else {
        header->head = member;
    }
    header->count += 1;
}

void ListRemove(ListHeader* header, void* member)
{
    // The member must be in this list, since count drops by one whatever happens. Its own prev and
    // next are left as they were, so a removed member still holds its old neighbours.
    void* before = PrevOf(header, member);
    void* after = NextOf(header, member);
    if (before) {
        SetNext(header, before, after);
    }
    if (after) {
        SetPrev(header, after, before);
    }
    if (header->head == member) {
        header->head = after;
    }
    if (header->tail == member) {
        header->tail = before;
    }
    header->count -= 1;
}

void ListMoveToHead(ListHeader* header, void* member)
{
    ListRemove(header, member);
    ListPushHead(header, member);
}

int32_t ListContains(const ListHeader* header, const void* member)
{
    // Bounded by the count so that a damaged list cannot hold the caller for ever.
    const void* walk = header->head;
    for (int32_t steps = 0; walk && steps < header->count; ++steps) {
        if (walk == member) {
            return 1;
        }
        walk = NextOf(header, walk);
    }
    return 0;
}

// Here a ListHeader serves as a cursor: head is the member it stands on, and count is lowered on
// every step, even after head has run off the end. Its offsets must match those of the list being
// walked.
void ListCursorNext(ListHeader* cursor)
{
    if (cursor->head) {
        cursor->head = NextOf(cursor, cursor->head);
    }
    cursor->count -= 1;
}

void* ListRandomMember(const ListHeader* header)
{
    if (header->count <= 0 || !header->head) {
        return nullptr;
    }
    // The walk stops early at a null next, so a count larger than the real length yields the last
    // member. For example, with count 3 and a draw of 7, steps is 1 and the second member is
    // returned.
    int32_t steps = RandomInt() % header->count;
    void* member = header->head;
    while (steps-- > 0 && NextOf(header, member)) {
        member = NextOf(header, member);
    }
    return member;
}

// ---- Node lists and pools -------------------------------------------------------------------

void NodeListClear(NodeList* list)
{
    list->first = nullptr;
    list->last = nullptr;
    list->count = 0;
}

void NodeListAppend(NodeList* list, void* node)
{
    // The new node's links are written before the old last node is pointed at it. The first append
    // also sets first.
    SetLinkAt(node, NODE_PREV, list->last);
    SetLinkAt(node, NODE_NEXT, nullptr);
    if (list->last) {
        SetLinkAt(list->last, NODE_NEXT, node);
    } else {
        list->first = static_cast<ListNode*>(node);
    }
    list->last = static_cast<ListNode*>(node);
    list->count += 1;
}

void NodeListRemove(NodeList* list, void* node)
{
    void* before = LinkAt(node, NODE_PREV);
    void* after = LinkAt(node, NODE_NEXT);
    if (before) {
        SetLinkAt(before, NODE_NEXT, after);
    }
    if (after) {
        SetLinkAt(after, NODE_PREV, before);
    }
    if (list->first == node) {
        list->first = static_cast<ListNode*>(after);
    }
    if (list->last == node) {
        list->last = static_cast<ListNode*>(before);
    }
    list->count -= 1;
}

// The nodes array is cut into count blocks of nodeSize bytes, each holding its links where
// ListNode puts them. All blocks go onto the free list in address order, and the active list
// starts empty.
void NodePoolInit(NodePool* pool, void* nodes, size_t nodeSize, int32_t count)
{
    NodeListClear(&pool->freeList);
    NodeListClear(&pool->activeList);
    char* node = static_cast<char*>(nodes);
    for (int32_t i = 0; i < count; ++i, node += nodeSize) {
        NodeListAppend(&pool->freeList, node);
    }
}

void* NodePoolTake(NodePool* pool)
{
    // Takes the node at the front of the free list and appends it to the active list, so active
    // nodes keep the order they were taken in. Returns null when the pool is exhausted.
    ListNode* node = pool->freeList.first;
    if (!node) {
        return nullptr;
    }
    NodeListRemove(&pool->freeList, node);
    NodeListAppend(&pool->activeList, node);
    return node;
}

void NodePoolGive(NodePool* pool, void* node)
{
    // The node must be on the active list. It goes to the back of the free list, so it is taken
    // again only after every node ahead of it.
    NodeListRemove(&pool->activeList, node);
    NodeListAppend(&pool->freeList, node);
}

// ---- Weighted random choice -----------------------------------------------------------------

namespace {

// Reads pair i of a pair list; returns false past the end of the stored bytes.
using PairReader = bool (*)(const void* source, size_t limit, size_t i, int32_t* id,
                            int32_t* weight);

// Reads with no bound, relying on the list to reach its -1 key; limit is ignored.
bool ReadPairInMemory(const void* source, size_t /*limit*/, size_t i, int32_t* id, int32_t* weight)
{
    const int16_t* pairs = static_cast<const int16_t*>(source);
    *id = pairs[2 * i];
    *weight = pairs[2 * i + 1];
    return true;
}

bool ReadPairFromBytes(const void* source, size_t limit, size_t i, int32_t* id, int32_t* weight)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(source);
    // Each pair takes 4 bytes. With limit 6, pair 1 starts at 4: its id fits (4 + 2 <= 6) but its
    // weight does not (8 > 6). The weight is then read as 0, and the pair is accepted only when
    // its id is -1.
    size_t at = 4 * i;
    if (at + 2 > limit) {
        return false;
    }
    *id = ReadI16(bytes + at);
    // The terminator needs no weight: a list may end right after its -1.
    *weight = at + 4 <= limit ? ReadI16(bytes + at + 2) : 0;
    return *id == -1 || at + 4 <= limit;
}

int32_t PickWeighted(const void* source, size_t limit, PairReader read)
{
    // Works in two passes. The first sums the weights up to the -1 key; the second walks again to
    // the point where the running total first reaches the draw.
    int64_t sum = 0;
    int32_t id, weight;
    size_t i = 0;
    for (;; ++i) {
        if (!read(source, limit, i, &id, &weight)) {
            return -1;   // no terminator inside the stored bytes
        }
        if (id == -1) {
            break;
        }
        sum += weight;
    }
    // Weights summing to 0 (or less) never come from the game's data; answer none rather than
    // divide by zero.
    if (sum <= 0) {
        return -1;
    }
    // For example, weights 3 and 5 give a sum of 8. A draw of 3 stops on the first id (3 >= 3),
    // and a draw of 4 stops on the second. A draw of 0 picks the first pair even when its weight
    // is 0.
    int64_t r = RandomInt() % sum;
    int64_t total = 0;
    for (i = 0;; ++i) {
        // The result is not checked, because the first pass already read every pair up to the
        // terminator.
        read(source, limit, i, &id, &weight);
        if (id == -1) {
            return -1;
        }
        total += weight;
        if (total >= r) {
            return id;
        }
    }
}

}  // namespace

// The in-memory reader ignores the limit, so 0 is passed.
int32_t PickWeightedId(const int16_t* pairs) { return PickWeighted(pairs, 0, ReadPairInMemory); }

int32_t PickWeightedIdFromBytes(const uint8_t* bytes, size_t size)
{
    return PickWeighted(bytes, size, ReadPairFromBytes);
}

void ClearWeightedTable(WeightedTable* table) { table->count = 0; }

int32_t AddWeightedEntry(WeightedTable* table, int32_t id, int32_t weight)
{
    // A full table refuses the entry and returns 0, leaving count unchanged.
    if (table->count >= WEIGHTED_TABLE_MAX) {
        return 0;
    }
    // Id and weight are narrowed to int16, the form the pair readers expect.
    table->pairs[2 * table->count] = static_cast<int16_t>(id);
    table->pairs[2 * table->count + 1] = static_cast<int16_t>(weight);
    table->count += 1;
    return 1;
}

int32_t PickFromWeightedTable(WeightedTable* table)
{
    if (table->count <= 0) {
        return -1;
    }
    int32_t count = table->count > WEIGHTED_TABLE_MAX ? WEIGHTED_TABLE_MAX : table->count;
    // The terminator is written after the last pair at each pick, so adding entries needs no
    // terminator between them.
    table->pairs[2 * count] = -1;
    return PickWeightedId(table->pairs);
}

// ---- Sorting --------------------------------------------------------------------------------

namespace {

// Pending ranges: each pushed range is at least as large as the one sorted next, so the depth
// stays below log2 of the count.
constexpr int32_t QUICKSORT_STACK = 30;
// Ranges of up to this many elements are finished by selection.
constexpr int32_t QUICKSORT_SELECT_MAX = 8;

// Each pass moves the largest element of lo..hi to hi and shrinks the range by one. The strict >
// keeps the first of several equal largest elements.
void SelectionSort(char* base, int64_t lo, int64_t hi, size_t size, SortCompare compare,
                   SortSwap swap)
{
    while (hi > lo) {
        int64_t largest = lo;
        for (int64_t i = lo + 1; i <= hi; ++i) {
            if (compare(base + i * size, base + largest * size) > 0) {
                largest = i;
            }
        }
        swap(base + largest * size, base + hi * size);
        --hi;
    }
}

}  // namespace

// Works on element indices (lo and hi are the first and last of the range being sorted).
void QuickSort(void* data, int32_t count, size_t size, SortCompare compare, SortSwap swap)
{
    if (count < 2 || size == 0) {
        return;
    }
    char* base = static_cast<char*>(data);
    auto at = [base, size](int64_t i) { return base + i * static_cast<int64_t>(size); };
    int64_t loStack[QUICKSORT_STACK];
    int64_t hiStack[QUICKSORT_STACK];
    int32_t depth = 0;
    int64_t lo = 0;
    int64_t hi = count - 1;

    for (;;) {
        int64_t n = hi - lo + 1;
        if (n <= QUICKSORT_SELECT_MAX) {
            SelectionSort(base, lo, hi, size, compare, swap);
        } else {
            // The middle element becomes the pivot and is parked at lo while the rest is
            // partitioned.
            swap(at(lo + n / 2), at(lo));   // the pivot sits at lo
            int64_t loguy = lo;
            int64_t higuy = hi + 1;
            // loguy climbs past elements not above the pivot, and higuy falls past elements not
            // below it. Out-of-order pairs are swapped until the two indices cross.
            for (;;) {
                do {
                    ++loguy;
                } while (loguy <= hi && compare(at(loguy), at(lo)) <= 0);
                do {
                    --higuy;
                } while (higuy > lo && compare(at(higuy), at(lo)) >= 0);
                if (higuy < loguy) {
                    break;
                }
                swap(at(loguy), at(higuy));
            }
            // higuy ends on the last element not above the pivot. Swapping the pivot there puts it
            // in its final place between the two parts.
            swap(at(lo), at(higuy));

            // Parts [lo, higuy - 1] and [loguy, hi]: keep the larger for later (the left on a
            // tie) and go on with the smaller.
            bool leftLarger = (higuy - 1) - lo >= hi - loguy;
            int64_t bigLo = leftLarger ? lo : loguy;
            int64_t bigHi = leftLarger ? higuy - 1 : hi;
            int64_t smallLo = leftLarger ? loguy : lo;
            int64_t smallHi = leftLarger ? hi : higuy - 1;
            if (bigLo < bigHi && depth < QUICKSORT_STACK) {
                loStack[depth] = bigLo;
                hiStack[depth] = bigHi;
                ++depth;
            }
            // When the smaller part is empty or a single element, the loop falls through to pop
            // the next pending range.
            if (smallLo < smallHi) {
                lo = smallLo;
                hi = smallHi;
                continue;
            }
        }
        if (depth == 0) {
            return;
        }
        --depth;
        lo = loStack[depth];
        hi = hiStack[depth];
    }
}
