// netshots.cpp -- shots and hits of network games: the shot record a local player's shot leaves
// for the next delta and its replay on the other machines with the same origin, direction and
// random stamp; the hit notes a shooter's machine decides and the victim's machine applies; the
// projectile-side checks (owner-decided and proximity-tracked kinds, approach distances, travel).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "actors/actors.h"
#include "actors/particles.h"
#include "base/bytes.h"
#include "base/math.h"
#include "multiplayer/messagelog.h"
#include "multiplayer/multiplayer.h"
#include "multiplayer/netsettings.h"
#include "multiplayer/netshots.h"
#include "multiplayer/session.h"
#include "multiplayer/session_internal.h"
#include "player/damage.h"
#include "player/player.h"
#include "player/weapons.h"
#include "world/world.h"

namespace {

constexpr int32_t RECEIVED_HITS_MAX = NET_POOL_SIZE * NET_HIT_NOTES;
constexpr float NEAR_DISTANCE_UNITS = 1474.56f;   // (153.6 units)^2 / 16

uint32_t s_SavedSeed = 0;
bool s_SeedSaved = false;
bool s_Replaying = false;

// The hit notes received this frame: filled as the deltas arrive at the start of the frame and
// emptied when the next frame starts (NetFrameUpdate), so the world tick between the two finds them.
NetReceivedHit s_Received[RECEIVED_HITS_MAX];
int32_t s_ReceivedCount = 0;

// The hit log's melee mode (1) with the weapon's mark and the local player who holds it.
int32_t s_HitLogMode = 0;
int32_t s_MeleeMark = 0;
NetPlayer* s_MeleeShooter = nullptr;

NetPlayer* NetOf(const PlayerRecord* player) { return player != nullptr ? player->netPlayer : nullptr; }

bool IsRemote(const NetPlayer* p) { return p != nullptr && (p->flags & NETP_REMOTE) != 0; }

// The local or remote net player with an id (local first).
NetPlayer* PlayerWithId(int32_t id)
{
    if (g_Net == nullptr || id == 0) {
        return nullptr;
    }
    for (ListHeader* list : {&g_Net->pool.localList, &g_Net->pool.remoteList}) {
        for (auto* p = static_cast<NetPlayer*>(list->head); p != nullptr; p = static_cast<NetPlayer*>(p->links.next)) {
            if (NetPlayerIdIs(p, static_cast<uint16_t>(id)) != 0) {
                return p;
            }
        }
    }
    return nullptr;
}

// The projectile a shot kind fires.
int32_t ProjectileOfKind(int32_t kind)
{
    switch (kind) {
    case 255: return 257;
    case 254: return 415;
    case 253: return 273;
    default: return kind;
    }
}

// The kind a projectile travels as.
int32_t KindOfProjectile(const PlayerRecord* player, int32_t projectile)
{
    if (projectile == 257) return 255;
    if (projectile == 415) return 254;
    if (projectile == 2 && player->altAmmo != 0) return 253;
    return projectile & 0xFF;
}

bool KindIsProjectile(int32_t kind)
{
    if (kind == 0) {
        return false;
    }
    const ParticleSystem* system = g_ParticleSystem;
    if (system == nullptr || system->effects.count <= 0) {
        return true;   // no table loaded to check against
    }
    int32_t first = 0;
    int32_t last = 0;
    return ParticleEffectRange(&system->effects, ProjectileOfKind(kind), &first, &last) != 0;
}

// Whether a local player's shot of a projectile can travel as a shot record: its kind names the
// same projectile on the other machines (kind 253 stands for the alternate fire's projectile) and
// the effect table holds it.
bool ShotDescribable(const PlayerRecord* player, int32_t projectile)
{
    const int32_t kind = KindOfProjectile(player, projectile);
    return (ProjectileOfKind(kind) == projectile || (kind == 253 && projectile == 2)) && KindIsProjectile(kind);
}

void QuatAboutAxis(float out[4], int32_t axis, float angle)
{
    out[0] = out[1] = out[2] = 0.0f;
    out[axis] = std::sin(angle * 0.5f);
    out[3] = std::cos(angle * 0.5f);
}

// a then b: the rotation b * a.
void QuatThen(float out[4], const float a[4], const float b[4])
{
    const float r[4] = {
        b[3] * a[0] + b[0] * a[3] + b[1] * a[2] - b[2] * a[1],
        b[3] * a[1] - b[0] * a[2] + b[1] * a[3] + b[2] * a[0],
        b[3] * a[2] + b[0] * a[1] - b[1] * a[0] + b[2] * a[3],
        b[3] * a[3] - b[0] * a[0] - b[1] * a[1] - b[2] * a[2],
    };
    std::memcpy(out, r, sizeof r);
}

float Distance(const float a[3], const float b[3])
{
    const float dx = a[0] - b[0];
    const float dy = a[1] - b[1];
    const float dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

} // namespace

// ---- Shot records on the wire -------------------------------------------------------------------

int32_t NetShotWriteShort(NetPlayer* player, uint8_t* out)
{
    const uint8_t* shot = player->shotBuffer;
    const int32_t kind = shot[2];
    out[0] = shot[0];
    out[1] = shot[1];
    out[2] = shot[2];
    float parameter = 0.0f;
    if (kind == 2) parameter = (ReadF32(shot + 32) - 0.5f) * 255.0f;
    if (kind == 4) parameter = ReadF32(shot + 36) * 255.0f;
    out[3] = static_cast<uint8_t>(std::clamp(std::round(parameter), 0.0f, 255.0f));
    if (kind == 11) {
        PutU16(out + 4, player->shotTarget);
        return 6;
    }
    return 4;
}

int32_t NetShotWriteFull(NetPlayer* player, uint8_t* out)
{
    const int32_t n = player->shotBuffer[3] != 0 ? NET_SHOT_RECORD : 32;
    std::memcpy(out, player->shotBuffer, static_cast<size_t>(n));
    if (player->shotBuffer[2] == 11) {
        PutU16(out + n, player->shotTarget);
        return n + 2;
    }
    return n;
}

bool NetShotKindKnown(int32_t kind) { return KindIsProjectile(kind); }

bool NetShotRead(const uint8_t* in, int32_t n, bool full, uint8_t shot[40], int32_t* target)
{
    std::memset(shot, 0, NET_SHOT_RECORD);
    const int32_t kind = in[2];
    *target = 0;
    if (full) {
        const int32_t size = in[3] != 0 ? NET_SHOT_RECORD : 32;
        std::memcpy(shot, in, static_cast<size_t>(size));
        if (in[3] == 0) {
            PutF32(shot + 32, 1.0f);
            PutF32(shot + 36, 1.0f);
        }
        for (int32_t at = 4; at < NET_SHOT_RECORD; at += 4) {
            if (!std::isfinite(ReadF32(shot + at))) {
                return false;
            }
        }
        if (kind == 11 && n >= size + 2) *target = ReadI16(in + size);
        return true;
    }
    shot[0] = in[0];
    shot[1] = in[1];
    shot[2] = in[2];
    const float parameter = in[3] / 255.0f;
    PutF32(shot + 32, kind == 2 ? parameter + 0.5f : 1.0f);
    PutF32(shot + 36, kind == 4 ? parameter : 1.0f);
    shot[3] = (kind == 2 || kind == 4) ? 1 : 0;
    PutF32(shot + 28, 1.0f);   // w of the direction until the replay computes it
    if (kind == 11 && n >= 6) *target = ReadI16(in + 4);
    return true;
}

// ---- The shot of a player -----------------------------------------------------------------------

int32_t NetSyncWeaponShot(PlayerRecord* player, int32_t projectile, float origin[3], float orientation[4],
                          ActorRecord** target, ShotScales* scales)
{
    if (g_NetSessionOpen == 0 || player == nullptr) {
        return 1;
    }
    // 1. The seed is saved; a projectile the weapon fires through its ammunition is synchronised.
    s_SavedSeed = g_RandomState;
    s_SeedSaved = true;
    const int32_t weapon = player->currentWeapon;
    const bool synced = (weapon == 18 && projectile == 231) ||
                        (weapon >= 0 && weapon < WEAPON_COUNT && WeaponFindAmmoSpec(player, weapon, projectile).found != 0);
    NetPlayer* net = NetOf(player);
    int32_t stamp = -1;
    if (net == nullptr || IsRemote(net)) {
        // 2. A remote player's synchronised shots fire only when replayed.
        if (synced && !s_Replaying) {
            return 0;
        }
        if (net != nullptr && (net->flags & NETP_SHOT_RECEIVED) != 0) {
            const uint8_t* shot = net->shotBuffer;
            std::memcpy(origin, shot + 4, 12);
            std::memcpy(orientation, shot + 16, 16);
            scales->speed = ReadF32(shot + 32);
            scales->hit = ReadF32(shot + 36);
            player->charge = ReadF32(shot + 36);
            stamp = static_cast<uint16_t>(ReadI16(shot));
            if (shot[2] == 11 && net->shotTarget != 0) {
                NetPlayer* aimed = PlayerWithId(net->shotTarget);
                if (aimed != nullptr && aimed->player != nullptr) {
                    if (target != nullptr) *target = &aimed->player->body;
                    MessageLogPrintf("Skull drill locked onto %s!", aimed->name);
                }
                net->shotTarget = 0;
            }
        } else if (net != nullptr) {
            float direction[4];
            ComputeShotOrientation(player, origin, direction);
            std::memcpy(orientation, direction, sizeof direction);
        }
    } else if (synced && ShotDescribable(player, projectile)) {
        // 3. A local shot leaves its record for the next delta. One the record cannot name (a
        // projectile whose kind byte names another, or one without an effect here) fires here
        // without a record: the other machines could only fire something else or nothing.
        uint8_t* shot = net->shotBuffer;
        stamp = RandomInt2() & 0x7FFF;
        PutU16(shot, stamp);
        shot[2] = static_cast<uint8_t>(KindOfProjectile(player, projectile));
        const float scale1 = scales->speed;
        const float scale2 = scales->hit;
        shot[3] = (scale1 != 1.0f || scale2 != 1.0f) ? 1 : 0;
        std::memcpy(shot + 4, origin, 12);
        std::memcpy(shot + 16, orientation, 16);
        PutF32(shot + 32, scale1);
        PutF32(shot + 36, scale2);
        net->shotTarget = 0;
        if (shot[2] == 11 && target != nullptr && *target != nullptr && g_Net != nullptr) {
            for (ListHeader* list : {&g_Net->pool.localList, &g_Net->pool.remoteList}) {
                for (auto* p = static_cast<NetPlayer*>(list->head); p != nullptr;
                     p = static_cast<NetPlayer*>(p->links.next)) {
                    if (p->player != nullptr && &p->player->body == *target) {
                        net->shotTarget = static_cast<int16_t>(p->playerId);
                    }
                }
            }
        }
        net->shotWaiting = 1;
        NetTraceEvent("shot %d %d", stamp, shot[2]);
    }
    // 4. The shot's random numbers follow its stamp on every machine, and so does the projectile's
    // serial: the key by which hit notes and triggers name the projectile is the same everywhere.
    if (stamp >= 0) {
        g_RandomState = static_cast<uint32_t>(stamp) | (static_cast<uint32_t>(stamp) << 16);
        g_ProjectileSerial = static_cast<uint16_t>(static_cast<uint32_t>(stamp) % PARTICLE_SERIAL_MODULO);
    }
    return 1;
}

void NetShotRandomRestore(PlayerRecord* /*player*/)
{
    if (s_SeedSaved) {
        g_RandomState = s_SavedSeed;
        s_SeedSaved = false;
    }
}

void NetMarkShotToReport(PlayerRecord* player)
{
    NetPlayer* net = NetOf(player);
    if (net == nullptr || IsRemote(net)) {
        return;
    }
    net->weaponFired = static_cast<uint8_t>(player->currentWeapon);
    net->weaponFiredWaiting = 1;
}

void ComputeShotOrientation(const PlayerRecord* player, float origin[3], float direction[4])
{
    const NetPlayer* net = player->netPlayer;
    std::memcpy(origin, player->body.header.position, 12);
    origin[1] += player->eyeHeight + player->regionEyeOffset - player->crouch;
    const float pitch = net != nullptr ? net->targetPitch : player->lookPitch;
    const float yaw = net != nullptr ? net->targetYaw : player->body.yaw;
    float a[4];
    float b[4];
    float c[4];
    QuatAboutAxis(a, 0, pitch);
    QuatAboutAxis(b, 1, yaw);
    QuatAboutAxis(c, 1, 1.57079633f);
    float ab[4];
    QuatThen(ab, a, b);
    QuatThen(direction, ab, c);
}

void NetReplayShot(NetPlayer* player, const uint8_t shot[40], int32_t target, bool full)
{
    PlayerRecord* record = player->player;
    std::memcpy(player->shotBuffer, shot, NET_SHOT_RECORD);
    player->shotTarget = static_cast<int16_t>(target);
    if (!full) {
        float origin[3];
        float direction[4];
        ComputeShotOrientation(record, origin, direction);
        std::memcpy(player->shotBuffer + 4, origin, sizeof origin);
        std::memcpy(player->shotBuffer + 16, direction, sizeof direction);
    }
    player->flags |= NETP_SHOT_RECEIVED;
    NetTraceEvent("shot %d %d replayed", static_cast<uint16_t>(ReadI16(shot)), shot[2]);
    s_Replaying = true;
    PlayerFireProjectile(record, ProjectileOfKind(shot[2]));
    s_Replaying = false;
    player->flags &= ~NETP_SHOT_RECEIVED;
    player->shotTarget = 0;
}

void NetPlayFiringState(PlayerRecord* player)
{
    if (player->weaponActor.ai.StateChain != nullptr) {
        ActorSetState(&player->weaponActor, &player->weaponActor.ai, 4);
    }
}

// ---- Hit notes ----------------------------------------------------------------------------------

uint8_t* NetQueueHitOnRemote(NetPlayer* shooter, NetPlayer* victim, int32_t amount)
{
    if (shooter == nullptr || victim == nullptr || victim->player == nullptr) {
        return nullptr;
    }
    const PlayerRecord* v = victim->player;
    const int32_t character = std::clamp<int32_t>(shooter->info.character, 0, NET_HANDICAP_ROWS - 1);
    float factor = g_CharacterHandicaps[character].v[2].f;
    if (!std::isfinite(factor) || factor < 0.0f) factor = 1.0f;
    float damage = factor * g_NetDamageMultiplier * static_cast<float>(amount) / 256.0f;
    if (!std::isfinite(damage) || damage < 0.0f) damage = 0.0f;
    int32_t points = static_cast<int32_t>(std::min(damage, 255.0f));
    const bool mates = g_NetGameType != NET_GAME_VULL_MATCH && g_NetGameType != NET_GAME_ARENA && shooter->player != nullptr &&
                       shooter->player->team == v->team;
    if ((mates && (g_NetGameFlags & NET_FLAG_FRIENDLY_FIRE) == 0) || v->invulnerable > 0.0f) {
        points = 0;
    }
    // The note's extra code names the model node the projectile struck, so that the projectile's
    // copy on the other machines strikes the same node of the body (0 when none is known).
    uint8_t extra = static_cast<uint8_t>(g_NetHitScratch.eventKind);
    const CollisionResult* contact = g_ParticleContact;
    if (g_NetHitScratch.victim == victim && contact != nullptr && contact->object == &v->body.header &&
        contact->objectValue >= 0 && contact->objectValue < 256) {
        extra = static_cast<uint8_t>(contact->objectValue);
    }
    // The note's key: the melee weapon's mark, else the projectile's serial when a particle move
    // names one, else -1 (a direct hit).
    int32_t key = -1;
    if (s_HitLogMode == 1) {
        key = s_MeleeMark;
    } else if (g_NetHitScratch.victim != nullptr || g_NetHitScratch.eventKind != 0) {
        key = g_NetHitScratch.eventSerial;
    }
    for (int32_t i = 0; i < shooter->hitCount; ++i) {
        uint8_t* note = shooter->hitNotes[i];
        if (static_cast<uint16_t>(note[2] | (note[3] << 8)) == static_cast<uint16_t>(victim->playerId)) {
            note[4] = static_cast<uint8_t>(std::min(note[4] + points, 255));
            note[5] = extra;
            return note;
        }
    }
    if (shooter->hitCount >= NET_HIT_NOTES) {
        return nullptr;
    }
    uint8_t* note = shooter->hitNotes[shooter->hitCount++];
    PutU16(note, key);
    PutU16(note + 2, static_cast<int32_t>(victim->playerId & 0x3FFF));
    note[4] = static_cast<uint8_t>(points);
    note[5] = extra;
    return note;
}

void NetReceiveHitNotes(NetPlayer* shooter, const uint8_t notes[][6], int32_t count)
{
    NetPlayer* local = NetLocalPlayer();
    for (int32_t i = 0; i < count && i < NET_HIT_NOTES; ++i) {
        NetReceivedHit hit{};
        hit.note.key = ReadI16(notes[i]);
        hit.note.target = static_cast<uint16_t>(ReadI16(notes[i] + 2) & 0x3FFF);
        hit.note.damage = notes[i][4];
        hit.note.extra = notes[i][5];
        hit.shooter = shooter;
        if (PlayerWithId(hit.note.target) == nullptr) {
            continue;   // names nobody here
        }
        NetTraceEvent("hit %d %d %d", hit.note.key, hit.note.target, hit.note.damage);
        if ((hit.note.key == -1 || hit.note.key == -2) && local != nullptr && NetPlayerIdIs(local, hit.note.target)) {
            ApplyReceivedHit(&hit);
            continue;
        }
        NetKeepReceivedHit(hit);
    }
}

void ApplyReceivedHit(const NetReceivedHit* hit)
{
    NetPlayer* local = NetLocalPlayer();
    if (hit == nullptr || local == nullptr || local->player == nullptr) {
        return;
    }
    int32_t damage = hit->note.damage;
    if (hit->note.key == -1) {
        damage /= 2;
    }
    g_PendingNetHit = {1, hit->note.key, hit->shooter, 1};
    PlayerApplyDamage(local->player, &local->player->body, damage * 256, 0, -1);
}

NetReceivedHit* FindReceivedHit(int16_t key, const NetPlayer* shooter)
{
    for (int32_t i = 0; i < s_ReceivedCount; ++i) {
        if (s_Received[i].note.key == key && s_Received[i].shooter == shooter) {
            return &s_Received[i];
        }
    }
    return nullptr;
}

int32_t NetReceivedHitCount() { return s_ReceivedCount; }

void NetKeepReceivedHit(const NetReceivedHit& hit)
{
    if (s_ReceivedCount < RECEIVED_HITS_MAX) {
        s_Received[s_ReceivedCount++] = hit;
    }
}

void NetClearReceivedHits() { s_ReceivedCount = 0; }

int32_t NetPlayerIdIs(const NetPlayer* player, uint16_t id)
{
    return player != nullptr && static_cast<uint16_t>(player->playerId & 0x3FFF) == (id & 0x3FFF) ? 1 : 0;
}

void TriggerRemoteProjectile(int16_t key, int16_t owner)
{
    ParticleSystem* system = g_ParticleSystem;
    NetPlayer* shooter = PlayerWithId(owner);
    if (system == nullptr || shooter == nullptr) {
        return;
    }
    for (ParticleSlot& slot : system->slots) {
        if ((slot.flags & PARTICLE_ALIVE) != 0 && slot.shooter == shooter && slot.serial == static_cast<uint16_t>(key)) {
            slot.netBits |= PARTICLE_NET_TRIGGERED;
        }
    }
}

void NetTriggerProjectile(NetPlayer* net, int16_t key)
{
    if (net == nullptr || IsRemote(net)) {
        return;
    }
    net->triggerKey = key;
    net->triggerOwner = static_cast<int16_t>(net->playerId);
    net->triggerWaiting = 1;
}

// ---- The projectile side --------------------------------------------------------------------------

void ScaleHitNoteByTravel(NetReceivedHit* hit, const ParticleSlot* projectile)
{
    if (hit == nullptr || projectile == nullptr) {
        return;
    }
    NetPlayer* victim = PlayerWithId(hit->note.target);
    if (victim == nullptr || IsRemote(victim) || victim->player == nullptr) {
        return;
    }
    const float travel = Distance(projectile->header.position, projectile->startPosition);
    const float distance = Distance(victim->player->body.header.position, projectile->startPosition);
    if (travel < distance && distance > 0.0f) {
        hit->note.damage = static_cast<uint8_t>(static_cast<float>(hit->note.damage) * travel / distance);
    }
}

void TrackProjectilePlayerDistances(ParticleSlot* projectile, int32_t rebuild)
{
    if (projectile == nullptr) {
        return;
    }
    if (rebuild != 0 || projectile->trackedPlayers[0] == nullptr) {
        // List the active players, keeping what is known of those already listed.
        PlayerRecord* listed[PARTICLE_TRACKED_PLAYERS] = {};
        uint16_t known[PARTICLE_TRACKED_PLAYERS];
        std::fill(std::begin(known), std::end(known), static_cast<uint16_t>(0xFFFF));
        int32_t n = 0;
        const ListHeader& active = g_Players.active;
        for (void* m = active.head; m != nullptr && n < PARTICLE_TRACKED_PLAYERS;
             m = *reinterpret_cast<void**>(static_cast<char*>(m) + active.nextOffset)) {
            auto* player = static_cast<PlayerRecord*>(m);
            listed[n] = player;
            for (int32_t i = 0; i < PARTICLE_TRACKED_PLAYERS; ++i) {
                if (projectile->trackedPlayers[i] == player) known[n] = projectile->closestDistance[i];
            }
            n += 1;
        }
        std::copy(std::begin(listed), std::end(listed), projectile->trackedPlayers);
        std::copy(std::begin(known), std::end(known), projectile->closestDistance);
    }
    for (int32_t i = 0; i < PARTICLE_TRACKED_PLAYERS; ++i) {
        const PlayerRecord* player = projectile->trackedPlayers[i];
        if (player == nullptr) {
            continue;
        }
        const float* a = player->body.header.position;
        const float* b = projectile->header.position;
        const float d =
            ((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2])) / 16.0f;
        // 0xFFFF means none, so the largest distance kept is 0xFFFE.
        const uint16_t kept = d < 65534.0f ? static_cast<uint16_t>(d) : static_cast<uint16_t>(0xFFFE);
        if (kept < projectile->closestDistance[i]) projectile->closestDistance[i] = kept;
    }
}

