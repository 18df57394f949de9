// hud.cpp -- the player's heads-up display: the sliding counter panels, the two crosshairs, the
// 3-D scope item and the weapon wheel, drawn over each player's view after the world.
#include "player/hud.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/addr32.h"
#include "base/framestate.h"
#include "base/lists.h"
#include "base/math.h"
#include "game/gamestate.h"
#include "menus/menus.h"
#include "multiplayer/multiplayer.h"
#include "multiplayer/netrules.h"
#include "player/player.h"
#include "player/playermove.h"
#include "player/views.h"
#include "player/weapons.h"
#include "player/weaponinternal.h"
#include "render/displaylist.h"
#include "render/draw2d.h"
#include "render/simplebatch.h"

using namespace weapon;

namespace {

// Crosshairs projected more than this many units past any screen edge are not drawn. The test uses
// whole-screen coordinates, before any split-screen mapping.
constexpr float OFF_VIEW_MARGIN = 64.0f;
// The resting scale of a wheel icon. StepEntryScale moves every entry toward its target by a tenth
// of this value each frame.
constexpr float WHEEL_BASE_SCALE = 0.25f;
// The selected entry grows toward 1.3 x 0.25 = 0.325.
constexpr float WHEEL_SELECTED_GROWTH = 1.3f;

// Slide-in scripts: glide (op 3, 2 steps) to the shown place, wait 45, glide back, stop.
#define PANEL_SCRIPT(rx, ry, sx, sy) {3, (sx), (sy), 2, 2, 45, 3, (rx), (ry), 2, 6}
// The ammo panel rests at y 96, 96 units below the view's bottom edge, because DrawAmmoPanel adds
// the view height. It is shown at y -16, 16 units above that edge: a glide of 112.
constexpr int32_t AMMO_SCRIPT[] = PANEL_SCRIPT(120, 96, 120, -16);
constexpr int32_t HEALTH_SCRIPT[] = PANEL_SCRIPT(48, 96, 48, -16);
// The lives panel is measured from the view's left side. It rests 64 units beyond that side and is
// shown 48 units inside it.
constexpr int32_t LIVES_SCRIPT[] = PANEL_SCRIPT(-64, 16, 48, 16);
// The right-edge panels add the view width, so they rest 40 units past the right edge and show 72
// units inside it, each on its own row (16, 42, 68).
constexpr int32_t LIFE_FORCE_SCRIPT[] = PANEL_SCRIPT(40, 16, -72, 16);
constexpr int32_t SCORE_SCRIPT[] = PANEL_SCRIPT(40, 42, -72, 42);
constexpr int32_t TAGS_SCRIPT[] = PANEL_SCRIPT(40, 68, -72, 68);
#undef PANEL_SCRIPT

// Holds the view's corner and size, plus sx and sy: view size over screen size. HUD offsets are
// multiplied by sx and sy, so they shrink with a smaller split-screen view.
struct HudFrame {
    float x0, y0, w, h, sx, sy;
};

HudFrame FrameOf(const ViewRecord* v)
{
    // The screen size falls back to 320x240 when it is zero or negative, so the factors never
    // divide by zero. For example, a 160-wide view on a 320-wide screen gives sx 0.5.
    const float sw = static_cast<float>(g_ScreenWidth > 0 ? g_ScreenWidth : 320);
    const float sh = static_cast<float>(g_ScreenHeight > 0 ? g_ScreenHeight : 240);
    return HudFrame{v->left, v->top, v->width, v->height, v->width / sw, v->height / sh};
}

bool Shown(const HudPanel& panel) { return panel.slider.state != SLIDER_IDLE; }

// Gives the player's index in g_Players when p points inside that array, otherwise the slot stored
// in the record. It is used only in the log line.
unsigned PlayerNumber(const PlayerRecord* p)
{
    const PlayersManager& m = g_Players;
    if (m.players != nullptr && p >= m.players && p < m.players + m.count) return static_cast<unsigned>(p - m.players);
    return static_cast<unsigned>(p->slot);
}

// A change of the value shown restarts the panel's slide-in.
void Track(const PlayerRecord* p, HudPanel* panel, int32_t index, int32_t value)
{
    // Only a changed value restarts the slide. An unchanged value lets a running slide finish.
    if (panel->lastValue == value) return;
    panel->lastValue = value;
    StartHudSlider(&panel->slider, PlayerPanelScript(index));
    PlayersReport("Player %u: HUD panel %d slides in showing %d", PlayerNumber(p), index, value);
}

int32_t Opacity() { return g_GameState.settings.opacity; }

// True only in split screen, and only for a player whose control record has chosen set. Such a
// player gets the chosen mark and no crosshairs.
bool ChosenPlayer(const PlayerRecord* p) { return SplitScreen() && p->control != nullptr && p->control->chosen != 0; }

// The crosshair switch of the running split-screen mode.
bool SplitCrosshairOn()
{
    const GameSettingsBlock& s = g_GameState.settings;
    // The frag-tag setting wins over the team setting, and the team setting over the plain one.
    // Element 4 of the running mode's array is read as the switch.
    if (g_GameState.match.fragTagGame != 0) return s.fragTag[4] != 0;
    if (g_GameState.match.teamGame != 0) return s.teamBlood[4] != 0;
    return s.bloodLust[4] != 0;
}

void DrawAmmoPanel(PlayerRecord* p, const HudFrame& f, int32_t opacity)
{
    HudPanel& panel = p->panels[PANEL_AMMO];
    const int32_t w = p->currentWeapon;
    // The count stays -1 when no valid weapon is held. It is still tracked, but with no icon
    // nothing is drawn.
    int32_t count = -1;
    int32_t icon = -1;
    if (ValidWeapon(w)) {
        count = WeaponAmmoCount(p, w);
        const AmmoChoice choice = WeaponAmmoSpec(p, w);
        if (choice.spec != nullptr && choice.spec->ammoType >= 0 && choice.spec->ammoType < AMMO_TYPE_COUNT)
            icon = AmmoIconTable[choice.spec->ammoType];
    }
    // Tracking runs before the shown test, so a change restarts the slide even while the panel is
    // hidden.
    Track(p, &panel, PANEL_AMMO, count);
    if (!Shown(panel) || icon < 0) return;
    const float px = f.sx * panel.slider.x + f.x0;
    const float py = f.sy * panel.slider.y + f.y0 + f.h;
    DrawImage(HUD_PANEL_PICTURE, 0, px - 14.0f * f.sx, py + f.sy, f.sx, f.sy, 1);
    int32_t frame = 0;
    // spinSpeed is turned from radians to degrees. For example, 0.7854 becomes 45 degrees, which
    // gives frame 4.
    if (icon == HUD_ICON_BOW_METER) frame = HudBowMeterFrame(p->weaponState.spinSpeed * 180.0f / MATH_PI);
    DrawImage(icon, frame, px - 32.0f * f.sx, py - 8.0f * f.sy, f.sx, f.sy, 1);
    // The bow meter shows its frame in place of a number, and a count of -1 is never printed.
    if (icon == HUD_ICON_BOW_METER || count < 0) return;
    DrawNumber(count, px - 6.0f * f.sx, py - 4.0f * f.sy, f.sx, f.sy, opacity, 0, 0);
}

void DrawHealthPanel(PlayerRecord* p, const HudFrame& f, int32_t opacity)
{
    HudPanel& panel = p->panels[PANEL_HEALTH];
    // Rounds health up to whole points of 256: 1 gives 1, 256 gives 1, 257 gives 2. Anything from
    // 0 down to -255 gives 0.
    const int32_t points = (p->health + 255) / 256;
    Track(p, &panel, PANEL_HEALTH, points);
    // Unlike the other panels, health has no Shown test: it is drawn in every slider state, at the
    // slider's current place.
    const float px = f.sx * panel.slider.x + f.x0;
    const float py = f.sy * panel.slider.y + f.y0 + f.h;
    int32_t icon = HUD_ICON_HEALTH;
    // In a capture-the-flag network game, a flag carrier sees a flag icon in place of the health
    // icon: one picture for team 0, another for every other team.
    if (Network() && g_NetGameType == NET_GAME_CAPTURE_THE_FLAG && p->carriedFlag != nullptr)
        icon = p->team == 0 ? HUD_ICON_FLAG_TEAM0 : HUD_ICON_FLAG_OTHER;
    DrawImage(HUD_PANEL_PICTURE, 0, px - 11.0f * f.sx, py + f.sy, f.sx, f.sy, 1);
    DrawImage(icon, 0, px - 31.0f * f.sx, py - 9.0f * f.sy, f.sx, f.sy, 1);
    DrawNumber(points, px - 3.0f * f.sx, py - 4.0f * f.sy, f.sx, f.sy, opacity, 0, 0);
}

// A panel at the right edge (life force, score, tags).
void DrawRightPanel(PlayerRecord* p, int32_t index, int32_t icon, int32_t value, const HudFrame& f, int32_t opacity)
{
    HudPanel& panel = p->panels[index];
    Track(p, &panel, index, value);
    if (!Shown(panel)) return;
    // The slider x is added to the view's right edge, so a positive x lies beyond that edge.
    const float qx = f.sx * panel.slider.x + f.x0 + f.w;
    const float qy = f.sy * panel.slider.y + f.y0;
    DrawImage(HUD_PANEL_PICTURE, 1, qx - 42.0f * f.sx, qy + 24.0f * f.sy, f.sx, f.sy, 1);
    DrawImage(icon, 0, qx, qy + 8.0f * f.sy, f.sx, f.sy, 1);
    DrawNumber(value, qx - 7.0f * f.sx, qy + 20.0f * f.sy, f.sx, f.sy, opacity, 0, 0);
}

void DrawLivesPanel(PlayerRecord* p, const HudFrame& f, int32_t opacity)
{
    HudPanel& panel = p->panels[PANEL_LIVES];
    Track(p, &panel, PANEL_LIVES, p->lives);
    if (!Shown(panel)) return;
    const float qx = f.sx * panel.slider.x + f.x0;
    const float qy = f.sy * panel.slider.y + f.y0;
    DrawImage(HUD_PANEL_PICTURE, 0, qx + 18.0f * f.sx, qy + 28.0f * f.sy, f.sx, f.sy, 1);
    DrawImage(HUD_ICON_LIVES, 0, qx, qy, f.sx, f.sy, 1);
    DrawNumber(p->lives, qx + 30.0f * f.sx, qy + 24.0f * f.sy, f.sx, f.sy, opacity, 0, 0);
}

void StepEntryScale(WheelEntry* e, bool selected)
{
    // Scale moves by at most 0.025 per call, so growing from 0.25 to 0.325 takes three frames. The
    // min and max keep it from overshooting the target either way.
    const float target = selected ? WHEEL_SELECTED_GROWTH * WHEEL_BASE_SCALE : WHEEL_BASE_SCALE;
    const float rate = 0.1f * WHEEL_BASE_SCALE;
    if (e->scale < target) {
        e->scale = std::min(target, e->scale + rate);
    } else {
        e->scale = std::max(target, e->scale - rate);
    }
    e->targetScale = target;
}

} // namespace

