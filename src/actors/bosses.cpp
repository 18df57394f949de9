// bosses.cpp -- what the boss fights share: the animation-event dispatch by level, part-mask
// drawing with per-part tints, the tint scripts, minion spawning, and the fight's reward and warp.
#include "actors/bosses.h"

#include <cmath>
#include <cstring>

#include "base/framestate.h"
#include "game/gamestate.h"
#include "player/damage.h"
#include "player/player.h"
#include "render/geometry.h"
#include "render/material.h"
#include "world/drawing.h"
#include "world/movement.h"

// Tint script words: 5 colour (r, g, b, intensity), 6 fade colour (r, g, b, intensity, ticks),
// 8 from the start, 0 end. The flash is the tint's intensity: the model itself stays opaque.
const float g_BossHitFlash[] = {5, 255, 255, 255, 191.25f, 6, 255, 255, 255, 0, 1.5f, 0};
// Same fade as g_BossHitFlash but starting at full intensity.
const float g_BossHitFlashStrong[] = {5, 255, 255, 255, 255, 6, 255, 255, 255, 0, 1.5f, 0};
// Each 6 word takes five numbers, so a pulse is two 6 words, five pulses follow the opening
// colour, and a 0 ends the script.
const float g_BossVulnerablePulse[] = {
    5, 255, 255, 255, 0,
    6, 255, 255, 255, 255, 4.5f, 6, 255, 255, 255, 0, 7.5f,
    6, 255, 255, 255, 255, 4.5f, 6, 255, 255, 255, 0, 7.5f,
    6, 255, 255, 255, 255, 4.5f, 6, 255, 255, 255, 0, 7.5f,
    6, 255, 255, 255, 255, 4.5f, 6, 255, 255, 255, 0, 7.5f,
    6, 255, 255, 255, 255, 4.5f, 6, 255, 255, 255, 0, 7.5f,
    0,
};
// The only one of these scripts that closes with 8 instead of 0.
const float g_BossDyingTint[] = {5, 255, 0, 0, 255, 6, 255, 0, 0, 0, 15.0f, 8};

// Any other tag in the class area is wiped when a boss area is first requested. The new area
// starts with every part visible and Group -1.
BossArea* BossAreaOf(ActorAI* ai)
{
    if (ai->classArea.tag != ClassAreaTag::Boss) {
        std::memset(ai->classArea.raw, 0, sizeof ai->classArea.raw);
        ai->classArea.tag = ClassAreaTag::Boss;
        ai->classArea.boss.PartMask = 0xFFFFFFFFu;
        ai->classArea.boss.Group = -1;
    }
    return &ai->classArea.boss;
}

void BossSetPartMask(ActorRecord* object, uint32_t mask)
{
    // Goes through BossAreaOf, so setting a mask also tags the area.
    BossAreaOf(&object->ai)->PartMask = mask;
    // The animation events of the bosses read the visible parts here between draws.
    object->ai.SkinMask = mask;
}

uint32_t BossPartMask(const ActorRecord* object)
{
    // Reading does not tag. An untagged actor reads as all parts visible, the same as a fresh boss
    // area.
    if (object->ai.classArea.tag != ClassAreaTag::Boss) return 0xFFFFFFFFu;
    return object->ai.classArea.boss.PartMask;
}

void BossDrawSkin(ActorRecord* object, ActorAI* ai, void* context, int32_t skin, const TintState* tint)
{
    ActorDrawContext* c = static_cast<ActorDrawContext*>(context);
    // Skins outside 0..31 cannot be in the 32-bit mask and are skipped.
    if (skin < 0 || skin >= 32) return;
    // The tint is selected only when one is given and no cut-scene camera runs. g_TintMode is
    // reset to 0 after every call either way.
    if (tint && !CinemaCameraActive()) {
        SelectTint(tint);
        ClampTint();
    }
    c->skin = skin;
    c->shadowSkin = skin;
    if (c->drawModel && object->pose && c->geometry)
        DrawGeometryPart(c->geometry, object->pose, 1, &object->lightSets[g_FrameParity & 1], nullptr, skin, ai->Team);
    g_TintMode = 0;
}

void BossDrawParts(ActorRecord* object, ActorAI* ai, void* context, const TintState* tints, int32_t tintCount)
{
    ActorDrawContext* c = static_cast<ActorDrawContext*>(context);
    const uint32_t mask = BossPartMask(object);
    // The shadow is drawn before the parts.
    if (c->drawShadow) ActorDrawShadow(object, ai, c);
    // Parts stop at tintCount or 32, whichever is less. A part is drawn only when its bit is set.
    for (int32_t part = 0; part < tintCount && part < 32; ++part) {
        if ((mask >> part) & 1u) BossDrawSkin(object, ai, context, part, &tints[part]);
    }
    // SkinMask is refreshed after drawing for the animation events to read.
    ai->SkinMask = mask;
}

ActorRecord* BossFirstPlayerBody()
{
    PlayerRecord* p = PlayersFirst(&g_Players);
    return p ? &p->body : nullptr;
}

TypeAttributes* BossMinionAttributes(int32_t typeId)
{
    return FindTypeAttributes(&g_WorldState, CLASS_CREATURE, typeId);
}

