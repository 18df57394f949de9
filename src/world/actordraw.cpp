// actordraw.cpp -- actor drawing: visibility, the pose once a frame, skins, batched, immediate
// and pre-lit part draws, the blob and projected shadows, and the small model queries.
#include <cmath>
#include <cstring>

#include "base/addr32.h"
#include "base/framestate.h"
#include "base/math.h"
#include "data/streaming.h"
#include "data/tables.h"
#include "input/input.h"
#include "render/displaylist.h"
#include "render/geometry.h"
#include "render/lights.h"
#include "render/material.h"
#include "render/simplebatch.h"
#include "render/viewvolume.h"
#include "world/animation.h"
#include "world/world.h"
#include "world/worldhooks.h"

namespace {

// Region flag bit: a region carrying it gets no blob shadow (see ActorDrawBlobShadow).
constexpr uint16_t REGION_NO_BLOB = 0x4000;
// Death states 54 to 59 each pick their own skin from the attribute bytes.
constexpr int32_t DEATH_STATE_FIRST = 54;
constexpr int32_t DEATH_STATE_LAST = 59;
// Corpse state: skins are chosen from PreviousState instead, so a corpse keeps the skin of the
// death it went through.
constexpr int32_t DEATH_STATE_CORPSE = 60;
// Attribute byte of death state 54's skin; state s reads byte 99 + s - 54, so state 56 reads byte
// 101.
constexpr int32_t DEATH_SKIN_BYTE = 99;

// The cheap overlap test against the view parts' box runs first, and the view hook is only called
// when it passes.
bool BoxInView(const float box[6], const ViewRecord* view, const ViewParts& parts)
{
    return BoxesOverlap(box, parts.box) && g_WorldHooks.viewBoundsVisible(view, box) != 0;
}

// Info sizes under 8 bytes count as no info. A non-null result is held, so the caller must
// CacheRelease it.
CacheBlock* RequestInfo(const ActorRecord* actor)
{
    if (actor->infoSize < 8) return nullptr;
    return CacheRequest(actor->infoAddress, actor->infoSize, CACHE_NEVER_MOVED, nullptr, nullptr, "anim object info",
                        1);
}

// Entry 0 of the info table, required to be at least 32 bytes because ActorModelScale reads bytes
// 30 and 31.
const uint8_t* InfoRecord(const CacheBlock* info)
{
    ByteView entry;
    if (!info || !info->data || !TableEntryView(ByteView{info->data, info->size}, 0, &entry) || entry.size < 32)
        return nullptr;
    return entry.data;
}

const uint8_t* AttrBytes(const ActorRecord* actor)
{
    return reinterpret_cast<const uint8_t*>(actor->header.attributes);
}

// Sign-extends the byte, so 0xFF reads as -1 and a negative skin draws nothing. With no attributes
// the result is 0.
int32_t SignedAttrByte(const ActorRecord* actor, int32_t offset)
{
    const uint8_t* a = AttrBytes(actor);
    return a ? static_cast<int8_t>(a[offset]) : 0;
}

// The actor keeps two light sets selected by frame parity; SampleStaticLights in ActorDrawInView
// writes the same slot that this read returns.
const StaticLightSet* FrameLights(const ActorRecord* actor)
{
    return &actor->lightSets[g_FrameParity & 1];
}

// The bone table of a held "anim geometry" (entry 3) and its count, capped at the bone limit.
int32_t Bones(const CacheBlock* geometry, ByteView* table)
{
    if (!geometry || !geometry->data || !TableEntryView(ByteView{geometry->data, geometry->size}, 3, table))
        return 0;
    const int32_t n = TableCount(*table);
    if (n <= 0) return 0;
    return n > ANIM_MAX_BONES ? ANIM_MAX_BONES : n;
}

// Bone i's 112-byte record, or null when its entry is short or bad.
const uint8_t* BoneRecord(ByteView table, int32_t i)
{
    ByteView bone;
    ByteView record;
    // Sub-entry 1 of the bone's entry holds the record, which is refused when shorter than
    // BONE_RECORD_SIZE.
    if (!TableEntryView(table, i, &bone) || !TableEntryView(bone, 1, &record) || record.size < BONE_RECORD_SIZE)
        return nullptr;
    return record.data;
}

// Mid-height of the drawn body, used as the point where the static lights are sampled.
float BodyCentreY(const ActorRecord* actor)
{
    return actor->header.position[1] + actor->drawOffsetY + ObjectHeight(&actor->header) * 0.5f;
}

// Skin choice of a part draw: the SkinMask follows it; a negative skin draws nothing.
bool ChooseSkins(ActorRecord* actor, ActorAI* ai, ActorDrawContext* c)
{
    ActorPartSkins(actor, c->part, &c->skin, &c->shadowSkin);
    // Skins 0 to 31 map to one bit, so skin 3 gives mask 8. A negative or larger skin gives mask 0
    // and the part is skipped. ActorNearestBone later filters bones by this mask.
    ai->SkinMask = c->skin >= 0 && c->skin < 32 ? 1u << c->skin : 0u;
    return ai->SkinMask != 0;
}

// Builds the projected-shadow matrix of this frame; null when none.
float* BuildShadowMatrix(ActorRecord* actor)
{
    const float* p = actor->header.position;
    const float floor = ObjectFloorHeight(&actor->header, nullptr);
    // An actor below its floor gets no projected shadow. Heights above PROJECTED_SHADOW_REACH are
    // treated as the reach.
    if (p[1] < floor) return nullptr;
    float h = p[1] - floor;
    if (h > PROJECTED_SHADOW_REACH) h = PROJECTED_SHADOW_REACH;
    float* m = MatrixPoolAlloc(&g_WorldState.matrices, 1);
    if (!m) return nullptr;

    const StaticLightSet* set = FrameLights(actor);
    // Multiplies each component of the frame's light direction by 1/127.
    float d[3] = {set->direction[0] * 0.007874015748f, set->direction[1] * 0.007874015748f,
                  set->direction[2] * 0.007874015748f};
    const float c8 = set->directional[0];
    const float c9 = set->directional[1];
    // The strength is zero or negative, grows with the directional light, and after the light-pool
    // adjustment is clamped at -1.
    float s = -0.4f * std::sqrt(c8 * c8 + 2.0f * c9 * c9) / 442.0f;
    AdjustShadowForLights(&g_LightPool, p[0], p[1], p[2], d, &s);
    if (s < -1.0f) s = -1.0f;
    // s = 0 gives alpha 128 and s = -1 gives 72. Tint mode 1 then scales the result by
    // g_TintIntensity / 255 before it is clamped to 0..255.
    int32_t alpha = static_cast<int32_t>(s * 56.0f + 128.0f);
    if (g_TintMode == 1) alpha = static_cast<int32_t>(static_cast<float>(alpha) * g_TintIntensity / 255.0f);
    actor->shadowAlpha = static_cast<uint8_t>(alpha < 0 ? 0 : (alpha > 255 ? 255 : alpha));

    // The vertical part of the projection direction starts at 1. If it ends up nearly flat after
    // normalising, it is lifted to ±0.15 and normalised again, which limits how far the projected
    // shadow can stretch sideways.
    float dir[3] = {d[0], 1.0f, d[2]};
    auto normalise = [](float v[3]) {
        const float n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        if (n > 0.0f) {
            for (int32_t i = 0; i < 3; ++i) v[i] /= n;
        }
    };
    normalise(dir);
    if (std::fabs(dir[1]) < 0.15f) {
        dir[1] = dir[1] < 0.0f ? -0.15f : 0.15f;
        normalise(dir);
    }

    // Relative to the plane at 0.9 h above the floor: projected along the light, grown with the
    // height, tilted with the ground and put back just above the floor.
    const float plane = floor + 0.9f * h;
    float move[16];
    float project[16];
    float a[16];
    float b[16];
    float tilt[16];
    MatTranslation(move, -p[0], -plane, -p[2]);
    MatShadowProjection(project, dir, 0.0f);
    MatMultiply(a, move, project);
    // The shadow widens with height: h = 100 scales it by 1.3.
    const float grow = 1.0f + 0.003f * h;
    MatScaleColumns(a, grow, grow, grow);
    QuatToMatrix(actor->groundQuat, tilt);
    MatMultiply(b, a, tilt);
    std::memcpy(m, b, sizeof b);
    // The translation is added back after the tilt, putting the shadow 1.024 above the floor under
    // the actor.
    m[12] += p[0];
    m[13] += floor + 1.024f;
    m[14] += p[2];
    return m;
}

} // namespace

