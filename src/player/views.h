// views.h -- the views and cameras: the view records on the 320 x 240 screen, the views manager
// with its message lines and world shakes, the cameras, fog, flashes and wobble, the on-screen
// messages, and what drawing a view asks of the players (poses, bodies, weapons, HUDs, sky layers,
// lens flares and the split-screen clock).
#pragma once

#include <cstdint>

#include "base/lists.h"
#include "menus/menus.h"
#include "player/skylayers.h"
#include "render/viewvolume.h"
#include "world/worldhooks.h"

struct CacheBlock;
struct CollisionRegion;
struct PlayerRecord;
struct PlayersManager;
struct WorldState;

// ---- Views: records ---------------------------------------------------------------------
// A view is one picture on the 320 x 240 screen: its viewport, camera, fog, flashes, shakes, menu
// pages and message lines. Split-screen play lays out up to four; the manager's built-in view
// covers the whole screen and is drawn last.
inline constexpr int32_t MAX_VIEWS = 4;
inline constexpr int32_t QUAKE_SOURCES = 8;
inline constexpr int32_t MESSAGE_LINES = 16;
inline constexpr int32_t MESSAGE_TEXT_SIZE = 64;        // a line keeps up to 63 characters
inline constexpr float VIEW_DEFAULT_FIELD_OF_VIEW = 47.5f;
inline constexpr float VIEW_DEFAULT_FAR_PLANE = 1024.0f;
inline constexpr int32_t VIEW_DEFAULT_FOG_NEAR = 995;
inline constexpr float VIEW_NEAR_PLANE = 16.0f;

// One axis of a shake: mode 0 random jitter, 1 sine, any other nothing.
struct ShakeOscillator {
    int32_t mode;
    float inputAmplitude;
    float amplitude;
    float magnitude;
    float phase;                   // degrees
};

// A world shake, felt by every view near it.
struct QuakeSource {
    ListLinks links;
    float position[3];
    float radius;                  // 1.0 when idle
    ShakeOscillator axes[3];
};

// The console viewport words of one display-list buffer, in quarter units.
struct ViewportWords {
    int16_t scale[4];
    int16_t translation[4];
};

// A line of a view's message queue (one slot of the manager's "Camera Texts" block).
struct MessageLine {
    ListLinks links;
    float holdTimer;               // ticks left in mode 3
    float holdTime;                // seconds x 15
    float scale;                   // 0..1
    int32_t mode;                  // 0 finished, 1 waiting, 2 appearing, 3 holding, 4 vanishing
    int32_t alpha;                 // 0..255
    int32_t key;                   // -1 none
    int32_t mediumFont;
    float fade;                    // subtitle fade, 0..1
    float x;                       // subtitle position and scale
    float y;
    float scaleX;
    float scaleY;
    char text[MESSAGE_TEXT_SIZE];  // the line's own copy: callers' texts may change after the call
};

struct ViewRecord {
    ListLinks links;
    int32_t index;                 // position in the view array: the view's object bit is 8 << index
    float frameZoom[2];            // the viewport zoom copied for this frame
    int16_t kind;                  // 0: no camera hook
    float clock;                   // += ticks per frame
    int32_t showsBody;             // 1: the camera is outside the body
    // Camera input (ViewSetCamera).
    float yaw;
    float pitch;
    float yawOffset;
    float roll;
    float inputEye[3];
    float eyeHeight;               // above the eye point, for the fog-band test
    float extraRotation[4];        // x, y, z, w
    CollisionRegion* region;
    float zoom;                    // 0 none, 1 full
    float zoomedFieldOfView;       // degrees
    int32_t fogBand;
    uint16_t perspectiveNorm;
    float projectionFactor[2];     // horizontal, vertical
    // Underwater wobble.
    float wobbleScale[2];          // 1 when not under water
    float wobbleAmplitude[2];
    float wobblePhase[2];
    float wobbleSpeed[2];          // radians per tick
    // The view's own shake.
    float shakeSource[3];
    float shakeRadius;
    ShakeOscillator shake[3];
    float swayAmount;
    float swayLift;
    float viewportZoom[2];         // 1.0
    // The computed camera.
    float cameraPosition[3];
    float cameraAngles[3];         // yaw, pitch, roll
    float orientation[4];          // with the extra rotation
    float orientationPlain[4];     // without it
    float cameraMatrix[16];        // camera to world
    float cameraCopy[16];          // world to camera, turned by pi about y
    float viewProjection[16];      // world to clip
    float weaponProjection[16];    // the first-person weapon's
    float eye[3];                  // what ViewEyePosition answers
    // Viewport in screen units.
    float width;
    float height;
    float left;
    float top;
    ViewportWords viewports[2];    // one per display-list buffer
    // What the view sees: the view volume's corners (eye, then the four far corners), its six
    // planes, its 3-D box (min x, y, z, max x, y, z) and 2-D box (min x, min z, max x, max z).
    float corners[5][3];
    ViewPlane planes[VIEW_VOLUME_PLANES];
    float box[6];
    float box2d[4];
    float projections[2][16];      // per buffer: the projection the display list loads
    float hudMatrices[2][16];
    uint32_t mask;                 // the eye region's visibility mask
    float billboard[16];           // sprite frames: the camera's orientation, and its yaw alone
    float upright[16];
    // Fog.
    int32_t fogRecord;             // -1 none
    float fogBlend;                // 0..1
    uint8_t fogColour[4];
    uint8_t fogColourStart[4];
    float farPlane;
    float farPlaneStart;
    float fieldOfView;             // degrees
    float fieldOfViewStart;
    float flashTimer;
    int32_t fogNear;
    int32_t fogNearStart;
    int32_t flashState;            // 0 off, 1 fade in, 2 hold, 3 fade out
    // Red damage tint and the screen flash.
    float tintAlpha;
    uint8_t tintFade;
    uint8_t flashMaximum;
    uint8_t flashIn;
    uint8_t flashHold;
    uint8_t flashOut;
    uint8_t flashColour[3];
    uint8_t flashAlpha;
    MenuPageList pages;            // the view's menu page list
    ListHeader messages;           // the view's message lines
    ViewSkyLayers skyLayers;       // the view's active sky layers (their vertices load from here)
};

