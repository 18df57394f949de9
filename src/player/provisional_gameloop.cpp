// provisional_gameloop.cpp -- the players manager and view manager calls of the game loop,
// standing in until the player subsystem lands.
#include "player/player.h"

#include <cstdio>
#include <cstring>

#include "base/standin.h"
#include "multiplayer/multiplayer.h"
#include "render/displaylist.h"
#include "world/world.h"

ViewManager g_Views = {};

namespace {

constexpr int32_t MAX_PLAYER_RECORDS = 36;   // network games keep a record per possible player

PlayerRecord s_PlayerRecords[MAX_PLAYER_RECORDS];
int32_t s_EndOfGame[MAX_PLAYER_RECORDS];

int32_t PlayerIndex(const PlayerRecord* player)
{
    if (player == nullptr || player < s_PlayerRecords || player >= s_PlayerRecords + MAX_PLAYER_RECORDS) {
        return -1;
    }
    return static_cast<int32_t>(player - s_PlayerRecords);
}

} // namespace

void ViewsReset(ViewManager* manager)
{
    StandInNote("ViewsReset", 0);
    *manager = ViewManager{};
}

void ViewsInit(ViewManager* manager, int32_t count)
{
    StandInNote("ViewsInit", count);
    if (g_NetSessionOpen != 0) {
        count = 2;
    }
    count = count < 0 ? 0 : (count > MAX_VIEWS ? MAX_VIEWS : count);
    for (ViewRecord& view : manager->views) {
        view = ViewRecord{};
        MenuListInit(&view.pages, &view);
        view.width = g_ScreenWidth;
        view.height = g_ScreenHeight;
    }
    manager->usedCount = count;
    if (count > 0) {
        manager->noViews = 0;
    }
}

void ViewsLayout(ViewManager* /*manager*/) {}

void ViewsDraw(ViewManager* manager)
{
    MenuUpdateAll(&g_MenuPages);
    MenuDrawAll(&g_MenuPages);
    for (int32_t i = 0; i < manager->usedCount && i < MAX_VIEWS; ++i) {
        ViewRecord& view = manager->views[i];
        if (view.pages.header.head != nullptr) {
            MenuUpdateAll(&view.pages);
            MenuDrawAll(&view.pages);
        }
    }
}

void ViewShowMessage(ViewManager* manager, ViewRecord* view, const char* text)
{
    if (view == nullptr || text == nullptr) {
        return;
    }
    std::snprintf(manager->lastMessage, sizeof manager->lastMessage, "%s", text);
    manager->messageCount += 1;
}

void PlayersClear(PlayersManager* manager)
{
    StandInNote("PlayersClear", 0);
    manager->players = s_PlayerRecords;
    manager->count = 0;
}

void PlayersInitForMode(PlayersManager* manager, int32_t count, int32_t keep)
{
    StandInNote("PlayersInitForMode", count);
    if (g_NetSessionOpen != 0) {
        count = MAX_PLAYER_RECORDS;
    }
    count = count < 0 ? 0 : (count > MAX_PLAYER_RECORDS ? MAX_PLAYER_RECORDS : count);
    manager->players = s_PlayerRecords;
    for (int32_t i = 0; i < count; ++i) {
        if (keep == 0 || i >= manager->count) {
            s_PlayerRecords[i] = PlayerRecord{};
            s_EndOfGame[i] = 0;
            s_PlayerRecords[i].slot = i;
            if (i < LOCAL_PADS) {
                PlayerInputBind(&s_PlayerRecords[i].input, &g_Pads[i]);
            }
        }
    }
    manager->count = count;
}

PlayerRecord* PlayersFirst(PlayersManager* manager)
{
    return manager->count > 0 && manager->players != nullptr ? &manager->players[0] : nullptr;
}

int32_t PlayerEndOfGame(const PlayerRecord* player)
{
    const int32_t i = PlayerIndex(player);
    return i >= 0 ? s_EndOfGame[i] : 0;
}

void PlayerSetEndOfGame(PlayerRecord* player, int32_t value)
{
    const int32_t i = PlayerIndex(player);
    if (i >= 0) {
        s_EndOfGame[i] = value;
    }
}

// ---- Level services -----------------------------------------------------------------------
const ObjectClassOps g_WeaponActorClass = {nullptr, nullptr};
int32_t g_WorldFrozen = 0;

void PlayersResetForLevel(PlayersManager* manager)
{
    StandInNote("PlayersResetForLevel", manager->count);
}

void PlayerCreateActors(PlayerRecord* player, const uint8_t* row, CollisionRegion* region, int32_t rowIndex)
{
    StandInNote("PlayerCreateActors", rowIndex);
    auto read = [row](int32_t at) {
        float v;
        std::memcpy(&v, row + at, 4);
        return v;
    };
    uint16_t attributes;
    uint16_t typeIndex;
    uint16_t typeId;
    int16_t yaw;
    std::memcpy(&typeIndex, row + 28, 2);
    std::memcpy(&typeId, row + 30, 2);
    std::memcpy(&attributes, row + 34, 2);
    std::memcpy(&yaw, row + 36, 2);
    ActorInitArgs args;
    args.typeIndex = typeIndex;
    args.typeId = typeId;
    args.attributes = TypeAttributesAt(&g_WorldState, attributes);
    args.region = region;
    args.yaw = static_cast<float>(yaw) * S16_ANGLE_TO_RADIANS;
    for (int32_t i = 0; i < 3; ++i) args.position[i] = read(4 + 4 * i);
    args.flags = ACTOR_PLAYER_BODY;
    ActorInit(&player->body, args);
    player->body.ai.Owner = player;
    args.flags = ACTOR_PLAYER_WEAPON;
    ActorInit(&player->weapon, args);
    player->weapon.ai.Owner = player;
}

void PlayerStopLoopSounds(PlayerRecord* /*player*/) { StandInNote("PlayerStopLoopSounds", 0); }
void ViewsResetOverlays(ViewManager* /*manager*/) { StandInNote("ViewsResetOverlays", 0); }
const ObjectHeader* PlayerRiddenObject(const PlayerRecord* /*player*/) { return nullptr; }
float PlayerHeightReductions(const PlayerRecord* /*player*/) { return 0.0f; }
int32_t PlayerNotCollidable(const PlayerRecord* /*player*/) { return 0; }
float PlayerViewEyeOffset(const PlayerRecord* /*player*/) { return 0.0f; }
