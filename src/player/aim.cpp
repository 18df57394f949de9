// aim.cpp -- where the player's shots go: the crosshairs and their springs, lock-on, auto-aim,
// the lock-on test, and PlayerFireProjectile with its ammunition use and scoped variants.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "actors/actors.h"
#include "actors/particles.h"
#include "base/framestate.h"
#include "base/math.h"
#include "multiplayer/netsettings.h"
#include "multiplayer/networld.h"
#include "player/player.h"
#include "player/views.h"
#include "player/weapons.h"
#include "player/weaponinternal.h"
#include "world/world.h"

using namespace weapon;

namespace {

constexpr float FORWARD_DISTANCE = -1024.0f;
constexpr float AIM_SPRING = 0.1f;
constexpr float AIM_DAMPING = 0.65f;
constexpr float LOCK_SPRING = 0.08f;
constexpr float LOCK_DAMPING = 0.52f;
constexpr int32_t CROSSHAIR_PLAIN = 730;
constexpr int32_t CROSSHAIR_SCOPE = 740;
constexpr int32_t SECOND_CROSSHAIR_OFFSET = 100;
constexpr float AIM_HEIGHT_SHARE = 0.75f;
constexpr uint32_t SPAWN_PLAIN = 1;
constexpr uint32_t SPAWN_UNDER_WATER = 5;

bool IsBore(int32_t w) { return w == 13 || w == 29; }

float LockTime(int32_t w)
{
    switch (w) {
    case 13: return 15.0f;
    case 16: return 7.5f;
    case 29: return 11.25f;
    default: return 0.0f;
    }
}

// The point a shot aims at on a target: its position raised by its vertical offset and three
// quarters of its height.
void AimPointOf(const ActorRecord* target, float out[3])
{
    out[0] = target->header.position[0];
    out[1] = target->header.position[1] + ObjectVerticalOffset(&target->header) +
             AIM_HEIGHT_SHARE * ObjectHeight(&target->header);
    out[2] = target->header.position[2];
}

void Spring(float point[3], float velocity[3], const float target[3], float pull, float damping)
{
    for (int32_t i = 0; i < 3; ++i) {
        velocity[i] += (target[i] - point[i]) * pull;
        point[i] += velocity[i];
        velocity[i] *= damping;
    }
}

bool MenuOpenOn(const PlayerRecord* q)
{
    return q->view != nullptr && q->view->pages.header.count > 0;
}

// A player body that may be aimed at: not in states 35 or 15, alive, no page open on its view.
bool BodyTargetable(const ActorRecord* actor)
{
    const PlayerRecord* q = static_cast<const PlayerRecord*>(actor->ai.Owner);
    if (q == nullptr) return false;
    return q->state != PLAYER_STATE_BORED && q->state != PLAYER_STATE_OUT_OF_LIVES && q->health > 0 && !MenuOpenOn(q);
}

bool SightClear(const PlayerRecord* p, ActorRecord* actor)
{
    return ActorSightBlocked(&actor->header, nullptr, const_cast<ObjectHeader*>(&p->body.header)) == 0;
}

void Forward(float out[3], const float q[4])
{
    float m[16];
    QuatToMatrix(q, m);
    const float ahead[3] = {0.0f, 0.0f, 1.0f};
    MatRotateVector(m, ahead, out);
}

} // namespace

int32_t PlayerCanLockOn(const PlayerRecord* player, ActorRecord* actor)
{
    const PlayerRecord* p = player;
    if (actor == nullptr || actor == &p->body || actor == &p->weaponActor) return 0;
    const int32_t c = ClassOf(actor);
    const int32_t w = p->currentWeapon;
    if (IsBore(w)) {
        if (actor->flags & ACTOR_PLAYER_BODY) {
            const uint8_t targeting = actor->header.attributes->params[0];
            return (targeting & ATTR_BORE_TARGET) && BodyTargetable(actor) && SightClear(p, actor) ? 1 : 0;
        }
        if (c == CLASS_CREATURE) {
            uint32_t word = 0;
            std::memcpy(&word, actor->header.attributes->params, sizeof word);
            const int32_t state = actor->ai.State;
            const bool busy = state == CS_FROZEN || state == CS_DYING || state == CS_FADING || state == CS_CHARRING;
            return (word & ATTR_BORE_LOCKABLE) && !busy && actor->ai.Health > 0 && SightClear(p, actor) ? 1 : 0;
        }
    }
    switch (c) {
    case CLASS_CREATURE:
        if (actor->ai.State == 60) return 0;
        return w == 16 ? (SightClear(p, actor) ? 1 : 0) : 1;
    case CLASS_TURRET: return actor->ai.Health > 0 && SightClear(p, actor) ? 1 : 0;
    case CLASS_PLAYER: return (actor->flags & ACTOR_PLAYER_BODY) && BodyTargetable(actor) ? 1 : 0;
    default: return 0;
    }
}

