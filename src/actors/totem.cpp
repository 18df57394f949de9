// totem.cpp -- the arena's defence mission: the totem stands, generators release creatures, and
// the player must kill a quota of them before the time runs out. The totem itself takes no hits.

#include "actors/bosses.h"
#include "actors/worldobjects.h"
#include "audio/audio.h"
#include "base/framestate.h"
#include "base/math.h"
#include "game/gamestate.h"
#include "player/damage.h"
#include "player/player.h"
#include "player/views.h"
#include "render/draw2d.h"
#include "world/drawing.h"

// The single objective record TotemTick reads. TotemStart fills it from the totem's attributes.
TotemObjective g_TotemObjective = {};

namespace {

// Totem animation keys for idle, the last-seconds warning, failure and win, played through
// BossPlayKey.
constexpr int32_t KEY_IDLE = 21300;
constexpr int32_t KEY_LAST_SECONDS = 21301;
constexpr int32_t KEY_FAILED = 21302;
constexpr int32_t KEY_WON = 21303;
constexpr float WARNING_TICKS = 450.0f;               // the last 30 seconds
// After a win, FINISH_OFF_DELAY ticks pass before creatures are finished off. WON_WAIT and
// LOST_WAIT are the ticks in state before the warp.
constexpr float FINISH_OFF_DELAY = 60.0f;
constexpr float WON_WAIT = 90.0f;
constexpr float LOST_WAIT = 75.0f;
constexpr float UNSEEN_TICKS = 450.0f;
constexpr int32_t SPEECH_DEFEND = 386;
constexpr int32_t SPEECH_COMPLETE = 360;
constexpr int32_t FINISH_EFFECT = 380;
constexpr int32_t FINISH_DAMAGE = 65280;               // 255 points
constexpr float FINISH_PUSH = 51.2f;
// Outcome values stored in record->outcome.
constexpr int32_t OUTCOME_RUNNING = 0;
constexpr int32_t OUTCOME_WON = 1;
constexpr int32_t OUTCOME_LOST = 2;

// One arena level, looked up by level id. The player's worldFlags word set on a win.
struct ArenaRow {
    int32_t level;
    int32_t word;                     // arena-won word
    uint32_t reward;
    int32_t home;                     // the warp when the next fight is beaten (or none)
    int32_t bossWord;                 // -1: always home
    int32_t boss;                     // the boss arena otherwise
};
// Levels without a row give no warp and no reward bit. For example, for 7400 the warp is 4999 if
// the player's world flag 5 is set, and 7401 otherwise.
constexpr ArenaRow kArenas[] = {
    {7100, 0, 0x8000, 1999, -1, 0}, {7200, 1, 0x200, 2999, -1, 0},   {7300, 2, 0x400, 3999, -1, 0},
    {7400, 3, 0x80, 4999, 5, 7401}, {7500, 4, 0x40, 5999, 6, 7501},
};

const ArenaRow* ArenaOf(int32_t level)
{
    for (const ArenaRow& a : kArenas)
        if (a.level == level) return &a;
    return nullptr;
}

// Damage routine that returns 0 for every hit.
int32_t TotemNoDamage(ActorRecord*, ActorAI*, DamageRecord*) { return 0; }

ActorRecord* PooledActor(PooledActorSlot* slot) { return &slot->actor; }

bool IsLivingCreature(const ActorRecord* a)
{
    return a->header.attributes && a->header.attributes->objectClass == CLASS_CREATURE && a->ai.Health > 0;
}

void PlayTotemKey(TotemObjective* record, int32_t key)
{
    if (record->totem) BossPlayKey(record->totem, &record->totem->ai, key);
}

void HideMeters()
{
    HidePrimaryMeter(&g_Draw2D.meters);
    HideSecondaryMeter(&g_Draw2D.meters);
}

int32_t Percent(float value)
{
    // Non-positive values and NaN read 0, and values above a million are capped before the integer
    // cast.
    if (!(value > 0.0f)) return 0;
    if (value > 1e6f) return 1000000;
    return static_cast<int32_t>(value);
}

void TotemFail(TotemObjective* record)
{
    PlayerRecord* p = PlayersFirst(&g_Players);
    if (p) {
        ViewShowMessage(&g_Views, p->view, "mission failed.");
        p->invulnerable = ARENA_INVULNERABLE_TICKS;
    }
    record->outcome = OUTCOME_LOST;
    // A warning value of 2 marks the mission as ended, so the warning check no longer applies.
    record->warning = 2;
    PlayTotemKey(record, KEY_FAILED);
    HideMeters();
    ClearClass3InstanceBits(&g_WorldState);
    // Because the outcome is now lost, the rally turns only the creatures aimed at the totem onto
    // the player.
    TotemRally(record, 1);
}

// Finishes off the first living spawned creature.
void FinishOffOne()
{
    // Walks the actor pool's active list from its head and stops after damaging the first living
    // creature.
    for (auto* s = static_cast<PooledActorSlot*>(g_WorldState.actorPool.activeList.head); s; s = s->towardTail) {
        ActorRecord* a = PooledActor(s);
        if (!IsLivingCreature(a)) continue;
        const float* at = a->header.position;
        SpawnEffectAtObject(&a->header, FINISH_EFFECT, at[0], at[1], at[2], 0);
        DamageRecord record;
        // The damage record has no source header.
        DamageRecordFill(&record, nullptr, FINISH_DAMAGE, FINISH_PUSH, HIT_ORDINARY, nullptr);
        ActorDeliverDamage(a, &a->ai, &record);
        return;
    }
}

bool AnySpawnedCreatureLives()
{
    for (auto* s = static_cast<PooledActorSlot*>(g_WorldState.actorPool.activeList.head); s; s = s->towardTail)
        if (IsLivingCreature(PooledActor(s))) return true;
    return false;
}

// The totem's attribute record, where its objective's settings are stored.
const TypeAttributes* SettingsOf(const TotemObjective* record)
{
    // The settings pointer holds the totem's attribute record, stored by TotemStart.
    return reinterpret_cast<const TypeAttributes*>(record->settings);
}

} // namespace