// Frame counters that ActorDrawInView adds to; nothing in this file resets them.
WorldDrawCounts g_WorldDrawCounts;

// ---- Visibility and the draw ------------------------------------------------------------------
void ActorDraw(ActorRecord* actor, ViewRecord* view)
{
    ActorDrawInView(actor, view, ViewPartsOf(view));
}

void ActorDrawInView(ActorRecord* actor, ViewRecord* view, const ViewParts& parts)
{
    if (!(actor->flags & ACTOR_MODEL_LOADED) || !actor->ai.Draw || !view) return;
    // An inactive actor loses ACTOR_POSED, so it is posed and lit afresh when it next draws.
    if (!(actor->flags & ACTOR_ACTIVE)) {
        actor->flags &= ~ACTOR_POSED;
        return;
    }
    // From here on, every return path releases info, and geometry once it is held.
    CacheBlock* info = RequestInfo(actor);
    if (!info) return;
    // When the hook's frozen flag is set, the pose is updated here; InfoRecord may pass null.
    if (*g_WorldHooks.worldFrozen) ActorUpdatePose(actor, InfoRecord(info));

    uint32_t inView = 1;
    uint32_t shadowInView = 1;
    // Player actors skip all culling and always count as in view.
    if (!(actor->flags & ACTOR_PLAYER)) {
        const CollisionRegion* region = actor->header.region;
        if (region && !(region->visibilityMask & parts.mask)) {
            CacheRelease(info);
            return;
        }
        inView = BoxInView(actor->viewBox, view, parts) ? 1 : 0;
        // A shadow needs a region under the actor. An actor out of view but casting a projected
        // shadow is tested again with a thin slab at its floor, widened by PROJECTED_SHADOW_REACH
        // on each side.
        shadowInView = inView && region ? 1 : 0;
        if (!inView && (actor->flags & ACTOR_PROJECTED_SHADOW) && g_ProjectedShadowsOn) {
            const float floor = ObjectFloorHeight(&actor->header, nullptr);
            const float* v = actor->viewBox;
            const float box[6] = {v[0] - PROJECTED_SHADOW_REACH, floor - 0.5f, v[2] - PROJECTED_SHADOW_REACH,
                                  v[3] + PROJECTED_SHADOW_REACH, floor + 0.5f, v[5] + PROJECTED_SHADOW_REACH};
            shadowInView = BoxInView(box, view, parts) ? 1 : 0;
        }
        if (!inView && !shadowInView) {
            CacheRelease(info);
            return;
        }
    }

    CacheBlock* geometry = ActorGeometryRequest(actor);
    if (!geometry) {
        CacheRelease(info);
        return;
    }
    // Posing and light sampling run only while ACTOR_POSED is clear; once it is set, later draws
    // reuse the pose and lights. A failed pose draws nothing.
    if (!(actor->flags & ACTOR_POSED)) {
        if (!ActorPose(actor, geometry, info)) {
            CacheRelease(geometry);
            CacheRelease(info);
            return;
        }
        if (!(actor->flags & ACTOR_PRELIT)) {
            const float centre[3] = {actor->header.position[0], BodyCentreY(actor), actor->header.position[2]};
            SampleStaticLights(&g_WorldState, centre, &actor->lightSets[g_FrameParity & 1]);
        }
        actor->flags |= ACTOR_POSED;
    }
    static const float kNoOffset[3] = {0.0f, 0.0f, 0.0f};
    // The offset is zero and the remaining fields start at zero; the Draw callback fills in the
    // part and skins as it goes.
    ActorDrawContext context{inView, shadowInView, view, geometry, kNoOffset, 0, 0, 0};
    actor->ai.Draw(actor, &actor->ai, &context);
    g_WorldDrawCounts.actors += 1;
    if (inView && actor->header.attributes && actor->header.attributes->objectClass == CLASS_CREATURE) {
        WorldDrawCounts& c = g_WorldDrawCounts;
        // Type and state are listed only for the first WORLD_DRAWN_CREATURES_LISTED creatures, but
        // the count keeps rising past that.
        if (c.creatures < WORLD_DRAWN_CREATURES_LISTED) {
            c.creatureType[c.creatures] = static_cast<int16_t>(actor->typeId);
            c.creatureState[c.creatures] = static_cast<int16_t>(actor->ai.State);
        }
        c.creatures += 1;
    }
    CacheRelease(geometry);
    CacheRelease(info);
}

