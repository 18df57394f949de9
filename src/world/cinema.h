// cinema.h -- the cut-scene player: the one CinemaState, its descriptors, starting and stopping
// cut-scenes, the per-frame tick, the decoded "Cinema" record with its camera splines, the camera,
// the field of view, the colour fade and the letterbox.
#pragma once

#include <cstdint>

#include "data/cache.h"
#include "data/tables.h"
#include "world/objects.h"

struct ViewRecord;
struct LevelEvent;

// ---- Records --------------------------------------------------------------------------------
inline constexpr int32_t CINEMA_DESCRIPTOR_WORDS = 19;
inline constexpr int32_t CINEMA_DESCRIPTOR_SIZE = CINEMA_DESCRIPTOR_WORDS * 4;
inline constexpr uint32_t CINEMA_ANCHOR_OBJECT = 0x1;
inline constexpr uint32_t CINEMA_ANCHOR_PLAYER = 0x2;    // and the players' bodies are shown
inline constexpr uint32_t CINEMA_SAVE_PLAYER = 0x8;
inline constexpr uint32_t CINEMA_NO_FOG = 0xFF00;
inline constexpr float CINEMA_DEFAULT_FIELD_OF_VIEW = 47.5f;
inline constexpr float CINEMA_WORLD_SCALE = 10.24f;       // world units per record unit
inline constexpr int32_t CINEMA_FADE_OUT_KEY = 80;
inline constexpr int32_t CINEMA_KNOT_SIZE = 36;           // x, y, z, x'', y'', z'', s, t, s''
inline constexpr int32_t CINEMA_FADE_KEY_SIZE = 20;       // r, g, b, a, time
inline constexpr int32_t CINEMA_EVENT_SIZE = 12;          // time, table selector, event index
inline constexpr int32_t CINEMA_FOV_KEY_SIZE = 8;         // field of view, time
inline constexpr float CINEMA_EVENT_DONE = -20000.0f;

// Entries of a stored and of a decoded "Cinema" record.
inline constexpr int32_t CINEMA_PATHS = 0;
inline constexpr int32_t CINEMA_FADES = 1;
inline constexpr int32_t CINEMA_EVENTS = 2;
inline constexpr int32_t CINEMA_FOVS = 3;

struct CinemaDescriptor {
    int32_t destinationLevel;         // -1 none
    int32_t eventTarget;              // matched with a level-change event's target field
    int32_t key;
    uint32_t flags;
    int32_t unread[10];
    int32_t viewDistance;             // / 10.24
    int32_t aspect;                   // letterbox aspect
    int32_t ownsMusicVolume;
    int32_t ownsMusicTrack;
    uint32_t fogColour;               // 0xFF00 none
};
static_assert(sizeof(CinemaDescriptor) == CINEMA_DESCRIPTOR_SIZE, "stored record");

using CinemaRoutine = void (*)();

struct CinemaState {
    CacheBlock* block;                // the decoded "Cinema" record, null none
    const uint8_t* data;
    CinemaRoutine endRoutine;
    CinemaRoutine spanEndRoutine;
    ObjectHeader* anchorObject;
    float clock;                      // seconds
    float previousClock;
    float startCopy;
    float firstTime;
    float endTime;
    float spanStart;
    float spanEnd;
    int32_t playing;
    int32_t held;
    int32_t begun;
    int32_t spanEnded;
    int32_t ended;
    int32_t playerRestored;
    int32_t started;
    int32_t triggered;
    int32_t startRequest;
    int32_t noLevelChange;
    int32_t fading;
    float fadeLevel;                  // 1 down to -0.5
    CinemaDescriptor descriptor;
    int32_t holdRequest;
    int32_t savePlayer;
    int32_t savedWarp;                // -1 none
    int32_t savedLevel;               // -1 none
    float savedPosition[3];
    float savedYaw;
    int32_t savedRegion;
    int32_t destinationLevel;         // -1 none
    int32_t pending;                  // -1 none
    int32_t key;                      // -1 none
    CinemaRoutine nextEndRoutine;
    CinemaRoutine nextSpanEndRoutine;
    float anchorPosition[3];
    float anchorYaw;
};

extern CinemaState g_CinemaState;
extern int32_t g_CinemaEnabled;

