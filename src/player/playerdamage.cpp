// playerdamage.cpp -- the player's side of combat: the damage routine both player actors carry,
// the damage pipeline (cheats, mounts, handicap, protections, difficulty, the health floors and
// the feedback), the kill accounting and obituaries of split-screen games, death and the choice
// of the death state, breath under water, and the projectiles that act on a player over time.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "actors/actors.h"
#include "actors/particles.h"
#include "audio/audio.h"
#include "base/cheatbits.h"
#include "base/framestate.h"
#include "base/gamewords.h"
#include "base/math.h"
#include "game/gamestate.h"
#include "game/playsettings.h"
#include "multiplayer/multiplayer.h"
#include "player/damage.h"
#include "player/pickups.h"
#include "player/player.h"
#include "player/playermove.h"
#include "player/views.h"
#include "player/weapons.h"
#include "multiplayer/session.h"
#include "multiplayer/networld.h"
#include "player/netcalls.h"
#include "world/world.h"

PendingNetHit g_PendingNetHit = {};

namespace {

constexpr int32_t ITEM_HAZARD_PROTECTION = 4384;
constexpr uint32_t REGION_HAZARD_GROUP = 0x400000;     // RegionInfo word at byte 68
constexpr uint8_t BYTE82_DEATH_STATE_20 = 0x40;
constexpr uint32_t ACTOR_PLAYER_ACTORS = ACTOR_PLAYER_BODY | ACTOR_PLAYER_WEAPON;
constexpr uint8_t PROJECTILE_TEAM_SHOT = PARTICLE_NET_REMOTE;   // a network bit
constexpr uint32_t PROJECTILE_BORE_TAKEN = 0x8000000;
constexpr int32_t POINT = 256;
constexpr int32_t LOW_HEALTH = 15 * POINT;
constexpr int32_t SPEECH_LOW_HEALTH = 342;
constexpr int32_t SPEECH_BREATH_SHORT = 355;
constexpr int32_t SPEECH_DROWNING = 356;
constexpr int32_t SOUND_HURT = 15040;
constexpr int32_t SOUND_CHOSEN_HURT = 10202;
constexpr int32_t SOUND_CHOSEN_DIES = 10201;
constexpr int32_t RUMBLE_HIT = 17;
constexpr float RUMBLE_RANGE = 51.2f;
constexpr float DAMAGE_TINT_TICKS = 30.0f;
constexpr float BREATH_WARNING = 300.0f;
constexpr float BREATH_HELD = 600.0f;
constexpr float DROWN_INTERVAL = 37.5f;
constexpr float BORE_TICKS = 52.5f;
constexpr float BORE_TICKS_NETWORK = 30.0f;
constexpr int32_t BORE_DAMAGE = 12800;
constexpr float SLIDE_PUSH = 384.0f;
constexpr float DIE_THROW_LIFE = 150.0f;
constexpr float NET_DROP_SPEED = 20000.0f;
constexpr int32_t PART_HIT_BYTE = 101;             // the part record's kind: low two bits 1 a head
constexpr uint32_t NET_PLAYER_DROP_TO_REPORT = 0x4000000;

bool Network() { return g_NetSessionOpen != 0; }
bool Cheat(uint32_t bit) { return (g_GameState.settings.activeCheats & bit) != 0; }
bool IsChosen(const PlayerRecord* p) { return p->control != nullptr && p->control->chosen == 1; }
bool IsArenaGame() { return g_NetGameType == NET_GAME_ARENA || g_NetGameType == NET_GAME_TEAM_ARENA; }
bool IsRemote(const PlayerRecord* p) { return PlayerIsRemote(p) != 0; }

PlayerRecord* PlayerOf(ActorRecord* actor, ActorAI* ai)
{
    if (ai != nullptr && ai->Owner != nullptr) return static_cast<PlayerRecord*>(ai->Owner);
    return actor != nullptr ? static_cast<PlayerRecord*>(actor->ai.Owner) : nullptr;
}

const RegionInfo* BodyRegionInfo(const PlayerRecord* p)
{
    CollisionRegion* region = p->body.header.region;
    return region != nullptr ? RegionInfoOf(&g_WorldState, region) : nullptr;
}

// The player record of an actor that belongs to a player (body or weapon), else null.
PlayerRecord* PlayerOfActorSource(const ObjectHeader* object)
{
    if (object == nullptr || object->objectClass != OBJECT_ACTOR) return nullptr;
    const auto* actor = reinterpret_cast<const ActorRecord*>(object);
    if (!(actor->flags & ACTOR_PLAYER_ACTORS)) return nullptr;
    return static_cast<PlayerRecord*>(actor->ai.Owner);
}

ParticleSlot* AsProjectile(ObjectHeader* object)
{
    return object != nullptr && object->objectClass == OBJECT_PARTICLE ? reinterpret_cast<ParticleSlot*>(object) : nullptr;
}

int32_t DifficultyAdjusted(int32_t amount)
{
    float m = 2.5f;
    if (g_GameState.settings.difficulty == 8) m = 1.0f;
    else if (g_GameState.settings.difficulty == 32) m = 4.0f;
    // From one point up the multiplier is (m - 1) / (amount / 256) + 1 with amount / 256 a real
    // number: every hit costs exactly (m - 1) extra points whatever its size.
    if (amount >= POINT) return amount + static_cast<int32_t>((m - 1.0f) * static_cast<float>(POINT));
    return static_cast<int32_t>(static_cast<float>(amount) * m);
}

void PlayAtActor(int32_t effect, const ActorRecord* actor)
{
    SoundPlayAt(effect, actor->header.position[0], actor->header.position[1], actor->header.position[2], nullptr, -1);
}

void Rumble(PlayerRecord* p, int32_t points)
{
    PadRecord* pad = p->input.pad;
    if (pad == nullptr) return;
    const float strength = std::fmin(static_cast<float>(points) / 15.0f, 1.0f);
    RumbleStartType(&g_WorldState, &pad->rumble, RUMBLE_HIT, 0, nullptr, RUMBLE_RANGE, strength);
}

void RumbleOff(PlayerRecord* p)
{
    if (p->input.pad != nullptr) PadStopRumble(p->input.pad);
}

// The obituary slot: the text formatted bounded into its 25 bytes, shown for 1.5 s; the ring
// moves on.
void Obituary(PlayerRecord* p, const char* prefix, const char* name)
{
    if (p == nullptr) return;
    const int32_t slot = ((p->obituaryIndex % OBITUARY_COUNT) + OBITUARY_COUNT) % OBITUARY_COUNT;
    char* text = p->obituaries[slot];
    if (name != nullptr) std::snprintf(text, OBITUARY_SIZE, "%s%s", prefix, name);
    else std::snprintf(text, OBITUARY_SIZE, "%s", prefix);
    ViewShowMessageTimed(&g_Views, p->view, text, 1.5f);
    p->obituaryIndex = (slot + 1) % OBITUARY_COUNT;
}

// A control record's name: 8 bytes without a terminator.
void NameOf(const PlayerRecord* p, char out[9])
{
    std::memset(out, 0, 9);
    if (p->control != nullptr) std::memcpy(out, p->control->name, 8);
}

void CountUp(uint16_t* counter) { *counter = static_cast<uint16_t>(*counter + 1); }

int32_t TeamIndex(const PlayerRecord* p) { return p->team == 1 ? 1 : 0; }

void KillAccounting(PlayerRecord* victim, const DamageRecord* record)
{
    ObjectHeader* source = record->Source;
    PlayerRecord* killer = nullptr;
    if (source == nullptr) {
        killer = victim;
    } else if (PlayerRecord* owner = PlayerOfActorSource(source)) {
        killer = owner;
    } else if (const ParticleSlot* projectile = AsProjectile(source)) {
        killer = PlayerOfActorSource(projectile->owner);
    }
    if (killer == nullptr || victim->health > 0 || victim->control == nullptr || killer->control == nullptr) return;
    if (victim->control->deathCounted != 0) return;
    victim->control->deathCounted = 1;
    const uint32_t k = PlayerIndex(&g_Players, killer) % 32u;
    const uint32_t v = PlayerIndex(&g_Players, victim) % 32u;
    PlayerControlRecord* vc = victim->control;
    PlayerControlRecord* kc = killer->control;
    const bool chosen = IsChosen(victim);
    if (chosen) {
        CountUp(&vc->opponentCounters[0][k]);
        CountUp(&kc->opponentCounters[1][v]);
    } else {
        CountUp(&vc->opponentCounters[2][k]);
        CountUp(&kc->opponentCounters[3][v]);
    }
    PlayerObituary(victim, killer, record);
    SplitScreenMatch& match = g_GameState.match;
    if (killer == victim) {
        CountUp(&vc->roundCounters[0]);
        if (match.teamGame != 0) match.teamScores[TeamIndex(victim)] -= 1;
        return;
    }
    CountUp(&vc->roundCounters[1]);
    CountUp(&kc->roundCounters[chosen ? 3 : 2]);
    if (match.teamGame != 0 && TeamIndex(killer) != TeamIndex(victim)) match.teamScores[TeamIndex(killer)] += 1;
}

void KillRecord(PlayerRecord* p, const PendingNetHit& hit)
{
    NetPlayer* np = p->netPlayer;
    if (np == nullptr) return;
    const NetPlayer* attacker = hit.attacker;
    const bool remoteAttacker = attacker != nullptr && (attacker->flags & NETP_REMOTE) != 0;
    int32_t kind = hit.kind;
    int32_t cause = hit.id;
    if (!remoteAttacker && kind == 1) {
        kind = 4;
        cause = 0;
    } else if (!remoteAttacker && kind == 2) {
        kind = 4;
        cause = 1;
    }
    np->killKind = static_cast<uint8_t>(kind);
    np->killCause = static_cast<uint16_t>(cause);
    np->killerId = static_cast<int16_t>(remoteAttacker ? attacker->playerId : 0xffff);
    if (np->flags & NET_PLAYER_DROP_TO_REPORT) {
        np->flags &= ~NET_PLAYER_DROP_TO_REPORT;
        np->killDropped = static_cast<uint8_t>(np->droppedWeapon);
    } else {
        np->killDropped = 255;
    }
    HandleKillEvent(p);
    if (p->carriedFlag != nullptr) {
        ObjectHeader* flag = p->carriedFlag;
        CtfDropFlag(p, 6);
        if (kind == 4) CtfReturnFlag(flag, np, 1, 8);
        else np->killKind |= 0x80;
    }
    DeferredPickupsFlush();
}

} // namespace

