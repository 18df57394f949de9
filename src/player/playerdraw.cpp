// playerdraw.cpp -- players as the views draw them: the third-person body with its team or network
// tint and the weapon in its hand, the first-person weapon, and the players manager's per-view
// passes over bodies, weapons and HUDs.
#include <algorithm>
#include <cstring>

#include "base/framestate.h"
#include "game/gamestate.h"
#include "menus/menus.h"
#include "multiplayer/multiplayer.h"
#include "multiplayer/session.h"
#include "player/hud.h"
#include "player/player.h"
#include "player/views.h"
#include "player/weapons.h"
#include "player/weaponinternal.h"
#include "render/displaylist.h"
#include "render/material.h"
#include "render/geometry.h"
#include "render/simplebatch.h"
#include "world/drawing.h"
#include "world/world.h"

using namespace weapon;

namespace {

// Low byte of the first scissor word that PlayerDrawWeapon emits; the packed coordinates sit in
// the bits above it.
constexpr uint32_t W0_SCISSOR = 0x000000ED;
// Tint strength given to both the split-screen team colours and the network body colours.
constexpr int32_t TINT_STRENGTH = 70;
// Character whose body never gets an in-hand weapon part, in either look.
constexpr int32_t CHARACTER_WITHOUT_WEAPON = 10;
// Split-screen in-hand part is the object id minus this base, so object 1510 gives part 6; any id
// below it gives -1, which DrawInHand rejects.
constexpr int32_t SPLIT_PART_BASE = 1504;
constexpr int32_t TINT_ALPHA = 1;
// Any DrawPart mode other than 1, 2 or 3 lands in the glow branch, so this value also works as a
// look mode.
constexpr int32_t TINT_GLOW = 4;

struct InHandPart {
    int16_t objectId;
    int16_t part;
};
// Network in-hand parts by weapon object id; the first matching row wins, and an unlisted id gets
// IN_HAND_DEFAULT.
constexpr InHandPart IN_HAND_PARTS[] = {{1202, 27}, {1203, 10}, {1205, 20}, {1206, 22}, {1208, 11}, {1209, 25},
                                        {1210, 26}, {1212, 12}, {1215, 15}, {1216, 14}, {1217, 16}, {1218, 17},
                                        {1300, 18}, {1301, 19}, {1510, 21}, {1511, 24}, {1512, 23}};
constexpr int32_t IN_HAND_DEFAULT = 13;

// Zero health counts as dead.
bool Dead(const PlayerRecord* p) { return p->health <= 0; }
bool Chosen(const PlayerRecord* p) { return p->control != nullptr && p->control->chosen != 0; }

int32_t CurrentObjectId(const PlayerRecord* p)
{
    // -1 when no valid weapon is held; the split-screen mapping turns that into part -1, so
    // nothing is drawn in hand.
    return ValidWeapon(p->currentWeapon) ? g_Weapons[p->currentWeapon]->objectId : -1;
}

// One part of the body: plainly into the batches, or at once with the tint set for its draw.
void DrawPart(ActorRecord* body, ActorAI* ai, ActorDrawContext* c, int32_t part, const BodyLook& look, int32_t mode)
{
    // Set before both paths, so the batched draw also uses this part.
    c->part = part;
    if (mode == 1) {
        ActorDrawPartBatched(body, ai, c);
        return;
    }
    if (mode == 2) {
        // Mode 2 tints with the look's colour at full alpha.
        for (int32_t k = 0; k < 3; ++k) g_TintColour[k] = look.colour[k];
        g_TintIntensity = static_cast<float>(look.strength);
        g_TintAlpha = 255.0f;
        g_TintMode = TINT_MODE_COLOUR;
    } else if (mode == 3) {
        // Mode 3 sets only the strength and mode; the tint colour keeps whatever the previous draw
        // left in it.
        g_TintIntensity = static_cast<float>(look.strength);
        g_TintMode = TINT_ALPHA;
    } else {
        // Every other mode draws a white glow at full strength.
        g_TintColour[0] = g_TintColour[1] = g_TintColour[2] = 255.0f;
        g_TintIntensity = 255.0f;
        g_TintAlpha = 255.0f;
        g_TintMode = TINT_GLOW;
    }
    ActorDrawPart(body, ai, c);
    // Cleared after the draw so the tint does not carry over to later draws.
    g_TintMode = 0;
}

// The weapon in the body's hand: a part of the body model drawn with the body's pose.
void DrawInHand(ActorRecord* body, ActorAI* ai, ActorDrawContext* c, int32_t part)
{
    // Part -1 means no weapon. The part must be below 32 and exist in the geometry, and it is
    // posed with the body's own pose.
    if (part < 0 || part >= 32 || !c->drawModel || body->pose == nullptr || c->geometry == nullptr) return;
    if (part >= GeometryPartCount(c->geometry)) return;
    // Uses the light set chosen by the frame parity.
    QueueSimpGeometry(c->geometry, body->pose, 1, &body->lightSets[g_FrameParity & 1], nullptr, part, ai->Team);
}

void DrawBody(ActorRecord* body, ActorAI* ai, void* context, const BodyLook& look)
{
    auto* c = static_cast<ActorDrawContext*>(context);
    // Mode 0 hides the whole body, in-hand weapon included; only the split-screen look for a dead
    // chosen player returns it.
    if (c == nullptr || look.mode == 0) return;
    // Parts 0 and 1 are drawn in the look's mode, each followed by a glow pass when glowAfter is
    // set.
    for (int32_t part = 0; part < 2; ++part) {
        DrawPart(body, ai, c, part, look, look.mode);
        if (look.glowAfter) DrawPart(body, ai, c, part, look, TINT_GLOW);
    }
    // Part is reset after the body passes, before the in-hand weapon is queued.
    c->part = 0;
    DrawInHand(body, ai, c, look.weaponPart);
}

PlayerRecord* Owner(ActorRecord* body, ActorAI* ai)
{
    // The ai's owner is preferred; otherwise the owner stored in the body's own ai is used.
    if (ai != nullptr && ai->Owner != nullptr) return static_cast<PlayerRecord*>(ai->Owner);
    return body != nullptr ? static_cast<PlayerRecord*>(body->ai.Owner) : nullptr;
}

} // namespace