int32_t TotemTimeLimit(const TotemObjective* record)
{
    return static_cast<int32_t>(AttrWord(SettingsOf(record), TOTEM_TIME_LIMIT));
}
int32_t TotemSentAtPlayer(const TotemObjective* record) { return AttrShort(SettingsOf(record), TOTEM_SENT_AT_PLAYER); }
int32_t TotemQuota(const TotemObjective* record) { return AttrShort(SettingsOf(record), TOTEM_QUOTA); }

int32_t TotemWarpTarget(int32_t level, const PlayerRecord* player)
{
    const ArenaRow* a = ArenaOf(level);
    if (!a) return -1;
    if (a->bossWord < 0) return a->home;
    // Boss arenas warp home when the player's boss word is set. Otherwise, or with no player, they
    // warp to the boss arena.
    return player && player->worldFlags[a->bossWord] != 0 ? a->home : a->boss;
}

uint32_t TotemRewardBit(int32_t level)
{
    const ArenaRow* a = ArenaOf(level);
    return a ? a->reward : 0;
}

void CountCreatureKill()
{
    ++g_TotemObjective.kills;
}

void TotemInit(ActorRecord* object, ActorAI* ai)
{
    // The totem's update runs the objective, and every hit on it does nothing.
    ai->Update = TotemTick;
    ai->TakeDamage = TotemNoDamage;
    TotemStart(&g_TotemObjective, object);
    SetClass3InstanceBits(&g_WorldState);
}