bool ProjectileCameNearPlayer(const PlayerRecord* player, const NetReceivedHit* /*hit*/, ParticleSlot* projectile)
{
    if (player == nullptr || projectile == nullptr || IsProximityTrackedProjectile(projectile->header.typeIndex) == 0) {
        return true;
    }
    for (int32_t i = 0; i < PARTICLE_TRACKED_PLAYERS; ++i) {
        if (projectile->trackedPlayers[i] == player) {
            if (static_cast<float>(projectile->closestDistance[i]) > NEAR_DISTANCE_UNITS) {
                projectile->netBits |= PARTICLE_NET_MISSED;
                return false;
            }
            return true;
        }
    }
    return true;
}

// ---- A received hit steers the projectile -------------------------------------------------------

int32_t NetHitRedirect(MoveContext* ctx, ObjectHeader* projectile, int32_t* node)
{
    if (node != nullptr) *node = -1;
    if (ctx == nullptr || projectile == nullptr || projectile->objectClass != OBJECT_PARTICLE || g_Net == nullptr) {
        return -1;
    }
    auto* p = reinterpret_cast<ParticleSlot*>(projectile);
    // Only a remote shooter's projectile carries its machine's hit, and one marked missed no more.
    if ((p->netBits & PARTICLE_NET_HIT) == 0 || (p->netBits & PARTICLE_NET_MISSED) != 0) {
        return -1;
    }
    NetReceivedHit* hit = FindReceivedHit(static_cast<int16_t>(p->serial), p->shooter);
    if (hit == nullptr) {
        return -1;
    }
    // The body of the struck player among the frame's drawn actors.
    NetPlayer* struck = nullptr;
    for (ListHeader* list : {&g_Net->pool.localList, &g_Net->pool.remoteList}) {
        for (auto* n = static_cast<NetPlayer*>(list->head); n != nullptr && struck == nullptr;
             n = static_cast<NetPlayer*>(n->links.next)) {
            if (n->player != nullptr && NetPlayerIdIs(n, hit->note.target) != 0) struck = n;
        }
    }
    if (struck == nullptr) {
        return -1;
    }
    WorldState& w = g_WorldState;
    const int32_t count = std::min(w.drawnActorCount, MAX_DRAWN_ACTORS);
    int32_t index = -1;
    for (int32_t i = 0; i < count && index < 0; ++i) {
        if (w.drawnActors[i] == &struck->player->body) index = i;
    }
    if (index < 0 || !ProjectileCameNearPlayer(struck->player, hit, p)) {
        return -1;
    }
    // The move keeps its vector and ends in the middle of the body.
    const ObjectHeader* body = &struck->player->body.header;
    float aim[3] = {body->position[0], body->position[1] + ObjectHeight(body) * 0.5f, body->position[2]};
    for (int32_t i = 0; i < 3; ++i) {
        projectile->position[i] = aim[i] - ctx->move[i];
        ctx->target[i] = aim[i];
    }
    if (node != nullptr) *node = hit->note.extra;
    g_FixedDamage = hit->note.damage;
    p->netBits = static_cast<uint8_t>((p->netBits & ~0x3) | PARTICLE_NET_REDIRECTED);
    ContactClear(ctx);
    NetTraceEvent("hit %d %d %d redirected", hit->note.key, hit->note.target, hit->note.damage);
    return index;
}