// ---- Views and cameras ------------------------------------------------------------------

struct ViewManager {
    CacheBlock* camerasBlock;      // "Cameras": the view array
    ViewRecord* views;
    int32_t viewCount;
    ListHeader freeViews;
    ListHeader usedViews;          // its count: the views on screen
    int32_t viewMode;              // 2
    ViewRecord builtIn;            // the full screen; its pages are g_MenuPages
    CacheBlock* textsBlock;        // "Camera Texts": the message line pool
    MessageLine* textSlots;
    int32_t textSlotCount;
    ListHeader freeTexts;
    QuakeSource quakes[QUAKE_SOURCES];
    ListHeader freeQuakes;
    ListHeader activeQuakes;       // newest first
    int32_t noViews;               // 1 until ViewsInit has allocated views
    float layoutTimer;             // 30 while a split-screen layout moves
    // The frame's boxes (min x, y, z, max x, y, z) the world's frame lists test against: all
    // views' surroundings, and what they see; and the first view's fog band.
    float activeBox[6];
    float visibleBox[6];
    int32_t fogBand;
};

extern ViewManager g_Views;

void ViewsReset(ViewManager* manager);
// count views (2 in network games, at most MAX_VIEWS); a failed allocation is reported and
// leaves no views (or no message lines).
void ViewsInit(ViewManager* manager, int32_t count);
void ViewsResetOverlays(ViewManager* manager);
// The first free view, initialised and in use; null when none is free.
ViewRecord* ViewAlloc(ViewManager* manager);
// Stops the view's player's loop sounds, returns its lines to the pool and frees the view.
void ViewFree(ViewManager* manager, ViewRecord* view);
void ViewInit(ViewRecord* view);
// What a view's camera is given each frame: which way it looks, where the eye is, and the zoom.
// Unnamed fields of a designated initialiser keep these defaults: no turn, no extra rotation.
struct CameraInput {
    int32_t showsBody = 0;         // 1: the camera is outside the body
    float yaw = 0.0f;
    float pitch = 0.0f;
    float yawOffset = 0.0f;
    float roll = 0.0f;
    float eye[3] = {0.0f, 0.0f, 0.0f};
    float eyeHeight = 0.0f;        // above the eye point, for the fog-band test
    float extraRotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};   // x, y, z, w
    CollisionRegion* region = nullptr;   // the eye's region
    float zoom = 0.0f;             // 0 none, 1 full
    float zoomedFieldOfView = 0.0f;   // degrees
};
// Stores the camera input, then the eye's region and fog band (ViewUpdateRegion).
void ViewSetCamera(ViewRecord* view, const CameraInput& camera);
void ViewUpdateRegion(ViewRecord* view);
void ViewEyePosition(float out[3], const ViewRecord* view);
// The view's eye point, null for no view.
const float* ViewEyePoint(const ViewRecord* view);
// Arms the view's own shake; null view: nothing.
ViewRecord* ViewSetShake(ViewRecord* view, const ShakeRequest& shake);
// Arms a world quake, reusing the oldest when all are active.
void QuakeAdd(ViewManager* manager, const ShakeRequest& shake);
ViewRecord* ViewStartFlash(ViewRecord* view, uint8_t maximum, uint8_t red, uint8_t green, uint8_t blue,
                           uint8_t fadeIn, uint8_t hold, uint8_t fadeOut);