// Network body colours, indexed by bodyColour from 0 to 7.
const uint8_t g_BodyTintColours[8][3] = {{160, 0, 0},   {0, 0, 160},   {0, 160, 0},   {192, 192, 0},
                                         {192, 0, 192}, {0, 192, 192}, {192, 96, 32}, {32, 192, 64}};

int32_t WeaponInHandPartNet(int32_t objectId)
{
    for (const InHandPart& row : IN_HAND_PARTS)
        if (row.objectId == objectId) return row.part;
    return IN_HAND_DEFAULT;
}

int32_t WeaponInHandPartSplit(int32_t objectId) { return objectId >= SPLIT_PART_BASE ? objectId - SPLIT_PART_BASE : -1; }

BodyLook PlayerBodyLookSplit(const PlayerRecord* p)
{
    BodyLook look{};
    look.weaponPart = -1;
    // A dead chosen player comes back with mode 0 and is not drawn.
    if (Dead(p) && Chosen(p)) return look;
    look.mode = 1;
    if (g_GameState.match.teamGame != 0) {
        look.mode = 2;
        const uint8_t red[3] = {192, 0, 0};
        const uint8_t blue[3] = {0, 0, 192};
        // Team 1 is red; every other team is blue.
        std::memcpy(look.colour, p->team == 1 ? red : blue, 3);
        look.strength = TINT_STRENGTH;
    }
    // A dazed body glows after its tint pass unless its state is an end state.
    look.glowAfter = (p->body.flags & ACTOR_DAZED) != 0 && !PlayerStateIsEnd(p->state) ? 1 : 0;
    // The weapon is shown only for a living, unchosen player whose body is not the chosen model.
    if (p->character != CHARACTER_WITHOUT_WEAPON && !Dead(p) && !Chosen(p) && p->body.typeId != CHOSEN_BODY_MODEL)
        look.weaponPart = WeaponInHandPartSplit(CurrentObjectId(p));
    return look;
}