// ---- The damage routine -------------------------------------------------------------------------
int32_t PlayerOnDamage(ActorRecord* actor, ActorAI* ai, DamageRecord* record)
{
    PlayerRecord* p = PlayerOf(actor, ai);
    if (p == nullptr || record == nullptr) return 0;
    // Nothing hurts a player while a cut-scene drives the camera or plays, or under the
    // invincibility cheat.
    if (CinemaCameraActive() || CinemaIsPlaying() || Cheat(CHEAT_INVINCIBLE)) return 0;
    int32_t amount = record->Amount;
    ParticleSlot* projectile = AsProjectile(record->Source);
    // Network games: a team-mate's team shot does nothing without friendly fire; a hit on a local
    // player is noted as the pending network hit, which applying the damage then takes.
    if (Network() && projectile != nullptr) {
        NetPlayer* owner = NetPlayerOfObject(projectile->owner);
        if (NetFriendlyFire() == 0 && (projectile->netBits & PROJECTILE_TEAM_SHOT) && owner != nullptr &&
            (owner->info.team & 0x7F) == p->team)
            return 0;
        if (!IsRemote(p) && g_PendingNetHit.valid == 0) {
            if (owner != nullptr) {
                // A blast alone (no ordinary part) is reported as a splash hit.
                g_PendingNetHit = {record->HitFlags == HIT_BLAST ? 2 : 1, projectile->header.typeIndex, owner, 1};
                projectile->cleared += static_cast<uint32_t>(amount);   // the projectile's damage total
            } else {
                g_PendingNetHit = {4, 6, nullptr, 0};
            }
        }
    }
    // A region may ask for its own death state.
    const RegionInfo* info = BodyRegionInfo(p);
    const int32_t deathState =
        info != nullptr && (info->kindByte82 & BYTE82_DEATH_STATE_20) ? PLAYER_STATE_DEATH_REGION : -1;
    // One's own projectile does a quarter, outside network games.
    if (!Network() && projectile != nullptr && PlayerOfActorSource(projectile->owner) == p) amount /= 4;
    // Apply it, then count the kill outside network games (a network kill is counted by the session).
    PlayerApplyDamage(p, actor, amount, record->HitFlags, deathState);
    if (!Network()) KillAccounting(p, record);
    return 1;
}

