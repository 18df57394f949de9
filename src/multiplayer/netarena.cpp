// netarena.cpp -- the arena queue and its bouts: two players (Arena) or two teams (Team Arena)
// fight while the rest wait in a queue of eight; Capture the Flag runs its rounds on the same
// state machine. Every machine runs it for itself and keeps in step through the queue and state
// it sends and receives.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "actors/particles.h"
#include "audio/audio.h"
#include "base/math.h"
#include "multiplayer/messagelog.h"
#include "multiplayer/multiplayer.h"
#include "multiplayer/netsettings.h"
#include "multiplayer/networld.h"
#include "multiplayer/session.h"
#include "multiplayer/session_internal.h"
#include "player/damage.h"
#include "player/player.h"

NetArenaState g_NetArena{};

namespace {

bool Arena() { return g_NetGameType == NET_GAME_ARENA; }
bool TeamArena() { return g_NetGameType == NET_GAME_TEAM_ARENA; }
bool Ctf() { return g_NetGameType == NET_GAME_CAPTURE_THE_FLAG; }

int32_t TeamOf(const NetPlayer* p) { return p->info.team & 0x7F; }

// The queue entry a player stands for: its id (Arena) or its team.
uint32_t EntryOf(const NetPlayer* p) { return TeamArena() ? static_cast<uint32_t>(TeamOf(p)) : p->playerId; }

int32_t QueueIndex(uint32_t entry)
{
    for (int32_t i = 0; i < g_NetArena.count; ++i) {
        if (g_NetArena.queue[i] == entry) return i;
    }
    return -1;
}

bool EntryPresent(uint32_t entry)
{
    bool present = false;
    NetForEachPlayer([&](NetPlayer* p) {
        if (TeamArena() ? static_cast<uint32_t>(TeamOf(p)) == entry : p->playerId == entry) present = true;
    });
    return present;
}

int32_t TeamsWithPlayers()
{
    uint32_t teams = 0;
    NetForEachPlayer([&](NetPlayer* p) {
        if (TeamOf(p) < NET_TEAM_NONE) teams |= 1u << TeamOf(p);
    });
    return __builtin_popcount(teams);
}

int32_t Contenders() { return Ctf() ? TeamsWithPlayers() : g_NetArena.count; }

void SetState(int32_t state, uint32_t ms)
{
    g_NetArena.state = state;
    g_NetArena.timer = NetTickMs() + ms;
    g_NetArena.lastSecond = -1;
}

// Copies a text into a smaller field, cut to fit.
void CopyText(char* out, size_t size, const char* text)
{
    const size_t n = std::min(std::strlen(text), size - 1);
    std::memcpy(out, text, n);
    out[n] = '\0';
}

int32_t RandomBelow(int32_t n) { return static_cast<int32_t>(static_cast<uint32_t>(RandomInt()) % static_cast<uint32_t>(n)); }

void SetInfoBytes(NetPlayer* p, uint32_t wins, uint32_t losses)
{
    const auto w = static_cast<uint8_t>(std::min<uint32_t>(wins, 255));
    const auto l = static_cast<uint8_t>(std::min<uint32_t>(losses, 255));
    if (p->info.arenaWins != w || p->info.arenaLosses != l) p->flags |= NETP_INFO_CHANGED;
    p->info.arenaWins = w;
    p->info.arenaLosses = l;
}

void BytesBackToBoutCounts()
{
    if (NetPlayer* local = NetLocalPlayer()) SetInfoBytes(local, local->boutWins, local->boutLosses);
}

void RefreshNames()
{
    bool known = true;
    for (int32_t k = 0; k < 2; ++k) {
        known = ArenaCopyFighterName(k, g_NetArena.names[k], static_cast<int32_t>(sizeof g_NetArena.names[k])) && known;
    }
    g_NetArena.refreshNames = known ? 0 : 1;
    CopyText(g_NetArenaBanner.first, sizeof g_NetArenaBanner.first, g_NetArena.names[0]);
    CopyText(g_NetArenaBanner.second, sizeof g_NetArenaBanner.second, g_NetArena.names[1]);
}

// Places freed in the queue go to players not queued, lowest id (Team Arena: team) first, so that
// every machine fills them alike.
void FillFreePlaces()
{
    if (!Arena() && !TeamArena()) return;
    while (g_NetArena.count < ARENA_QUEUE_SIZE) {
        uint32_t best = 0xFFFFFFFFu;
        NetForEachPlayer([&](NetPlayer* p) {
            if (TeamOf(p) >= NET_TEAM_NONE) return;
            const uint32_t entry = EntryOf(p);
            if (QueueIndex(entry) < 0 && entry < best) best = entry;
        });
        if (best == 0xFFFFFFFFu) break;
        g_NetArena.queue[g_NetArena.count++] = best;
        g_NetArena.refreshNames = 1;
    }
}

void RemoveAt(int32_t index)
{
    for (int32_t i = index; i + 1 < g_NetArena.count; ++i) g_NetArena.queue[i] = g_NetArena.queue[i + 1];
    g_NetArena.count -= 1;
    if (g_NetArena.pendingLoser == index) g_NetArena.pendingLoser = -1;
    else if (g_NetArena.pendingLoser > index) g_NetArena.pendingLoser -= 1;
}

void LocalObserveAndQueue(NetPlayer* local)
{
    local->flags |= NETP_OBSERVING | NETP_QUEUED | NETP_INFO_CHANGED;
    if (local->player != nullptr) PlayerRestart(local->player);
}

void StartBout()
{
    const uint32_t now = NetTickMs();
    SetState(ARENA_FIGHT, 0);
    g_NetArena.timer = now;
    g_NetArena.announcer = -1;
    g_NetArena.boutDamage = 0;
    g_NetArena.winner = -1;
    g_NetArena.boutStartPlus7s = now + 7000;
    NetPlayer* local = NetLocalPlayer();
    if (local != nullptr && !NetLocalIsSpectator()) PlayMultiplayerSound(26 + RandomBelow(8));
    NetForEachPlayer([](NetPlayer* p) {
        p->flags &= ~NETP_OUT_OF_BOUT;
        if (ArenaIsFighter(p) || Ctf()) p->flags |= NETP_IN_BOUT;
        else p->flags &= ~NETP_IN_BOUT;
    });
    if (local != nullptr) {
        ArenaTakeTeamScore(local);
        local->boutWins = local->info.arenaWins;
        local->boutLosses = local->info.arenaLosses;
    }
}

void EndBoutPhase()
{
    NetPlayer* local = NetLocalPlayer();
    if (local != nullptr && local->player != nullptr && ArenaIsFighter(local)) {
        g_NetArena.forcedWeapon = local->player->currentWeapon;
    }
    if (g_NetArena.state == ARENA_LOSER_LEAVING && g_NetArena.pendingLoser >= 0 &&
        g_NetArena.pendingLoser < g_NetArena.count) {
        const uint32_t loser = g_NetArena.queue[g_NetArena.pendingLoser];
        if (local != nullptr && EntryOf(local) == loser) LocalObserveAndQueue(local);
        RemoveAt(g_NetArena.pendingLoser);
        g_NetArena.queue[g_NetArena.count++] = loser;
        g_NetArena.refreshNames = 1;
    }
    g_NetArena.pendingLoser = -1;
    SetState(ARENA_PAUSE, 8000);
}

// The fighters of positions 0 and 1 (or, at a bout's end, the local player) send the state again
// as the last seconds pass.
void ResendSeconds()
{
    NetPlayer* local = NetLocalPlayer();
    if (local == nullptr) return;
    const bool sender = g_NetArena.state == ARENA_COUNTDOWN
                            ? ArenaQueueOwner(0, false) != nullptr || ArenaQueueOwner(1, false) != nullptr
                            : true;
    const int32_t left = static_cast<int32_t>(g_NetArena.timer - NetTickMs());
    const int32_t second = left / 1000;
    if (sender && second >= 2 && second <= 5 && second != g_NetArena.lastSecond) {
        g_NetArena.lastSecond = second;
        g_NetArena.sendState = 1;
        local->flags |= NETP_INFO_CHANGED;
    }
}

// What the banner shows of the bout for the local player; locked: level changes are locked.
void UpdateBanner(bool locked)
{
    NetArenaBanner& b = g_NetArenaBanner;
    const NetPlayer* local = NetLocalPlayer();
    b.state = g_NetArena.state;
    b.msLeft = std::max(0, static_cast<int32_t>(g_NetArena.timer - NetTickMs()));
    CopyText(b.winner, sizeof b.winner, g_NetArena.winnerName);
    b.levelOver = g_NetLevelOver != 0 ? 1 : 0;
    b.levelLocked = locked ? 1 : 0;
    // Capture the Flag waits for the team that has nobody: blue when red has players (or the
    // local player plays red), else red.
    bool red = false;
    bool blue = false;
    NetForEachPlayer([&](NetPlayer* p) {
        red = red || TeamOf(p) == 0;
        blue = blue || TeamOf(p) == 1;
    });
    b.waitingForBlue = !blue && (red || (local != nullptr && TeamOf(local) == 0)) ? 1 : 0;
    // A dead Team Arena fighter watches its team fight on until it presses fire to observe; a
    // queued watcher sees who fights.
    b.deadFighter = local != nullptr && TeamArena() && (local->flags & NETP_DEAD) != 0 && ArenaIsFighter(local) ? 1 : 0;
    b.watching = NetLocalIsQueued() && b.deadFighter == 0 ? 1 : 0;
    b.queuePosition = local != nullptr ? QueueIndex(EntryOf(local)) : -1;
    // The winner's health: the local player's own, else the remembered opponent's.
    b.winnerHealth = g_NetArena.opponentHealth;
    if (local != nullptr && local->player != nullptr && g_NetArena.winner >= 0 &&
        ArenaQueueOwner(g_NetArena.winner, false) == local) {
        b.winnerHealth = std::clamp(local->player->health / 256, 0, 255);
    }
}

} // namespace