// Outside death states, part p reads its skin from byte 14 + p and its shadow skin from byte 16 +
// p, so part 1 reads bytes 15 and 17.
void ActorPartSkins(const ActorRecord* actor, int32_t part, int32_t* skin, int32_t* shadowSkin)
{
    const TypeAttributes* a = actor->header.attributes;
    if (a && a->objectClass == CLASS_CREATURE) {
        const int32_t state = actor->ai.State == DEATH_STATE_CORPSE ? actor->ai.PreviousState : actor->ai.State;
        if (state >= DEATH_STATE_FIRST && state <= DEATH_STATE_LAST) {
            *skin = *shadowSkin = SignedAttrByte(actor, DEATH_SKIN_BYTE + state - DEATH_STATE_FIRST);
            return;
        }
    }
    *skin = SignedAttrByte(actor, 14 + part);
    *shadowSkin = SignedAttrByte(actor, 16 + part);
}

// Queues the part into the simple batch with this frame's lights instead of drawing it
// immediately.
void ActorDrawPartBatched(ActorRecord* actor, ActorAI* ai, void* context)
{
    ActorDrawContext* c = static_cast<ActorDrawContext*>(context);
    if (!ChooseSkins(actor, ai, c)) return;
    if (c->drawShadow) ActorDrawShadow(actor, ai, c);
    if (c->drawModel && actor->pose)
        QueueSimpGeometry(c->geometry, actor->pose, 1, FrameLights(actor), nullptr, c->skin, ai->Team);
}