// ---- Starting and stopping --------------------------------------------------------------------
// Asks for the cut-scene of a key (the last descriptor with it wins) at the next tick. Returns
// the destination level it recorded; -1 when no descriptor has the key, when its flags anchor the
// camera (no destination is recorded then) or while cut-scenes are disabled.
int32_t CinemaStart(int32_t key);
// CinemaStart; the routines run when the cut-scene ends and when its camera span ends. When the
// key did not start, both run at once (end routine first).
int32_t CinemaStartWithCallbacks(int32_t key, CinemaRoutine endRoutine, CinemaRoutine spanEndRoutine);
// Keys 141..146 play once a game (the first player's seen bits); others as CinemaStart.
void CinemaStartOnce(int32_t key);
// The cut-scene whose descriptor matches a level-change event's target and level slot.
void CinemaStartForEvent(ObjectHeader* object, const LevelEvent* event);
void CinemaHoldAtEnd();
// Fades cut-scene 80 out and ends it.
void CinemaFadeOut();
void CinemaAbort();
void CinemaReset();
void CinemaEnable();
void CinemaDisable();
int32_t CinemaEnabled();
// Once per frame counter value: load, advance, begin, events, span end, end.
void CinemaTick();
// Forgets the saved player place, so that the span end restores nothing.
void CinemaForgetPlayerPlace();

// The start, hold and abort requests as they arrive (call name, key or 0): the demo logs them and
// tests of the callers watch them (null: none).
using CinemaWatcher = void (*)(const char* call, int32_t key);
void CinemaWatch(CinemaWatcher watcher);

// ---- Queries ----------------------------------------------------------------------------------
int32_t CinemaIsPlaying();
int32_t CinemaIsHeld();
int32_t CinemaIsIdle();
int32_t CinemaCameraActive();
int32_t CinemaShowsPlayerBody();
int32_t CinemaOwnsMusicTrack();
int32_t CinemaOwnsMusicVolume();
// 0xFF00 (none) and 0 (none) while nothing plays.
uint32_t CinemaFogColour();
float CinemaViewDistance();
int32_t CinemaCurrentKey();
float CinemaFieldOfView(const ViewRecord* view);
void CinemaApplyCamera(ViewRecord* view);
void CinemaDrawOverlay(ViewRecord* view);
// The text a fade marker of the messages shows while a cut-scene plays ("" none).
const char* CinemaText();

// ---- Records and paths ------------------------------------------------------------------------
// Decoding of a stored "Cinema" record. With out null it only measures. Returns the decoded
// size, or 0 with *fault set when the record is bad, or when a scratch allocation fails (*fault
// null then).
uint32_t CinemaDecodeBytes(ByteView stored, uint8_t* out, uint32_t outSize, const char** fault);
// The post-load routine of "Cinema" requests (decompressor thread).
void CinemaDecode(void* context, CacheRequestRecord* request);
// Natural cubic spline second derivatives of y over x (out zeroed first; all zeros when two
// parameters coincide).
void SplineSecondDerivatives(int32_t n, const float* y, const float* x, float* out);
// One spline {36, n, n knots of 9 floats} from n knots (3 floats each) and times; 0 when the
// scratch allocation fails.
int32_t CinemaSplineBuild(int32_t n, const float* knots, const float* times, uint8_t* out);
// Point of a spline (knots of 9 floats) at time t.
void CinemaSplineEval(float out[3], const float* knots, int32_t n, float t);
void CinemaPathPosition(float out[3], float clock);
void CinemaPathTarget(float out[3], float clock);
void CinemaFadeColourAt(float out[3], float clock);
float CinemaFadeAlphaAt(float clock);
float CinemaFieldOfViewAt(float clock);
// The total length of the camera paths of a decoded record, and its earliest and latest key times.
void CinemaRecordTimes(const uint8_t* data, float* total, float* first, float* last);
void CinemaCameraUpdate(ViewRecord* view);
// Keeps an anchored eye in front of walls: the player's body is moved from the target toward the
// eye under the cut-scene camera class; a contact becomes the eye. The frame's collidable, sorted
// and section lists and the body are given back as they were.
struct PlayerRecord;
void CinemaKeepEyeInFront(PlayerRecord* player, const float target[3], float eye[3]);
void CinemaDrawFade(ViewRecord* view);
void CinemaDrawLetterbox();
// The letterbox bar height at the clock (screen units, before truncation).
float CinemaLetterboxBar();
