// runtime.cpp -- the actor runtime shared by every object class: building the AI record, the
// per-frame tick, state switches over chained state tables, animation choice and advance,
// turning, riding platforms, the environment bits with hazard damage, and path following.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "actors/actorlog.h"
#include "actors/actors.h"
#include "audio/soundengine.h"
#include "base/framestate.h"
#include "base/lists.h"
#include "base/math.h"
#include "game/gamestate.h"
#include "multiplayer/multiplayer.h"
#include "player/player.h"
#include "render/material.h"
#include "world/world.h"

namespace {

constexpr uint8_t NO_ANIM_INDEX = 255;
constexpr float DEFAULT_HEALTH_POINTS = 100.0f;
constexpr uint8_t DEFAULT_HITS_TO_FLINCH = 100;
constexpr uint8_t DEFAULT_AGGRESSION = 128;
constexpr uint8_t FLINCH_PARAM_AT_START = 20;
// The largest health in points whose value x 256 still fits a 32-bit word.
constexpr int64_t MAX_HEALTH_POINTS = INT32_MAX / 256;
constexpr int32_t ATTR_HEALTH = 24;
constexpr int32_t ATTR_AGGRESSION = 64;
constexpr int32_t ATTR_HITS_TO_FLINCH = 65;
constexpr int32_t DIFFICULTY_EASY = 8;
constexpr int32_t DIFFICULTY_HARD = 32;

constexpr uint32_t GROUP_SPECIAL = 0x1000000;
constexpr uint32_t GROUP_SPECIAL_LIQUID = 0x20000000;
constexpr uint32_t GROUP_HAZARD = 0x80000;
constexpr uint32_t GROUP_HAZARD_FIRE = 0x400000;
constexpr uint32_t GROUP_CREATURES_SAFE = 0x4;
constexpr uint16_t REGION_FLOOR_SPECIAL = 0x100;        // bit 0x1 of the region's byte 3
constexpr float LOW_HEADROOM = 15.36f;
constexpr float HAZARD_PUSH = 25.6f;
constexpr int32_t PLATFORM_CARRY_ROW = 32;
constexpr float FADE_RATE = 8.5f;                      // tint intensity lost per tick

void CopyPoint(float out[3], const float in[3])
{
    std::memcpy(out, in, 3 * sizeof(float));
}

// The loop record's sound is gone or no longer wanted: the owner's voices stop and the record
// is given back.
void DropLoopSound(ActorRecord* object, ActorAI* ai)
{
    SoundStopOwner(ObjectSoundOwner(&object->header));
    SoundLoopStop(GetSoundLoops(), ai->LoopSound);
    ai->LoopSound = nullptr;
}

uint8_t AnimIndexOf(const ActorAI* ai)
{
    return static_cast<uint8_t>(ai->AnimIndex);
}

int32_t AvoidIndex(const ActorAI* ai)
{
    return AnimIndexOf(ai) == NO_ANIM_INDEX ? -1 : AnimIndexOf(ai);
}

int32_t ResolveAnimKey(ActorRecord* object, ActorAI* ai, const RoutineOrTable& field)
{
    if (IsCodeAddress(field)) return field.routine(object, ai);
    if (IsDataTableAddress(field)) return AnimFindAnyKey(object, field.keyList, AvoidIndex(ai));
    return field.key;
}

void RestartPasses(ActorAI* ai)
{
    ai->LoopCount = 0;
    ai->Flags &= ~AI_ANIM_DONE;
}

} // namespace