// ---- Panels --------------------------------------------------------------------------------------
const int32_t* PlayerPanelScript(int32_t panel)
{
    // Any index outside the six counter panels gives null.
    switch (panel) {
    case PANEL_AMMO: return AMMO_SCRIPT;
    case PANEL_HEALTH: return HEALTH_SCRIPT;
    case PANEL_LIVES: return LIVES_SCRIPT;
    case PANEL_LIFE_FORCE: return LIFE_FORCE_SCRIPT;
    case PANEL_SCORE: return SCORE_SCRIPT;
    case PANEL_TAGS: return TAGS_SCRIPT;
    default: return nullptr;
    }
}

int32_t HudBowMeterFrame(float angleDegrees)
{
    // Written as !(> 0) so that 0, negative angles and NaN all give frame 8.
    if (!(angleDegrees > 0.0f)) return 8;
    // For example, 45 degrees gives 4.0, which is frame 4, and 90 gives frame 0. Above 90 the
    // value turns negative and clamps to 0.
    const float frame = (90.0f - angleDegrees) / 90.0f * 8.0f;
    return std::clamp(static_cast<int32_t>(frame), 0, 8);
}

void PlayerDrawHud(PlayerRecord* p, ViewRecord* view)
{
    if (p == nullptr || view == nullptr) return;
    const int32_t mode = g_GameState.currentMode;
    // In these two game modes nothing is drawn and the panel sliders do not step.
    if (mode == HUD_HIDDEN_MODE_A || mode == HUD_HIDDEN_MODE_B) return;
    // Every panel's slide steps each frame, also the panels a network game does not draw.
    for (int32_t i : {PANEL_AMMO, PANEL_HEALTH, PANEL_LIVES, PANEL_LIFE_FORCE, PANEL_SCORE, PANEL_TAGS})
        StepHudSlider(&p->panels[i].slider);
    // The crosshairs and the scope item, bracketed as drawn over the world.
    DlEmit(DL_OVERLAY, 1);
    PlayerDrawCrosshairs(p, view);
    DrawHudItemModel(&p->hudItem, view);
    DlEmit(DL_OVERLAY, 0);
    // The weapon wheel while it is open or still closing: the ring in quick mode, else the drum.
    BeginImageDrawing(255);
    // The wheel is drawn while its state is set or while openness is still above zero, so it stays
    // visible as it closes.
    if (p->wheel.wheelState != 0 || p->wheel.openness > 0.0f) {
        if (p->wheel.quickMode != 0) {
            WheelDrawRing(&p->wheel, view, p);
        } else {
            WheelDrawDrum(&p->wheel, view, p);
        }
    }
    // The panels take the HUD opacity setting.
    const int32_t opacity = Opacity();
    BeginImageDrawing(opacity);
    const HudFrame f = FrameOf(view);
    // Ammunition and health: every game shows them.
    DrawAmmoPanel(p, f, opacity);
    DrawHealthPanel(p, f, opacity);
    // A network game shows only the time left of a timed game beside them.
    if (Network()) {
        // A negative result draws no time at all.
        const int32_t left = TimeLimitSecondsLeft();
        // Its digits run leftwards from 304, so that three of them end inside the view's right
        // edge (rightwards, the second digit already passes a 320-wide screen).
        if (left >= 0) DrawNumber(left, f.x0 + 304.0f * f.sx, f.y0 + f.h - 229.0f * f.sy, f.sx, f.sy, opacity, 1, 0);
        // This return skips the life force, lives, score and chosen mark in every network game.
        return;
    }
    // Games on this machine alone go on with the life force.
    DrawRightPanel(p, PANEL_LIFE_FORCE, HUD_ICON_LIFE_FORCE, p->lifeForce, f, opacity);
    // Lives on a single screen; a split screen shows the player's frags (and tags in the
    // chosen-player game) in their place.
    if (!SplitScreen()) {
        DrawLivesPanel(p, f, opacity);
    } else if (p->control != nullptr) {
        // In split screen, roundCounters[2] is shown as frags and roundCounters[3] as tags.
        // Without a control record neither is drawn.
        DrawRightPanel(p, PANEL_SCORE, HUD_ICON_FRAGS, p->control->roundCounters[2], f, opacity);
        if (g_GameState.match.fragTagGame != 0)
            DrawRightPanel(p, PANEL_TAGS, HUD_ICON_TAGS, p->control->roundCounters[3], f, opacity);
    }
    // The chosen player's mark, bottom right.
    if (ChosenPlayer(p))
        DrawImage(HUD_ICON_CHOSEN, static_cast<int32_t>(p->crosshairClock), f.x0 + f.w - 50.0f * f.sx,
                  f.y0 + f.h - 50.0f * f.sy, f.sx, f.sy, 1);
}