// ---- The hit context a particle move fills -----------------------------------------------------

void NetHitNoteMarkLocal(int32_t projectileType, NetPlayer* shooter)
{
    g_NetHitScratch.projectileType = projectileType;
    g_NetHitScratch.shooter = shooter;
}

void NetHitNoteSetEvent(int32_t kind, uint16_t serial)
{
    g_NetHitScratch.eventKind = kind;
    g_NetHitScratch.eventSerial = serial;
}

void NetHitNoteVictim(NetPlayer* victim, NetPlayer* shooter, uint16_t serial)
{
    g_NetHitScratch.victim = victim;
    g_NetHitScratch.shooter = shooter;
    g_NetHitScratch.eventSerial = serial;
}

// ---- The hit log -----------------------------------------------------------------------------------

int32_t NetHitLogMode()
{
    if (s_HitLogMode != 0) {
        return s_HitLogMode;
    }
    const NetPlayer* shooter = g_NetHitScratch.shooter;
    return g_NetHitScratch.victim != nullptr && shooter != nullptr && !IsRemote(shooter) ? 2 : 0;
}

void NetHitLogSetMelee(NetPlayer* shooter, int32_t mark)
{
    // Only a local player's weapon leaves notes: a remote player's machine notes its own hits.
    const bool on = mark != 0 && shooter != nullptr && !IsRemote(shooter);
    s_HitLogMode = on ? 1 : 0;
    s_MeleeMark = on ? mark : 0;
    s_MeleeShooter = on ? shooter : nullptr;
}

NetPlayer* NetHitLogShooter()
{
    return s_HitLogMode == 1 ? s_MeleeShooter : g_NetHitScratch.shooter;
}

bool NetHitLogCounts(NetPlayer* victim)
{
    switch (NetHitLogMode()) {
    case 1:
        return victim != nullptr;
    case 2:
        return victim != nullptr && victim == g_NetHitScratch.victim;
    default:
        return false;
    }
}
