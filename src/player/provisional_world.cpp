// provisional_world.cpp -- what the world tick, the event table and the level transitions ask
// of the players and the views, standing in until the player subsystem lands.
#include <cmath>
#include <cstdio>

#include "base/standin.h"
#include "player/player.h"
#include "world/world.h"

namespace {

constexpr int32_t KEPT_PLAYERS = 4;

struct KeptState {
    const PlayerRecord* player;
    uint32_t flags;
};
KeptState s_Kept[KEPT_PLAYERS];

// One full-screen view at a point facing a yaw: eye, boxes and the six planes.
void LayOutView(ViewManager* manager, ViewRecord* view, const float at[3], float yaw)
{
    const float eyeHeight = 60.0f;
    for (int32_t i = 0; i < 3; ++i) view->eye[i] = at[i];
    view->eye[1] += eyeHeight;
    for (int32_t i = 0; i < 3; ++i) {
        view->box[i] = view->eye[i] - VIEW_ACTIVE_RANGE;
        view->box[3 + i] = view->eye[i] + VIEW_ACTIVE_RANGE;
        manager->activeBox[i] = manager->visibleBox[i] = view->box[i];
        manager->activeBox[3 + i] = manager->visibleBox[3 + i] = view->box[3 + i];
    }
    view->box2d[0] = view->box[0];
    view->box2d[1] = view->box[2];
    view->box2d[2] = view->box[3];
    view->box2d[3] = view->box[5];
    view->mask = 0xFFFFFFFFu;
    // Yaw faces (-sin yaw, 0, -cos yaw); the far corners lie VIEW_ACTIVE_RANGE ahead.
    const float fx = -std::sin(yaw);
    const float fz = -std::cos(yaw);
    const float rx = -fz;
    const float rz = fx;
    const float half = std::tan(VIEW_FIELD_OF_VIEW * 0.5f * 3.1415927f / 180.0f) * VIEW_ACTIVE_RANGE;
    const float upHalf = half * 0.75f;   // 4:3 screen
    // Corners in the order the planes are built from: top right, top left, bottom right, bottom
    // left (seen from the eye).
    float corners[4][3];
    const float sx[4] = {1.0f, -1.0f, 1.0f, -1.0f};
    const float sy[4] = {1.0f, 1.0f, -1.0f, -1.0f};
    for (int32_t c = 0; c < 4; ++c) {
        corners[c][0] = view->eye[0] + fx * VIEW_ACTIVE_RANGE + rx * half * sx[c];
        corners[c][1] = view->eye[1] + upHalf * sy[c];
        corners[c][2] = view->eye[2] + fz * VIEW_ACTIVE_RANGE + rz * half * sx[c];
    }
    BuildFrustumPlanes(view->planes, view->eye, corners[0], corners[1], corners[2], corners[3]);
}

} // namespace

void PlayersPrepareFrame(PlayersManager* manager, WorldState* world)
{
    StandInNote("PlayersPrepareFrame", 0);
    ViewManager* views = &g_Views;
    if (views->scripted) return;
    ViewRecord* view = views->usedCount > 0 ? &views->views[0] : &views->builtIn;
    if (manager->count > 0 && manager->players[0].body.header.attributes) {
        const ActorRecord& body = manager->players[0].body;
        LayOutView(views, view, body.header.position, body.yaw);
    } else {
        LayOutView(views, view, world->playerStart, 0.0f);
    }
}

void PlayersCollectVisible(PlayersManager* /*manager*/, WorldState* /*world*/)
{
    StandInNote("PlayersCollectVisible", 0);
}

void PlayersUpdateWeapons(PlayersManager* /*manager*/) { StandInNote("PlayersUpdateWeapons", 0); }
void PlayersUpdate(PlayersManager* /*manager*/) { StandInNote("PlayersUpdate", 0); }
int32_t PlayersAllFinished(PlayersManager* /*manager*/) { return 0; }

void PlayerTryClimb(PlayerRecord* /*player*/, ObjectHeader* object, int32_t /*how*/)
{
    StandInNote("PlayerTryClimb", object ? ObjectTypeId(object) : -1);
}

int32_t PlayerCurrentWeapon(const PlayerRecord* /*player*/) { return -1; }
int32_t PlayerHoldsItem(const PlayerRecord* /*player*/, int32_t /*item*/) { return 0; }

int32_t PlayerRestoreKeptState(PlayerRecord* player, uint32_t* keptFlags)
{
    for (KeptState& k : s_Kept) {
        if (k.player != player || !player) continue;
        *keptFlags = k.flags;
        k = KeptState{};
        StandInNote("PlayerRestoreKeptState", 1);
        return 1;
    }
    return 0;
}

void PlayerStandInKeepState(PlayerRecord* player, uint32_t flags)
{
    for (KeptState& k : s_Kept) {
        if (k.player == nullptr || k.player == player) {
            k = KeptState{player, flags};
            return;
        }
    }
}

void ViewsDraw(ViewManager* manager, WorldState* world)
{
    const int32_t n = manager->usedCount > 0 ? manager->usedCount : 1;
    for (int32_t i = 0; i < n && i < MAX_VIEWS; ++i) {
        ViewRecord* view = manager->usedCount > 0 ? &manager->views[i] : &manager->builtIn;
        WorldDrawStaticScenery(world, view);
        WorldDrawActors(world, view);
        DrawSimpleInstances(&world->simples, view);
        WorldDrawParticles(world, view);
        WorldDrawSortedObjects(world, view);
    }
}

void ViewShowMessageKeyed(ViewManager* manager, ViewRecord* view, const char* text, float /*seconds*/, uint32_t key)
{
    StandInNote("ViewShowMessageKeyed", static_cast<int32_t>(key));
    if (view && text) {
        std::snprintf(manager->lastMessage, sizeof manager->lastMessage, "%s", text);
        manager->messageCount += 1;
    }
}

void ViewStartFlash(ViewRecord* /*view*/, const uint8_t colour[4], const uint8_t* /*times*/)
{
    StandInNote("ViewStartFlash", colour[0] << 16 | colour[1] << 8 | colour[2]);
}

void ViewSetShake(ViewRecord* /*view*/, float amplitude, float /*second*/)
{
    StandInNote("ViewSetShake", static_cast<int32_t>(amplitude));
}

void QuakeAdd(const float* /*point*/, int32_t /*low*/, int32_t /*high*/, int32_t /*third*/, float /*radius*/,
              int32_t mark)
{
    StandInNote("QuakeAdd", mark);
}

void WeaponActorFire(ActorRecord* /*weapon*/, const float* /*aim*/, int32_t projectile)
{
    StandInNote("WeaponActorFire", projectile);
}