// ---- Building the record ------------------------------------------------------------------------
void ActorAIFromAttributes(ActorAI* ai, const TypeAttributes* a)
{
    ai->SkinMask = 0xFFFFFFFFu;
    int64_t health = static_cast<int64_t>(DEFAULT_HEALTH_POINTS);
    int32_t hitsToFlinch = DEFAULT_HITS_TO_FLINCH;
    int32_t aggression = DEFAULT_AGGRESSION;
    ai->Team = 0;
    if (a) {
        ai->Team = static_cast<int8_t>(a->team);
        switch (a->objectClass) {
        case CLASS_CREATURE:
            health = AttrWord(a, ATTR_HEALTH);
            aggression = reinterpret_cast<const uint8_t*>(a)[ATTR_AGGRESSION];
            hitsToFlinch = reinterpret_cast<const uint8_t*>(a)[ATTR_HITS_TO_FLINCH];
            break;
        case CLASS_TURRET: health = AttrWord(a, ATTR_HEALTH); break;
        case CLASS_DESTRUCTIBLE: health = AttrShort(a, ATTR_HEALTH); break;
        default: break;
        }
        if (a->objectClass == CLASS_CREATURE || a->objectClass == CLASS_TURRET) {
            const int32_t difficulty = g_GameState.settings.difficulty;
            if (difficulty == DIFFICULTY_EASY) {
                health = std::max<int64_t>(health / 2, 1);   // x 0.5, truncated, at least 1
                aggression = 0;
            } else if (difficulty == DIFFICULTY_HARD) {
                health = health * 5 / 4;                     // x 1.25 in 64 bits
                aggression = 255;
            }
        }
    }
    health = std::clamp<int64_t>(health, -MAX_HEALTH_POINTS, MAX_HEALTH_POINTS);
    ai->HitsToFlinch = static_cast<uint8_t>(hitsToFlinch);
    ai->Aggression = static_cast<uint8_t>(aggression);
    ai->Health = ai->MaxHealth = static_cast<int32_t>(health * 256);
}

void ActorAIInit(ActorRecord* object, ActorAI* ai, const ObjectClassOps* ops)
{
    void* owner = ai->Owner;
    std::memset(static_cast<void*>(ai), 0, sizeof *ai);
    ai->Owner = owner;
    ai->Flags = AI_AT_START;
    ActorAIFromAttributes(ai, object->header.attributes);
    ai->Pose = ActorBuildMatrix;
    ai->Draw = ActorDrawPartBatched;

    const float* position = object->header.position;
    ai->State = ai->AnimState = STATE_NONE;
    ai->PreviousState = STATE_NONE;
    ai->CurrentRow = nullptr;
    CopyPoint(ai->LastPosition, position);
    CopyPoint(ai->MoveBase, position);
    ai->LastYaw = ai->AimYaw = ai->SpawnYaw = object->yaw;
    ai->AimHeight = position[1];
    CopyPoint(ai->SpawnPosition, position);
    ai->SpawnRegion = object->header.region;
    CopyPoint(ai->SearchPoint, position);
    ai->SearchRegion = object->header.region;
    if (object->header.region && object->header.attributes && (object->header.attributes->flags & ATTR_ALIGNS_TO_GROUND))
        ai->SearchPoint[1] = RegionFloorHeight(object->header.region, position[0], position[2]);

    ai->AnimSpeedScale = ai->RowSpeed = 1.0f;
    ai->FlinchAxis[0] = 1.0f;
    ai->AnimIndex = static_cast<int8_t>(NO_ANIM_INDEX);
    ai->AnimKey = -1;
    for (int8_t& bone : ai->FlinchBones) bone = -1;
    ai->FlinchParam = FLINCH_PARAM_AT_START;
    ai->Path = PathFollow{0, 255, -1};

    if (ops && ops->init) ops->init(object, ai);
    if (object->flags & ACTOR_START_AT_END) ai->LoopCount = 1;
}

void TypeAttributesInitDefault(TypeAttributes* a)
{
    a->objectClass = CLASS_STATIC;
    a->flags = 1;
    a->typeWord = 0;
    a->byte14 = 0;
    a->team = 255;
}

// ---- The tick -------------------------------------------------------------------------------------
void ActorTick(ActorRecord* object, ActorAI* ai)
{
    if (ai->LoopSound && ai->LoopSound->handle == -1) DropLoopSound(object, ai);
    if (ai->SkipTicks > 0) {
        --ai->SkipTicks;
        // The actor sits this tick out: its motion after the tick does not move it either.
        StopFrameTicks();
        return;
    }
    if (!ai->StateChain) return;
    const bool platform = ClassOf(object) == CLASS_PLATFORM;
    if (platform) {
        CopyPoint(ai->LastPosition, object->header.position);
        ai->LastYaw = object->yaw;
    }
    CopyPoint(ai->MoveBase, object->header.position);
    ai->TimeInState += g_FrameTicks;
    ActorUpdateEnvironment(object, ai);
    if (object->flags & ACTOR_COLLIDES) ActorRidePlatform(object, ai);
    if (ai->Update) ai->Update(object, ai);
    ActorAnimAdvance(object, ai);
    if (!platform) {
        CopyPoint(ai->LastPosition, object->header.position);
        ai->LastYaw = object->yaw;
    }
}