float* PlayerAutoAim(float out[4], PlayerRecord* player, ActorRecord** outTarget, float outPoint[3])
{
    PlayerRecord* p = player;
    ActorFacingQuat(out, &p->body);
    if (Network() && ArenaGame() && g_NetArena.state == ARENA_COUNTDOWN) return out;
    // A weapon without an aim cone leaves the facing as it is.
    const float cone = ValidWeapon(p->currentWeapon) ? g_Weapons[p->currentWeapon]->aimCone : 0.0f;
    if (cone <= 0.0f) return out;
    // The winner is the lockable target nearest the facing within half the cone, from the eye: the
    // other players first (team-mates only with friendly fire), then every ticked actor but the players.
    const float eye[3] = {p->body.header.position[0], p->body.header.position[1] + p->eyeHeight,
                          p->body.header.position[2]};
    float facing[3];
    Forward(facing, out);
    const float halfCone = cone * 0.5f;
    float best = std::cos(halfCone);
    ActorRecord* winner = nullptr;
    float winnerPoint[3] = {0.0f, 0.0f, 0.0f};
    auto consider = [&](ActorRecord* a) {
        if (PlayerCanLockOn(p, a) == 0) return;
        float point[3];
        AimPointOf(a, point);
        float d[3] = {point[0] - eye[0], point[1] - eye[1], point[2] - eye[2]};
        const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        if (length <= 0.0f) return;
        const float score = (d[0] * facing[0] + d[1] * facing[1] + d[2] * facing[2]) / length;
        if (score > best) {
            best = score;
            winner = a;
            std::memcpy(winnerPoint, point, sizeof winnerPoint);
        }
    };
    if ((SplitScreen() || Network()) && g_Players.players != nullptr) {
        const bool friendlyFire = (g_NetGameFlags & NET_FLAG_FRIENDLY_FIRE) != 0;
        for (auto* q = static_cast<PlayerRecord*>(g_Players.active.head); q != nullptr;
             q = static_cast<PlayerRecord*>(q->links.next)) {
            if (q == p) continue;
            if (Network() && g_NetGame.teamCount > 1 && !friendlyFire && q->team == p->team) continue;
            consider(&q->body);
        }
    }
    for (int32_t i = 0; i < g_WorldState.tickedCount; ++i) {
        ObjectHeader* o = g_WorldState.ticked[i];
        if (o == nullptr || o->objectClass != OBJECT_ACTOR) continue;
        auto* a = reinterpret_cast<ActorRecord*>(o);
        if (a->flags & ACTOR_PLAYER) continue;
        consider(a);
    }
    if (winner == nullptr) return out;
    if (outTarget != nullptr) *outTarget = winner;
    if (outPoint != nullptr) std::memcpy(outPoint, winnerPoint, sizeof winnerPoint);
    // The facing turns toward the winner: the pull is full at the centre of the cone and fades to
    // nothing at its edge; a target dead ahead leaves the facing (there is no axis to turn about).
    const float a = std::acos(std::clamp(best, -1.0f, 1.0f));
    if (a <= 0.0f || a >= halfCone) return out;
    const float turn = a * std::sqrt(std::sqrt(1.0f - a / halfCone));
    float d[3] = {winnerPoint[0] - eye[0], winnerPoint[1] - eye[1], winnerPoint[2] - eye[2]};
    float axis[3] = {facing[1] * d[2] - facing[2] * d[1], facing[2] * d[0] - facing[0] * d[2],
                     facing[0] * d[1] - facing[1] * d[0]};
    const float n = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    if (n <= 1e-6f) return out;
    const float s = std::sin(turn * 0.5f) / n;
    const float rotation[4] = {axis[0] * s, axis[1] * s, axis[2] * s, std::cos(turn * 0.5f)};
    const float facingQuat[4] = {out[0], out[1], out[2], out[3]};
    QuatMultiply(out, facingQuat, rotation);
    return out;
}