namespace {

// Damage is ignored while a cut-scene plays, in the end states, while a level change is pending,
// under the invincibility cheat and by observers; only a bottomless fall gets past the cheat.
bool DamageIgnored(const PlayerRecord* p, int32_t deathState)
{
    const int32_t state = p->state;
    return CinemaIsPlaying() || PlayerStateIsEnd(state) || LevelChangePending(&g_WorldState) != 0 ||
           (Cheat(CHEAT_INVINCIBLE) && deathState != PLAYER_STATE_DEATH_BOTTOMLESS) || PlayerStateIsObserver(state);
}

// A rider takes a fifth; a split-screen handicap divides by (handicap + 1) x 0.3.
int32_t ReducedAmount(const PlayerRecord* p, int32_t amount)
{
    if (p->stateFlags & PSTATE_RIDING) amount /= 5;
    if (SplitScreen() && p->control != nullptr && p->control->handicap > 0) {
        const float h = static_cast<float>(p->control->handicap);
        amount = static_cast<int32_t>(static_cast<float>(amount) / ((h + 1.0f) * 0.3f));
    }
    return amount;
}

// A remote victim's damage is applied by its own machine, from the note the hit log leaves: the
// amount is queued for it and nothing changes here. True when the damage went that way.
bool SentToVictimsMachine(PlayerRecord* p, int32_t amount)
{
    NetPlayer* victim = p->netPlayer;
    if (!(Network() && (IsRemote(p) || (victim != nullptr && (victim->flags & NETP_REMOTE) != 0)) && p->netParked == 0))
        return false;
    const int32_t mode = NetHitLogMode();
    if ((mode == 1 || mode == 2) && NetHitLogCounts(victim)) NetQueueHitOnRemote(NetHitLogShooter(), victim, amount);
    return true;
}

// Hazard protection (the cheat or the item) inside a hazard region, and invulnerability except
// against a bottomless fall, keep the damage off.
bool DamageWarded(const PlayerRecord* p, int32_t deathState)
{
    const RegionInfo* info = BodyRegionInfo(p);
    if ((Cheat(CHEAT_ALL_SPECIAL_OBJECTS) || PlayerItemCount(p, ITEM_HAZARD_PROTECTION) > 0) && info != nullptr &&
        (info->groupFlags & REGION_HAZARD_GROUP))
        return true;
    return p->invulnerable > 0.0f && deathState != PLAYER_STATE_DEATH_BOTTOMLESS;
}

// Network games: nothing once the game has ended (false); a remote attacker's valid hit on a local
// victim credits the whole points lost to the attacker, which may reach the point limit.
bool CreditRemoteAttacker(const PlayerRecord* p, const PendingNetHit& hit, int32_t before, int32_t amount)
{
    if (!Network()) return true;
    if (NetGameEnded() != 0) return false;
    NetPlayer* credited = hit.attacker;
    const int32_t lost = before / POINT - (before - amount > 0 ? before - amount : 0) / POINT;
    if (!IsRemote(p) && hit.valid != 0 && credited != nullptr && (credited->flags & NETP_REMOTE) != 0 && lost != 0) {
        credited->damageDealt += lost;
        credited->flags |= 0x4000;
        NetCheckPointLimit(hit.attacker);
    }
    return true;
}

// The difficulty scales the amount outside network games and demos; a network game instead notes
// that damage was taken, for the arena's announcer.
int32_t DifficultyScaled(int32_t amount)
{
    if (!Network() && g_DemoPlaying == 0) amount = DifficultyAdjusted(amount);
    else if (Network()) NetSetDamageTaken();
    return amount;
}

// The new health, never below 0, written to the record and both actors.
int32_t LowerHealth(PlayerRecord* p, int32_t before, int32_t amount)
{
    int32_t health = p->health - amount;
    if (health < 0) health = 0;
    // The floors keep one whole point, so the player still shows health.
    if (Network() && IsArenaGame() && g_NetArena.state != ARENA_FIGHT && before > 0 && health < POINT) health = POINT;
    if (g_DemoPlaying != 0 && health < POINT) health = POINT;
    p->health = health;
    p->body.ai.Health = health;
    p->weaponActor.ai.Health = health;
    return health;
}

// A survivor is told of the hit: the low-health warning when health drops to 15 points, the pad's
// rumble and the view's red flash; a change of whole points goes to the players' report.
void ShowHurt(PlayerRecord* p, int32_t before, int32_t health, int32_t amount)
{
    bool low = false;
    if (health > 0) {
        const int32_t points = amount / POINT;
        int32_t strength = points * 255 / 20;
        if (strength < 128) strength = 128;
        if (strength > 255) strength = 255;
        if (!SplitScreen() && before > LOW_HEALTH && health <= LOW_HEALTH) {
            ViewShowMessage(&g_Views, p->view, "low health");
            SpeechPlay(SPEECH_LOW_HEALTH);
            low = true;
        }
        if (amount >= POINT) Rumble(p, points);
        if (p->state != PLAYER_STATE_OUT_OF_LIVES) {
            // The tint fades over 30 ticks.
            int32_t fade = static_cast<int32_t>(static_cast<float>(strength) / DAMAGE_TINT_TICKS);
            if (fade < 1) fade = 1;
            ViewSetFlashMode(p->view, static_cast<uint8_t>(strength), static_cast<uint8_t>(fade));
        }
    }
    if (before / POINT != health / POINT)
        PlayersReport("Player %u: health %d -> %d%s", PlayerIndex(&g_Players, p), before / POINT, health / POINT,
                      low ? ", low health" : "");
}

// The cry of pain when the whole points changed: the chosen player's in split-screen games, the
// character's own in network games, the player's unless under water in single player.
void CryOfPain(PlayerRecord* p, ActorRecord* actor, int32_t before, int32_t health)
{
    if (before / POINT == health / POINT) return;
    if (SplitScreen()) {
        if (IsChosen(p)) SoundPlay(SOUND_CHOSEN_HURT);
    } else if (Network()) {
        const int32_t pain = p->character >= 0 && p->character < CHARACTER_COUNT ? g_CharacterPainSounds[p->character]
                                                                                  : -1;
        if (pain >= 0) PlayAtActor(pain, actor);
    } else if (!(p->body.ai.Flags & AI_IN_LIQUID)) {
        PlayAtActor(SOUND_HURT, actor);
    }
}

} // namespace