void TotemStart(TotemObjective* record, ActorRecord* totem)
{
    record->totem = totem;
    record->settings = reinterpret_cast<const uint8_t*>(totem->header.attributes);
    record->outcome = OUTCOME_RUNNING;
    record->kills = 0;
    // The time limit is read in seconds and converted to ticks.
    record->timeLeft = static_cast<float>(TotemTimeLimit(record)) * TICKS_PER_SECOND;
    totem->ai.Draw = TotemDraw;
    record->warning = 0;
    PlayTotemKey(record, KEY_IDLE);
    ShowPrimaryMeter(&g_Draw2D.meters, totem, "Enemies");
    ShowSecondaryMeter(&g_Draw2D.meters, totem, "Time");
}

void TotemTick(ActorRecord* object, ActorAI* ai)
{
    TotemObjective* record = &g_TotemObjective;
    // Draw is set back to TotemDraw on every tick.
    if (ai->Draw != TotemDraw) ai->Draw = TotemDraw;
    if (record->totem != object) return;   // a second totem of the level keeps still
    float wait = 0.0f;
    if (record->outcome == OUTCOME_RUNNING) {
        TotemUpdate(record);
        if (record->outcome == OUTCOME_RUNNING) {
            // While the mission runs, the state clock is held at 0, so the outcome's wait starts
            // at the win or loss.
            ai->TimeInState = 0.0f;
            return;
        }
    }
    if (record->outcome == OUTCOME_WON) {
        // After a win, the FINISH_OFF_DELAY held in timeLeft counts down. After that, each tick
        // finishes one creature when RandomFloat(100.0f) is at most 25.
        if (record->timeLeft > 0.0f) {
            record->timeLeft -= g_FrameTicks;
        } else if (RandomFloat(100.0f) <= 25.0f) {
            FinishOffOne();
        }
        // While any spawned creature lives, the wait restarts, so the warp comes WON_WAIT ticks
        // after the last one dies.
        if (AnySpawnedCreatureLives()) ai->TimeInState = 0.0f;
        wait = WON_WAIT;
    } else {
        wait = LOST_WAIT;
    }
    PlayerRecord* p = PlayersFirst(&g_Players);
    // The warp needs the wait to have passed, a player, and no pending level change.
    // Invulnerability is cleared first, and a target of -1 means no warp.
    if (ai->TimeInState >= wait && p && !LevelChangePending(&g_WorldState)) {
        p->invulnerable = 0.0f;
        const int32_t target = TotemWarpTarget(g_CurrentLevelId, p);
        if (target >= 0) PlayerWarpToLevel(p, target, 2, 0);
    }
}

void TotemUpdate(TotemObjective* record)
{
    // Nothing happens outside gameplay mode or while the world isn't running.
    if (g_GameState.currentMode != MODE_GAMEPLAY || !WorldRunning()) return;
    const int32_t limit = TotemTimeLimit(record);
    const int32_t quota = TotemQuota(record);
    PlayerRecord* p = PlayersFirst(&g_Players);
    // The first running frame (the full time still left) announces the mission.
    if (record->timeLeft == static_cast<float>(limit) * TICKS_PER_SECOND) {
        if (p) ViewShowMessageTimed(&g_Views, p->view, "defend the totem", 4.0f);
        SpeechPlay(SPEECH_DEFEND);
    }
    // The meters show the enemies and the time left; a quota or a time limit of 0 reads 0 rather
    // than a division by 0.
    const float enemies = quota > 0 ? static_cast<float>(quota - record->kills) / static_cast<float>(quota) * 100.0f : 0.0f;
    // 0.06666667 is 1/15, turning ticks into the limit's seconds. For example, a 120 s limit with
    // 900 ticks left shows 50%, and a quota of 20 with 5 kills shows 75%.
    const float time = limit > 0 ? record->timeLeft * 0.06666667f / static_cast<float>(limit) * 100.0f : 0.0f;
    SetPrimaryMeter(&g_Draw2D.meters, Percent(enemies));
    SetSecondaryMeter(&g_Draw2D.meters, Percent(time));
    // While the mission runs: the last seconds' warning, the clock, and the win or the failure.
    if (record->outcome == OUTCOME_RUNNING) {
        // The warning key plays once, when less than 450 ticks remain.
        if (record->timeLeft < WARNING_TICKS && record->warning != 1) {
            PlayTotemKey(record, KEY_LAST_SECONDS);
            record->warning = 1;
        }
        record->timeLeft -= g_FrameTicks;
        // The quota is checked before the clock, so a kill on the final tick still wins.
        if (quota - record->kills <= 0) {
            TotemWin(record);
        } else if (record->timeLeft <= 0.0f) {
            TotemFail(record);
        }
    }
    // Every frame, so newly spawned creatures are sent at the player or the totem.
    TotemRally(record, 0);
}