void RunRowUpdate(ActorRecord* object, ActorAI* ai)
{
    if (ai->CurrentRow && ai->CurrentRow->RowUpdate) ai->CurrentRow->RowUpdate(object, ai);
}

// ---- State switches -------------------------------------------------------------------------------
namespace {

// Bits set in a word, by adding neighbouring counts in place: the build targets processors
// without a count instruction, where std::popcount becomes a library call per switch.
inline int32_t CountBits(uint64_t x)
{
    x = x - ((x >> 1) & 0x5555555555555555ull);
    x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<int32_t>((x * 0x0101010101010101ull) >> 56);
}

} // namespace

// The row of an id in a chain: one read for a small id in a chain made by StateNode, else a walk
// that skips the nodes whose id bits lack it. An id the table lacks is walked for too: a node made
// while the nodes after it were not yet made (another file's, filled when the program starts)
// has only its own rows in its table.
const StateEntry* StateTableFind(const StateTable* chain, int32_t id)
{
    if (chain && chain->chained && static_cast<uint32_t>(id) < static_cast<uint32_t>(STATE_FOUND_IDS)) {
        if (const StateEntry* row = chain->found[id]) return row;
    }
    const bool small = id >= 0 && id < 64;
    const uint64_t bit = small ? 1ull << id : STATE_IDS_UNKNOWN;
    for (const StateTable* node = chain; node; node = node->next) {
        if (!(node->ids & bit)) continue;
        if (node->direct && small) return &node->rows[CountBits(node->ids & (bit - 1))];
        for (const StateEntry* row = node->rows; row && row->Id != STATE_END; ++row) {
            if (row->Id == id) return row;
        }
    }
    return nullptr;
}

int32_t ActorSetState(ActorRecord* object, ActorAI* ai, int32_t id)
{
    if (g_WorldState.stage == STAGE_INSTANCES_CREATED) return 1;
    const bool same = ai->CurrentRow && ai->State == id;
    // The row is looked up before anything changes: an id without a row leaves the record as
    // it was, so a later call cannot mistake the unknown state for the current one.
    const StateEntry* row = same ? ai->CurrentRow : StateTableFind(ai->StateChain, id);
    if (!row) return 0;
    if (g_WorldState.stage == STAGE_RUNNING) object->flags |= ACTOR_IN_PLAY;
    ai->PreviousState = ai->State;
    object->player.running = 1;
    object->blendPlayer.running = 1;
    if (same) return 1;

    ai->State = static_cast<int8_t>(id);
    ai->TimeInState = 0.0f;
    ai->CurrentRow = row;
    object->effectsMask &= STATE_KEPT_EFFECTS;
    if (!(object->flags & ACTOR_START_AT_END)) RestartPasses(ai);
    if (ai->LoopSound) DropLoopSound(object, ai);
    if (!g_ActorLogOff) ActorLogStateSwitch(object, ai->PreviousState, id);
    if (row->Enter) row->Enter(object, ai);
    ai->RowFlags = row->Flags;
    if (row->Flags & ROW_STOPS) std::memset(object->velocity, 0, sizeof object->velocity);
    return ai->State == id ? 1 : 0;
}

// ---- Animation ----------------------------------------------------------------------------------
namespace {

// Counts the pass of the state's animation that the first player has finished: at the row's
// blend point, or at the wrap when the blend point did not count it.
void CountPass(ActorRecord* object, ActorAI* ai)
{
    AnimPlayer* player = &object->player;
    if (player->currentIndex != AnimIndexOf(ai)) return;
    if (!(ai->Flags & AI_ANIM_DONE) &&
        player->time >= static_cast<float>(player->keyCount - ai->CurrentRow->BlendFrames)) {
        ++ai->LoopCount;
        ai->Flags |= AI_ANIM_DONE;
    }
    if (player->ended) {
        // The wrap counts a pass not counted at the blend point, and re-arms the count.
        player->ended = 0;
        if (!(ai->Flags & AI_ANIM_DONE)) ++ai->LoopCount;
        ai->Flags &= ~AI_ANIM_DONE;
    }
}

} // namespace