// Draws immediately, then clears g_TintMode so the tint affects only this part. A part skipped by
// ChooseSkins leaves the tint set.
void ActorDrawPart(ActorRecord* actor, ActorAI* ai, void* context)
{
    ActorDrawContext* c = static_cast<ActorDrawContext*>(context);
    if (!ChooseSkins(actor, ai, c)) return;
    if (c->drawShadow) ActorDrawShadow(actor, ai, c);
    if (c->drawModel && actor->pose) DrawGeometryPart(c->geometry, actor->pose, 1, FrameLights(actor), nullptr, c->skin, ai->Team);
    g_TintMode = 0;
}

void ActorDrawPartLit(ActorRecord* actor, ActorAI* ai, void* context)
{
    ActorDrawContext* c = static_cast<ActorDrawContext*>(context);
    if (!ChooseSkins(actor, ai, c)) return;
    if (c->drawShadow) ActorDrawShadow(actor, ai, c);
    if (!c->drawModel || !actor->pose) return;
    ByteView bones;
    int32_t count = Bones(c->geometry, &bones);
    // A geometry with no bone table still gets one matrix.
    if (count == 0) count = 1;
    // Built synchronously: without a section the builder reads the level's light volumes, which
    // change from frame to frame, and the parameters live on this stack.
    LitVerticesParams params{};
    std::memcpy(params.bounds, actor->viewBox, sizeof params.bounds);
    params.matrices = actor->pose;
    params.matrixCount = count;
    params.skinned = 1;
    // Keyed by the actor's serial combined with the world lighting key, and derived from the held
    // geometry.
    CacheBlock* lit = CacheRequestDerived(actor->serial | WorldLightingKey(), c->geometry, nullptr, 0, &params,
                                          LitVerticesRoutine, "lit vertices", 1);
    const uint8_t* colours = nullptr;
    if (lit) {
        // Pinned so the colours stay valid while the queued part waits for the batch.
        CachePinForFrame(lit);
        colours = LitVerticesColours(lit, nullptr);
    }
    // Without its colours (the cache full, the block refused or still being built) the part is
    // drawn with this frame's lights rather than left out of the picture.
    if (colours)
        QueueSimpGeometry(c->geometry, actor->pose, 1, nullptr, colours, c->skin, ai->Team);
    else
        QueueSimpGeometry(c->geometry, actor->pose, 1, FrameLights(actor), nullptr, c->skin, ai->Team);
    if (lit) CacheRelease(lit);
}

