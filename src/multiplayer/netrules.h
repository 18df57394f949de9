// netrules.h -- the rules every machine of a network game runs for itself: kills, obituaries and
// the score orderings, the event messages that keep the machines in step, the limits, the end of
// a level and the level rotation.
#pragma once

#include <cstdint>

struct NetPlayer;
struct PlayerRecord;

// ---- Kills, scores and obituaries -----------------------------------------------------------
// The 6-byte kill record: uint16 cause, int16 killer id (-1 none), uint8 kind (bit 7: the victim
// carried a flag), uint8 dropped weapon (255 none). Kinds: 1 a player's weapon, 2 an explosion,
// 3 a teleport zone, 4 died by itself (the cause is the way, 0-7).
inline constexpr int32_t NET_KILL_RECORD = 6;
inline constexpr int32_t NET_OBITUARY_COUNT = 41;
inline constexpr int32_t OBITUARY_TELEPORT = 24;
// The built-in obituary texts ("%s" = victim, then killer); a game's texts replace 2-40.
extern const char* const g_ObituaryTable[NET_OBITUARY_COUNT];
// The obituary entry of a kill kind and cause; localSelf: a self-kill seen by its own machine.
int32_t ObituaryIndex(int32_t kind, int32_t cause, bool localSelf);
// The text of an entry: the game's replacement when it set one, else the built-in one.
const char* ObituaryText(int32_t index);
// One kill of the victim: obituary, the local killer's frag, the arena announcer, the victim out
// of its bout, the Capture-the-Flag bonuses of a local killer.
void HandleKillEvent(NetPlayer* victim, const uint8_t record[NET_KILL_RECORD]);
// A local player's death: its net player's kill fields are handled and wait for the next event
// message (the kill counts a death when it is sent).
void HandleKillEvent(PlayerRecord* victim);
// A remote shooter earned damage points on the local player: with the point limit on and the
// shooter within 100 points of it, the award claims go out without waiting.
void NetCheckPointLimit(NetPlayer* shooter);
// Non-zero while the running level is over (a limit was reached); damage is then ignored.
int32_t NetGameEnded();
// The score orderings (qsort style: negative when a comes first). Points lead when the point
// limit is on and the frag limit off, the level ended by the point limit, the settings sort by
// points, or the board shows its points view; else frags lead. High to low; ties put the local
// player first.
bool NetPointsLead(int32_t pointsView);
int32_t CompareNetPlayersByScore(const NetPlayer* a, const NetPlayer* b, int32_t pointsView = 0);
struct NetScoreRow {
    int32_t frags;
    int32_t points;
    int32_t local;
};
int32_t CompareScoreRows(const NetScoreRow& a, const NetScoreRow& b, int32_t pointsView = 0);
struct NetFloatRow {
    float value;
    int32_t number;
    int32_t local;
};
int32_t CompareFloatRows(const NetFloatRow& a, const NetFloatRow& b);

