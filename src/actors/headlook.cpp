// headlook.cpp -- the head look of creatures and bosses (a range of bones turned toward the
// target, eased and spread over the bones), the draw of a creature burning to death, and the
// creatures' wake-up reactions to level events.
#include <algorithm>
#include <cstring>

#include "actors/creatures.h"
#include "base/framestate.h"
#include "base/math.h"
#include "data/streaming.h"
#include "data/tables.h"
#include "render/material.h"

namespace {

constexpr int32_t INFO_LOOK_FIRST = 24;
constexpr int32_t INFO_LOOK_LAST = 25;
constexpr int32_t INFO_LOOK_BONES = 26;
constexpr int32_t INFO_RECORD_SIZE = 32;
constexpr float LOOK_EYE_SHARE = 0.9f;
constexpr float LOOK_LIMIT = 1.5707964f;
constexpr float LOOK_EASE = 0.25f;
constexpr uint32_t AI_SHOWN_IN_CINEMA = 0x200;

// The point a look aims at on an object: raised by 0.9 of its height and its draw offset.
void LookPoint(const ObjectHeader* object, float out[3])
{
    std::memcpy(out, object->position, 3 * sizeof(float));
    float raise = LOOK_EYE_SHARE * ObjectHeight(object);
    if (object->objectClass == OBJECT_ACTOR) raise += reinterpret_cast<const ActorRecord*>(object)->drawOffsetY;
    out[1] += raise;
}

void Show(ActorRecord* object, ActorAI* ai)
{
    object->flags |= ACTOR_IN_PLAY | ACTOR_ACTIVE;
    if (CinemaCameraActive()) ai->Flags |= AI_SHOWN_IN_CINEMA;
}

} // namespace

void HeadLookUpdate(ActorRecord* object, ActorAI* ai, float extraPitch)
{
    if (object->infoSize < 8) return;
    CacheBlock* info = CacheRequest(object->infoAddress, object->infoSize, CACHE_NEVER_MOVED, nullptr, nullptr,
                                    "anim object info", 0);
    if (!info) return;
    ByteView entry;
    const bool record = info->data && TableEntryView(ByteView{info->data, info->size}, 0, &entry) &&
                        entry.size >= INFO_RECORD_SIZE;
    const int32_t first = record ? static_cast<int8_t>(entry.data[INFO_LOOK_FIRST]) : -1;
    const int32_t last = record ? static_cast<int8_t>(entry.data[INFO_LOOK_LAST]) : -1;
    const int32_t n = record ? entry.data[INFO_LOOK_BONES] : 0;
    CacheRelease(info);
    // A range that names no bones of a model is none.
    if (first < 0 || last < first || last >= ANIM_MAX_BONES || n == 0) {
        ai->LookFirst = ai->LookLast = -1;
        return;
    }
    ai->LookFirst = static_cast<int8_t>(first);
    ai->LookLast = static_cast<int8_t>(last);

    float wantedYaw = 0.0f;
    float wantedPitch = 0.0f;
    const bool looks = ai->CurrentRow && (ai->CurrentRow->Flags & ROW_HEAD_LOOKS);
    if (looks && ai->Health > 0 && (ai->Target || ai->State == CS_NOISE)) {
        float eye[3];
        LookPoint(&object->header, eye);
        float at[3];
        if (ai->State == CS_NOISE) std::memcpy(at, g_InvestigatePoint, sizeof at);
        else LookPoint(ai->Target, at);
        const float d[3] = {at[0] - eye[0], at[1] - eye[1], at[2] - eye[2]};
        wantedYaw = std::clamp(-ActorYawToPoint(object, at[0], at[1], at[2]), -LOOK_LIMIT, LOOK_LIMIT);
        wantedPitch = std::clamp(VecPitchAngle(d), -LOOK_LIMIT, LOOK_LIMIT);
    }
    const float bones = static_cast<float>(n);
    float yaw = ai->LookYaw * bones;
    EaseToward(&yaw, wantedYaw, LOOK_EASE);
    ai->LookYaw = yaw / bones;
    float pitch = ai->LookPitch * bones;
    EaseToward(&pitch, wantedPitch + extraPitch, LOOK_EASE);
    ai->LookPitch = pitch / bones;
}

void HeadLookBoneHook(float* boneMatrix, ActorAI* ai, int32_t bone)
{
    if (ai->LookFirst < 0 || bone < ai->LookFirst || bone > ai->LookLast) return;
    // Turned in the bone's own frame: about its z (up in model space), then its x; the bone keeps
    // its place.
    float rz[16];
    float rx[16];
    float turn[16];
    MatRotationZ(rz, ai->LookYaw);
    MatRotationX(rx, ai->LookPitch);
    MatMultiply(turn, rx, rz);
    float out[16];
    MatMultiply(out, turn, boneMatrix);
    std::memcpy(boneMatrix, out, sizeof out);
}

void FlyerDrawCharring(ActorRecord* object, ActorAI* ai, void* context)
{
    const float t = ai->TimeInState;
    if (t < 15.0f) {
        g_TintColour[0] = g_TintColour[1] = 255.0f;
        g_TintColour[2] = 0.0f;
        g_TintIntensity = (1.0f - t * 0.06666667f) * 210.0f;
    } else {
        g_TintColour[0] = g_TintColour[1] = g_TintColour[2] = 0.0f;
        g_TintIntensity = std::min((t - 15.0f) * 0.013333334f, 1.0f) * 210.0f;
    }
    g_TintMode = 3;
    g_TintAlpha = 255.0f;
    ActorDrawPart(object, ai, context);
    g_TintMode = 0;
}

void CreatureReactWake(ActorRecord* object, ActorAI* ai, LevelEvent* /*event*/)
{
    if (TestInstanceBit(&g_WorldState, object) || ai->State != CS_DORMANT) return;
    Show(object, ai);
    ActorSetState(object, ai, CS_WAKE);
}

void CreatureReactShow(ActorRecord* object, ActorAI* ai, LevelEvent* /*event*/)
{
    if (TestInstanceBit(&g_WorldState, object)) return;
    Show(object, ai);
}
