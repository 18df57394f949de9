// pose.cpp -- the per-frame pose of an actor: one world matrix per bone from its animation players,
// with root stripping, cross-fades, hit flinches, swaying bones and the cheat scalings; then the
// attached effects, bone trails and static lights that follow a pose.
#include <cmath>
#include <cstring>

#include "base/cheatbits.h"
#include "base/framestate.h"
#include "base/math.h"
#include "data/streaming.h"
#include "render/effects.h"
#include "render/geometry.h"
#include "world/animation.h"
#include "world/world.h"
#include "world/worldhooks.h"

namespace {

// Builds an actor's pose for the frame: one world matrix per bone, written into a block taken from
// g_WorldState.matrices and stored in actor->pose. ActorPose gets a checked copy of the skeleton
// from a small cache (SkeletonOf, ReadSkeleton), samples every bone of the current animation and,
// while blending, of the blend animation. It then visits the bones parent first, so each matrix
// builds on its parent's, applying root stripping, the flinch bend, sway and cheat scaling bone by
// bone. Afterwards it emits attached effects, appends bone trails, samples static lights, releases
// the animation blocks and sets ACTOR_POSED, so ActorBuildPose returns without posing again while
// that flag stays set. ActorStartHitFlinch sets the flinch bones, axis and count that
// BoneFlinchBend consumes once per pose.
template <typename T>
T Load(const uint8_t* p)
{
    T v;
    // memcpy reads the value at any alignment from the byte stream, which a pointer cast would not
    // allow.
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Attribute offset RootDrawOffset reads for a turret's draw offset.
constexpr int32_t ATTR_TURRET_OFFSET = 56;
// ai->State value at which ActorStartHitFlinch refuses to start a flinch.
constexpr int32_t AI_STATE_DYING = 60;

// The flinch bend by FlinchCount 25 down to 1.
constexpr float kFlinchCurve[FLINCH_START] = {
    0.8f,     0.9f,     0.9146f,  0.8444f,  0.7118f,  0.5388f,  0.3477f,  0.1607f, 0.0f,
    -0.1171f, -0.1927f, -0.2342f, -0.2485f, -0.2428f, -0.2242f, -0.2f,    -0.176f, -0.1532f,
    -0.1316f, -0.1109f, -0.0911f, -0.0721f, -0.0536f, -0.0355f, -0.0177f,
};

// BoneWobble wraps its phase modulo this size, so the sway repeats every 120 steps of
// g_FrameCounter.
constexpr int32_t SWAY_TABLE_SIZE = 120;
// BoneWobble reads this table at several offsets from one phase and subtracts 0.5 for its angles,
// so an entry of 0.5 means no turn.
constexpr float kSwayTable[SWAY_TABLE_SIZE] = {
    0.5118f, 0.6133f, 0.7257f, 0.8109f, 0.837f,  0.7398f, 0.6093f, 0.4077f, 0.2169f, 0.0785f, 0.0395f, 0.0f,
    0.0497f, 0.1495f, 0.2897f, 0.408f,  0.5864f, 0.783f,  0.9406f, 0.9869f, 1.0f,    0.9338f, 0.7957f, 0.6598f,
    0.5745f, 0.5089f, 0.4424f, 0.3485f, 0.2724f, 0.2325f, 0.2487f, 0.3471f, 0.4945f, 0.6424f, 0.7669f, 0.7895f,
    0.7018f, 0.6105f, 0.4798f, 0.3106f, 0.2198f, 0.2245f, 0.2409f, 0.3063f, 0.4331f, 0.5551f, 0.6211f, 0.6633f,
    0.6768f, 0.6399f, 0.5756f, 0.4991f, 0.4358f, 0.351f,  0.3123f, 0.2456f, 0.2394f, 0.235f,  0.3232f, 0.412f,
    0.5516f, 0.6491f, 0.7533f, 0.7432f, 0.7247f, 0.6709f, 0.6104f, 0.5112f, 0.4538f, 0.3369f, 0.2651f, 0.2296f,
    0.2548f, 0.3407f, 0.4778f, 0.5775f, 0.6626f, 0.7249f, 0.6948f, 0.6387f, 0.5679f, 0.4792f, 0.3274f, 0.2008f,
    0.1288f, 0.1204f, 0.1287f, 0.2117f, 0.3809f, 0.4986f, 0.5626f, 0.6308f, 0.7094f, 0.6511f, 0.5879f, 0.525f,
    0.4314f, 0.27f,   0.1672f, 0.1157f, 0.1245f, 0.1771f, 0.2849f, 0.4542f, 0.5866f, 0.6452f, 0.6868f, 0.7077f,
    0.6341f, 0.5423f, 0.4744f, 0.3887f, 0.2938f, 0.268f,  0.2965f, 0.3318f, 0.3902f, 0.4721f, 0.5217f, 0.5553f,
};

// A model's bones as read from entry 3 of its expanded geometry, checked whole and copied, so a
// pose never reads a child index it has not checked.
struct Skeleton {
    // Stays 0 until ReadSkeleton succeeds; the arrays hold data only for the first count bones.
    int32_t count;
    // Byte taken from the bone record; its low two bits are the kind tested by ApplyCheatScaling,
    // BoneWobble and ActorStartHitFlinch.
    uint8_t flags[ANIM_MAX_BONES];
    // Read from the record, not derived from the child lists; only ActorStartHitFlinch follows it,
    // and it checks the range first.
    int8_t parent[ANIM_MAX_BONES];
    uint32_t partMask[ANIM_MAX_BONES];
    // children holds all child lists back to back: bone b's children run from
    // children[childStart[b]] for childCount[b] entries, n - 1 in total at most, because the root
    // is never a child.
    int32_t childStart[ANIM_MAX_BONES];
    int32_t childCount[ANIM_MAX_BONES];
    uint8_t children[ANIM_MAX_BONES];
    // The bones reached from the root in the order a pose visits them (each before its children,
    // children in list order), and the bone whose list holds each (the root: 0).
    int32_t reached;
    // Bones the root never reaches are left out of order and are never posed by PoseBones.
    uint8_t order[ANIM_MAX_BONES];
    uint8_t listedBy[ANIM_MAX_BONES];
};

// Returns null on success, or a fixed message naming the first fault; on failure count stays 0.
const char* ReadSkeleton(const CacheBlock* geometry, Skeleton* s)
{
    s->count = 0;
    if (!geometry || !geometry->data) return "model geometry missing";
    ByteView bones;
    if (!TableEntryView(ByteView{geometry->data, geometry->size}, GEOMETRY_ANIMATION, &bones)) return "model has no bones";
    const int32_t n = TableCount(bones);
    if (n < 1) return "model has no bones";
    // The cap keeps every bone index inside the fixed arrays and the uint8_t children and order
    // entries.
    if (n > ANIM_MAX_BONES) return "model has more than 128 bones";
    int32_t used = 0;
    for (int32_t b = 0; b < n; ++b) {
        ByteView bone;
        ByteView list;
        ByteView record;
        // Each bone entry must hold a child list of at least 8 bytes, with its count at byte 4,
        // and a record of at least BONE_RECORD_SIZE bytes.
        if (!TableEntryView(bones, b, &bone) || TableCount(bone) < 2 || !TableEntryView(bone, 0, &list) ||
            !TableEntryView(bone, 1, &record) || record.size < BONE_RECORD_SIZE || list.size < 8)
            return "model bone record bad";
        const int32_t children = Load<int32_t>(list.data + 4);
        // The byte check runs in 64 bits, so a huge count cannot overflow; the slot check means
        // that with n = 5, all bones' children together total at most 4.
        if (children < 0 || 8 + static_cast<int64_t>(children) * 4 > list.size || used + children > n - 1)
            return "model child list bad";
        s->childStart[b] = used;
        s->childCount[b] = children;
        for (int32_t c = 0; c < children; ++c) {
            const int32_t child = Load<int32_t>(list.data + 8 + 4 * c);
            // Children must be non-root bones inside the table, so every stored child can index
            // the per-bone arrays.
            if (child < 1 || child >= n) return "model child index out of range";
            s->children[used++] = static_cast<uint8_t>(child);
        }
        s->flags[b] = record.data[101];
        s->parent[b] = static_cast<int8_t>(record.data[100]);
        s->partMask[b] = Load<uint32_t>(record.data + 108);
    }
    // Every bone is reached from the root at most once: no cycles, no shared children. The walk
    // takes the children off the stack in list order, so it visits the bones as the pose does.
    bool seen[ANIM_MAX_BONES] = {};
    // Each bone is pushed at most once, guarded by seen, so the stack never holds more than n
    // entries.
    int32_t stack[ANIM_MAX_BONES];
    int32_t depth = 0;
    stack[depth++] = 0;
    seen[0] = true;
    s->reached = 0;
    s->listedBy[0] = 0;
    while (depth > 0) {
        const int32_t b = stack[--depth];
        s->order[s->reached++] = static_cast<uint8_t>(b);
        // Pushing in reverse makes the first listed child pop first; each bone's listedBy parent
        // is therefore already in order before it.
        for (int32_t c = s->childCount[b] - 1; c >= 0; --c) {
            const int32_t child = s->children[s->childStart[b] + c];
            // A bone listed twice, in two lists or as its own descendant, is refused here.
            if (seen[child]) return "model child list has a cycle";
            seen[child] = true;
            s->listedBy[child] = static_cast<uint8_t>(b);
            stack[depth++] = child;
        }
    }
    // Set last, so a refused skeleton keeps count 0.
    s->count = n;
    return nullptr;
}

// The last skeletons read, by model and block: a pose reads its model's bones once, not every
// frame. A block at the same place for the same model holds the same bytes.
struct KnownSkeleton {
    uint32_t model;
    const uint8_t* data;
    uint32_t size;
    // The ReadSkeleton result is cached as well, so a refused model is not read again every frame.
    const char* why;
    Skeleton skeleton;
};
constexpr int32_t KNOWN_SKELETONS = 8;
KnownSkeleton s_KnownSkeletons[KNOWN_SKELETONS];
// Slot for the next miss, taken round-robin; a ninth distinct block overwrites the oldest entry.
int32_t s_NextKnownSkeleton = 0;

// The model's skeleton in the held geometry block, or null with why set.
const Skeleton* SkeletonOf(const ActorRecord* actor, const CacheBlock* geometry, const char** why)
{
    if (!geometry || !geometry->data) {
        *why = "model geometry missing";
        return nullptr;
    }
    // A hit needs the same block address, size and model address; a refused read is a hit too and
    // returns its message.
    for (KnownSkeleton& k : s_KnownSkeletons) {
        if (k.data == geometry->data && k.size == geometry->size && k.model == actor->geometryAddress) {
            *why = k.why;
            return k.why ? nullptr : &k.skeleton;
        }
    }
    KnownSkeleton& k = s_KnownSkeletons[s_NextKnownSkeleton];
    s_NextKnownSkeleton = (s_NextKnownSkeleton + 1) % KNOWN_SKELETONS;
    k.model = actor->geometryAddress;
    k.data = geometry->data;
    k.size = geometry->size;
    k.why = ReadSkeleton(geometry, &k.skeleton);
    *why = k.why;
    return k.why ? nullptr : &k.skeleton;
}

// Models whose bones were refused, so each is reported once.
constexpr int32_t REPORTED_MODELS = 64;
uint32_t s_ReportedModels[REPORTED_MODELS];
int32_t s_ReportedCount = 0;

void ReportModelOnce(const ActorRecord* actor, const char* why)
{
    for (int32_t i = 0; i < s_ReportedCount; ++i) {
        if (s_ReportedModels[i] == actor->geometryAddress) return;
    }
    // Models are keyed by geometryAddress; once 64 are recorded, any new model is reported on
    // every call, because it cannot be remembered.
    if (s_ReportedCount < REPORTED_MODELS) s_ReportedModels[s_ReportedCount++] = actor->geometryAddress;
    WorldReport("Model of type %d: %s", actor->typeId, why);
}

CacheBlock* RequestGeometry(const ActorRecord* actor, int32_t sync)
{
    // A model without geometry gives null without any cache request.
    if (actor->geometrySize == 0) return nullptr;
    CacheBlock* b = CacheRequest(actor->geometryAddress, actor->geometrySize, CACHE_NEVER_MOVED, nullptr,
                                 ExpandAnimatedGeometry, "anim geometry", sync);
    // A block returned without data is released at once, so callers only ever hold blocks that
    // carry data.
    if (b && !b->data) {
        CacheRelease(b);
        return nullptr;
    }
    return b;
}

CacheBlock* RequestInfo(const ActorRecord* actor, int32_t sync)
{
    // Fewer than 8 bytes counts as no info.
    if (actor->infoSize < 8) return nullptr;
    CacheBlock* b = CacheRequest(actor->infoAddress, actor->infoSize, CACHE_NEVER_MOVED, nullptr, nullptr,
                                 "anim object info", sync);
    if (b && !b->data) {
        CacheRelease(b);
        return nullptr;
    }
    return b;
}

void Normalize3(float v[3])
{
    const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // A zero vector is left unchanged; TurnAboutOwnPosition tests for it afterwards.
    if (l == 0.0f) return;
    for (int32_t i = 0; i < 3; ++i) v[i] /= l;
}

void Cross(const float a[3], const float b[3], float out[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// Turns a matrix about a world axis through its own position.
void TurnAboutOwnPosition(float m[16], const float axis[3], float angle)
{
    float unit[3] = {axis[0], axis[1], axis[2]};
    Normalize3(unit);
    // A zero axis, for example a flinch axis whose sign factor came out 0, skips the turn.
    if (unit[0] == 0.0f && unit[1] == 0.0f && unit[2] == 0.0f) return;
    float r[16];
    MatAxisRotation(r, angle, unit[0], unit[1], unit[2]);
    float rotation[16];
    MatCopy(rotation, m);
    // The translation is cleared so the product turns only the 3x3 part; copying back just the
    // first 12 floats keeps m's own position.
    rotation[12] = rotation[13] = rotation[14] = 0.0f;
    float turned[16];
    MatMultiply(turned, rotation, r);
    for (int32_t i = 0; i < 12; ++i) m[i] = turned[i];
}

// State shared by every bone of one ActorPose call: what to sample, which options apply, and which
// once-per-pose cheat scalings are already spent.
struct PoseContext {
    ActorRecord* actor;
    const Skeleton* skeleton;
    AnimFramePair current;
    AnimFramePair blend;
    bool blending;
    // When set, BonePose zeroes the root's first two translation components.
    bool strip;
    // Passed to AnimSampleBones for both players.
    bool slerp;
    // Whether the cheat bits apply to this actor at all.
    bool cheats;
    uint32_t cheatBits;
    uint32_t bigLimbsDone;            // one bit per (side, kind) pair
    bool bigHeadDone;
    float* pose;
};

// Because later bones build on their parent's matrix, scaling the first matching bone also
// enlarges everything below it; flags 0xC6 has kind 2, bit 2 set and a value of at least 192, so
// it takes bit 1 << 2.
void ApplyCheatScaling(PoseContext* c, uint32_t flags, float world[16])
{
    const uint32_t kind = flags & 3;
    // True when both top bits of the flags byte are set.
    const bool limbEnd = flags >= 192;
    if ((c->cheatBits & CHEAT_BIG_HANDS_FEET) && (kind == 3 || (kind == 2 && limbEnd))) {
        const uint32_t bit = 1u << (((flags >> 2) & 1) * 2 + (kind == 3 ? 1 : 0));
        if (!(c->bigLimbsDone & bit)) {
            c->bigLimbsDone |= bit;
            MatScaleRows(world, 2.0f, 2.0f, 2.0f);
        }
    }
    if ((c->cheatBits & CHEAT_BIG_HEAD) && kind == 1 && !c->bigHeadDone) {
        c->bigHeadDone = true;
        MatScaleRows(world, 3.0f, 3.0f, 3.0f);
    }
}

// Stores in drawOffsetY how far the root sits above the actor's mid-height, never below 0, and can
// lower the root matrix itself.
void RootDrawOffset(ActorRecord* actor, float world[16])
{
    const int32_t cls = ClassOf(actor);
    float offset = 0.0f;
    if (cls == CLASS_CREATURE || cls == CLASS_PLAYER) {
        const float height = ObjectHeight(&actor->header);
        // For example a root at height 1.2, with position 0 and height 2, gives an offset of 0.2.
        offset = world[13] - actor->header.position[1] - height * 0.5f;
        if (offset < 0.0f) offset = 0.0f;
        const CollisionRegion* region = actor->header.region;
        if ((actor->flags & ACTOR_CEILING_PUSH) && region && (region->flags & REGION_HAS_CEILING)) {
            const float ceiling = RegionCeilingHeight(region, actor->header.position[0], actor->header.position[2]);
            // k is how far the top, position + offset + height, rises above the ceiling; the root
            // matrix and the offset both drop by it.
            const float k = actor->header.position[1] + offset + height - ceiling;
            if (k > 0.0f) {
                world[13] -= k;
                offset -= k;
            }
        }
    } else if (cls == CLASS_TURRET) {
        offset = AttrFloat(actor->header.attributes, ATTR_TURRET_OFFSET);
    }
    actor->drawOffsetY = offset;
}

// The bones' samples of the frame and, while cross-fading, of the blend player's frame.
struct BoneSamples {
    float translation[ANIM_MAX_BONES][3];
    float rotation[ANIM_MAX_BONES][4];
    float blendTranslation[ANIM_MAX_BONES][3];
    float blendRotation[ANIM_MAX_BONES][4];
};

// One bone's world matrix, built in world from its parent's (at the root, the actor's matrix).
void BonePose(PoseContext* c, const BoneSamples& samples, int32_t bone, const float parent[16], float world[16])
{
    ActorRecord* actor = c->actor;
    float t[3];
    float q[4];
    std::memcpy(t, samples.translation[bone], sizeof t);
    std::memcpy(q, samples.rotation[bone], sizeof q);
    if (c->blending) {
        const float* bt = samples.blendTranslation[bone];
        const float* bq = samples.blendRotation[bone];
        const float w = actor->blendWeight;
        // Moves from the blend frame toward the current frame: with bt 0, t 2 and weight 0.25 the
        // result is 0.5, and a weight of 1 gives the current frame.
        for (int32_t i = 0; i < 3; ++i) t[i] = bt[i] + w * (t[i] - bt[i]);
        QuatSlerp(q, w, bq, q);
    }
    // Only x and y of the root are stripped; z is kept.
    if (bone == 0 && c->strip) t[0] = t[1] = 0.0f;
    // With a NodeHook the local matrix is built explicitly, so the hook can edit it before the
    // parent product; otherwise MatQuatMultiply does both in one step.
    if (actor->ai.NodeHook) {
        float local[16];
        QuatToMatrix(q, local);
        local[12] = t[0];
        local[13] = t[1];
        local[14] = t[2];
        actor->ai.NodeHook(local, &actor->ai, bone);
        MatMultiply(world, local, parent);
    } else {
        MatQuatMultiply(world, q, t, parent);
    }
    // Only the root sets drawOffsetY, after the parent product, so it sees the world height.
    if (bone == 0) RootDrawOffset(actor, world);

    ActorAI* ai = &actor->ai;
    if (ai->FlinchCount != 0) {
        // FlinchBones[0] is the hit bone and the later entries are its ancestors, so the weight
        // runs from 4 at the hit bone down to 1 three levels up.
        for (int32_t j = 0; j < 4; ++j) {
            if (ai->FlinchBones[j] == bone) {
                BoneFlinchBend(actor, ai, world, bone, 4 - j);
                break;
            }
        }
    }
    const uint8_t flags = c->skeleton->flags[bone];
    // Sway and cheat scaling act on the matrix after any flinch bend.
    if (actor->flags & ACTOR_SWAYS) BoneWobble(actor, flags, world);
    if (c->cheats) ApplyCheatScaling(c, flags, world);
}

// Every bone reached from the root, each after its parent, in one loop rather than a walk down
// the child lists, so the work of the next bones overlaps the product that waits on the parent.
// A bone's world matrix is built in its pose slot, which its children read as their parent; in
// stick mode the slot is halved and the children take the whole matrix from a slot of their own.
void PoseBones(PoseContext* c, const float root[16])
{
    const Skeleton* k = c->skeleton;
    const bool stick = c->cheats && (c->cheatBits & CHEAT_STICK);
    // Sampling reads only the held animations, so every bone is sampled first, in one pass.
    BoneSamples samples;
    AnimSampleBones(&c->current, k->count, c->slerp, samples.translation, samples.rotation);
    if (c->blending) AnimSampleBones(&c->blend, k->count, c->slerp, samples.blendTranslation, samples.blendRotation);
    float whole[ANIM_MAX_BONES][MATRIX_FLOATS];
    for (int32_t i = 0; i < k->reached; ++i) {
        const int32_t bone = k->order[i];
        const int32_t from = k->listedBy[bone];
        // A bone's slot sits at bone * MATRIX_FLOATS, whatever its place in order.
        float* out = c->pose + static_cast<ptrdiff_t>(bone) * MATRIX_FLOATS;
        if (!stick) {
            // The root comes first in order and takes the actor's matrix as its parent.
            BonePose(c, samples, bone, i == 0 ? root : c->pose + static_cast<ptrdiff_t>(from) * MATRIX_FLOATS, out);
            continue;
        }
        BonePose(c, samples, bone, i == 0 ? root : whole[from], whole[bone]);
        MatCopy(out, whole[bone]);
        // Only the stored copy is halved; whole[bone] keeps full size for the children.
        MatScaleRows(out, 0.5f, 0.5f, 0.5f);
    }
}

// The animations index header of the actor's model, or null.
CacheBlock* RequestAnimationsIndex(const ActorRecord* actor, ByteView* words)
{
    if (actor->animationCount <= 0 || actor->animationsAddress == 0) return nullptr;
    // Only the header for animationCount entries is requested, not the animations.
    const uint32_t size = TableBuildHeaderSize(actor->animationCount);
    // Unlike the geometry and info requests, this one always passes sync 0.
    CacheBlock* b = CacheRequest(actor->animationsAddress, size, 0x4, nullptr, nullptr, "animations index", 0);
    if (b && !b->data) {
        CacheRelease(b);
        return nullptr;
    }
    if (b) *words = ByteView{b->data, b->size};
    return b;
}

// The attached effect points of the geometry (entry 4: int32, count, 20-byte points) for the
// bones that exist, emitted from the pose.
void EmitPoseEffects(ActorRecord* actor, const CacheBlock* geometry, int32_t bones)
{
    ByteView list;
    // Entry GEOMETRY_ANIMATION + 1 holds the points; a list shorter than its 8-byte header gives
    // nothing.
    if (!TableEntryView(ByteView{geometry->data, geometry->size}, GEOMETRY_ANIMATION + 1, &list) || list.size < 8) return;
    const int64_t count = Load<int32_t>(list.data + 4);
    AttachedEffectPoint points[32];
    int32_t n = 0;
    // Stops at the stated count or at the last whole 20-byte point, whichever comes first; a count
    // of 10 in a 68-byte list gives 3 points.
    for (int64_t i = 0; i < count && 8 + (i + 1) * 20 <= list.size; ++i) {
        AttachedEffectPoint p;
        std::memcpy(&p, list.data + 8 + i * 20, sizeof p);
        // Points on bones the skeleton lacks are skipped.
        if (p.part >= bones) continue;
        points[n++] = p;
        // Points are emitted in batches of at most 32, so the local array never overflows.
        if (n == 32) {
            EmitAttachedEffects(points, n, actor->pose, actor, nullptr);
            n = 0;
        }
    }
    if (n) EmitAttachedEffects(points, n, actor->pose, actor, nullptr);
}

} // namespace

CacheBlock* ActorAnimationsIndex(const ActorRecord* actor, ByteView* words)
{
    return RequestAnimationsIndex(actor, words);
}

// Returns 1 with the mask for a valid bone; returns 0 with mask 0 when geometry is missing, the
// skeleton is refused or bone is out of range.
int32_t ActorBonePartMask(const ActorRecord* actor, int32_t bone, uint32_t* partMask)
{
    *partMask = 0;
    CacheBlock* geometry = RequestGeometry(actor, 0);
    if (!geometry) return 0;
    const char* why = nullptr;
    const Skeleton* s = SkeletonOf(actor, geometry, &why);
    const bool ok = s && bone >= 0 && bone < s->count;
    if (ok) *partMask = s->partMask[bone];
    CacheRelease(geometry);
    return ok ? 1 : 0;
}

int32_t ActorBuildPose(ActorRecord* actor, int32_t sync)
{
    // Returns 0 until the model is loaded; once posed, reports only whether a pose block is held.
    if (!(actor->flags & ACTOR_MODEL_LOADED)) return 0;
    if (actor->flags & ACTOR_POSED) return actor->pose != nullptr;
    CacheBlock* info = RequestInfo(actor, sync);
    CacheBlock* geometry = RequestGeometry(actor, sync);
    int32_t posed = 0;
    // Both blocks are needed; each one obtained is released whatever the outcome.
    if (info && geometry) posed = ActorPose(actor, geometry, info);
    if (geometry) CacheRelease(geometry);
    if (info) CacheRelease(info);
    return posed;
}

// Returns 1 after building the pose, or 0 when the skeleton is refused, the pool has no room, or
// the animations index or the current frame is missing.
int32_t ActorPose(ActorRecord* actor, CacheBlock* geometry, CacheBlock* /*modelInfo*/)
{
    const char* why = nullptr;
    const Skeleton* known = SkeletonOf(actor, geometry, &why);
    if (!known) {
        ReportModelOnce(actor, why);
        return 0;
    }
    const Skeleton& skeleton = *known;
    float* pose = MatrixPoolAlloc(&g_WorldState.matrices, skeleton.count);
    if (!pose) return 0;
    ByteView words;
    CacheBlock* index = RequestAnimationsIndex(actor, &words);
    if (!index) {
        actor->pose = nullptr;
        return 0;
    }
    PoseContext c{};
    c.actor = actor;
    c.skeleton = &skeleton;
    c.pose = pose;
    int32_t changed = 0;
    AnimPlayerUpdate(&actor->player, words, actor->animationsAddress, 0, &changed, &actor->blendPlayer);
    if (!AnimFramePairOf(&actor->player, &c.current)) {
        AnimPlayerRelease(&actor->player);
        CacheRelease(index);
        actor->pose = nullptr;
        return 0;
    }
    // The blend is used only when the blend player loads its current animation and yields a frame
    // pair; otherwise the bones take the current frame alone.
    if (actor->flags & ACTOR_BLENDING) {
        c.blending = AnimPlayerLoad(&actor->blendPlayer, words, actor->animationsAddress,
                                    actor->blendPlayer.currentIndex) != 0 &&
                     AnimFramePairOf(&actor->blendPlayer, &c.blend) != 0;
    }
    const int32_t cls = ClassOf(actor);
    const bool cinema = CinemaCameraActive() != 0;
    // Stripping is on by default and off for fixed non-prop actors; for the player actor it
    // follows whether ai.Owner is the actor itself, and under a cinema camera it is always off.
    c.strip = !((actor->flags & ACTOR_FIXED) && cls != CLASS_PROP);
    if (actor->flags & ACTOR_PLAYER) c.strip = actor->ai.Owner == static_cast<void*>(actor);
    if (cinema) c.strip = false;
    const bool running = actor->player.running || (c.blending && actor->blendPlayer.running);
    // Slerp sampling is used under a cinema camera, or while either player runs for any class
    // except creatures.
    c.slerp = cinema || (running && cls != CLASS_CREATURE);
    c.cheatBits = *g_WorldHooks.activeCheats;
    // Cheat scaling applies only to creatures and players, and never to the player's weapon.
    c.cheats = (cls == CLASS_CREATURE || cls == CLASS_PLAYER) && !(actor->flags & ACTOR_PLAYER_WEAPON);

    actor->pose = pose;
    PoseBones(&c, actor->matrix);

    // Effects and trails read the finished matrices, so they run after PoseBones.
    if (actor->effectsMask) EmitPoseEffects(actor, geometry, skeleton.count);
    if (actor->trails) AppendTrailsFromBones(&g_RenderEffects, actor, pose, skeleton.count);
    if (!(actor->flags & ACTOR_PRELIT)) {
        // Lights are sampled at mid-height, including the root draw offset just computed.
        const float point[3] = {actor->header.position[0],
                                actor->header.position[1] + actor->drawOffsetY + ObjectHeight(&actor->header) * 0.5f,
                                actor->header.position[2]};
        // The two light sets are chosen by frame parity.
        SampleStaticLights(&g_WorldState, point, &actor->lightSets[g_FrameParity & 1]);
    }
    // The players' animations and the index go back together.
    CacheBlock* held[3] = {actor->player.block, actor->blendPlayer.block, index};
    // The player fields are cleared before the release, so neither keeps a pointer to a released
    // block.
    actor->player.block = nullptr;
    actor->blendPlayer.block = nullptr;
    CacheReleaseBlocks(held, 3);
    actor->flags |= ACTOR_POSED;
    return 1;
}

// ---- Flinches and sway --------------------------------------------------------------------------
void ActorStartHitFlinch(ActorRecord* actor, ActorAI* ai, const float* boneMatrix, const float hit[3],
                         const float direction[3], int32_t bone)
{
    // A flinch started at 25 stays above 22 for its first three steps, so a new hit cannot restart
    // it until then; nothing starts while dying.
    if (ai->State == AI_STATE_DYING || ai->FlinchCount > 22) return;
    CacheBlock* geometry = RequestGeometry(actor, 0);
    if (!geometry) return;
    const char* why = nullptr;
    const Skeleton* known = SkeletonOf(actor, geometry, &why);
    // Bones of kind 3 never start a flinch.
    if (!known || bone < 0 || bone >= known->count || (known->flags[bone] & 3) == 3) {
        CacheRelease(geometry);
        return;
    }
    const Skeleton& s = *known;
    int32_t b = bone;
    // Stores the hit bone, then up to three ancestors through parent; once a parent is out of
    // range, the remaining entries are -1.
    for (int32_t j = 0; j < 4; ++j) {
        ai->FlinchBones[j] = static_cast<int8_t>(b);
        if (b >= 0) {
            const int32_t parent = s.parent[b];
            b = parent >= 0 && parent < s.count ? parent : -1;
        }
    }
    CacheRelease(geometry);
    ai->FlinchCount = FLINCH_START;
    // d runs from the bone's position to the hit point, and n is perpendicular to both d and the
    // shot direction; the sign of k, v against d × n, picks which way along n the axis points.
    float d[3] = {hit[0] - boneMatrix[12], hit[1] - boneMatrix[13], hit[2] - boneMatrix[14]};
    float v[3] = {direction[0], direction[1], direction[2]};
    float n[3];
    Cross(d, v, n);
    Normalize3(n);
    Normalize3(d);
    Normalize3(v);
    float dn[3];
    Cross(d, n, dn);
    const float k = -(v[0] * dn[0] + v[1] * dn[1] + v[2] * dn[2]);
    float axis[3] = {n[0] * k, n[1] * k, n[2] * k};
    Normalize3(axis);
    std::memcpy(ai->FlinchAxis, axis, sizeof axis);
}

void BoneFlinchBend(ActorRecord* /*actor*/, ActorAI* ai, float* world, int32_t bone, int32_t weight)
{
    const int32_t count = ai->FlinchCount;
    // Counts outside 1..FLINCH_START do nothing, which keeps the curve index in range: count 25
    // reads entry 0 and count 1 reads entry 24.
    if (count < 1 || count > FLINCH_START) return;
    // The root does not bend, but a flinch on it still runs its course.
    if (bone != 0) {
        // For example count 24 with weight 4 gives 0.9 * 0.3 * 4 = 1.08.
        float angle = kFlinchCurve[FLINCH_START - count] * 0.3f * static_cast<float>(weight);
        if (weight == 5) angle *= -2.0f;
        TurnAboutOwnPosition(world, ai->FlinchAxis, angle);
    }
    // The count drops only when the hit bone itself is posed, so it falls by one per pose.
    if (bone == ai->FlinchBones[0]) ai->FlinchCount = static_cast<int8_t>(count - 1);
}

void BoneWobble(const ActorRecord* actor, uint32_t flags, float* world)
{
    // Only the low byte counts; s reads it as signed, so 0x80..0xFF are negative.
    const uint32_t f = flags & 0xFF;
    const int32_t s = static_cast<int8_t>(f);
    const uint32_t kind = f & 3;
    // The phase mixes the frame counter, the actor's serial and bits 3..5 of flags, so actors and
    // bones sway out of step; a clear bit 2 adds 40.
    uint32_t e = g_FrameCounter + (actor->serial & 0xFFFF) / 113 + ((f >> 3) & 7) * 400;
    if (!(f & 4)) e += 40;
    // table(k) reads k steps ahead of the phase, wrapping at SWAY_TABLE_SIZE.
    auto table = [&](uint32_t k) { return kSwayTable[(e + k) % SWAY_TABLE_SIZE]; };
    float axis[3];
    float angle;
    // Only four flag patterns sway: flags 0x42 has kind 2 and s 66, outside 0..63 and not below
    // -64, so that bone returns unturned.
    if (kind == 2 && s >= 0 && s <= 63) {
        axis[0] = 0.0f;
        axis[1] = table(12);
        axis[2] = 1.0f;
        angle = table(0) - 0.5f;
    } else if (kind == 2 && s < -64) {
        axis[0] = 1.0f;
        axis[1] = table(12);
        axis[2] = 0.0f;
        angle = (table(0) - 0.5f) * 2.0f;
    } else if (kind == 0 && f >= 64 && f <= 127) {
        axis[0] = table(12);
        axis[1] = table(42);
        axis[2] = table(110);
        angle = (table(30) - 0.5f) * 2.0f;
    } else if (kind == 1 && f < 64) {
        axis[0] = 0.0f;
        axis[1] = 1.0f;
        axis[2] = 0.0f;
        angle = (table(70) - 0.5f) * 0.7f;
    } else {
        return;
    }
    TurnAboutOwnPosition(world, axis, angle);
}