// ---- Crosshairs ----------------------------------------------------------------------------------
int32_t CrosshairSize(int32_t image, int32_t second)
{
    // Image 730 is always 8. Images 700, 740 and 800 are 32 in either slot; 710 and 711 are 32
    // only as the main crosshair, and 810 and 811 only as the second. Every other image is 16.
    if (image == 730) return 8;
    const bool big = second ? (image == 700 || image == 740 || image == 800 || image == 810 || image == 811)
                            : (image == 700 || image == 710 || image == 711 || image == 740 || image == 800);
    return big ? 32 : 16;
}

int32_t PlayerDrawCrosshairs(PlayerRecord* p, ViewRecord* view)
{
    // The clock advances before the early return, so crosshair animation keeps time while
    // crosshairs are hidden.
    p->crosshairClock += g_FrameTicks;
    if (p->lockState == 0 || ChosenPlayer(p) || g_FallCamera.set != 0) return 0;
    BeginImageDrawing(255);
    const HudFrame f = FrameOf(view);
    // An image of 0 or less means no crosshair. In split screen, image 730 also needs the running
    // mode's crosshair switch.
    const auto allowed = [](int32_t image) { return image > 0 && (image != 730 || !SplitScreen() || SplitCrosshairOn()); };
    // The second crosshair is drawn first so the main one lies over it. Its result is not
    // returned.
    if (allowed(p->secondCrosshair))
        DrawCrosshairImage(view, p->aimPoint, p->secondCrosshair, p->crosshairClock, CrosshairSize(p->secondCrosshair, 1),
                           f.sx);
    int32_t drawn = 0;
    if (allowed(p->crosshair))
        drawn = DrawCrosshairImage(view, p->crosshairPoint, p->crosshair, p->crosshairClock,
                                   CrosshairSize(p->crosshair, 0), f.sx);
    // A lock crosshair that cannot be placed gives up the lock; any other only keeps it locked.
    // Without a lock target there is nothing to lock on, and the state stays.
    if (drawn == 0 && p->crosshair > 0 && Network() && p->lockTarget != nullptr) {
        // These two images drop back to lock state 1 and restart the lock timer. Every other image
        // moves to lock state 2.
        if (p->crosshair == 711 || p->crosshair == 721) {
            p->lockState = 1;
            p->lockTimer = 0.0f;
        } else {
            p->lockState = 2;
        }
    }
    return drawn;
}