// Starts the red damage tint.
ViewRecord* ViewSetFlashMode(ViewRecord* view, uint8_t alpha, uint8_t fade);
PlayerRecord* PlayerByView(const ViewRecord* view);
int32_t ViewBoundsVisible(const ViewRecord* view, const float box[6]);
void ViewProjectToScreen(const ViewRecord* view, const float point[3], float* x, float* y);
ViewRecord* ViewResetWobble(ViewRecord* view);
void ViewsLayout(ViewManager* manager);
void ViewComputeCamera(ViewManager* manager, ViewRecord* view);
void ViewEmitViewport(ViewRecord* view);
void ViewsDraw(ViewManager* manager, WorldState* world);
void ViewLoadHudMatrix(ViewRecord* view);
// The parts of the frame step and of drawing, for the tests.
int32_t ShakeOscillatorStep(ShakeOscillator* oscillator);
float ShakeOscillatorValue(const ShakeOscillator* oscillator);
void ViewStepFlash(ViewRecord* view);
void ViewRegionFog(ViewManager* manager, ViewRecord* view, PlayerRecord* player);
// A point of the player's view frame in the world: by the view's camera matrix, by the body's
// matrix for a player without a view.
void PlayerViewTransformPoint(const PlayerRecord* player, const float local[3], float out[3]);
// The view's four camera words (the camera's yaw and eye point, as the fall camera keeps them).
void ViewCameraWords(const ViewRecord* view, int32_t out[4]);
// While set (the drowning cut-scene), the views' fog keeps the region's under-water colour.
void ViewsKeepUnderWaterColour(int32_t keep);
void ViewRegionSway(ViewRecord* view, float angles[3]);
void ViewDrawWorld(ViewManager* manager, ViewRecord* view, WorldState* world);
void ViewDrawEffects(ViewManager* manager, ViewRecord* view);
// The first view in use, or the built-in view when none is.
ViewRecord* ViewsFirst(ViewManager* manager);
// The field of view the camera uses: clamped to 1..89 degrees.
float ViewClampFieldOfView(float degrees);

// ---- On-screen messages ---------------------------------------------------------------------
MessageLine* ViewAddMessage(ViewManager* manager, ViewRecord* view, const char* text, int32_t mode, float seconds,
                            int32_t key);
// A line for a second; null view: nothing.
MessageLine* ViewShowMessage(ViewManager* manager, ViewRecord* view, const char* text);
MessageLine* ViewShowMessageTimed(ViewManager* manager, ViewRecord* view, const char* text, float seconds);
// The key of the line naming the weapon in hand: a switch replaces the name still showing, so
// the several switches of a start, a respawn or a load show it once.
inline constexpr int32_t MESSAGE_KEY_WEAPON_NAME = -2;
// ViewShowMessage after the view's lines that carry the key are taken away; the new line carries
// it.
MessageLine* ViewShowMessageReplacing(ViewManager* manager, ViewRecord* view, const char* text, int32_t key);
// Replaces the view's lines that carry the key.
MessageLine* ViewShowMessageKeyed(ViewManager* manager, ViewRecord* view, const char* text, int32_t key,
                                  float seconds);
void ViewsClearMessages(ViewManager* manager);
void ViewDrawMessages(ViewManager* manager, ViewRecord* view);
void ViewDrawSubtitles(ViewManager* manager, ViewRecord* view);

// ---- What the views' drawing asks of the players -------------------------------------------
// The players' poses for a view, their bodies, first-person weapons and HUDs (playerdraw.cpp);
// the sky layers and lens flares of a view (skylayers.cpp).
void PlayersPoseForView(PlayersManager* manager, ViewRecord* view);
void PlayersDrawBodies(PlayersManager* manager, ViewRecord* view);
void PlayersDrawWeapons(PlayersManager* manager, ViewRecord* view);
void PlayersDrawHuds(PlayersManager* manager, ViewRecord* view);
void ViewUpdateSkyLayers(ViewRecord* view);
void ViewDrawSkyLayers(ViewRecord* view);
void SkyLayersReset(ViewRecord* view);
void DrawLensFlare(ViewRecord* view, float x, float y, float intensity);
// The lens flares of the particles the view sees.
void ViewDrawFlares(ViewRecord* view);
// The split-screen clock on the first view.
void ViewDrawClock(ViewRecord* view);