// ---- Event messages -------------------------------------------------------------------------
// Section bits of the event message's mask.
inline constexpr uint16_t EVENT_CARRIER = 0x1;
inline constexpr uint16_t EVENT_WORLD = 0x2;
inline constexpr uint16_t EVENT_CLAIM = 0x4;
inline constexpr uint16_t EVENT_POINTS = 0x8;
inline constexpr uint16_t EVENT_TAUNT = 0x10;
inline constexpr uint16_t EVENT_KILL = 0x20;
inline constexpr uint16_t EVENT_LEVEL = 0x40;
inline constexpr uint16_t EVENT_QUEUE = 0x80;
inline constexpr uint16_t EVENT_ARENA = 0x100;
inline constexpr uint16_t EVENT_RED_FLAG = 0x200;
inline constexpr uint16_t EVENT_BLUE_FLAG = 0x400;
inline constexpr uint16_t EVENT_PICKUPS = 0x800;
inline constexpr uint16_t EVENT_CHAT = 0x1000;
// A message fills at most the event object's payload; a chat line is added only below 220 bytes
// of payload, and at most 22 world-object changes go in one message (the rest wait).
inline constexpr int32_t EVENT_MESSAGE_MAX = 220;
inline constexpr int32_t EVENT_CHAT_LIMIT = 220;
inline constexpr float EVENT_COLLECT_TICKS = 7.5f;
// NetPlayer flags the event messages send.
inline constexpr uint32_t NETP_CLAIM_WAITS = 0x4000;
inline constexpr uint32_t NETP_SEND_POINTS = 0x8000;
inline constexpr uint32_t NETP_SEND_QUEUE = 0x10000;
inline constexpr uint32_t NETP_SEND_ARENA = 0x20000;
inline constexpr uint32_t NETP_KEEP_ALIVE = 0x80000;
inline constexpr uint32_t NETP_SEND_RED_FLAG = 0x100000;
inline constexpr uint32_t NETP_SEND_BLUE_FLAG = 0x200000;
inline constexpr uint32_t NETP_LEVEL_FRAG = 0x200;
inline constexpr uint32_t NETP_LEVEL_TIME = 0x400;
inline constexpr uint32_t NETP_LEVEL_POINT = 0x800;
inline constexpr uint32_t NETP_LEVEL_FORCED = 0x1000000;
// The host's player sets this bit in the last byte of its info block: a forced level change (kind
// 3) counts only from it.
inline constexpr uint8_t NET_INFO_HOST = 0x08;

// Writes the local player's pending events as one message into buffer (EVENT_MESSAGE_MAX bytes)
// once one is due and the collection time has passed: its size, 0 when none is written.
int32_t BuildEventMessage(NetPlayer* player, uint8_t* buffer);
// Applies a received message of size bytes on behalf of its sender. Sections apply in order; a
// section that does not fit the payload or holds a refused value stops the message there (one
// log line). A message whose update time equals one applied from the sender in the last 10 s is
// ignored. Nothing while joining.
void ApplyEventMessage(NetPlayer* sender, const uint8_t* payload, int32_t size, uint16_t updateTime, int32_t ageMs);
// The local player's event requests: a taunt for a target (-1 everybody, -2 the team, else a
// player id) and a chat line; the award claims sent at once.
void NetRequestTaunt(NetPlayer* player, int32_t taunt, int32_t target);
void NetSendChat(NetPlayer* player, const char* text, int32_t target);
void NetSendClaimsNow();
// ---- Rules, limits and the level rotation ---------------------------------------------------
// Level-end reasons.
inline constexpr int32_t LEVEL_END_FRAG = 0;
inline constexpr int32_t LEVEL_END_TIME = 1;
inline constexpr int32_t LEVEL_END_POINT = 2;
inline constexpr int32_t LEVEL_END_FORCED = 3;
inline constexpr int32_t LEVEL_END_CATCH_UP = 4;

struct NetLevelState {
    int32_t over = 0;
    int32_t reason = -1;             // -1 none
    uint32_t switchTime = 0;        // ms
    uint32_t repeatTime = 0;
    uint32_t levelEndTime = 0;      // the time limit's end
    int32_t remainingMs = 0;
    uint32_t lockoutUntil = 0;
    uint32_t lastSwitch = 0;        // when the last level started
    int32_t warningGiven = 0;
    int32_t scoreBoardRequested = 0;
    int32_t startPointsChosen = 0;
    int32_t repeatCount = 0;        // info block repeats left
    uint32_t repeatNext = 0;
    float quietTicks = 0;           // level-start quiet timer
    int32_t teamMenuPending = 0;
    int32_t levelsStarted = 0;      // NetStartLevel calls that changed the level
    int32_t startPointPending = 0;  // a chosen start point waits for the local player
};
extern NetLevelState g_NetLevel;