void TotemWin(TotemObjective* record)
{
    record->outcome = OUTCOME_WON;
    PlayerRecord* p = PlayersFirst(&g_Players);
    if (p) ViewShowMessage(&g_Views, p->view, "mission complete.");
    SpeechPlay(SPEECH_COMPLETE);
    // Every player is made invulnerable, not only the first.
    PlayersSetInvulnerability(&g_Players, ARENA_INVULNERABLE_TICKS);
    PlayTotemKey(record, KEY_WON);
    ClearClass3InstanceBits(&g_WorldState);
    if (p) p->unseenTimer = UNSEEN_TICKS;
    // Living creatures drop their targets and are marked as hunting.
    for (auto* s = static_cast<PooledActorSlot*>(g_WorldState.actorPool.activeList.head); s; s = s->towardTail) {
        ActorRecord* a = PooledActor(s);
        if (!IsLivingCreature(a)) continue;
        a->ai.Target = nullptr;
        a->ai.PerceivedTarget = nullptr;
        a->ai.Flags |= AI_HUNTS;
    }
    // timeLeft now holds the delay TotemTick counts down before finishing creatures off.
    record->timeLeft = FINISH_OFF_DELAY;
    HideMeters();
    if (const ArenaRow* a = ArenaOf(g_CurrentLevelId)) {
        // Sets the player's arena-won flag and adds this level's reward bit to the unlocked
        // cheats.
        if (p) p->worldFlags[a->word] = 1;
        g_GameState.settings.unlockedCheats |= TotemRewardBit(g_CurrentLevelId);
    }
}

void TotemRally(TotemObjective* record, int32_t all)
{
    // Creatures are not rallied after a win.
    if (record->outcome == OUTCOME_WON) return;
    ActorRecord* body = BossFirstPlayerBody();
    ObjectHeader* player = body ? &body->header : nullptr;
    ObjectHeader* totem = record->totem ? &record->totem->header : nullptr;
    const int32_t atPlayer = TotemSentAtPlayer(record);
    // met counts the creatures given a target while the mission runs. The first TotemSentAtPlayer
    // of them go at the player and the rest at the totem; with all set, every one goes at the
    // player. For example, 2 at the player out of 5 leaves 3 on the totem.
    int32_t met = 0;
    for (auto* s = static_cast<PooledActorSlot*>(g_WorldState.actorPool.activeList.head); s; s = s->towardTail) {
        ActorRecord* a = PooledActor(s);
        if (!a->header.attributes || a->header.attributes->objectClass != CLASS_CREATURE) continue;
        ActorAI* ai = &a->ai;
        // Creatures with a ForcedTarget are skipped and not counted.
        if (ai->ForcedTarget) continue;
        ObjectHeader* target = nullptr;
        if (record->outcome == OUTCOME_RUNNING) {
            target = (all || met < atPlayer) ? player : totem;
            ++met;
        } else if (record->outcome == OUTCOME_LOST && totem && ai->Target == totem) {
            target = player;
        }
        if (!target) continue;
        ai->Target = target;
        ai->PerceivedTarget = target;
        ai->Flags |= AI_HUNTS;
    }
}

void TotemDraw(ActorRecord* object, ActorAI* ai, void* context)
{
    // The totem is drawn by the generic lit-part drawing.
    ActorDrawPartLit(object, ai, context);
}
