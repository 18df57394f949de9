// simplebatch.cpp -- simple-object batches and their material-sorted drawing.
#include "render/simplebatch.h"

#include "base/addr32.h"
#include "data/streaming.h"
#include "render/displaylist.h"
#include "render/geometry.h"

namespace {

// Collects simple-object draws for one frame and turns them into display-list commands sorted by
// material. Each queued instance joins the current batch, a run sharing block, part and frame.
// FlushCurrentBatch hands every sub-list of that run to a material node found or inserted by
// FindOrInsert in the opaque or translucent tree. FlushSimpBatches draws the opaque nodes, then
// their second pass, then the translucent ones, and finally pins and releases each queued block
// and resets. All state lives in the fixed pools of s_Batches; anything that does not fit is
// counted in dropped rather than drawn.
struct BatchInstance {
    const float* matrix;
    const void* lights;
    const void* vertexTable;
    int32_t segmentFlag;
};

// A run of consecutive instances with the same block, part and frame; any change, or a full
// instances array, flushes it first.
struct Batch {
    CacheBlock* block;
    int32_t part;
    int32_t frame;
    int32_t count;
    BatchInstance instances[SIMP_BATCH_INSTANCES];
};

struct InstanceRecord {
    const uint8_t* commands;
    const float* matrix;
    const void* lights;
    uint32_t vertexSegment;
    uint16_t width;
    uint16_t height;
    int32_t segmentFlag;
    InstanceRecord* next;
};

// key is the material's sortKey shifted left 8 with the frame's low byte; previous and next thread
// the tree in ascending key so drawing walks it without recursion.
struct MaterialNode {
    uint32_t key;
    const Material* material;
    int32_t frame;
    InstanceRecord* first;
    InstanceRecord* last;
    MaterialNode* left;
    MaterialNode* right;
    MaterialNode* previous;   // in key order
    MaterialNode* next;
};

struct Tree {
    MaterialNode* root;
    MaterialNode* lowest;
};

// Pools are handed out by count and never freed singly; ResetSimpBatches empties them all at once.
struct BatchState {
    Batch current;
    CacheBlock* blocks[SIMP_MAX_BLOCKS];
    int32_t blockCount;
    MaterialNode nodes[SIMP_MAX_MATERIALS];
    int32_t nodeCount;
    InstanceRecord records[SIMP_MAX_INSTANCES];
    int32_t recordCount;
    Tree opaque;
    Tree translucent;
    int32_t dropped;
};

BatchState s_Batches;

constexpr uint32_t W0_TEXTURE_SIZE = 0x010000BB;
constexpr uint32_t W0_TEXTURE_SIZE_LOD = 0x011400BB;
constexpr uint32_t W0_LOD_OFF = 0x011000BA;
// DrawInstance checks room for all seven even when it emits fewer.
constexpr int32_t INSTANCE_COMMANDS = 7;   // lights 3, matrix, segment 2, size, call

// The node of key in a tree, inserted in key order when new; null when the pool is full.
MaterialNode* FindOrInsert(Tree& tree, uint32_t key, const Material* material, int32_t frame)
{
    // An equal key returns the existing node unchanged, so its material and frame stay those of
    // the first insert.
    MaterialNode* parent = nullptr;
    MaterialNode** link = &tree.root;
    while (*link != nullptr) {
        parent = *link;
        if (key == parent->key) return parent;
        link = key < parent->key ? &parent->left : &parent->right;
    }
    if (s_Batches.nodeCount >= SIMP_MAX_MATERIALS) return nullptr;
    MaterialNode* node = &s_Batches.nodes[s_Batches.nodeCount++];
    *node = MaterialNode{key, material, frame, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    *link = node;
    // The new node is always a leaf: as a left child its successor is the parent and its
    // predecessor the parent's old predecessor; as a right child the mirror holds, so the
    // key-order list stays correct without a walk.
    if (parent == nullptr) {
        tree.lowest = node;
    } else if (key < parent->key) {
        // Just before the parent in key order.
        node->next = parent;
        node->previous = parent->previous;
        if (parent->previous) parent->previous->next = node;
        parent->previous = node;
        if (tree.lowest == parent) tree.lowest = node;
    } else {
        node->previous = parent;
        node->next = parent->next;
        if (parent->next) parent->next->previous = node;
        parent->next = node;
    }
    return node;
}

void FlushCurrentBatch()
{
    Batch& batch = s_Batches.current;
    if (batch.count == 0) return;
    const int32_t subLists = GeometrySubListCount(batch.block, batch.part);
    for (int32_t i = 0; i < subLists; ++i) {
        const uint8_t* subList = GeometrySubList(batch.block, batch.part, i);
        const Material* m = SubListMaterial(subList);
        // For example, sortKey 0x12 and frame 0x105 give key 0x1205; frames that differ by 256
        // therefore share a node and its first frame.
        const uint32_t key = m->sortKey << 8 | (static_cast<uint32_t>(batch.frame) & 0xFF);
        Tree& tree = (m->flags & MATERIAL_TRANSLUCENT_SORT) ? s_Batches.translucent : s_Batches.opaque;
        MaterialNode* node = FindOrInsert(tree, key, m, batch.frame);
        // With the node pool full the whole run is dropped for this sub-list only; later sub-lists
        // may still find existing nodes.
        if (node == nullptr) {
            s_Batches.dropped += batch.count;
            continue;
        }
        for (int32_t k = 0; k < batch.count; ++k) {
            // With the record pool full the instances not yet recorded are counted as dropped.
            if (s_Batches.recordCount >= SIMP_MAX_INSTANCES) {
                s_Batches.dropped += batch.count - k;
                break;
            }
            const BatchInstance& in = batch.instances[k];
            InstanceRecord* r = &s_Batches.records[s_Batches.recordCount++];
            *r = InstanceRecord{SubListCommands(subList), in.matrix, in.lights,
                                GeometryVertexSegment(batch.block, in.vertexTable), m->width, m->height,
                                in.segmentFlag, nullptr};
            if (node->last) node->last->next = r;
            else node->first = r;
            node->last = r;
        }
    }
    batch.count = 0;
}

// A linear search from the newest entry, since repeated draws of one block tend to be recent.
bool BlockQueued(const CacheBlock* block)
{
    for (int32_t i = s_Batches.blockCount - 1; i >= 0; --i)
        if (s_Batches.blocks[i] == block) return true;
    return false;
}

// One instance: lights, matrix, vertex segment, the texture size when it changed, the call.
void DrawInstance(const InstanceRecord* r, bool sizeCommand, uint32_t sizeWord0, uint32_t* lastSize)
{
    // Height goes in the high half and width in the low, e.g. 32 x 64 packs to 0x00400020.
    const uint32_t size = uint32_t{r->height} << 16 | r->width;
    const bool newSize = sizeCommand && size != *lastSize;
    // Without room the instance is skipped entirely and lastSize stays as it was.
    if (!DisplayListRoomFor(INSTANCE_COMMANDS)) return;
    if (r->lights) {
        const uint32_t at = Addr32(r->lights);
        DlEmit(0x020000BC, 0x80000040);
        DlEmit(0x00108603, at + 8);
        DlEmit(0x00108803, at);
    }
    // segmentFlag chooses which command receives the matrix address.
    DlEmit(r->segmentFlag ? 0x060004BC : 0x00400201, Addr32(r->matrix));
    DlEmit(0x060008BC, r->vertexSegment);
    if (newSize) {
        DlEmit(sizeWord0, size);
        *lastSize = size;
    }
    DlEmit(DL_CALL, Addr32(r->commands));
}

void DrawNodes(const Tree& tree, uint32_t* lastSize)
{
    for (const MaterialNode* node = tree.lowest; node; node = node->next) {
        if (node->first == nullptr) continue;
        // A node whose setup has no room or fails is skipped with all its instances.
        if (!DisplayListRoomFor(MATERIAL_SETUP_COMMANDS)) continue;
        if (!SetupMaterial(node->material, node->frame)) continue;
        const Material* m = node->material;
        const bool lod = (m->flags & MATERIAL_LOD) != 0;
        // The size command turns texturing on: an untextured material keeps it off.
        const bool textured = MaterialTextured(m);
        for (const InstanceRecord* r = node->first; r; r = r->next)
            DrawInstance(r, textured, lod ? W0_TEXTURE_SIZE_LOD : W0_TEXTURE_SIZE, lastSize);
        // LOD materials close with this command after their instances.
        if (lod) DlEmit(W0_LOD_OFF, 0);
    }
}

void DrawSecondPass(const Tree& tree)
{
    // The second-pass setup is emitted once, and only when some node needs it; without room for it
    // the whole pass is skipped.
    bool begun = false;
    uint32_t unused = 0;
    for (const MaterialNode* node = tree.lowest; node; node = node->next) {
        if (node->first == nullptr || !(node->material->flags & MATERIAL_SECOND_PASS)) continue;
        if (!begun) {
            if (!DisplayListRoomFor(3)) return;
            DlEmit(0xB7, g_FogGeometryBit | 0x62204);
            SetRenderMode(29);
            begun = true;
        }
        // Each node sets its own alpha in the top byte; a failed emit skips that node. Its
        // instances then draw with no size commands.
        if (!DlEmit(0xFA, uint32_t{node->material->secondPassAlpha} << 24)) continue;
        for (const InstanceRecord* r = node->first; r; r = r->next) DrawInstance(r, false, 0, &unused);
    }
}

void QueueInstance(CacheBlock* block, const float* matrix, int32_t segmentFlag, const void* lights,
                   const void* vertexTable, int32_t part, int32_t frame)
{
    Batch& batch = s_Batches.current;
    // The full check keeps batch.instances in bounds for the append below.
    if (batch.count > 0 && (batch.block != block || batch.part != part || batch.frame != frame ||
                            batch.count == SIMP_BATCH_INSTANCES))
        FlushCurrentBatch();
    // Each block is stamped and listed once per frame so FlushSimpBatches can pin and release it;
    // with the list full the instance is dropped.
    if (!BlockQueued(block)) {
        if (s_Batches.blockCount >= SIMP_MAX_BLOCKS) {
            ++s_Batches.dropped;
            return;
        }
        s_Batches.blocks[s_Batches.blockCount++] = block;
        CacheStampBlock(block);
    }
    batch.block = block;
    batch.part = part;
    batch.frame = frame;
    batch.instances[batch.count++] = BatchInstance{matrix, lights, vertexTable, segmentFlag};
}

} // namespace

void ResetSimpBatches()
{
    s_Batches.current.count = 0;
    s_Batches.current.block = nullptr;
    s_Batches.blockCount = 0;
    s_Batches.nodeCount = 0;
    s_Batches.recordCount = 0;
    s_Batches.opaque = Tree{nullptr, nullptr};
    s_Batches.translucent = Tree{nullptr, nullptr};
    s_Batches.dropped = 0;
}

void QueueSimpGeometry(CacheBlock* block, const float* matrix, int32_t segmentFlag, const void* lights,
                       const void* vertexTable, int32_t part, int32_t frame)
{
    // Missing data or a part out of range is ignored without counting as dropped.
    if (block == nullptr || block->data == nullptr) return;
    if (part < 0 || part >= GeometryPartCount(block)) return;
    QueueInstance(block, matrix, segmentFlag, lights, vertexTable, part, frame);
}

int32_t FlushSimpBatches()
{
    FlushCurrentBatch();
    // An all-ones start makes the first textured instance emit its size; the value carries from
    // the opaque into the translucent pass.
    uint32_t lastSize = 0xFFFFFFFFu;
    DrawNodes(s_Batches.opaque, &lastSize);
    DrawSecondPass(s_Batches.opaque);
    DrawNodes(s_Batches.translucent, &lastSize);
    // The count is read before the reset below clears it.
    const int32_t blocks = s_Batches.blockCount;
    for (int32_t i = 0; i < blocks; ++i) {
        CachePinForFrame(s_Batches.blocks[i]);
        CacheRelease(s_Batches.blocks[i]);
    }
    ResetSimpBatches();
    return blocks;
}

namespace {

void DrawSimpObjectWith(uint32_t indexAddress, const float* matrix, const void* lights, int32_t part, int32_t frame,
                        int32_t synchronous)
{
    constexpr uint32_t INDEX_BYTES = 24;
    // The 24-byte index's entry 1 gives the geometry's address and size; a zero size draws
    // nothing.
    CacheBlock* index = CacheRequest(indexAddress, INDEX_BYTES, 0, nullptr, nullptr, "simp object index", synchronous);
    if (index == nullptr) return;
    uint32_t geometryAddress = 0;
    uint32_t geometrySize = 0;
    if (index->data != nullptr &&
        FileTableEntryChecked(ByteView{index->data, INDEX_BYTES}, indexAddress, 1, &geometryAddress, &geometrySize) &&
        geometrySize > 0) {
        CacheBlock* geometry = CacheRequest(geometryAddress, geometrySize, 0, nullptr, ExpandSimpleGeometry,
                                            "geometry", synchronous);
        if (geometry != nullptr) {
            // The geometry reference from CacheRequest is released once queued; the block list
            // keeps it until FlushSimpBatches.
            QueueSimpGeometry(geometry, matrix, 0, lights, nullptr, part, frame);
            CacheRelease(geometry);
        }
    }
    CacheRelease(index);
}

} // namespace

// The two entry points differ only in the synchronous flag passed to CacheRequest: 1 here, 0
// below.
void DrawSimpObjectNow(uint32_t indexAddress, const float* matrix, const void* lights, int32_t part, int32_t frame)
{
    DrawSimpObjectWith(indexAddress, matrix, lights, part, frame, 1);
}

void DrawSimpObject(uint32_t indexAddress, const float* matrix, const void* lights, int32_t part, int32_t frame)
{
    DrawSimpObjectWith(indexAddress, matrix, lights, part, frame, 0);
}

SimpBatchStats GetSimpBatchStats()
{
    return SimpBatchStats{s_Batches.blockCount, s_Batches.nodeCount, s_Batches.recordCount, s_Batches.dropped};
}