// ---- Shadows --------------------------------------------------------------------------------------
void ActorDrawShadow(ActorRecord* actor, ActorAI* /*ai*/, ActorDrawContext* context)
{
    // No shadow without a region, for a non-casting object, or for a player weapon. Without
    // projected shadows the blob is drawn.
    if (!actor->header.region || !ObjectCastsShadow(&actor->header) || (actor->flags & ACTOR_PLAYER_WEAPON)) return;
    if (!(actor->flags & ACTOR_PROJECTED_SHADOW) || !g_ProjectedShadowsOn) {
        ActorDrawBlobShadow(actor, context->offset, 0);
        return;
    }
    // Built on first need and kept in shadowMatrix; later parts of the same actor reuse it and its
    // alpha.
    if (!actor->shadowMatrix) actor->shadowMatrix = BuildShadowMatrix(actor);
    if (actor->shadowMatrix) ActorDrawProjectedShadow(actor, context, actor->shadowMatrix, actor->shadowAlpha);
}

void ActorDrawProjectedShadow(ActorRecord* actor, ActorDrawContext* context, const float* shadowMatrix, int32_t alpha)
{
    // Two matrices: the shadow-times-camera product, and a copy of the camera matrix to restore
    // afterwards.
    float* m = MatrixPoolAlloc(&g_WorldState.matrices, 2);
    if (!m || !actor->pose || !context->view) return;
    const float* camera = g_WorldHooks.viewParts(context->view).cameraMatrix;
    MatMultiply4x4(m, shadowMatrix, camera);
    // Clamped to what a short can hold before the display list loads it.
    MatClampToShort(m);
    // The view's matrix is copied beside it: the list keeps the address until the driver runs.
    float* restore = m + MATRIX_FLOATS;
    std::memcpy(restore, camera, MATRIX_FLOATS * sizeof(float));
    DlEmit(DL_LOAD_MATRIX, Addr32(m));
    DrawGeometryPartFaded(alpha, context->geometry, actor->pose, 1, FrameLights(actor), nullptr, context->shadowSkin);
    DlEmit(DL_LOAD_MATRIX, Addr32(restore));
}

// A null region still gets a blob; only flagged or steep regions are skipped.
void ActorDrawBlobShadow(ActorRecord* actor, const float* offset, int32_t flat)
{
    const CollisionRegion* region = actor->header.region;
    if (region && ((region->flags & REGION_NO_BLOB) || RegionIsSteep(region))) return;
    float* m = MatrixPoolAlloc(&g_WorldState.matrices, 1);
    if (!m) return;
    const float* p = actor->header.position;
    const float ground = ObjectGroundHeight(&actor->header);
    const float h = actor->drawOffsetY + p[1] - ground;
    const float d = 0.1f * h;
    const float r = ObjectShadowSize(&actor->header);
    // Size shrinks with height as r - 0.1h, so r = 40 at h = 100 gives 30. Below ground it stays
    // r, and it never goes under 0.
    float size = d < 0.0f ? r : r - d;
    if (size < 0.0f) size = 0.0f;
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    const float* o = offset ? offset : zero;
    // A flat blob is lifted 15.36 and scaled by half the size, a normal blob by 0.7.
    float at[3] = {p[0] + o[0], ground + o[1] + (flat ? 15.36f : 0.0f), p[2] + o[2]};
    VecLimitLength(at, WORLD_LIMIT);
    QuatToMatrix(actor->groundQuat, m);
    const float s = size * (flat ? 0.5f : 0.7f);
    MatScaleRows(m, s, 1.0f, s);
    m[12] = at[0];
    m[13] = at[1];
    m[14] = at[2];
    // Alpha 200 on the ground, falling to 0 from about h = 164.
    float target = 200.0f - h * 1.220703125f;
    target = target < 0.0f ? 0.0f : (target > 255.0f ? 255.0f : target);
    const int32_t old = actor->shadowAlpha;
    // Eases halfway to the target on each draw, so 200 toward 100 gives 150. Integer halving stops
    // one short of the target.
    actor->shadowAlpha = static_cast<uint8_t>(old + (static_cast<int32_t>(target) - old) / 2);
    DrawShadowBlob(m, flat ? 0 : 1, actor->shadowAlpha);
}