void ArenaReset()
{
    g_NetArena = NetArenaState{};
    g_NetArena.winner = -1;
    g_NetArena.pendingLoser = -1;
    g_NetArena.opponentId = -1;
    g_NetArena.announcer = -1;
    g_NetArena.forcedWeapon = -1;
    g_NetArena.lastSecond = -1;
    // The banner shows the state just reset, not the last level's bout: arena ticks do not run
    // while a joining player loads, and the body copies ask the banner whether a bout counts down.
    g_NetArenaBanner = NetArenaBanner{};
}

int32_t ArenaQueueAdd(NetPlayer* player)
{
    if (player == nullptr || TeamOf(player) >= NET_TEAM_NONE) return NET_TEAM_NONE;
    // A player whose id the server has not given yet has no entry to stand for.
    if (!TeamArena() && player->playerId == 0) return NET_TEAM_NONE;
    const uint32_t entry = EntryOf(player);
    int32_t at = QueueIndex(entry);
    if (at >= 0) return at;
    // A full queue takes nobody more: the player keeps watching until a place frees.
    if (g_NetArena.count >= ARENA_QUEUE_SIZE) return ARENA_QUEUE_SIZE;
    g_NetArena.queue[g_NetArena.count] = entry;
    at = g_NetArena.count++;
    g_NetArena.refreshNames = 1;
    return at;
}