void PlayerApplyDamage(PlayerRecord* player, ActorRecord* actor, int32_t amount, uint32_t kinds, int32_t deathState)
{
    PlayerRecord* p = player;
    if (actor == nullptr) actor = &p->body;
    // The pending network hit belongs to this damage whether or not it is applied.
    const int32_t before = p->health;
    PendingNetHit hit{};
    if (Network()) {
        hit = g_PendingNetHit;
        g_PendingNetHit = PendingNetHit{};
    }
    if (DamageIgnored(p, deathState)) return;
    amount = ReducedAmount(p, amount);
    if (SentToVictimsMachine(p, amount)) return;
    if (DamageWarded(p, deathState)) return;
    if (!CreditRemoteAttacker(p, hit, before, amount)) return;
    amount = DifficultyScaled(amount);
    const int32_t health = LowerHealth(p, before, amount);
    ShowHurt(p, before, health, amount);
    const bool killed = health == 0 && before > 0;
    if (killed) PlayerDie(p, actor, kinds, deathState);
    // The cry comes after the death state is entered, the kill record after the cry.
    CryOfPain(p, actor, before, health);
    if (Network() && killed && !IsRemote(p)) KillRecord(p, hit);
}

// ---- Death -------------------------------------------------------------------------------------
void PlayerDie(PlayerRecord* player, ActorRecord* /*actor*/, uint32_t kinds, int32_t deathState)
{
    PlayerRecord* p = player;
    ActorRecord* body = &p->body;
    // Death stops the rumble, the ride, the loop sounds and the hum effects; the body's death events fire.
    RumbleOff(p);
    PlayerReleaseClimb(p, body);
    FireInstanceEvents(body, 1, &body->header);
    PlayerStopLoopSounds(p);
    SoundStopEffect(423);
    SoundStopEffect(421);
    SoundStopEffect(425);
    const int32_t weapon = p->currentWeapon;
    // Split-screen games: the weapon in hand is thrown out as its pickup, unless it is a weapon that is
    // never dropped or the player is the chosen one; the daze ends.
    if (SplitScreen()) {
        if (weapon >= 0 && weapon < WEAPON_COUNT && weapon != 24 && weapon != 32 && weapon != 34 && !IsChosen(p)) {
            const int32_t pickup = g_Weapons[weapon]->pickupType;
            if (pickup >= 0) {
                const float* at = body->header.position;
                LaunchSimpleInstance(&body->header, at[0], at[1], at[2], pickup, DIE_THROW_LIFE);
            }
        }
        p->daze = 0.0f;
        body->flags &= ~ACTOR_DAZED;
        if (IsChosen(p)) SoundPlay(SOUND_CHOSEN_DIES);
    }
    // Network games: the weapon is dropped unless it is never dropped, the fall is bottomless or the
    // game is an arena; a sliding death keeps the slide's push; the whole level is filtered in again;
    // open menus close.
    if (Network()) {
        if (weapon != 1 && weapon != 4 && weapon != 34 && deathState != PLAYER_STATE_DEATH_BOTTOMLESS && !IsArenaGame())
            PlayerDropWeapon(p, weapon, NET_DROP_SPEED);
        body->flags &= ~ACTOR_DAZED;
        if (p->state == PLAYER_STATE_SLIDE) {
            body->velocity[0] += std::sin(body->yaw) * SLIDE_PUSH;
            body->velocity[2] += std::cos(body->yaw) * SLIDE_PUSH;
            body->yaw += p->yawOffset;
            p->yawOffset = 0.0f;
        }
        NetFilterWholeLevel(p);
        const int32_t open = g_MenuPages.header.count + (p->view != nullptr ? p->view->pages.header.count : 0);
        if (open > 0) {
            g_MenuBackRequest = 1;
            g_MenuBackNoReopen = 1;
        }
    }
    // A death state left open is chosen from the crouch, the state and the hit's kinds.
    if (deathState == -1) deathState = PlayerDeathStateFor(p, kinds);
    // The death state is entered last, once everything it reads is settled.
    p->lifeTaken = 0;
    PlayerSetState(p, body, deathState);
}