int32_t DrawCrosshairImage(ViewRecord* view, const float point[3], int32_t image, float clock, int32_t size,
                           float scale)
{
    const HudFrame f = FrameOf(view);
    float x;
    float y;
    // Images 700, 730 and 740 ignore point and sit at the view's centre. Image 730 is moved one
    // unit right and down.
    if (image == 700 || image == 730 || image == 740) {
        x = f.x0 + f.w * 0.5f;
        y = f.y0 + f.h * 0.5f;
        if (image == 730) {
            x += 1.0f;
            y += 1.0f;
        }
    } else {
        const float* m = view->viewProjection;
        // w is the point's fourth clip coordinate, taken from the matrix's fourth column (elements
        // 3, 7, 11 and 15).
        const float w = point[0] * m[3] + point[1] * m[7] + point[2] * m[11] + m[15];
        // Points nearer than the near plane or behind the eye are rejected. The negated test
        // rejects NaN as well.
        if (!(w >= VIEW_NEAR_PLANE)) return 0;
        float clip[3];
        MatTransformPoint(m, point, clip);
        const float sw = static_cast<float>(g_ScreenWidth);
        const float sh = static_cast<float>(g_ScreenHeight);
        // The perspective divide maps -1..1 across the screen: clip x / w = 1 gives sw and -1
        // gives 0. y is flipped, so +1 gives 0.
        x = sw * 0.5f + sw * 0.5f * clip[0] / w;
        y = sh * 0.5f - sh * 0.5f * clip[1] / w;
        if (x < -OFF_VIEW_MARGIN || x > sw + OFF_VIEW_MARGIN || y < -OFF_VIEW_MARGIN || y > sh + OFF_VIEW_MARGIN)
            return 0;
        // Only in split screen is the whole-screen point mapped into the view, by the view's scale
        // and corner.
        if (SplitScreen()) {
            x = f.x0 + x * f.sx;
            y = f.y0 + y * f.sy;
        }
    }
    // For example, size 16 at scale 1 places the image 15 units up and left of the point.
    const float offset = static_cast<float>(size) * scale - 1.0f;
    DrawImage(image, static_cast<int32_t>(clock), x - offset, y - offset, scale, scale, 1);
    return 1;
}