// ---- Queries ------------------------------------------------------------------------------------
int32_t NearestBoneIn(const CacheBlock* geometry, const float* pose, uint32_t skinMask, const float point[3],
                      const uint8_t** record)
{
    ByteView bones;
    const int32_t count = Bones(geometry, &bones);
    int32_t best = -1;
    float bestDistance = 0.0f;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* r = BoneRecord(bones, i);
        if (!r) continue;
        uint32_t mask;
        // Bytes 108 to 111 of the record hold the bone's skin mask.
        std::memcpy(&mask, r + 108, 4);
        if (!(mask & skinMask)) continue;
        float corners[24];
        // The first 24 floats are the bone box's eight corners. Their centre is the mean of the
        // corners after bone i's pose matrix.
        std::memcpy(corners, r, sizeof corners);
        float centre[3] = {0.0f, 0.0f, 0.0f};
        for (int32_t k = 0; k < 8; ++k) {
            float w[3];
            MatTransformPoint(pose + MATRIX_FLOATS * i, corners + 3 * k, w);
            for (int32_t c = 0; c < 3; ++c) centre[c] += w[c] * 0.125f;
        }
        const float dx = centre[0] - point[0];
        const float dy = centre[1] - point[1];
        const float dz = centre[2] - point[2];
        const float distance = dx * dx + dy * dy + dz * dz;
        // Squared distances are enough for the comparison, and on a tie the earlier bone wins.
        if (best < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
            *record = r;
        }
    }
    return best;
}

int32_t ActorNearestBone(ActorRecord* actor, float x, float y, float z, uint8_t* out)
{
    // Falls back to the previous pose; with neither, the result is 0.
    const float* pose = actor->pose ? actor->pose : actor->previousPose;
    if (!pose) return 0;
    CacheBlock* geometry = ActorGeometryRequest(actor);
    if (!geometry) return 0;
    const float point[3] = {x, y, z};
    const uint8_t* record = nullptr;
    const int32_t best = NearestBoneIn(geometry, pose, actor->ai.SkinMask, point, &record);
    if (best >= 0) {
        // out must hold BONE_RECORD_SIZE bytes. The index is also left in
        // g_WorldState.nearestBone.
        std::memcpy(out, record, BONE_RECORD_SIZE);
        g_WorldState.nearestBone = best;
        // For a player outside a network session and split screen, the copy gets 1.0 written at
        // byte 104.
        if ((actor->flags & ACTOR_PLAYER) && !g_NetSessionOpen && !*g_WorldHooks.splitScreen) {
            const float one = 1.0f;
            std::memcpy(out + 104, &one, 4);
        }
    }
    CacheRelease(geometry);
    return best >= 0 ? 1 : 0;
}

// Byte 102 of the root bone's record, or -1 when there is no geometry or bone.
int32_t ActorModelMaterial(const ActorRecord* actor)
{
    CacheBlock* geometry = ActorGeometryRequest(actor);
    if (!geometry) return -1;
    ByteView bones;
    const uint8_t* root = Bones(geometry, &bones) > 0 ? BoneRecord(bones, 0) : nullptr;
    const int32_t material = root ? root[102] : -1;
    CacheRelease(geometry);
    return material;
}

// Root mean square of the three scale axes: (2,2,2) gives 2, (3,0,0) about 1.732.
float ActorScaleRadius(const ActorRecord* actor)
{
    const float* s = actor->scale;
    return std::sqrt((s[0] * s[0] + s[1] * s[1] + s[2] * s[2]) * 0.33333334f);
}

// The half-float at bytes 30 and 31 of the info record, or 1 when there is no model or record.
float ActorModelScale(const ActorRecord* actor)
{
    if (!(actor->flags & ACTOR_MODEL_LOADED)) return 1.0f;
    CacheBlock* info = RequestInfo(actor);
    const uint8_t* record = InfoRecord(info);
    float scale = 1.0f;
    if (record) {
        uint16_t half;
        std::memcpy(&half, record + 30, 2);
        scale = ShortFloatToFloat(half);
    }
    if (info) CacheRelease(info);
    return scale;
}

// Expanded by ExpandAnimatedGeometry on load. A non-null block is held and must be released by the
// caller.
CacheBlock* ActorGeometryRequest(const ActorRecord* actor)
{
    if (!(actor->flags & ACTOR_MODEL_LOADED) || actor->geometrySize < 8) return nullptr;
    return CacheRequest(actor->geometryAddress, actor->geometrySize, CACHE_NEVER_MOVED, nullptr,
                        ExpandAnimatedGeometry, "anim geometry", 0);
}