int32_t PlayerDeathStateFor(const PlayerRecord* player, uint32_t kinds)
{
    const PlayerRecord* p = player;
    if (p->crouch > 5.12f) return PLAYER_STATE_DEATH_CROUCHED;
    if (p->state == PLAYER_STATE_SLIDE) return PLAYER_STATE_DEATH_SLIDING;
    const bool swimming = p->state >= PLAYER_STATE_SURFACE_STILL && p->state <= PLAYER_STATE_UNDER_WATER_MOVING;
    if (swimming || (kinds & HIT_LIQUID)) return PLAYER_STATE_DEATH_LIQUID;
    if (kinds & HIT_FIRE) return PLAYER_STATE_DEATH_FIRE;
    if (kinds & HIT_BLAST) return PLAYER_STATE_DEATH_BLAST;
    return PLAYER_STATE_DEATH;
}

// ---- Obituaries ---------------------------------------------------------------------------------
void PlayerObituary(PlayerRecord* victim, PlayerRecord* killer, const DamageRecord* record)
{
    if (!SplitScreen() || victim == nullptr || killer == nullptr) return;
    char victimName[9];
    char killerName[9];
    NameOf(victim, victimName);
    NameOf(killer, killerName);
    if (victim == killer) {
        Obituary(victim, "you killed yourself", nullptr);
        return;
    }
    if (IsChosen(victim)) {
        Obituary(victim, "tagged by ", killerName);
        Obituary(killer, "you tagged ", victimName);
        return;
    }
    Obituary(victim, "killed by ", killerName);
    const bool head = record != nullptr && record->HitPart != nullptr && (record->HitPart[PART_HIT_BYTE] & 0x3) == 1;
    if (head) Obituary(killer, "head shot!", nullptr);
    else Obituary(killer, "you killed ", victimName);
}