// ---- The 3-D scope item --------------------------------------------------------------------------
void DrawHudItemModel(HudItemRecord* item, ViewRecord* view)
{
    // Nothing is drawn without a model or while itemState is 0.
    if (item->modelAddress == 0 || item->itemState == 0) return;
    float scale[16];
    float turnY[16];
    float turnX[16];
    float a[16];
    float m[16];
    // The matrix is built from the scale, a turn about Y by roll and a turn about X by pitch,
    // multiplied in that order, then the item's position added as translation.
    MatScale(scale, item->scale[0], item->scale[1], item->scale[2]);
    MatRotationY(turnY, item->roll);
    MatRotationX(turnX, item->pitch);
    MatMultiply(a, scale, turnY);
    MatMultiply(m, a, turnX);
    MatAddTranslation(m, item->position);
    MatSwapRows12(m);
    // The list keeps the matrix's address until the driver runs: it lives in the record.
    float* out = reinterpret_cast<float*>(item->displayMatrices[g_FrameParity & 1]);
    MatCopyOut(m, out);
    // The weapon projection is loaded first, so the item is drawn with it rather than with the
    // world's projection.
    DlEmit(DL_LOAD_MATRIX, Addr32(view->weaponProjection));
    DrawSimpObjectNow(item->modelAddress, out, nullptr, 0, 0);
    // The batch is flushed at once, so the item lands inside the overlay bracket that
    // PlayerDrawHud puts around this call.
    FlushSimpBatches();
}

