// provisional_hitnotes.cpp -- the hit notes of projectile hits as the particle impacts hand them
// over, and the network game options they read, kept until the session layer sends them.
#include "base/standin.h"
#include "multiplayer/multiplayer.h"

namespace {

int32_t s_GameOptions = 0;

} // namespace

// The notes go to the particle move's hit scratch (g_NetHitScratch), cleared around each move.
void NetHitNoteMarkLocal(int32_t projectileType, NetPlayer* shooter)
{
    StandInNote("NetHitNoteMarkLocal", projectileType);
    g_NetHitScratch.projectileType = projectileType;
    g_NetHitScratch.shooter = shooter;
}

void NetHitNoteSetEvent(int32_t kind, uint16_t serial)
{
    StandInNote("NetHitNoteSetEvent", kind * 100000 + serial);
    g_NetHitScratch.eventKind = kind;
    g_NetHitScratch.eventSerial = serial;
}

void NetHitNoteVictim(NetPlayer* victim)
{
    StandInNote("NetHitNoteVictim", 0);
    g_NetHitScratch.victim = victim;
}

int32_t NetGameOptions()
{
    return s_GameOptions;
}

void NetGameOptionsStandInSet(int32_t options)
{
    s_GameOptions = options;
}