void ArenaQueuePrune()
{
    for (int32_t i = 0; i < g_NetArena.count; ++i) {
        if (EntryPresent(g_NetArena.queue[i])) continue;
        RemoveAt(i);
        if (i < 2) {
            if (g_NetArena.state == ARENA_COUNTDOWN) {
                SetState(ARENA_PAUSE, 8000);
            } else if (g_NetArena.state == ARENA_FIGHT) {
                // The side left standing wins; after the removal it holds position 0.
                g_NetArena.winner = 0;
                std::snprintf(g_NetArena.winnerName, sizeof g_NetArena.winnerName, "%s", g_NetArena.names[i ^ 1]);
                g_NetArena.pendingLoser = -1;
                SetState(ARENA_LOSER_LEAVING, 8000);
            }
        }
        FillFreePlaces();
        g_NetArena.refreshNames = 1;
        return;
    }
}

void ArenaFighterOut(NetPlayer* player)
{
    if (player == nullptr || (g_NetArena.state != ARENA_FIGHT && g_NetArena.state != ARENA_DECIDED)) return;
    if ((player->flags & NETP_OUT_OF_BOUT) != 0) return;
    player->flags |= NETP_OUT_OF_BOUT;
    const int32_t at = QueueIndex(EntryOf(player));
    if (Arena()) {
        g_NetArena.opponentId = -1;
        if (at == 0 || at == 1) ArenaBoutWon(at ^ 1);
    } else if (TeamArena() && (at == 0 || at == 1)) {
        bool standing = false;
        NetForEachPlayer([&](NetPlayer* p) {
            if (TeamOf(p) == TeamOf(player) && (p->flags & NETP_IN_BOUT) != 0 && (p->flags & NETP_OUT_OF_BOUT) == 0)
                standing = true;
        });
        if (!standing) ArenaBoutWon(at ^ 1);
    }
}