// ---- Weapon wheel --------------------------------------------------------------------------------
WheelEntryLook WheelEntryLookOf(const WeaponWheel* wheel, const WheelEntry* e, int32_t index,
                                const PlayerRecord* player)
{
    // cos(pulse) makes the selected entry throb between 129 and 255, whatever weapon it holds.
    if (index == wheel->selected) return {192.0f + 63.0f * std::cos(wheel->pulse), 1.0f};
    const int32_t w = e->weapon;
    // An invalid or unowned weapon is nearly dark and a quarter size. An owned weapon is bright if
    // WheelUsable allows it, otherwise dimmed to 64 at 0.9 size.
    if (!ValidWeapon(w) || player->owned[w] == 0) return {8.0f, 0.25f};
    if (WheelUsable(player, w)) return {200.0f, 1.0f};
    return {64.0f, 0.9f};
}

int32_t WheelAlpha(const WeaponWheel* wheel, int32_t opacity)
{
    // For example, openness 0.5 with opacity 200 gives min(264, 255) = 255, then 127. Any opacity
    // of 191 or more gives 255 when fully open.
    return static_cast<int32_t>(wheel->openness * static_cast<float>(std::min(opacity + 64, 255)));
}

int32_t WheelEntryCompare(const void* a, const void* b)
{
    const WheelDrawItem* x = *static_cast<WheelDrawItem* const*>(a);
    const WheelDrawItem* y = *static_cast<WheelDrawItem* const*>(b);
    // Sorting is by ascending z. Since z grows toward the viewer, the farthest entries are drawn
    // first and nearer ones over them.
    return x->z > y->z ? 1 : (x->z < y->z ? -1 : 0);
}

void WheelEntrySwap(void* a, void* b)
{
    WheelDrawItem** x = static_cast<WheelDrawItem**>(a);
    WheelDrawItem** y = static_cast<WheelDrawItem**>(b);
    // Swaps the pointers in the order array, never the items themselves.
    std::swap(*x, *y);
}

void WheelDrawDrum(WeaponWheel* wheel, ViewRecord* view, PlayerRecord* player)
{
    // items holds the placed entries and order holds pointers to them, so sorting never moves the
    // items.
    WheelDrawItem items[WHEEL_ENTRY_COUNT];
    WheelDrawItem* order[WHEEL_ENTRY_COUNT];
    const HudFrame f = FrameOf(view);
    const float middle = f.y0 + f.h * 0.5f;
    // The count is clamped so entryCount cannot overrun the stack arrays.
    const int32_t count = std::clamp(wheel->entryCount, 0, WHEEL_ENTRY_COUNT);
    int32_t n = 0;
    for (int32_t i = 0; i < count; ++i) {
        WheelEntry* e = &wheel->entries[i];
        // Scale steps even for empty entries (weapon < 0), which are then left out of the drawing.
        StepEntryScale(e, i == wheel->selected);
        if (e->weapon < 0) continue;
        // a = 0 puts the entry at the drum's middle and front (y 0, z 0.75). a = 180 degrees puts
        // it at the back.
        const float a = wheel->rotation - e->angle;
        WheelDrawItem& it = items[n];
        it.entry = e;
        it.x = 0.0f;
        it.y = -0.75f * std::sin(a);
        it.z = 0.75f * std::cos(a);
        // The drum slides in from the view's left edge as openness rises, reaching 20 % of the
        // width when fully open.
        it.screenX = f.x0 + 0.2f * wheel->openness * f.w;
        it.screenY = middle + 1.2f * f.h * it.y;
        const float half = f.h * 0.5f;
        // Brightness and size fall with distance from the middle. At a = 30 degrees, y = -0.375,
        // the offset is 0.45h, the factor 1 - 0.9 = 0.1 and the size 0.64. From about 34 degrees
        // the factor is 0. A zero-height view gives factor 0.
        const float factor = half > 0.0f ? std::max(0.0f, 1.0f - std::fabs(it.screenY - middle) / half) : 0.0f;
        it.brightness = factor;
        it.size = 0.6f + 0.4f * factor;
        order[n] = &it;
        ++n;
    }
    WheelDrawEntries(wheel, order, n, player);
}