BodyLook PlayerBodyLookNet(const PlayerRecord* p)
{
    BodyLook look{};
    look.weaponPart = -1;
    look.mode = 1;
    // A valid body colour wins over the alpha; otherwise an alpha below 255, say 128, gives mode 3
    // with strength 128.
    if (p->bodyColour >= 0 && p->bodyColour < 8) {
        look.mode = 2;
        std::memcpy(look.colour, g_BodyTintColours[p->bodyColour], 3);
        look.strength = TINT_STRENGTH;
    } else if (p->bodyAlpha < 255) {
        look.mode = 3;
        look.strength = p->bodyAlpha;
    }
    // Daze replaces whichever mode was chosen with the glow alone; glowAfter stays 0, so there is
    // no second pass.
    if (p->netPlayer != nullptr && (p->netPlayer->flags & NETP_DAZED) != 0) look.mode = TINT_GLOW;
    if (p->character != CHARACTER_WITHOUT_WEAPON && !Dead(p) && ValidWeapon(p->currentWeapon))
        look.weaponPart = WeaponInHandPartNet(CurrentObjectId(p));
    return look;
}

void PlayerDrawBodySplit(ActorRecord* body, ActorAI* ai, void* context)
{
    const PlayerRecord* p = Owner(body, ai);
    if (p == nullptr) return;
    DrawBody(body, ai, context, PlayerBodyLookSplit(p));
}

void PlayerDrawBodyNet(ActorRecord* body, ActorAI* ai, void* context)
{
    const PlayerRecord* p = Owner(body, ai);
    if (p == nullptr) return;
    DrawBody(body, ai, context, PlayerBodyLookNet(p));
}

void PlayerDrawBody(PlayerRecord* p, ViewRecord* view)
{
    if (p == nullptr || view == nullptr) return;
    // In network games, players on another level are skipped.
    if (Network() && !PlayerOnCurrentLevel(p)) return;
    // The body type is refreshed on every draw, so a character change shows at once.
    PlayerActorChangeType(&p->body, PlayerBodyModel(p));
    ForgetRenderState();
    ActorDraw(&p->body, view);
}

void PlayerDrawWeapon(PlayerRecord* p, ViewRecord* view)
{
    if (p == nullptr || view == nullptr || !ValidWeapon(p->currentWeapon) || p->lives <= 0) return;
    // The rectangle is in fractions of the view (left, top, right, bottom); the final call passes
    // 0, 0, 1, 1 to cover the whole view.
    const float* r = g_Weapons[p->currentWeapon]->drawRect;
    // The overlay scissor: the weapon's part of the view, in quarter units, lower right inclusive.
    const auto quarter = [](float value, float limit) {
        // Clamped to the screen, then scaled by four and kept to 12 bits. For a view at left 0
        // with width 320, a fraction of 0.5 gives 160, which becomes 640.
        return static_cast<uint32_t>(std::clamp(value, 0.0f, limit) * 4.0f) & 0xFFF;
    };
    const float sw = static_cast<float>(g_ScreenWidth) - 1.0f;
    const float sh = static_cast<float>(g_ScreenHeight) - 1.0f;
    const auto scissor = [&](float l, float t, float rr, float b) {
        const uint32_t x0 = quarter(view->left + l * view->width, sw);
        const uint32_t y0 = quarter(view->top + t * view->height, sh);
        // One pixel is taken off the right and bottom, because those edges are inclusive.
        const uint32_t x1 = quarter(view->left + rr * view->width - 1.0f, sw);
        const uint32_t y1 = quarter(view->top + b * view->height - 1.0f, sh);
        // Packs y into bits 20 to 31 and x into bits 8 to 19 of each word, with the command byte
        // in the low bits of the first.
        DlEmit((y0 << 12 | x0) << 8 | W0_SCISSOR, (y1 << 12 | x1) << 8);
    };
    scissor(r[0], r[1], r[2], r[3]);
    ActorDraw(&p->weaponActor, view);
    // The batches are flushed while the narrow scissor is still set, so the weapon is clipped
    // before the full view is restored.
    FlushSimpBatches();
    scissor(0.0f, 0.0f, 1.0f, 1.0f);
}