void ArenaBoutWon(int32_t side)
{
    if (side != 0 && side != 1) return;
    if (g_NetArena.winner == side) return;
    g_NetArena.winner = side;
    std::snprintf(g_NetArena.winnerName, sizeof g_NetArena.winnerName, "%s", g_NetArena.names[side]);
    // The loser leaves the queue once the bout ends; a side without a queue entry has none.
    g_NetArena.pendingLoser = (side ^ 1) < g_NetArena.count ? side ^ 1 : -1;
    if (Arena() && g_NetArena.opponentId < 0 && side < g_NetArena.count) {
        g_NetArena.opponentId = static_cast<int32_t>(g_NetArena.queue[side]);
        const NetPlayer* winner = NetPlayerById(g_NetArena.queue[side]);
        g_NetArena.opponentHealth = winner != nullptr ? winner->info.health : 0;
    }
    if (NetPlayer* local = NetLocalPlayer()) {
        if (ArenaQueueOwner(side, false) == local) SetInfoBytes(local, local->boutWins + 1, local->boutLosses);
        if (ArenaQueueOwner(side ^ 1, false) == local) SetInfoBytes(local, local->boutWins, local->boutLosses + 1);
        if (ArenaQueueOwner(0, false) == local) g_NetArena.sendQueue = 1;
    }
    if (g_NetArena.state == ARENA_FIGHT) {
        SetState(ARENA_DECIDED, 2000);
    } else if (g_NetArena.state == ARENA_DECIDED) {
        SetState(ARENA_BOUT_OVER, 8000);
        g_NetArena.announcer = RandomBelow(2) == 0 ? 45 : 34;
        BytesBackToBoutCounts();
    }
}

void ArenaBoutDraw()
{
    SetState(ARENA_BOUT_OVER, 8000);
    g_NetArena.announcer = RandomBelow(2) == 0 ? 45 : 34;
    BytesBackToBoutCounts();
}

void ArenaAnnouncer()
{
    if (g_NetArena.announcer >= 0) {
        PlayMultiplayerSound(g_NetArena.announcer);
        return;
    }
    NetPlayer* local = NetLocalPlayer();
    if (local == nullptr || g_NetArena.winner < 0 || ArenaQueueOwner(g_NetArena.winner, false) != local) return;
    if ((g_NetGameType == NET_GAME_VULL_MATCH || g_NetGameType == NET_GAME_ARENA) && g_NetArena.boutDamage == 0) {
        static constexpr int32_t kClean[3] = {37, 39, 40};
        g_NetArena.announcer = kClean[RandomBelow(3)];
    } else if (static_cast<int32_t>(g_NetArena.boutStartPlus7s - NetTickMs()) > 0) {
        g_NetArena.announcer = (RandomInt() & 1) == 0 ? 25 : 41;
    } else {
        return;
    }
    PlayMultiplayerSound(g_NetArena.announcer);
}