void WheelDrawRing(WeaponWheel* wheel, ViewRecord* view, PlayerRecord* player)
{
    // The ring has room for eight entries; entries past the eighth are not drawn.
    WheelDrawItem items[8];
    WheelDrawItem* order[8];
    const HudFrame f = FrameOf(view);
    const int32_t count = std::clamp(wheel->entryCount, 0, 8);
    int32_t n = 0;
    for (int32_t i = 0; i < count; ++i) {
        WheelEntry* e = &wheel->entries[i];
        StepEntryScale(e, i == wheel->selected);
        if (e->weapon < 0) continue;
        // The radius shrinks from 1.0 when closed to 0.6 when fully open; openness 0.5 gives -0.8.
        const float r = -0.6f - (0.4f - 0.4f * wheel->openness);
        WheelDrawItem& it = items[n];
        it.entry = e;
        // (0, r, 0) turned about z by the slot's angle, then moved 0.1 right.
        it.x = -r * std::sin(e->angle) + 0.1f;
        it.y = r * std::cos(e->angle);
        // All ring entries share z 0, so the sort finds no depth to order them by.
        it.z = 0.0f;
        // Maps the ring's -1..1 coordinates onto the view, around its centre.
        it.screenX = f.x0 + f.w * 0.5f + f.w * 0.5f * it.x;
        it.screenY = f.y0 + f.h * 0.5f + f.h * 0.5f * it.y;
        it.brightness = 1.0f;
        it.size = 1.0f;
        order[n] = &it;
        ++n;
    }
    WheelDrawEntries(wheel, order, n, player);
}

void WheelDrawEntries(WeaponWheel* wheel, WheelDrawItem** items, int32_t count, PlayerRecord* player)
{
    QuickSort(items, count, sizeof(WheelDrawItem*), WheelEntryCompare, WheelEntrySwap);
    const int32_t alpha = std::clamp(WheelAlpha(wheel, Opacity()), 0, 255);
    for (int32_t i = 0; i < count; ++i) {
        const WheelDrawItem* it = items[i];
        const WheelEntry* e = it->entry;
        // The entry's index comes from its place in the wheel's array, and WheelEntryLookOf
        // compares it with selected.
        const int32_t index = static_cast<int32_t>(e - wheel->entries);
        // Entries without a record, or whose icon is negative, are skipped.
        if (e->record == nullptr || e->record->icon < 0) continue;
        const WheelEntryLook look = WheelEntryLookOf(wheel, e, index, player);
        // The look's 0..255 brightness is multiplied by the drum's 0..1 factor. For example, a
        // usable 200 at factor 0.5 gives 100.
        const uint32_t b = static_cast<uint32_t>(std::clamp(look.brightness * it->brightness, 0.0f, 255.0f));
        // A grey env colour: the alpha in the top byte and the same brightness in the three lower
        // bytes.
        DlEmit(DL_ENV_COLOUR, static_cast<uint32_t>(alpha) << 24 | b << 16 | b << 8 | b);
        // The final size is the entry's stepped scale times the look's factor times the drum's
        // size factor.
        const float s = e->scale * look.sizeFactor * it->size;
        DrawImage(e->record->icon, 0, it->screenX, it->screenY, s, s, 1);
    }
}