// ---- Breath -------------------------------------------------------------------------------------
void PlayerUpdateBreath(PlayerRecord* player, ActorRecord* body)
{
    PlayerRecord* p = player;
    const float before = p->breath;
    p->breath += g_FrameTicks;
    if (before <= BREATH_WARNING && p->breath > BREATH_WARNING && !SplitScreen()) SpeechPlay(SPEECH_BREATH_SHORT);
    if (p->breath <= BREATH_HELD) return;
    const int32_t points = p->health / POINT;
    int32_t d = points > 149 ? 1 : (150 - points) / 25;
    if (d < 1) d = 1;
    if (p->drowning == 0) {
        p->drowning = 1;
        if (!SplitScreen()) SpeechPlay(SPEECH_DROWNING);
    }
    if (Network()) g_PendingNetHit = {4, 2, nullptr, 1};
    PlayerApplyDamage(p, body, d * POINT, 0, PLAYER_STATE_DEATH_LIQUID);
    p->breath -= DROWN_INTERVAL;
}

// ---- Projectiles that act over time ------------------------------------------------------------
void PlayerOnPartHit(ActorRecord* actor, ActorAI* ai, void* hitter)
{
    PlayerRecord* p = PlayerOf(actor, ai);
    if (p == nullptr || hitter == nullptr) return;
    PlayerPartHitReaction(p, ai, nullptr, static_cast<ParticleSlot*>(hitter));
}