void ActorAnimEnded(ActorRecord* object, ActorAI* ai)
{
    // Only the state whose animation was chosen and that plays one; a state without one counts
    // its passes in ActorAnimAdvance, every tick.
    if (!ai->CurrentRow || ai->AnimState != ai->State) return;
    if (AnimIndexOf(ai) == NO_ANIM_INDEX || ai->AnimKey == -1) return;
    CountPass(object, ai);
}

void ActorAnimAdvance(ActorRecord* object, ActorAI* ai)
{
    const StateEntry* row = ai->CurrentRow;
    if (!row) return;
    AnimPlayer* player = &object->player;
    if (ai->AnimState != ai->State) {
        if (row->AnimSpeed >= 0.0f) ai->RowSpeed = row->AnimSpeed;
        ai->RowFlagsCopy = ai->RowFlags;
        ai->RowFlags = row->Flags;
        player->ended = 0;
        const int32_t key = ResolveAnimKey(object, ai, row->Anim);
        if (key == -1) {
            // No animation in this state: the running one stays on screen, and the state counts
            // a pass every tick.
            ai->AnimKey = -1;
            RestartPasses(ai);
        } else if (key != 0) {
            const int32_t index = AnimFindByKey(object, key, AvoidIndex(ai));
            if (index >= 0 && index < NO_ANIM_INDEX) {
                ai->AnimIndex = static_cast<int8_t>(index);
                ai->AnimKey = static_cast<int16_t>(key);
                if (player->currentIndex == index) player->time = 0.0f;
            }
            RestartPasses(ai);
        }
        ai->AnimState = ai->State;
    } else if (AnimIndexOf(ai) == NO_ANIM_INDEX || ai->AnimKey == -1) {
        ++ai->LoopCount;
        ai->Flags |= AI_ANIM_DONE;
    } else {
        CountPass(object, ai);
    }

    float speed = ai->RowSpeed;
    if (!(ai->RowFlags & ROW_OWN_SPEED)) speed *= ai->AnimSpeedScale;
    // The animation and the actor's motion after its tick run at the row's speed.
    ScaleFrameTicks(speed);

    AnimPlayIndex(object, AvoidIndex(ai), (ai->RowFlags & ROW_FORCE_ANIM) ? 1 : 0);
    if (AnimIndexOf(ai) != NO_ANIM_INDEX && player->requestedIndex != AnimIndexOf(ai)) {
        RestartPasses(ai);
        player->ended = 0;
    }
    if (object->flags & ACTOR_START_AT_END) ++ai->LoopCount;
}

int32_t ActorChooseAnim(ActorRecord* object, ActorAI* /*ai*/, const ChooseAnimRow* list, uint32_t mask)
{
    if (!list || list[0].Mask == -1) return -1;
    WeightedTable table;
    ClearWeightedTable(&table);
    for (const ChooseAnimRow* row = list; row->Mask != -1; ++row) {
        if (row->Mask == 0) {
            if (table.count > 0) break;
            continue;   // a fallback group follows: taken only when nothing was collected
        }
        if ((static_cast<uint32_t>(row->Mask) & mask) && AnimFindByKey(object, row->Key, -1) != -1)
            AddWeightedEntry(&table, row->Key, 10);
    }
    if (table.count == 0) AddWeightedEntry(&table, list[0].Key, 10);
    const int32_t key = PickFromWeightedTable(&table);
    return AnimFindByKey(object, key, -1) == -1 ? list[0].Key : key;
}

// ---- Turning and motion ---------------------------------------------------------------------------
void ActorTurnToward(ActorRecord* object, ActorAI* /*ai*/, float rate, float delta)
{
    float step = std::clamp(delta, -rate, rate) * g_FrameTicks;
    if (std::fabs(step) > std::fabs(delta)) step = delta;
    object->yaw += step;
    WrapAngle(&object->yaw);
}