NetPlayer* ArenaQueueOwner(int32_t position, bool teamRule)
{
    NetPlayer* local = NetLocalPlayer();
    if (local == nullptr || position < 0 || position >= g_NetArena.count) return nullptr;
    if (g_NetArena.queue[position] != EntryOf(local)) return nullptr;
    if (teamRule && TeamArena()) {
        bool lower = false;
        NetForEachPlayer([&](NetPlayer* p) {
            if (p != local && TeamOf(p) == TeamOf(local) && p->playerId < local->playerId) lower = true;
        });
        if (lower) return nullptr;
    }
    return local;
}

bool ArenaIsFighter(const NetPlayer* player)
{
    if (player == nullptr) return false;
    const int32_t at = QueueIndex(EntryOf(player));
    return at == 0 || at == 1;
}

bool ArenaCopyFighterName(int32_t position, char* out, int32_t size)
{
    if (out == nullptr || size <= 0) return false;
    if (position < 0 || position >= g_NetArena.count) {
        std::snprintf(out, static_cast<size_t>(size), "Unknown");
        return false;
    }
    const uint32_t entry = g_NetArena.queue[position];
    if (TeamArena() || Ctf()) {
        std::snprintf(out, static_cast<size_t>(size), "%s", entry < 8 ? g_TeamNames[entry] : "Unknown");
        return entry < 8;
    }
    NetPlayer* p = NetPlayerById(entry);
    if (p == nullptr) {
        std::snprintf(out, static_cast<size_t>(size), "Unknown");
        return false;
    }
    std::snprintf(out, static_cast<size_t>(size), "%s", p->name);
    return true;
}

void ArenaTakeTeamScore(NetPlayer* player)
{
    if (!TeamArena() || player == nullptr) return;
    NetPlayer* best = nullptr;
    NetForEachPlayer([&](NetPlayer* p) {
        if (p == player || TeamOf(p) != TeamOf(player)) return;
        if (best == nullptr || p->info.minutes > best->info.minutes ||
            (p->info.minutes == best->info.minutes && p->playerId < best->playerId))
            best = p;
    });
    if (best != nullptr) SetInfoBytes(player, best->info.arenaWins, best->info.arenaLosses);
}

void ArenaNoteDamage()
{
    if (g_NetSessionOpen) g_NetArena.boutDamage = 1;
}

void ArenaApplyQueue(const uint32_t* entries, int32_t count, uint16_t key)
{
    if (entries == nullptr || count < 0 || count > ARENA_QUEUE_SIZE) return;
    for (int32_t i = 0; i < count; ++i) g_NetArena.queue[i] = entries[i];
    g_NetArena.count = count;
    g_NetArena.key = key;
    if (g_NetArena.pendingLoser >= count) g_NetArena.pendingLoser = -1;
    FillFreePlaces();
    g_NetArena.refreshNames = 1;
}

void ArenaApplyState(int32_t msLeft, int32_t state, int32_t side, int32_t ageMs)
{
    const uint32_t now = NetTickMs();
    const uint32_t until = now + static_cast<uint32_t>(msLeft - ageMs);
    if (state == g_NetArena.state) {
        if (static_cast<int32_t>(until - g_NetArena.timer) < 0) g_NetArena.timer = until;
        return;
    }
    if (state == ARENA_COUNTDOWN) {
        // A peer counts down: a local fight older than 7 s (or any other state) starts again.
        if (g_NetArena.state != ARENA_FIGHT || static_cast<int32_t>(now - (g_NetArena.boutStartPlus7s - 7000)) > 7000) {
            g_NetArena.state = ARENA_WAITING;
        }
    } else if (state == ARENA_LOSER_LEAVING) {
        if (g_NetArena.state != ARENA_COUNTDOWN && g_NetArena.state != ARENA_BOUT_OVER && (side == 0 || side == 1)) {
            ArenaBoutWon(side);
            g_NetArena.state = ARENA_LOSER_LEAVING;
        }
    } else if (state == ARENA_BOUT_OVER) {
        if (g_NetArena.state != ARENA_COUNTDOWN) ArenaBoutDraw();
    }
    g_NetArena.timer = until;
}