void PlayerPartHitReaction(PlayerRecord* player, ActorAI* /*ai*/, const uint8_t* /*part*/, ParticleSlot* projectile)
{
    PlayerRecord* p = player;
    if (p->health <= 0 || PlayerStateIsEnd(p->state) || projectile == nullptr) return;
    ObjectHeader* owner = projectile->owner;
    const int32_t effect = projectile->header.typeIndex;
    ActorRecord* body = &p->body;
    const NetPlayer* shooter = NetPlayerOfObject(owner);
    const bool teamMate = shooter != nullptr && NetFriendlyFire() == 0 && (shooter->info.team & 0x7F) == p->team &&
                          (g_NetGameType == NET_GAME_TEAM_VULL_MATCH || g_NetGameType == NET_GAME_TEAM_ARENA || g_NetGameType == NET_GAME_CAPTURE_THE_FLAG);
    const bool dazed = p->daze > 0.0f;
    if (effect == 11) {
        if (Network() && !IsRemote(p) && p->state != PLAYER_STATE_BORED && !teamMate) {
            p->boredBy = owner;
            p->daze = 0.0f;
            PlayerSetState(p, body, PLAYER_STATE_BORED);
            projectile->flags |= PROJECTILE_BORE_TAKEN;
            if (NetPlayer* np = p->netPlayer) {
                np->boreOwnerId = owner != nullptr ? owner->typeIndex : 0;
                np->boreShooterId = shooter != nullptr ? static_cast<int32_t>(shooter->playerId) : 0xffff;
            }
        }
        // The drill stays in the body 30 ticks longer (a particle ending at its next update stays
        // ending).
        if (projectile->lifetime > 1)
            projectile->lifetime = static_cast<int16_t>(std::min(projectile->lifetime + 30, INT16_MAX));
    } else if (effect == 296) {
        if (p->state == PLAYER_STATE_BORED) return;
        p->daze = dazed ? std::fmin(p->daze + 30.0f, 150.0f) : 60.0f;
        p->dazedBy = owner;
    } else if (effect == 297) {
        if (p->boredBy == nullptr) p->boredBy = owner;
        p->daze = 0.0f;
        PlayerSetState(p, body, PLAYER_STATE_BORED);
    } else if (effect >= 460 && effect <= 466) {
        if (!Network() || IsRemote(p) || teamMate || p->state == PLAYER_STATE_BORED || dazed) return;
        p->daze = static_cast<float>(effect - 460) * 37.5f + 22.5f;
        p->dazedBy = owner;
    }
}