void ActorTickMotion(const ActorRecord* object, const ActorAI* ai, TickMotion* out)
{
    for (int32_t i = 0; i < 3; ++i) out->Displacement[i] = object->header.position[i] - ai->LastPosition[i];
    const float* d = out->Displacement;
    out->Length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (int32_t i = 0; i < 3; ++i) out->Unit[i] = out->Length != 0.0f ? d[i] / out->Length : d[i];
    out->Flat[0] = d[0];
    out->Flat[1] = 0.0f;
    out->Flat[2] = d[2];
    out->FlatLength = std::sqrt(d[0] * d[0] + d[2] * d[2]);
    for (int32_t i = 0; i < 3; ++i)
        out->FlatUnit[i] = out->FlatLength != 0.0f ? out->Flat[i] / out->FlatLength : out->Flat[i];
    out->YawChange = object->yaw - ai->LastYaw;
}

void ActorRidePlatform(ActorRecord* object, ActorAI* ai)
{
    ObjectHeader* p = ActorPlatformUnder(&object->header);
    if (!p) {
        ai->Flags &= ~(AI_ON_PLATFORM | AI_ON_OBJECT);
        return;
    }
    if (!p->attributes || p->attributes->objectClass != CLASS_PLATFORM) {
        ai->Flags = (ai->Flags | AI_ON_OBJECT) & ~AI_ON_PLATFORM;
        return;
    }
    ai->Flags = (ai->Flags | AI_ON_PLATFORM) & ~AI_ON_OBJECT;
    float d[3];
    ActorTickDisplacement(p, d);
    float t[3];
    CopyPoint(t, object->header.position);
    // A rider fully in liquid is not carried down or along by a platform that is not rising.
    if (!((ai->Flags & AI_IN_LIQUID) && d[1] <= 0.0f)) {
        for (int32_t i = 0; i < 3; ++i) t[i] += d[i];
    }
    float saved[3];
    CopyPoint(saved, object->velocity);
    std::memset(object->velocity, 0, sizeof object->velocity);
    const float turn = ActorTickYawChange(p);
    const float rx = t[0] - p->position[0];
    const float rz = t[2] - p->position[2];
    const float c = std::cos(turn);
    const float s = std::sin(turn);
    object->yaw += turn;
    const float target[3] = {p->position[0] + rx * c + rz * s, t[1], p->position[2] - rx * s + rz * c};
    MoveWithCollision(&object->header, target[0], target[1], target[2], MovementClassRow(PLATFORM_CARRY_ROW), nullptr);
    CopyPoint(object->velocity, saved);
}

// ---- Environment -----------------------------------------------------------------------------------
namespace {

// Sets the liquid, slope and headroom flags; returns the region's info, or null when there is
// none (then no hazard applies either).
const RegionInfo* SenseEnvironment(ActorRecord* object, ActorAI* ai)
{
    ai->Flags &= ~AI_ENVIRONMENT;
    CollisionRegion* region = object->header.region;
    if (!region) return nullptr;
    const RegionInfo* info = RegionInfoOf(&g_WorldState, region);
    if (!info) return nullptr;
    const uint32_t group = info->groupFlags;
    const float* position = object->header.position;
    if (group & GROUP_SPECIAL) ai->Flags |= AI_WADING;
    if (region->flags & REGION_LIQUID) {
        if (group & GROUP_SPECIAL_LIQUID) {
            ai->Flags |= AI_LIQUID_SHALLOW;
        } else {
            const float top = position[1] + ((object->flags & ACTOR_PLAYER_BODY) ? ObjectEyeHeight(&object->header)
                                                                                 : ObjectHeight(&object->header));
            const float surface = ObjectLiquidSurface(&object->header);
            if (surface >= top) ai->Flags |= AI_IN_LIQUID;
            else ai->Flags |= surface >= position[1] ? AI_LIQUID_SURFACE : AI_LIQUID_LOW;
        }
    }
    if (RegionIsSteep(region) && (region->flags & REGION_LEDGE) && ActorFacesDownSlope(object)) ai->Flags |= AI_SLIDING;
    if (RegionFloorHeight(region, position[0], position[2]) - position[1] < LOW_HEADROOM) {
        if (region->flags & REGION_FLOOR_SPECIAL) ai->Flags |= AI_LOW_HEADROOM_A;
        if (region->flags & REGION_SPECIAL_BORDER) ai->Flags |= AI_LOW_HEADROOM_B;
    }
    return info;
}

} // namespace