int32_t ArenaWriteRecord(uint8_t* out, int32_t room)
{
    const int32_t need = 12 + 4 * g_NetArena.count;
    if (out == nullptr || room < need) return 0;
    const uint32_t first = WORLD_RECORD_ARENA << 24 | static_cast<uint32_t>(g_NetArena.count);
    const int32_t left = std::clamp(static_cast<int32_t>(g_NetArena.timer - NetTickMs()), 0, 32767);
    const uint16_t words[4] = {static_cast<uint16_t>(g_NetArena.state), static_cast<uint16_t>(g_NetArena.pendingLoser),
                               static_cast<uint16_t>(left), g_NetArena.key};
    std::memcpy(out, &first, 4);
    std::memcpy(out + 4, words, 8);
    std::memcpy(out + 12, g_NetArena.queue, static_cast<size_t>(4 * g_NetArena.count));
    return need;
}

int32_t ArenaReadRecord(uint32_t first, const uint8_t* in, int32_t size, int32_t ageMs)
{
    const int32_t count = static_cast<int32_t>(first & 0xFFFFFF);
    if (in == nullptr || count > ARENA_QUEUE_SIZE || size < 8 + 4 * count) return 0;
    int16_t state = 0;
    int16_t pending = 0;
    int16_t ms = 0;
    uint16_t key = 0;
    std::memcpy(&state, in, 2);
    std::memcpy(&pending, in + 2, 2);
    std::memcpy(&ms, in + 4, 2);
    std::memcpy(&key, in + 6, 2);
    uint32_t entries[ARENA_QUEUE_SIZE] = {};
    std::memcpy(entries, in + 8, static_cast<size_t>(4 * count));
    g_NetArena.state = state >= ARENA_WAITING && state <= ARENA_PAUSE ? state : ARENA_WAITING;
    ArenaApplyQueue(entries, count, key);
    g_NetArena.pendingLoser = pending >= 0 && pending < g_NetArena.count ? pending : -1;
    g_NetArena.timer = NetTickMs() + static_cast<uint32_t>(ms - ageMs);
    if (NetPlayer* local = NetLocalPlayer()) ArenaQueueAdd(local);
    RefreshNames();
    return 8 + 4 * count;
}

