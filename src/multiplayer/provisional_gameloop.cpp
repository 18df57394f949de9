// provisional_gameloop.cpp -- the network calls of the game loop and the message log ring,
// standing in until the session layer lands.
#include "multiplayer/multiplayer.h"

#include <cstdio>

#include "base/standin.h"

int32_t g_NetGameType = 0;
int32_t g_NetOverlayAltCharMap = 0;

namespace {

// A ring of the most recent message lines: start is the slot of the oldest line and count is how
// many slots hold text, so logical line i sits in slot (start + i) % MESSAGE_LOG_LINES; bottomLine
// and displayTime are only stored by MessageLogReset and read back by their getters.
struct MessageLog {
    char lines[MESSAGE_LOG_LINES][MESSAGE_LOG_LINE_SIZE];
    int32_t count;
    int32_t start;
    int32_t bottomLine;
    float displayTime;
};

MessageLog s_Log = {};

} // namespace

int32_t NetFrameUpdate() { return 0; }

int32_t NetConnectStep()
{
    StandInNote("NetConnectStep", 0);
    return 0;
}

int32_t NetDrawOverlay() { return 0; }

void DrawMessageOverlay(int32_t /*topLine*/) {}

void MessageLogPrint(const char* text)
{
    int32_t slot;
    if (s_Log.count < MESSAGE_LOG_LINES) {
        slot = (s_Log.start + s_Log.count) % MESSAGE_LOG_LINES;
        s_Log.count += 1;
    } else {
        slot = s_Log.start;
        s_Log.start = (s_Log.start + 1) % MESSAGE_LOG_LINES;
    }
    // Passing the text through "%s" keeps any percent signs literal; snprintf cuts long text to
    // MESSAGE_LOG_LINE_SIZE - 1 characters and terminates it, and a null pointer is stored as an
    // empty line.
    std::snprintf(s_Log.lines[slot], MESSAGE_LOG_LINE_SIZE, "%s", text != nullptr ? text : "");
}

// The old characters stay in the slots, but with count at zero MessageLogLine cannot reach them.
void MessageLogReset(int32_t bottomLine, float displayTime)
{
    StandInNote("MessageLogReset", bottomLine);
    s_Log.count = 0;
    s_Log.start = 0;
    s_Log.bottomLine = bottomLine;
    s_Log.displayTime = displayTime;
}

int32_t MessageLogCount() { return s_Log.count; }

// Index 0 is the oldest line and count - 1 the newest; an index outside that range gets an empty
// string rather than a stale slot.
const char* MessageLogLine(int32_t i)
{
    if (i < 0 || i >= s_Log.count) {
        return "";
    }
    return s_Log.lines[(s_Log.start + i) % MESSAGE_LOG_LINES];
}

int32_t MessageLogBottomLine() { return s_Log.bottomLine; }
float MessageLogDisplayTime() { return s_Log.displayTime; }

int32_t g_NetOrderedWarpPick = 0;
void NetRememberRemotePlayers() { StandInNote("NetRememberRemotePlayers", 0); }
void WorldObjectsResetTimed() { StandInNote("WorldObjectsResetTimed", 0); }
void ClearCarriedObject(ObjectHeader* /*object*/) { StandInNote("ClearCarriedObject", 0); }
int32_t NetSessionHoldsWorld() { return 0; }
int32_t WorldObjectGetFlag(const ObjectHeader* /*object*/) { return 0; }
void WorldObjectSetFlag(ObjectHeader* /*object*/, int32_t value) { StandInNote("WorldObjectSetFlag", value); }
int32_t NetWarpPending() { return 0; }
void NetApplyWarpAfterLoad() { StandInNote("NetApplyWarpAfterLoad", 0); }
void CtfReturnFlag(ObjectHeader* /*object*/, int32_t reason) { StandInNote("CtfReturnFlag", reason); }

// Always answers -1, and writes -1 through node only when a pointer is given.
int32_t NetHitRedirect(MoveContext* /*ctx*/, ObjectHeader* /*projectile*/, int32_t* node)
{
    StandInNote("NetHitRedirect", 0);
    if (node) *node = -1;
    return -1;
}

int32_t NoteStandingWorldObject(ObjectHeader* /*body*/, ObjectHeader* /*worldObject*/)
{
    StandInNote("NoteStandingWorldObject", 0);
    return 1;
}

// ---- Actor services ---------------------------------------------------------------------------
int32_t g_NetClient = 0;
// Starts with the two lowest bits set.
int32_t g_NetItemSwitches = 0x3;

namespace {
int32_t s_SpectatorAnswer = 0;
ObjectHeader* s_Linked = nullptr;
} // namespace

// A null player is never a spectator; any other player gets whatever
// NetPlayerIsSpectatorStandInSet last stored.
int32_t NetPlayerIsSpectator(const NetPlayer* player)
{
    return player ? s_SpectatorAnswer : 0;
}

void NetPlayerIsSpectatorStandInSet(int32_t answer) { s_SpectatorAnswer = answer; }

void NetSetKillCause(ObjectHeader* /*attacker*/, int32_t kind, int32_t secondKind)
{
    StandInNote("NetSetKillCause", kind * 10 + secondKind);
}

// Ignores the object and keeps only the latest linked pointer, which WorldObjectLinkedStandIn
// hands back.
void WorldObjectSetLinked(ObjectHeader* /*object*/, ObjectHeader* linked)
{
    StandInNote("WorldObjectSetLinked", 0);
    s_Linked = linked;
}

ObjectHeader* WorldObjectLinkedStandIn() { return s_Linked; }
