// hud.h -- the player's heads-up display (counter panels, crosshairs, the 3-D scope item, the
// weapon wheel) and the drawing of players: bodies seen by others and the first-person weapon.
#pragma once

#include <cstdint>

struct ActorAI;
struct ActorRecord;
struct HudItemRecord;
struct PlayerRecord;
struct ViewRecord;
struct WeaponWheel;
struct WheelEntry;

// ---- HUD -------------------------------------------------------------------------------------
// Game modes in which no HUD is drawn.
inline constexpr int32_t HUD_HIDDEN_MODE_A = 8;
inline constexpr int32_t HUD_HIDDEN_MODE_B = 11;

// Pictures of the HUD.
inline constexpr int32_t HUD_PANEL_PICTURE = 300;       // frame 0 lower panels, frame 1 upper panels
inline constexpr int32_t HUD_ICON_LIFE_FORCE = 501;
inline constexpr int32_t HUD_ICON_LIVES = 502;
inline constexpr int32_t HUD_ICON_HEALTH = 503;
inline constexpr int32_t HUD_ICON_FRAGS = 506;
inline constexpr int32_t HUD_ICON_CHOSEN = 508;
inline constexpr int32_t HUD_ICON_TAGS = 509;
inline constexpr int32_t HUD_ICON_FLAG_TEAM0 = 510;
inline constexpr int32_t HUD_ICON_FLAG_OTHER = 511;
inline constexpr int32_t HUD_ICON_BOW_METER = 221;

// The slide-in script of a counter panel: glide 112 units inward from its resting place, hold 45
// steps, glide back, stop. Null for the message panels.
const int32_t* PlayerPanelScript(int32_t panel);

// The bow meter's frame for a draw angle in degrees: (90 - angle) / 90 x 8 within 0..8, 8 when
// the angle is 0 or less.
int32_t HudBowMeterFrame(float angleDegrees);

void PlayerDrawHud(PlayerRecord* player, ViewRecord* view);
// 1 when the main crosshair was drawn.
int32_t PlayerDrawCrosshairs(PlayerRecord* player, ViewRecord* view);
// Size of a crosshair image: second (aim point) or main (crosshair point).
int32_t CrosshairSize(int32_t image, int32_t second);
// 1 when drawn.
int32_t DrawCrosshairImage(ViewRecord* view, const float point[3], int32_t image, float clock, int32_t size,
                           float scale);
void DrawHudItemModel(HudItemRecord* item, ViewRecord* view);

// ---- Weapon wheel ------------------------------------------------------------------------------
// One entry as the wheel places it for drawing: its turned position and its screen position.
struct WheelDrawItem {
    WheelEntry* entry;
    float x, y, z;                 // turned position; z grows toward the viewer
    float screenX, screenY;
    float brightness;              // 0..1 extra factor (the drum dims away from its middle)
    float size;                    // extra size factor
};
void WheelDrawDrum(WeaponWheel* wheel, ViewRecord* view, PlayerRecord* player);
void WheelDrawRing(WeaponWheel* wheel, ViewRecord* view, PlayerRecord* player);
void WheelDrawEntries(WeaponWheel* wheel, WheelDrawItem** items, int32_t count, PlayerRecord* player);
int32_t WheelEntryCompare(const void* a, const void* b);
void WheelEntrySwap(void* a, void* b);
// The colour brightness (0..255) and size factor of an entry.
struct WheelEntryLook {
    float brightness;
    float sizeFactor;
};
WheelEntryLook WheelEntryLookOf(const WeaponWheel* wheel, const WheelEntry* entry, int32_t index,
                                const PlayerRecord* player);
// The entries' alpha: openness x min(opacity + 64, 255).
int32_t WheelAlpha(const WeaponWheel* wheel, int32_t opacity);

// ---- Posing players for a view --------------------------------------------------------------------
// Runs the actor's pose routine (nothing until its model is loaded); with cameraOffset the actor's
// blob shadow is drawn under its owner's view camera.
void PlayerApplyAnimInfo(ActorRecord* actor, int32_t cameraOffset);

// ---- Players seen by others -------------------------------------------------------------------
void PlayerDrawBody(PlayerRecord* player, ViewRecord* view);
void PlayerDrawWeapon(PlayerRecord* player, ViewRecord* view);
// The body's draw routines in split-screen and network games (context: the actor draw context).
void PlayerDrawBodySplit(ActorRecord* body, ActorAI* ai, void* context);
void PlayerDrawBodyNet(ActorRecord* body, ActorAI* ai, void* context);

// How a body is drawn: mode 0 not at all, 1 plainly (batched), 2 tinted (colour and strength),
// 3 translucent (alpha), 4 glow only; glowAfter draws the part again in the glow mode.
struct BodyLook {
    int32_t mode;
    uint8_t colour[3];
    int32_t strength;              // tint strength or alpha
    int32_t glowAfter;
    int32_t weaponPart;            // the weapon-in-hand part, -1 none
};
BodyLook PlayerBodyLookSplit(const PlayerRecord* player);
BodyLook PlayerBodyLookNet(const PlayerRecord* player);
// The body model's weapon-in-hand part for a weapon's object id.
int32_t WeaponInHandPartNet(int32_t objectId);
int32_t WeaponInHandPartSplit(int32_t objectId);
// Network body tint colours by bodyColour.
extern const uint8_t g_BodyTintColours[8][3];