namespace {

// Fewer than two contenders: the local player, when it plays, observes and waits in the queue,
// and the level clock stands while nobody can fight (the time left when it stopped is kept).
void WaitForContenders(NetPlayer* local, uint32_t now, bool timed)
{
    if (local != nullptr && (local->flags & NETP_QUEUED) == 0 && TeamOf(local) < NET_TEAM_NONE) {
        LocalObserveAndQueue(local);
        if (!Ctf()) ArenaQueueAdd(local);
    } else if (local != nullptr && !Ctf() && TeamOf(local) < NET_TEAM_NONE && QueueIndex(EntryOf(local)) < 0) {
        // A player marked queued before the server gave him his id (a host's own player)
        // takes his place now; without it his machine never sees a second contender.
        ArenaQueueAdd(local);
    }
    if (timed) {
        if (g_NetArena.paused == 0) {
            g_NetArena.remainingMs = std::max(0, static_cast<int32_t>(NetLevelEndTick() - now));
            g_NetArena.paused = 1;
        }
        NetSetLevelEndTick(now + static_cast<uint32_t>(g_NetArena.remainingMs));
    }
}

// A local player who fights in the new round (in Capture the Flag: who has a team) stops
// observing and waiting; in the arena types it starts from its start point and sends its position
// ten more times, a second apart, so that every machine soon sees it there.
void LocalEntersRound(NetPlayer* local)
{
    const bool watched = (local->flags & NETP_OBSERVING) != 0;
    local->flags &= ~(NETP_OBSERVING | NETP_QUEUED);
    local->flags |= NETP_INFO_CHANGED;
    // A flag player who waited for the round as a watcher (lifted, out of play) takes
    // his team's start point for it; without it he drifts on as a watcher's body.
    if (Ctf() && watched && local->player != nullptr) PlayerRestart(local->player);
    if (!Ctf()) {
        PickStartPoints(1);
        if (local->player != nullptr) PlayerRestart(local->player);
        if (g_Net != nullptr) g_Net->positionBurst = 10;
    }
}

// Two or more contenders: once level changes are no longer locked a round begins, straight into
// the fight in Capture the Flag, else with the countdown of a new bout.
void StartRound(NetPlayer* local, bool locked)
{
    g_NetArena.paused = 0;
    if (locked) {
        g_NetArena.refreshNames = 1;
        return;
    }
    if (Ctf()) {
        SetState(ARENA_FIGHT, 4000);
    } else {
        SetState(ARENA_COUNTDOWN, 8000);
        RefreshNames();
        // A new round starts clean: the last bout's bodies and effects go.
        NetReleaseCorpses();
        if (g_ParticleSystem != nullptr) ParticlesRemoveAll(g_ParticleSystem);
        g_NetArena.opponentId = -1;
        g_NetArena.opponentHealth = 0;
    }
    if (local != nullptr && (Ctf() ? TeamOf(local) < NET_TEAM_NONE : ArenaIsFighter(local))) LocalEntersRound(local);
}

// The bout is decided: the loser leaves and the announcer speaks; the machine whose player holds
// the queue's first place sends the queue again.
void LoserLeaves()
{
    if (ArenaQueueOwner(0, false) != nullptr) g_NetArena.sendQueue = 1;
    SetState(ARENA_LOSER_LEAVING, 8000);
    ArenaAnnouncer();
}

// A countdown or a fight left with one contender (or none) pauses; in Capture the Flag the flags
// go home.
void PauseWhenAlone(int32_t c, bool locked)
{
    if ((g_NetArena.state == ARENA_COUNTDOWN || g_NetArena.state == ARENA_FIGHT) && c <= 1 && !locked) {
        SetState(ARENA_PAUSE, 8000);
        if (Ctf()) CtfResetFlags();
    }
}

// The trace notes each new state with the two fighters and the winning side (-1 none).
void TraceArenaState()
{
    static int32_t s_Traced = -1;
    if (g_NetArena.state != s_Traced) {
        s_Traced = g_NetArena.state;
        NetTraceEvent("arena %d %s %s %d", g_NetArena.state, g_NetArena.names[0][0] != '\0' ? g_NetArena.names[0] : "-",
                      g_NetArena.names[1][0] != '\0' ? g_NetArena.names[1] : "-", g_NetArena.winner);
    }
}

} // namespace

void ArenaTick()
{
    if (g_NetGameType < NET_GAME_ARENA || g_NetGameType > NET_GAME_CAPTURE_THE_FLAG || g_NetJoining != 0) return;
    NetPlayer* local = NetLocalPlayer();
    const uint32_t now = NetTickMs();
    const int32_t c = Contenders();
    const bool ended = static_cast<int32_t>(now - g_NetArena.timer) >= 0;
    const bool locked = NetLevelChangeLocked();
    const bool timed = (g_NetGameFlags & NET_FLAG_TIME_LIMIT) != 0;
    if (g_NetArena.refreshNames != 0 && g_NetArena.count >= 2) RefreshNames();
    switch (g_NetArena.state) {
    case ARENA_WAITING:
        if (c < 2) {
            WaitForContenders(local, now, timed);
        } else if (g_NetLevelOver == 0) {
            StartRound(local, locked);
        }
        break;
    case ARENA_COUNTDOWN:
    case ARENA_LOSER_LEAVING:
    case ARENA_BOUT_OVER:
        ResendSeconds();
        if (!ended) break;
        if (g_NetArena.state == ARENA_COUNTDOWN) StartBout();
        else EndBoutPhase();
        break;
    case ARENA_FIGHT:
        // Fought out by deaths and departures (ArenaFighterOut, ArenaQueuePrune).
        break;
    case ARENA_DECIDED:
        if (ended) LoserLeaves();
        break;
    case ARENA_PAUSE:
        if (ended || c > 1) g_NetArena.state = ARENA_WAITING;
        if (timed) g_NetArena.remainingMs = std::max(0, static_cast<int32_t>(NetLevelEndTick() - now));
        break;
    default:
        g_NetArena.state = ARENA_WAITING;
        break;
    }
    PauseWhenAlone(c, locked);
    UpdateBanner(locked);
    TraceArenaState();
}