void NetRulesInit();
void NetRulesTick();
// Starts the level of the current rotation index; setUp: a local player is being set up on the
// level already running (nothing is loaded).
void NetStartLevel(int32_t setUp);
void LevelLimitReached(int32_t reason, int32_t local);
void SetNextLevelIfUnlocked(int32_t index);
// A remote player's info names another level: the local machine may follow it.
void NetFollowLevelChange(NetPlayer* remote);
// Seconds left when fewer than 61 remain of a timed level that is not over, else -1.
int32_t TimeLimitSecondsLeft();
// The level-end limit of a level change kind received from another machine.
void NetApplyLevelChange(NetPlayer* sender, int32_t kind, int32_t ms, int32_t levelIndex, int32_t ageMs);
void NetRepeatInfo(int32_t n);
void NetArmQuietTimer();
void TeamScoreAnnouncement();
// A local player died: in the arena types it watches and queues, else it is dead and the score
// board is shown.
void NetOnLocalPlayerDeath(PlayerRecord* player);
// The console's SUICIDE: "Not now." while dead or watching, else the player dies by its own hand.
void ConsoleSuicide();
// The team totals (team -1: everybody) of frags, points and deaths: the number of players.
int32_t NetTeamTotals(int32_t team, int32_t* frags, int32_t* points, int32_t* deaths);
// The start-ammunition slot of a weapon and the maximum slot of an ammunition type (-1 none).
int32_t NetStartAmmoSlot(int32_t weapon);
int32_t NetMaxAmmoSlot(int32_t ammoType);
// The network cost per shot of a weapon (-1: the weapon keeps its own).
int32_t NetShotCost(int32_t weapon);
// The character's network tables: the weapon pickups give its start counts, the ammunition rows
// take its maximum counts, the player starts with its start ammunition and holds no more than the
// maximum of any type.
void NetApplyCharacterTables(PlayerRecord* player);
// The weapon table of network games (once at connect): fire under water, crosshairs, the plasma
// rifle's and scorpion launcher's fire delays, the scorpion's faster list and the shot costs.
void NetAdjustWeapons();
// Joins the local player to the game: leave 1 takes it out of watching (the arena types queue it
// instead; Capture the Flag only while its round runs); it restarts, with find near the next
// remote player that plays; its place in the arena queue (8 without a team).
int32_t NetJoinGame(int32_t leave, int32_t find);
// The local player's team (0-7, 8 none): "You have joined %s."; a carried flag goes home; leaving
// team 8 joins the game; the arena types queue it again. Read back raw (team 8 as 8) or not (team
// 8 as 0); 0 without a local player.
void NetSetLocalTeam(int32_t team);
int32_t NetGetLocalTeam(int32_t raw);
// The local player's character (0-11; 0 without a local player) and colour (-1 none; -1 without
// a local player).
void NetSetLocalCharacter(int32_t character);
int32_t NetGetLocalCharacter();
void NetSetLocalColor(int32_t colour);
int32_t NetGetLocalColor();
// The page's player joins the game (leaves observer mode), near another player when asked;
// nothing for a remote or a non-network player.
void NetLeaveObserver(PlayerRecord* player, int32_t nearOther);
// What the team and character pages publish while they are open: the team page's grow and the
// team its selection points at (-1 none), and the character the character page shows (-1 none).
struct NetPageMarks {
    float teamGrow = 0.0f;
    int32_t teamChosen = -1;
    int32_t characterShown = -1;
};
extern NetPageMarks g_NetPageMarks;
void NetPublishTeamPage(float grow, int32_t chosen);
void NetPublishCharacterPage(int32_t character);
// The team the open team page points at (-1 none): a player who leaves the "join team" page
// without one keeps watching.
int32_t TeamPageChosen();
// A network page closed: the team page (0) clears its marks and takes the session's pending team
// choice with it; the character page (1) clears the character it showed.
void NetClearPageMark(int32_t page);
// The chosen start point (20-byte destination) while it waits for the local player, else null.
const uint8_t* NetChosenStartPoint();