namespace {

// What the weapon in hand shows and may lock on to this frame.
struct Sights {
    int32_t main;             // the crosshair, -1 for none
    int32_t second;           // the second crosshair, -1 for none
    bool autoAllowed;         // the control's auto-aim may still bend the shot
    ActorRecord* candidate;   // the target the lock-on weapons see
    float candidatePoint[3];
};

// The weapon's crosshairs, changed by the bow's draw and the scopes; the lock-on weapons look for a
// candidate with the auto-aim search instead of letting auto-aim bend the shot.
Sights ChooseSights(PlayerRecord* p, int32_t w, const WeaponRecord* record)
{
    Sights c{};
    c.main = record != nullptr ? record->crosshair : -1;
    c.second = c.main + SECOND_CROSSHAIR_OFFSET;
    c.autoAllowed = !Network();
    c.candidate = nullptr;
    if (w == WEAPON_VOLT_BOW) {
        if (p->hudItem.itemState != 2) {
            c.main = CROSSHAIR_PLAIN;
            c.second = -1;
        }
    } else if (w == 10 || w == 27) {
        if (p->scope != 0 && p->hudItem.itemState == 2) {
            c.main = CROSSHAIR_SCOPE;
            c.second = -1;
        }
    } else if (IsBore(w) || w == 16) {
        if (IsBore(w) || !Network()) {
            float ignored[4];
            PlayerAutoAim(ignored, p, &c.candidate, c.candidatePoint);
            c.autoAllowed = false;
        }
    } else {
        c.second = -1;
    }
    return c;
}

// The shot leaves along the body's facing, bent toward a target when the player's control has
// auto-aim on and no lock-on candidate decides it.
void BendAimOrientation(PlayerRecord* p, const Sights& c)
{
    ActorFacingQuat(p->aimOrientation, &p->body);
    if (c.candidate == nullptr && c.autoAllowed && p->control != nullptr && p->control->autoAim != 0) {
        ActorRecord* target = nullptr;
        float bent[4];
        float point[3];
        PlayerAutoAim(bent, p, &target, point);
        if (target != nullptr) std::memcpy(p->aimOrientation, bent, sizeof bent);
    }
}

// The lock: acquiring (1) until the same candidate has been seen for the weapon's lock time, then
// locked (2) on it until it can no longer be locked on to. Returns the crosshair to show (the lock
// crosshair while locked); lockAim is where the lock crosshair springs to, ahead or the target.
int32_t UpdateLock(PlayerRecord* p, const WeaponRecord* record, const Sights& c, float lockTime,
                   const float forward[3], float lockAim[3])
{
    int32_t main = c.main;
    ActorRecord* candidate = c.candidate;
    if (main < 0) {
        p->lockState = 0;
        return main;
    }
    if (p->lockState == 0) {
        p->lockState = 1;
        std::memcpy(p->aimPoint, forward, sizeof p->aimPoint);
        std::memcpy(p->crosshairPoint, forward, sizeof p->crosshairPoint);
        std::memset(p->aimPointVelocity, 0, sizeof p->aimPointVelocity);
        std::memset(p->crosshairVelocity, 0, sizeof p->crosshairVelocity);
        p->lockTimer = 0.0f;
        p->lastSeenTarget = nullptr;
    }
    // A lock without a target is still acquiring.
    if (p->lockState == 2 && p->lockTarget == nullptr) p->lockState = 1;
    if (candidate != p->lastSeenTarget) {
        p->lockTimer = 0.0f;
        p->lastSeenTarget = candidate;
    }
    if (candidate != nullptr) p->lockTimer += g_FrameTicks;
    if (p->lockState == 1) {
        if (candidate != nullptr && p->lockTimer >= lockTime) {
            p->lockState = 2;
            p->lockTarget = candidate;
            p->lockTimer = 0.0f;
        }
    } else if (p->lockState == 2) {
        if (candidate != nullptr && candidate != p->lockTarget && p->lockTimer >= lockTime) p->lockTarget = candidate;
        if (PlayerCanLockOn(p, p->lockTarget) == 0) {
            p->lockState = 1;
            p->lockTarget = nullptr;
        } else {
            AimPointOf(p->lockTarget, lockAim);
            if (record != nullptr) main = record->lockCrosshair;
        }
    }
    return main;
}

} // namespace

void PlayerUpdateAim(PlayerRecord* player)
{
    PlayerRecord* p = player;
    ViewRecord* view = p->view;
    if (view == nullptr) return;
    const int32_t w = p->currentWeapon;
    const WeaponRecord* record = ValidWeapon(w) ? g_Weapons[w] : nullptr;
    // The point straight ahead of the camera, where the crosshairs rest without a target.
    const float ahead[3] = {0.0f, 0.0f, FORWARD_DISTANCE};
    float forward[3];
    MatTransformPoint(view->cameraMatrix, ahead, forward);
    const float lockTime = LockTime(w);
    const Sights sights = ChooseSights(p, w, record);
    BendAimOrientation(p, sights);
    // The aim point springs toward the candidate or ahead; a candidate shows the lock's second
    // crosshair.
    Spring(p->aimPoint, p->aimPointVelocity, sights.candidate != nullptr ? sights.candidatePoint : forward, AIM_SPRING,
           AIM_DAMPING);
    p->secondCrosshair = sights.candidate != nullptr && record != nullptr
                             ? record->lockCrosshair + SECOND_CROSSHAIR_OFFSET
                             : sights.second;
    float lockAim[3] = {forward[0], forward[1], forward[2]};
    const int32_t main = UpdateLock(p, record, sights, lockTime, forward, lockAim);
    // The crosshair springs after the lock has chosen where it goes.
    Spring(p->crosshairPoint, p->crosshairVelocity, lockAim, LOCK_SPRING, LOCK_DAMPING);
    p->crosshair = main;
}