// ---- State 35: drilled by a bore ----------------------------------------------------------------
void BoredEnter(PlayerRecord* player, ActorRecord* body)
{
    PlayerRecord* p = player;
    body->ai.StateTimer = Network() ? BORE_TICKS_NETWORK : BORE_TICKS;
    body->flags |= ACTOR_DAZED;
    if (p->previousState == PLAYER_STATE_SLIDE) {
        body->velocity[0] += std::sin(body->yaw) * SLIDE_PUSH;
        body->velocity[2] += std::cos(body->yaw) * SLIDE_PUSH;
        body->yaw += p->yawOffset;
        p->yawOffset = 0.0f;
    }
}

void BoredUpdate(PlayerRecord* player, ActorRecord* body)
{
    PlayerRecord* p = player;
    if (Network() && IsRemote(p)) {
        body->ai.StateTimer -= g_FrameTicks;
        if (body->ai.StateTimer <= 0.0f) PlayerSetState(p, body, PLAYER_STATE_STAND);
        return;
    }
    if (RandomInt() % 100 > 80) {
        ViewStartFlash(p->view, 255, 255, 0, 0, static_cast<uint8_t>(RandomInt() % 8), 3, 7);
        if (p->view != nullptr) {
            float eye[3];
            ViewEyePosition(eye, p->view);
            QuakeAdd(&g_Views, {.amplitude = {204.8f, 204.8f, 204.8f},
                                .radius = 512.0f,
                                .mode = 0,
                                .source = {eye[0], eye[1], eye[2]}});
        }
    }
    body->ai.StateTimer -= g_FrameTicks;
    if (body->ai.StateTimer > 0.0f && p->health > 0) return;
    body->flags &= ~ACTOR_DAZED;
    PlayerSetState(p, body, PLAYER_STATE_STAND);
    ObjectHeader* bore = p->boredBy;
    if (Network()) g_PendingNetHit = {1, 11, NetPlayerOfObject(bore), 1};
    DamageRecord damage;
    DamageRecordFill(&damage, bore, BORE_DAMAGE, 25.6f, HIT_ORDINARY, nullptr);
    PlayerOnDamage(body, &body->ai, &damage);
    p->boredBy = nullptr;
}