ActorRecord* BossSpawnMinion(ActorRecord* from, const float toward[3], int32_t typeId, TypeAttributes* attributes,
                             float yaw, const float scale[3], const float velocity[3], int32_t* ownerCounter)
{
    // Unknown types return null before any trace.
    if (!attributes) return nullptr;
    float reached[3];
    CollisionRegion* region = from->header.region;
    // The minion appears where the trace from the object stopped, in the region it ended in, which
    // can fall short of toward.
    TraceMoveTo(&from->header, toward[0], toward[1], toward[2], reached, &region, 0, 0);
    SpawnArgs args;
    args.typeIndex = -1;
    args.typeId = typeId;
    args.attributes = attributes;
    args.region = region;
    std::memcpy(args.position, reached, sizeof args.position);
    args.yaw = yaw;
    for (int32_t i = 0; i < 3; ++i) {
        args.scale[i] = scale[i];
        // A null velocity spawns the minion at rest.
        args.velocity[i] = velocity ? velocity[i] : 0.0f;
    }
    // The counter is handed to the spawn so the fight can count its living minions.
    args.ownerCounter = ownerCounter;
    return ActorSpawn(&g_WorldState.actorPool, args);
}

void BossAimAtPlayer(ActorAI* ai, ObjectHeader* body)
{
    ai->Target = body;
    ai->PerceivedTarget = body;
}

void BossPlayKey(ActorRecord* object, ActorAI* ai, int32_t key)
{
    const int32_t index = AnimFindByKey(object, key, -1);
    // A key the model lacks leaves the running animation untouched.
    if (index < 0 || index >= 255) return;
    ai->AnimIndex = static_cast<int8_t>(index);
    ai->AnimKey = static_cast<int16_t>(key);
    // Clearing the done flag and the loop count restarts the animation from its start.
    ai->Flags &= ~AI_ANIM_DONE;
    ai->LoopCount = 0;
}

// ---- Rewards and warps ----------------------------------------------------------------------------
namespace {

// What winning a boss level gives: the player's boss word to set, the cheat bits to unlock and the
// level to warp to.
struct FightEnd {
    int32_t level;
    int32_t word;                     // the player's boss word
    uint32_t bits;
    int32_t warp;
};
// Looked up by level. Levels not listed get word -1, bits 0 and warp -1.
constexpr FightEnd kEnds[] = {
    {7401, 5, 0x120, 4999},
    {7501, 6, 0x6000, 5999},
    {7601, 7, 0x4, 6999},
    {7602, 8, 0x2, 8000},
};
// Replaces the 7602 bits when every arena word of the player is set.
constexpr uint32_t FINAL_ALL_ARENAS_BITS = 0x7FF0019;

const FightEnd* EndOf(int32_t level)
{
    for (const FightEnd& e : kEnds)
        if (e.level == level) return &e;
    return nullptr;
}

} // namespace

int32_t BossWordIndex(int32_t level)
{
    const FightEnd* e = EndOf(level);
    return e ? e->word : -1;
}

uint32_t BossUnlockBits(int32_t level, const PlayerRecord* player)
{
    const FightEnd* e = EndOf(level);
    if (!e) return 0;
    // For 7602, the override applies only with a player whose world flags 0..4 are all nonzero.
    // Otherwise the table bits apply.
    if (level == 7602 && player) {
        bool all = true;
        for (int32_t i = 0; i < ARENA_WORDS; ++i) all = all && player->worldFlags[i] != 0;
        if (all) return FINAL_ALL_ARENAS_BITS;
    }
    return e->bits;
}

int32_t BossWarpDestination(int32_t level)
{
    const FightEnd* e = EndOf(level);
    return e ? e->warp : -1;
}

void BossGrantReward(int32_t level)
{
    const FightEnd* e = EndOf(level);
    if (!e) return;
    PlayerRecord* p = PlayersFirst(&g_Players);
    // Without a player the word is not set, and 7602 gets its table bits.
    if (p) p->worldFlags[e->word] = 1;
    // The bits are ORed in, so granting the same level twice changes nothing more.
    g_GameState.settings.unlockedCheats |= BossUnlockBits(level, p);
}

void BossWarpOut(int32_t level)
{
    const int32_t destination = BossWarpDestination(level);
    PlayerRecord* p = PlayersFirst(&g_Players);
    // Levels without a destination, or games without a player, do not warp.
    if (destination < 0 || !p) return;
    PlayerWarpToLevel(p, destination, 2, 0);
}

// ---- Animation events -------------------------------------------------------------------------------
void BossAnimationEvent(int32_t levelId, ObjectHeader* receiver, ObjectHeader* /*source*/, const float* point,
                        int32_t a1, int32_t /*a2*/)
{
    // The cast to an actor happens only after the class check. A null point is rejected too.
    if (!receiver || receiver->objectClass != OBJECT_ACTOR || !point) return;
    ActorRecord* object = reinterpret_cast<ActorRecord*>(receiver);
    // 7401 and every other level have no event routine here and are ignored.
    switch (levelId) {
    case 7501: Boss7501AnimEvent(object, point, a1); break;
    case 7601: Boss7601AnimEvent(object, point, a1); break;
    case 7602: Boss7602AnimEvent(object, point, a1); break;
    default: break;
    }
}