// ---- The players manager's passes of a view --------------------------------------------------------
void PlayerApplyAnimInfo(ActorRecord* actor, int32_t cameraOffset)
{
    if (actor == nullptr || (actor->flags & ACTOR_MODEL_LOADED) == 0) return;
    // The pose routine places the actor (the first-person weapon: in front of its view's camera).
    ActorPoseFromModel(actor);
    // Bodies only get their pose; the first-person weapon also gets a blob shadow.
    if (cameraOffset == 0) return;
    const auto* owner = static_cast<const PlayerRecord*>(actor->ai.Owner);
    if (owner == nullptr || owner->view == nullptr) return;
    const float* camera = owner->view->cameraPosition;
    // Horizontal offset from the actor to its owner's camera; the height component is zero.
    const float offset[3] = {camera[0] - actor->header.position[0], 0.0f, camera[2] - actor->header.position[2]};
    ActorDrawBlobShadow(actor, offset, 0);
}

void PlayersPoseForView(PlayersManager* m, ViewRecord* view)
{
    if (m == nullptr || m->players == nullptr || view == nullptr) return;
    const PlayerRecord* own = PlayerByView(view);
    for (auto* q = static_cast<PlayerRecord*>(m->active.head); q != nullptr; q = static_cast<PlayerRecord*>(q->links.next)) {
        // Other players are always posed by their bodies.
        if (q != own) {
            PlayerApplyAnimInfo(&q->body, 0);
        } else if (Network() && NetLocalIsObserving()) {
            continue;
        } else if (view->showsBody != 0) {
            PlayerApplyAnimInfo(&q->body, 0);
        } else {
            // In first person, the weapon actor is posed instead of the body, with its shadow
            // offset.
            PlayerApplyAnimInfo(&q->weaponActor, 1);
        }
    }
}

void PlayersDrawBodies(PlayersManager* m, ViewRecord* view)
{
    if (m == nullptr || m->players == nullptr || view == nullptr) return;
    const PlayerRecord* own = PlayerByView(view);
    // The view's own body is drawn only when the view shows it, a cut-scene shows it, or the
    // network death camera is on.
    const bool ownShown = view->showsBody != 0 || CinemaShowsPlayerBody() != 0 || NetDeathCameraOn() != 0;
    // The batches are reset before the loop and flushed after it, so all bodies go out together.
    ResetSimpBatches();
    for (auto* q = static_cast<PlayerRecord*>(m->active.head); q != nullptr; q = static_cast<PlayerRecord*>(q->links.next)) {
        if (q == own && !ownShown) continue;
        PlayerDrawBody(q, view);
    }
    FlushSimpBatches();
}

void PlayersDrawWeapons(PlayersManager* m, ViewRecord* view)
{
    if (m == nullptr || m->players == nullptr || view == nullptr) return;
    // In network games, observing, the hide flag or the death camera suppresses the weapon.
    if (Network() && (NetLocalIsObserving() || NetHideWeaponFlag() != 0 || NetDeathCameraOn() != 0)) return;
    // The overlay mode brackets the weapon draw and is switched off again afterwards.
    DlEmit(DL_OVERLAY, 1);
    PlayerRecord* own = PlayerByView(view);
    // The weapon is drawn only for a first-person view that has a player.
    if (own != nullptr && view->showsBody == 0) PlayerDrawWeapon(own, view);
    DlEmit(DL_OVERLAY, 0);
}

void PlayersDrawHuds(PlayersManager* m, ViewRecord* view)
{
    if (m == nullptr || m->players == nullptr || view == nullptr) return;
    if (Network() && (NetLocalIsObserving() || NetHideHudFlag() != 0)) return;
    // A page over the level (the pause page, its confirmations, the saved games) pauses a game on
    // this machine and takes the whole view: the panels would lie under its title and rows.
    if (!Network() && (MenuCountOpen(&g_MenuPages) > 0 || MenuCountOpen(&view->pages) > 0)) return;
    PlayerRecord* own = PlayerByView(view);
    if (own == nullptr) return;
    // The HUD matrix is loaded before the HUD is drawn.
    ViewLoadHudMatrix(view);
    PlayerDrawHud(own, view);
}