namespace {

// A shot of the weapon in hand: it leaves along the aim, spends the weapon's ammunition (a local
// player's shot takes the ammunition's projectile) and starts or restarts the firing animation.
// Returns the projectile to fire.
int32_t SpendWeaponShot(PlayerRecord* p, int32_t w, int32_t projectile, float orientation[4])
{
    ActorRecord* body = &p->body;
    if (!(ValidWeapon(w) && WeaponFindAmmoSpec(p, w, projectile).found != 0)) return projectile;
    std::memcpy(orientation, p->aimOrientation, 4 * sizeof(float));
    const AmmoChoice choice = WeaponAmmoSpec(p, w);
    if (choice.spec != nullptr) {
        int16_t& count = p->ammo[choice.spec->ammoType];
        count = static_cast<int16_t>(std::max(0, count - choice.spec->perShot));
        if (!Remote(p)) projectile = choice.spec->projectile;
    }
    if (p->animKey == 1) p->animKey = 4400;
    else if (p->animKey == 2600) p->animKey = 4405;
    else if (p->animKey == 20) p->animKey = 4420;
    else if ((p->animKey == 4400 || p->animKey == 4405 || p->animKey == 4420) && body->player.time >= 3.0f)
        body->player.time -= 3.0f;
    body->player.ended = 0;
    return projectile;
}

// Through a scope the bow, the rifle (outside network games) and weapon 27 fire their scoped
// projectiles; the charged shot 4 becomes one of seven by its charge.
int32_t ScopedOrChargedProjectile(const PlayerRecord* p, int32_t w, int32_t projectile)
{
    if (p->scope != 0) {
        if (w == WEAPON_VOLT_BOW && projectile == 2) projectile = 273;
        else if (w == WEAPON_VOLT_BOW && projectile == 86) projectile = 294;
        else if (w == 10 && !Network()) projectile = 272;
        else if (w == 27) projectile = 314;
    }
    if (projectile == 4) projectile = 460 + static_cast<int32_t>(std::min(6.0f * p->charge, 6.0f));
    return projectile;
}

} // namespace

void PlayerFireProjectile(PlayerRecord* player, int32_t projectile)
{
    PlayerRecord* p = player;
    ActorRecord* body = &p->body;
    const int32_t w = p->currentWeapon;
    float orientation[4];
    ActorFacingQuat(orientation, body);
    projectile = SpendWeaponShot(p, w, projectile, orientation);
    // The shot leaves from the camera with the body's velocity, at the locked target if any.
    ShotScales scales{.speed = g_BowDraw};
    float origin[3];
    std::memcpy(origin, p->view != nullptr ? p->view->cameraPosition : body->header.position, sizeof origin);
    const float* velocity = body->velocity;
    ActorRecord* target = p->lockState == 2 ? p->lockTarget : nullptr;
    scales.hit = p->charge;
    // A network game keeps a local shot for the next delta and fires a remote player's only as the
    // replay of the shot it sent.
    if (NetSyncWeaponShot(p, projectile, origin, orientation, &target, &scales) != 0) {
        projectile = ScopedOrChargedProjectile(p, w, projectile);
        const uint32_t flags = (body->ai.Flags & AI_IN_LIQUID) ? SPAWN_UNDER_WATER : SPAWN_PLAIN;
        ParticleSpawnEffect(g_ParticleSystem,
                            {.source = &body->header,
                             .owner = &body->header,
                             .target = target != nullptr ? &target->header : nullptr,
                             .effectId = projectile,
                             .velocity = {velocity[0], velocity[1], velocity[2]},
                             .orientation = {orientation[0], orientation[1], orientation[2], orientation[3]},
                             .position = {origin[0], origin[1], origin[2]},
                             .region = body->header.region,
                             .orientationArgument = 0,
                             .spawnFlags = flags,
                             .scales = scales});
        // The first shot since the weapon was raised is reported.
        if (p->shotCounter++ == 0) 
            PlayersReport("player %d fires projectile %d (flags %u)", p->slot, projectile, flags);
    }
    // Every shot, fired or not, puts back the network's shot randomness and the shot's scales.
    NetShotRandomRestore();
    g_BowDraw = 1.0f;
    p->charge = 1.0f;
}
