// lists.h -- intrusive linked lists, node pools, weighted random choice and the quicksort.
// Nothing here allocates: members, nodes and tables belong to their users.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- Intrusive lists with links anywhere in the member ---------------------------------------
// A member carries a ListLinks pair at the offsets its header names; a record on several lists
// carries one pair per list. A copy of a header serves as a cursor (ListCursorNext).
struct ListLinks {
    void* prev;
    void* next;
};

struct ListHeader {
    void* head;
    void* tail;
    size_t prevOffset;   // byte offset of the previous-member link inside a member
    size_t nextOffset;   // byte offset of the next-member link inside a member
    int32_t count;
};

ListHeader* ListInit(ListHeader* header, size_t prevOffset, size_t nextOffset);
void ListPushHead(ListHeader* header, void* member);
void ListPushTail(ListHeader* header, void* member);
// Puts member in front of at (at must be on the list).
void ListInsertBefore(ListHeader* header, void* at, void* member);
// Unlinks member; its own links are left as they were.
void ListRemove(ListHeader* header, void* member);
// Remove, then push at the head (least-recently-used order).
void ListMoveToHead(ListHeader* header, void* member);
// 1 when member is reached by walking from the head.
int32_t ListContains(const ListHeader* header, const void* member);
// cursor.head := its next member, cursor.count - 1.
void ListCursorNext(ListHeader* cursor);
// Null for an empty list, else a member chosen by the main random generator.
void* ListRandomMember(const ListHeader* header);

// ---- Node lists and pools (links are a node's first two pointers) ----------------------------
struct ListNode {
    ListNode* prev;
    ListNode* next;
};

struct NodeList {
    ListNode* first;
    ListNode* last;
    int32_t count;
};

struct NodePool {
    NodeList freeList;
    NodeList activeList;
};

void NodeListClear(NodeList* list);
void NodeListAppend(NodeList* list, void* node);
void NodeListRemove(NodeList* list, void* node);
// Puts count nodes of nodeSize bytes, in array order, on the free list.
void NodePoolInit(NodePool* pool, void* nodes, size_t nodeSize, int32_t count);
// The first free node, moved to the end of the active list; null when none is free.
void* NodePoolTake(NodePool* pool);
// Moves an active node to the end of the free list.
void NodePoolGive(NodePool* pool, void* node);

// ---- Weighted random choice ------------------------------------------------------------------
// A pair list is int16 pairs (id, weight) ended by an id of -1.
inline constexpr int32_t WEIGHTED_TABLE_MAX = 24;

struct WeightedTable {
    int16_t count;
    int16_t pairs[(WEIGHTED_TABLE_MAX + 1) * 2];   // room for the terminator the pick writes
};

// Draws r = RandomInt() mod the weight sum and returns the id of the first pair whose running
// total is at least r; -1 when the walk reaches the terminator or the weights sum to 0.
int32_t PickWeightedId(const int16_t* pairs);
// The same over a pair list stored as little-endian bytes: reading stops at the end of the
// bytes, and a list without a terminator inside them gives -1.
int32_t PickWeightedIdFromBytes(const uint8_t* bytes, size_t size);
void ClearWeightedTable(WeightedTable* table);
// 1, or 0 when the table already holds WEIGHTED_TABLE_MAX pairs.
int32_t AddWeightedEntry(WeightedTable* table, int32_t id, int32_t weight);
// -1 when the table is empty, else as PickWeightedId.
int32_t PickFromWeightedTable(WeightedTable* table);

// ---- Sorting ---------------------------------------------------------------------------------
// compare(a, b) > 0 when a sorts after b. Every exchange goes through swap(a, b), which must
// accept a == b, so callers can move parallel arrays or records that carry extra state.
using SortCompare = int32_t (*)(const void* a, const void* b);
using SortSwap = void (*)(void* a, void* b);

// Sorts count elements of size bytes ascending; nothing happens when count < 2 or size is 0.
void QuickSort(void* base, int32_t count, size_t size, SortCompare compare, SortSwap swap);