void ActorSenseEnvironment(ActorRecord* object, ActorAI* ai)
{
    SenseEnvironment(object, ai);
}

void ActorUpdateEnvironment(ActorRecord* object, ActorAI* ai)
{
    const RegionInfo* info = SenseEnvironment(object, ai);
    if (!info) return;
    const uint32_t group = info->groupFlags;
    if (g_NetSessionOpen && (object->flags & ACTOR_PLAYER_BODY)) {
        const PlayerRecord* player = PlayerOfBody(&object->header);
        // The record's remote bit also marks a spectator here: only this machine's own players
        // take hazard damage on it.
        if (player && NetPlayerIsRemote(player->netPlayer)) return;
    }
    if (!(group & GROUP_HAZARD)) {
        ai->Flags |= AI_OUT_OF_HAZARD;
        return;
    }
    if (object->standingOn || ((group & GROUP_CREATURES_SAFE) && ClassOf(object) == CLASS_CREATURE) ||
        (ai->Flags & (AI_ON_PLATFORM | AI_ON_OBJECT)) || !ObjectIsOnGround(&object->header)) {
        ai->Flags &= ~AI_OUT_OF_HAZARD;
        return;
    }
    if (ai->Flags & AI_OUT_OF_HAZARD) {
        // Just stepped in: the first hit comes on the next tick.
        ai->HazardTime = info->hazardInterval;
        ai->Flags &= ~AI_OUT_OF_HAZARD;
        return;
    }
    ai->HazardTime += g_FrameTicks / 15.0f;
    if (ai->HazardTime < info->hazardInterval) return;
    ai->HazardTime -= info->hazardInterval;
    const bool fire = (group & GROUP_HAZARD_FIRE) != 0;
    if (g_NetSessionOpen) NetSetKillCause(nullptr, 4, fire ? 4 : 5);
    DamageRecord damage;
    DamageRecordFill(&damage, nullptr, static_cast<int32_t>(info->hazardPoints) * 256, HAZARD_PUSH,
                     fire ? HIT_ORDINARY | HIT_FIRE : HIT_ORDINARY, nullptr);
    ActorDeliverDamage(object, ai, &damage);
}

// ---- Fading ---------------------------------------------------------------------------------------
void FadeDraw(ActorRecord* object, ActorAI* ai, void* context)
{
    g_TintMode = 1;
    g_TintIntensity = std::max(0.0f, 255.0f - ai->TimeInState * FADE_RATE);
    ActorDrawPart(object, ai, context);
}

// ---- Path following -----------------------------------------------------------------------------
void PathFollowStart(PathFollow* path, int32_t pathIndex, const float point[3])
{
    path->mode = 2;
    path->path = static_cast<uint8_t>(pathIndex);
    path->node = static_cast<int16_t>(NearestLevelPathPoint(&g_WorldState, pathIndex, point));
}

const LevelPathPoint* PathFollowPoint(const PathFollow* path)
{
    if (path->path == 255) return nullptr;
    return LevelPathPointAt(&g_WorldState, path->path, path->node);
}

void PathFollowAdvance(PathFollow* path)
{
    if (path->mode == 0) return;
    const bool forward = path->mode == 1 || path->mode == 2;
    const int32_t count = path->path == 255 ? 0 : LevelPathPointCount(&g_WorldState, path->path);
    const int32_t end = path->path == 255 ? 0 : LevelPathEndMode(&g_WorldState, path->path);
    path->mode = forward ? 1 : 3;
    if (count < 2) {
        // Nowhere to go: ping-pong and the wrap would leave the path's points.
        path->node = 0;
        return;
    }
    int32_t node = path->node + (forward ? 1 : -1);
    if (forward && node >= count) {
        if (end == 0) {
            path->mode = 3;
            node = count - 2;
        } else if (end == 1) {
            node = 0;
        } else {
            node = count;
        }
    } else if (!forward && node < 0) {
        if (end == 0) {
            path->mode = 1;
            node = 1;
        } else if (end == 1) {
            node = count - 1;
        }
    }
    path->node = static_cast<int16_t>(node);
}
