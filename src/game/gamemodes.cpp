// gamemodes.cpp -- the game modes: legal and rating screens, intro and attract cut-scenes, title
// picture and menu, gameplay and load-game starts, credits, the transition and the connection.
#include "actors/particles.h"
#include "game/gamemodes.h"

#include "audio/audio.h"
#include "base/framestate.h"
#include "base/helpers.h"
#include "base/math.h"
#include "base/requests.h"
#include "base/switches.h"
#include "game/gamethread.h"
#include "input/input.h"
#include "menus/menus.h"
#include "menus/savepages.h"
#include "multiplayer/messagelog.h"
#include "multiplayer/multiplayer.h"
#include "pads/demo.h"
#include "pads/pads.h"
#include "player/player.h"
#include "player/views.h"
#include "render/displaylist.h"
#include "render/draw2d.h"
#include "render/simplebatch.h"
#include "text/text.h"
#include "world/world.h"

// Ticks left before the boot check opens its page; PakCheckUpdate counts it down by g_FrameTicks,
// and only GameModesReset sets it back to 120.
float g_BootPakCheckDelay = 120.0f;

namespace {

constexpr uint32_t WHITE = 0xFFFFFFFF;
// Music, picture, speech and level numbers, passed as they are to the audio, picture and warp
// calls.
constexpr int32_t TITLE_MUSIC = 16;
constexpr int32_t PICTURE_TITLE = 902;
constexpr int32_t PICTURE_CONNECT = 900;
constexpr int32_t CREDITS_PHRASE = 614;
constexpr int32_t ENDING_LEVEL = 1999;

// Per-mode state that lasts across mode changes; only GameModesReset puts it back to its defaults.
struct ModeState {
    int32_t legalHold = 1;            // the first legal screen ignores buttons for 15 ticks
    int32_t attractStarts = 0;
    int32_t pakPageOpened = 0;
    int32_t connectError = 0;
    CreditsState credits = {};
};

ModeState s_Modes;

// True only while a network session is open and has players; InitViewsAndPlayers then leaves those
// views and players alone.
bool NetPlayersExist() { return g_NetSessionOpen != 0 && g_Players.count > 0; }

// Any-pad tests: they read the merged latched held mask and clear it when they act on it.
bool TakeStart()
{
    if ((g_AnyPad.latchedHeld & PAD_START) == 0) {
        return false;
    }
    // The whole mask is cleared, not just Start, so the same press cannot also fire another test
    // this frame.
    g_AnyPad.latchedHeld = 0;
    return true;
}

bool TakeAnyButton()
{
    if (g_AnyPad.latchedHeld == 0) {
        return false;
    }
    g_AnyPad.latchedHeld = 0;
    return true;
}

// DrawMeters passes currentMode on, so the meters' own gameplay mode must equal this mode number.
static_assert(MODE_GAMEPLAY == METERS_GAME_MODE, "the meters show in the gameplay mode");

void EmitScissorFull()
{
    // Width and height less one, times four, in 12 bits each: a 320 x 240 screen gives x = 1276
    // and y = 956, packed as (y << 12 | x) << 8.
    const uint32_t x = static_cast<uint32_t>((g_ScreenWidth - 1) * 4) & 0xFFF;
    const uint32_t y = static_cast<uint32_t>((g_ScreenHeight - 1) * 4) & 0xFFF;
    DlEmit(0x000000ED, (y << 12 | x) << 8);
}

void EmitColourImage(const GameState* state)
{
    // Without a build slot the word is 0.
    const uint32_t word = state->buildSlot != nullptr ? state->buildSlot->colourBuffer : 0;
    DlEmit(0x000000FF, word);
}

// ---- Shared cut-scene steps ---------------------------------------------------------------
void StartCinemaMode(GameState* state, int32_t key)
{
    ViewsInit(&g_Views, 1);
    PlayersInitForMode(&g_Players, 1, 0);
    // The level argument is the bitwise complement of what CinemaStart returns for the key, as it
    // is in the credits.
    RequestLevelChange(state->world, ~CinemaStart(key), 0);
    ResetLevelProgressBits(state->world);
    ResetAutomapBits(state->world);
}

void CinemaUpdate(GameState* state, int32_t onStart, int32_t onIdle)
{
    // Start is tested first, so a press on the frame the cut-scene goes idle takes the onStart
    // path.
    if (TakeStart()) {
        RequestGameMode(state, onStart);
    } else if (CinemaIsIdle() != 0) {
        // An idle cut-scene goes through SwitchModeAtOnce, which sets brightness to 0 and enters
        // the transition mode at once.
        SwitchModeAtOnce(state, onIdle);
    }
}

void ResetPlayScales()
{
    g_ParticleTimeScale = 1.0f;
}

void InitViewsAndPlayers(int32_t count, int32_t keep)
{
    // With network players present the counts are ignored, and the session's views and players
    // stay as they are.
    if (!NetPlayersExist()) {
        ViewsInit(&g_Views, count);
        PlayersInitForMode(&g_Players, count, keep);
    }
}

// ---- Mode 0: controller-pak check at boot -------------------------------------------------
void PakCheckStart(GameState* /*state*/) { s_Modes.pakPageOpened = 0; }

void PakCheckUpdate(GameState* state)
{
    if (s_Modes.pakPageOpened == 0) {
        // While no page is open the delay counts down: at 120 ticks and 2 ticks a frame, the page
        // opens on frame 60.
        g_BootPakCheckDelay -= g_FrameTicks;
        if (g_BootPakCheckDelay <= 0.0f) {
            SelectSavePak();
            MenuOpen(&g_MenuPages, &g_BootPakCheckPage, 0, nullptr, 0);
            s_Modes.pakPageOpened = 1;
        }
        // The frame that opens the page also returns, so the legal screen can follow only on a
        // later frame, once every page is closed.
        return;
    }
    if (MenuCountOpen(&g_MenuPages) == 0) {
        RequestGameMode(state, MODE_LEGAL_SCREEN);
    }
}

void PakCheckDraw(GameState* state)
{
    // The notice is drawn only when a save pak is present; otherwise the screen is just cleared.
    if (HasSavePak() != 0) {
        DrawTextBlock(state, 1, TextPakCheckLines(), static_cast<float>(g_ScreenWidth) / 2.0f, 100.0f, 10.0f,
                      1.0f, 1.0f);
    } else {
        ClearScreen(state);
    }
}

// ---- Mode 1: legal screen -----------------------------------------------------------------
void LegalStart(GameState* state)
{
    state->endingStarted = 0;
    state->world->transitionWords[0] = 1;
    state->world->transitionWords[1] = 1;
    InitViewsAndPlayers(0, 0);
    // Views and players are set up for zero players before level 0 loads, as in the title menu.
    LoadLevel(state->world, 0, 0);
}

void LegalUpdate(GameState* state)
{
    // legalHold starts at 1, so only the first legal screen after a reset waits; playTime restarts
    // at 0 on every mode change.
    if (s_Modes.legalHold != 0) {
        if (state->playTime > 15.0f) {
            s_Modes.legalHold = 0;
        }
        return;
    }
    // Once the hold is over, any button or 90 ticks moves on.
    if (TakeAnyButton() || state->playTime > 90.0f) {
        RequestGameMode(state, MODE_INTRO_1);
    }
}

void LegalDraw(GameState* state)
{
    if (DisplayListIsOpen()) {
        DlEmit(0x000000F8, 0);
    }
    const float half = static_cast<float>(g_ScreenWidth) / 2.0f;
    // Screens 285 pixels wide or more shift the notice 12 pixels left of centre.
    const float x = g_ScreenWidth >= 285 ? half - 12.0f : half;
    DrawTextBlock(state, 1, TextLegalNotice(), x, 12.0f, 10.0f, 0.7f, 1.0f);
}

// ---- Mode 2: rating screen ----------------------------------------------------------------
void RatingUpdate(GameState* state)
{
    // Only Start, not any button, skips the rating before its 210 ticks run out.
    if (TakeStart() || state->playTime > 210.0f) {
        RequestGameMode(state, MODE_INTRO_2);
    }
}

void RatingDraw(GameState* state)
{
    DrawTextBlock(state, 1, TextRatingLines(), static_cast<float>(g_ScreenWidth) / 2.0f, 80.0f, 10.0f, 1.0f,
                  1.0f);
}

// ---- Mode 3: expansion-pak screen ---------------------------------------------------------
constexpr int32_t EXPANSION_MODEL_TYPE = 3600;
constexpr float EXPANSION_TURN_PER_TICK = 0.17453292f;   // 10 degrees
constexpr float EXPANSION_MODEL_AHEAD = 500.0f;
constexpr float EXPANSION_MODEL_BELOW = 100.0f;

// The turning model and the fixed view it is drawn into: the eye at the origin looking down -z,
// a view that holds everything. Static storage: display lists keep the addresses of their
// light sets and matrices.
ActorRecord s_ExpansionModel;
ViewRecord s_ExpansionView;

// The record is rebuilt on every start, so a second visit begins with a fresh actor.
void ExpansionStart(GameState* /*state*/)
{
    s_ExpansionModel = ActorRecord{};
    ActorInitArgs args;
    args.typeId = EXPANSION_MODEL_TYPE;
    args.position[1] = -EXPANSION_MODEL_BELOW;
    args.position[2] = -EXPANSION_MODEL_AHEAD;
    ActorInit(&s_ExpansionModel, args);
    // An actor whose model did not load is never started, and ExpansionDraw then draws only the
    // text.
    if (s_ExpansionModel.flags & ACTOR_MODEL_LOADED) ActorStart(&s_ExpansionModel);
    // A fixed view: the eye at the origin looking down -z, seeing everything.
    s_ExpansionView = ViewRecord{};
    MatIdentity(s_ExpansionView.cameraMatrix);
    for (int32_t i = 0; i < 3; ++i) {
        s_ExpansionView.box[i] = -1e9f;
        s_ExpansionView.box[3 + i] = 1e9f;
    }
    s_ExpansionView.mask = 0xFFFFFFFFu;
}

void ExpansionUpdate(GameState* state)
{
    if (TakeStart() || state->playTime > 60.0f) {
        RequestGameMode(state, MODE_INTRO_1);
    }
}

void ExpansionDraw(GameState* state)
{
    ActorRecord* model = &s_ExpansionModel;
    if (model->flags & ACTOR_MODEL_LOADED) {
        // The model plays its animation in place: the turn and the place are set after it.
        ActorAnimate(model);
        const float* eye = s_ExpansionView.eye;
        const float ahead[3] = {0.0f, 0.0f, -EXPANSION_MODEL_AHEAD};
        float forward[3];
        // With the identity camera matrix set at start, forward is (0, 0, -500), so the model sits
        // at eye plus (0, -100, -500), the place ActorInit gave it.
        MatInverseRotateVector(s_ExpansionView.cameraMatrix, ahead, forward);
        model->header.position[0] = eye[0] + forward[0];
        model->header.position[1] = eye[1] + forward[1] - EXPANSION_MODEL_BELOW;
        model->header.position[2] = eye[2] + forward[2];
        // The turn follows playTime, so it restarts with the mode: 9 ticks give 1.57 radians, a
        // quarter turn.
        model->yaw = state->playTime * EXPANSION_TURN_PER_TICK;
        WrapAngle(&model->yaw);
        ActorNewFrame(model);
        ActorUpdatePose(model, nullptr);
        ActorDraw(model, &s_ExpansionView);
        FlushSimpBatches();
    }
    // DrawTextBlock reads lines up to a null, so the array ends with one.
    const char* lines[2] = {TextExpansionFound(), nullptr};
    DrawTextBlock(state, 1, lines, static_cast<float>(g_ScreenWidth) / 2.0f, 180.0f, 10.0f, 1.0f, 1.0f);
}

// ---- Modes 4, 5, 9-12: cut-scenes ---------------------------------------------------------
void Intro1Start(GameState* state) { StartCinemaMode(state, 100); }
// Both ways out of an intro lead to the same mode, so the chain runs intro 1, intro 2, then the
// title picture.
void Intro1Update(GameState* state) { CinemaUpdate(state, MODE_INTRO_2, MODE_INTRO_2); }
void Intro2Start(GameState* state) { StartCinemaMode(state, 90); }
void Intro2Update(GameState* state) { CinemaUpdate(state, MODE_TITLE_PICTURE, MODE_TITLE_PICTURE); }

void AttractAStart(GameState* state)
{
    s_Modes.attractStarts += 1;
    StartCinemaMode(state, 111);
}

void AttractAUpdate(GameState* state)
{
    // In benchmark runs this attract scene always leads into gameplay; otherwise Start opens the
    // title menu and the scene's end returns to the title picture.
    if (g_CommandLine.benchmark != 0) {
        CinemaUpdate(state, MODE_GAMEPLAY, MODE_GAMEPLAY);
    } else {
        CinemaUpdate(state, MODE_TITLE_MENU, MODE_TITLE_PICTURE);
    }
}

void AttractBStart(GameState* state) { StartCinemaMode(state, 111); }

void AttractBUpdate(GameState* state)
{
    // The attract demo is armed on every frame, before the cut-scene can end into gameplay.
    ArmAttractDemo();
    CinemaUpdate(state, MODE_TITLE_MENU, MODE_GAMEPLAY);
}

void LoadedCinemaStart(GameState* state) { StartCinemaMode(state, 111); }
void LoadedCinemaUpdate(GameState* state) { CinemaUpdate(state, MODE_GAMEPLAY_CINEMA, MODE_GAMEPLAY_CINEMA); }

void GameplayCinemaStart(GameState* state)
{
    RestoreDemoSettings();
    StartCinemaMode(state, 141);
}

void GameplayCinemaUpdate(GameState* state) { CinemaUpdate(state, MODE_GAMEPLAY, MODE_GAMEPLAY); }

// ---- Mode 7: title picture ----------------------------------------------------------------
void TitlePictureStart(GameState* /*state*/) { MusicPlay(TITLE_MUSIC); }

void TitlePictureUpdate(GameState* state)
{
    ArmAttractDemo();
    // A button comes first; otherwise, after 105 ticks with no press, the attract play starts.
    if (TakeAnyButton()) {
        RequestGameMode(state, MODE_TITLE_MENU);
    } else if (state->playTime > 105.0f) {
        RequestGameMode(state, MODE_GAMEPLAY);
    }
}

void DrawFullScreenPicture(int32_t picture)
{
    int32_t width = 0;
    int32_t height = 0;
    // A picture of unknown or zero size is skipped, which also keeps the scale divisions from
    // dividing by zero.
    if (PictureSize(picture, &width, &height) != 0 && width > 0 && height > 0) {
        // Each axis is stretched to fill the screen: a 160 x 120 picture on a 320 x 240 screen is
        // drawn at scale 2 by 2.
        DrawPicture(picture, 0.0f, 0.0f, static_cast<float>(g_ScreenWidth) / static_cast<float>(width),
                    static_cast<float>(g_ScreenHeight) / static_cast<float>(height), 255);
    }
}

void TitlePictureDraw(GameState* state)
{
    ClearScreen(state);
    DrawFullScreenPicture(PICTURE_TITLE);
}

// ---- Mode 8: title menu -------------------------------------------------------------------
void TitleMenuStart(GameState* state)
{
    RestoreDemoSettings();
    InitViewsAndPlayers(0, 0);
    MusicPlay(TITLE_MUSIC);
    LoadLevel(state->world, 0, 0);
    // The menu reads the merged any-pad state, the same state TakeAnyButton clears.
    MenuOpen(&g_MenuPages, g_TitleMenuPage, 0, &g_AnyPad, 0);
}

void TitleMenuUpdate(GameState* state)
{
    if (TakeAnyButton()) {
        // Each press restarts the idle clock, so the 450 ticks count from the last press.
        state->playTime = 0.0f;
    }
    if (state->playTime > 450.0f) {
        // The title picture steps no menus: a page left open would come back in the attract play
        // and pause it.
        MenuCloseAll(&g_MenuPages);
        RequestGameMode(state, MODE_TITLE_PICTURE);
    }
}

// ---- Mode 14: load game -------------------------------------------------------------------
void LoadGameStart(GameState* state)
{
    // Unlike GameplayStart, it sets up no views or players, keeps persistent state and requests
    // state->levelArgument whether or not a network session is open.
    state->endingStarted = 0;
    g_SecondFrameCounter = 0;
    GatherControllers(state);
    CollisionInitClasses();
    ResetPlayScales();
    AutomapInitBuffers(state->automap);
    RequestLevelChange(state->world, state->levelArgument, 0);
    g_NewGameRequested = 0;
    // currentMode is set directly, so GameplayStart does not run; mode 13's update does nothing,
    // and its draw is the same DrawGameplayFrame.
    state->currentMode = MODE_GAMEPLAY;
}

// ---- Modes 16 and 17: credits -------------------------------------------------------------
void CreditsStartCommon(GameState* state)
{
    CreditsState& c = s_Modes.credits;
    c = CreditsState{};
    // Scrolling begins with the first line at the screen's bottom edge.
    c.scroll = static_cast<float>(g_ScreenHeight);
    c.firstLine = 0;
    c.scrolling = 1;
    c.endFlag = 0;
    PlayerRecord* first = PlayersFirst(&g_Players);
    // When the first player has reached the end of the game, the credits run over cut-scene 130
    // without clearing progress and lead to the ending level; otherwise views and players are
    // rebuilt for one and the progress and automap bits are cleared.
    if (first != nullptr && PlayerEndOfGame(first) != 0) {
        c.endingMode = 1;
        RequestLevelChange(state->world, ~CinemaStart(130), 0);
        return;
    }
    c.endingMode = 0;
    ViewsInit(&g_Views, 1);
    PlayersInitForMode(&g_Players, 1, 0);
    RequestLevelChange(state->world, ~CinemaStart(130), 0);
    ResetLevelProgressBits(state->world);
    ResetAutomapBits(state->world);
}

void CreditsStart(GameState* state) { CreditsStartCommon(state); }

void CreditsWarpStart(GameState* state)
{
    CreditsStartCommon(state);
    // The warp variant never leads to the ending level; endFlag makes it end at the legal screen.
    s_Modes.credits.endingMode = 0;
    s_Modes.credits.endFlag = 1;
}

void CreditsUpdate(GameState* state)
{
    CreditsState& c = s_Modes.credits;
    // Without endFlag, Start only cuts the scroll short: CreditsDraw then counts down the 15-tick
    // wait and decides what follows.
    if (c.endFlag == 0) {
        if (c.finished == 0 && TakeStart()) {
            c.finished = 1;
            c.wait = 15.0f;
        }
        return;
    }
    // With endFlag set, Start, or the end of the cut-scene once the credits have finished, returns
    // to the legal screen.
    if (TakeStart()) {
        RequestGameMode(state, MODE_LEGAL_SCREEN);
    } else if (c.finished != 0 && CinemaIsIdle() != 0) {
        SwitchModeAtOnce(state, MODE_LEGAL_SCREEN);
    }
}

void CreditsDraw(GameState* state)
{
    DrawGameplayFrame(state);
    CreditsState& c = s_Modes.credits;
    const float width = static_cast<float>(g_ScreenWidth);
    const float height = static_cast<float>(g_ScreenHeight);
    // Line spacing is the height divided by 22.2, which is 10 pixels on a 222-row screen.
    const float lineHeight = 0.045045f * height;
    const char* const* lines = TextCreditsLines();

    float y = c.scroll;
    // Drawing stops at the list's null or below the bottom edge; lines above the top are not drawn
    // but still advance y.
    for (int32_t i = c.firstLine; lines[i] != nullptr && y < height; ++i) {
        if (y >= 0.0f) {
            // Lines near the top edge dim: y, clamped to 0..16, times 16 and capped at 255; y = 8
            // gives grey 128, and y of 16 or more gives full white.
            const float fade = (y < 0.0f ? 0.0f : (y > 16.0f ? 16.0f : y)) * 16.0f;
            const uint32_t grey = fade > 255.0f ? 255u : static_cast<uint32_t>(fade);
            // The grey goes in the three low bytes, with 0xFF in the top byte.
            const uint32_t colour = grey | grey << 8 | grey << 16 | 0xFF000000u;
            // x is 14/284 of the width, and the text scales follow the width and height.
            DrawTextLine(FONT_SMALL, lines[i], width * 14.0f / 284.0f, y, 0.0028169f * width,
                         0.0045045f * height, colour);
        }
        y += lineHeight;
    }

    if (c.finished == 0) {
        // The scroll moves per drawn frame, not per tick: one pixel on screens of 223 rows or
        // more, half a pixel otherwise.
        c.scroll -= g_ScreenHeight >= 223 ? 1.0f : 0.5f;
        // The first line has left the top: the next one takes its place.
        if (c.scroll <= -lineHeight) {
            c.scroll += lineHeight;
            // firstLine never moves past the list's null, so lines[firstLine] can always be read.
            if (lines[c.firstLine] != nullptr) {
                c.firstLine += 1;
            }
        }
        // Once the last line has scrolled off, the phrase plays and 67.5 ticks pass before the
        // credits end.
        if (lines[c.firstLine] == nullptr) {
            c.finished = 1;
            SpeechPlay(CREDITS_PHRASE);
            c.wait = 67.5f;
        }
        return;
    }
    c.wait -= g_FrameTicks;
    if (c.wait > 0.0f) {
        return;
    }
    if (c.endFlag != 0) {
        RequestGameMode(state, MODE_LEGAL_SCREEN);
    } else if (c.endingMode == 1) {
        uint8_t record[20];
        // PickWarpDests fills record and returns a count; when it finds none, level 0 is loaded
        // instead of ENDING_LEVEL.
        state->levelArgument = PickWarpDests(state->world, ENDING_LEVEL, -1, record, 1) > 0 ? ENDING_LEVEL : 0;
        RequestGameMode(state, MODE_LOAD_GAME);
    }
}

// ---- The table ----------------------------------------------------------------------------
} // namespace

// Indexed by mode number, each row gives that mode's start, update and draw routines; rows 6 and
// 15 do nothing.
GameModeEntry g_GameModeTable[GAME_MODES] = {
    {PakCheckStart, PakCheckUpdate, PakCheckDraw},
    {LegalStart, LegalUpdate, LegalDraw},
    {NoOperation, RatingUpdate, RatingDraw},
    {ExpansionStart, ExpansionUpdate, ExpansionDraw},
    {Intro1Start, Intro1Update, DrawGameplayFrame},
    {Intro2Start, Intro2Update, DrawGameplayFrame},
    {NoOperation, NoOperation, NoOperation},
    {TitlePictureStart, TitlePictureUpdate, TitlePictureDraw},
    {TitleMenuStart, TitleMenuUpdate, DrawGameplayFrame},
    {AttractAStart, AttractAUpdate, DrawGameplayFrame},
    {AttractBStart, AttractBUpdate, DrawGameplayFrame},
    {LoadedCinemaStart, LoadedCinemaUpdate, DrawGameplayFrame},
    {GameplayCinemaStart, GameplayCinemaUpdate, DrawGameplayFrame},
    {GameplayStart, NoOperation, DrawGameplayFrame},
    {LoadGameStart, NoOperation, DrawGameplayFrame},
    {NoOperation, NoOperation, NoOperation},
    {CreditsStart, CreditsUpdate, CreditsDraw},
    {CreditsWarpStart, CreditsUpdate, CreditsDraw},
    {ModeTransitionStart, ModeTransition, NoOperation},
    {NoOperation, NetworkConnectUpdate, NetworkConnectDraw},
};

void NoOperation(GameState* /*state*/) {}

const ActorRecord* ExpansionModel()
{
    return &s_ExpansionModel;
}

const GameModeEntry& GameModeRow(int32_t mode)
{
    static const GameModeEntry empty = {NoOperation, NoOperation, NoOperation};
    // Modes outside the table get the empty row, so ModeTransition can call start for any number.
    return mode >= 0 && mode < GAME_MODES ? g_GameModeTable[mode] : empty;
}

void GameModesReset()
{
    // This resets the legal hold, the pak page, the connect error, the attract count, the credits
    // and the boot delay.
    s_Modes = ModeState{};
    g_BootPakCheckDelay = 120.0f;
}

const CreditsState& GetCreditsState() { return s_Modes.credits; }
int32_t NetConnectErrorShown() { return s_Modes.connectError != 0 || NetEscapeAllowed() != 0 ? 1 : 0; }

void SwitchModeAtOnce(GameState* state, int32_t next)
{
    state->brightness = 0.0f;
    state->fadeState = 1;
    // previousMode records the mode being left, which GameplayStart and ModeTransition read; the
    // update of the transition mode, ModeTransition, then enters next.
    state->previousMode = state->currentMode;
    state->currentMode = MODE_TRANSITION;
    state->nextMode = next;
}

// ---- Mode 18: transition ------------------------------------------------------------------
void ModeTransitionStart(GameState* /*state*/) {}

void ModeTransition(GameState* state)
{
    // previous and next are read before currentMode is overwritten.
    const int32_t previous = state->previousMode;
    const int32_t next = state->nextMode;
    state->currentMode = next;
    // Every mode's timed exits count from this zero.
    state->playTime = 0.0f;
    CinemaAbort();
    SoundStopAll(-1);
    // Music carries on into the title menu, into the gameplay cut-scene, and from the title menu
    // into play; every other switch stops it.
    const bool titleIntoPlay = previous == MODE_TITLE_MENU && next == MODE_GAMEPLAY;
    if (!(next == MODE_TITLE_MENU || next == MODE_GAMEPLAY_CINEMA || titleIntoPlay)) {
        MusicPlay(-1);
        MusicStop();
    }
    // titleIntoPlay implies that next is gameplay, so demo settings are restored for every mode
    // except gameplay.
    if (!titleIntoPlay && next != MODE_GAMEPLAY) {
        RestoreDemoSettings();
    }
    PadSetRumbleAll(0);
    // start runs last, after cut-scene, sound and rumble have been stopped, so it can begin its
    // own.
    GameModeRow(next).start(state);
}

// ---- Mode 13: gameplay --------------------------------------------------------------------
void GameplayStart(GameState* state)
{
    state->endingStarted = 0;
    g_SecondFrameCounter = 0;
    GatherControllers(state);
    NextDemo();

    int32_t keep = 1;
    // After a cut-scene or a warp, players are rebuilt rather than kept; a warp clears its flag
    // and keeps levelArgument, while a cut-scene before this mode sets level 1000.
    if (state->previousMode == MODE_LOADED_CINEMA || state->previousMode == MODE_GAMEPLAY_CINEMA ||
        state->warpFlag != 0) {
        keep = 0;
        if (state->warpFlag != 0) {
            state->warpFlag = 0;
        } else {
            state->levelArgument = 1000;
        }
    }
    // A pending console restore (none is ever armed here) names the level to start.
    if (GetPendingRestore() != nullptr) {
        state->levelArgument = GetPendingRestoreLevel();
    }
    InitViewsAndPlayers(state->settings.localPlayerCount, keep);
    CollisionInitClasses();
    ResetPlayScales();
    AutomapInitBuffers(state->automap);
    // In a network session the level is neither reset nor requested here.
    if (g_NetSessionOpen == 0) {
        ResetPersistentState(state->world);
        RequestLevelChange(state->world, state->levelArgument, 0);
        g_NewGameRequested = 0;
    }
}

// ---- Mode 19: network connection ----------------------------------------------------------
void NetworkConnectUpdate(GameState* state)
{
    // Nothing runs while fadeState is not 0.
    if (state->fadeState != 0) {
        return;
    }
    // A connect step that returns 0 ends the session and records the error.
    if (g_NetConnectStep != 0 && NetConnectStep() == 0) {
        g_NetSessionOpen = 0;
        g_NetConnectStep = 0;
        s_Modes.connectError = 1;
        MessageLogPrint("Connection error. Press ESC to continue.");
    }
    // An open session with no step pending and no join under way goes into play at once.
    if (g_NetSessionOpen != 0 && g_NetConnectStep == 0 && g_NetJoining == 0) {
        MessageLogReset(112, 60.0f);
        SwitchModeAtOnce(state, MODE_GAMEPLAY);
    }
    // ESC quits only once the error is shown or escape is allowed.
    if (NetConnectErrorShown() != 0) {
        PollInput();
        if (InputEscReported() != 0) {
            RequestQuit();
        }
    }
}

void NetworkConnectDraw(GameState* state)
{
    EmitScissorFull();
    EmitColourImage(state);
    DrawFullScreenPicture(PICTURE_CONNECT);
    DrawMessageOverlay(10);
}

// ---- Shared drawing -----------------------------------------------------------------------
void ClearScreen(GameState* state)
{
    EmitScissorFull();
    EmitColourImage(state);
    DlEmit(0x021400BA, 0x00300000);   // cycle type: fill
    DlEmit(0x000000F7, 0x00010001);
    // Unlike the scissor words, the full width and height are used, in 10 bits each: 320 x 240
    // packs as (240 << 12 | 320) << 8 with 0xF6 in the low byte.
    const uint32_t x1 = static_cast<uint32_t>(g_ScreenWidth) & 0x3FF;
    const uint32_t y1 = static_cast<uint32_t>(g_ScreenHeight) & 0x3FF;
    DlEmit(((y1 << 12 | x1) << 8) | 0xF6, 0);
    ForgetRenderState();
}

void DrawTextBlock(GameState* state, int32_t clear, const char* const* lines, float x, float y,
                   float lineHeight, float scaleX, float scaleY)
{
    if (clear != 0) {
        ClearScreen(state);
    }
    if (lines == nullptr) {
        return;
    }
    const float width = static_cast<float>(g_ScreenWidth);
    const float height = static_cast<float>(g_ScreenHeight);
    // Screens under 223 rows get 0.85 instead of 0.8 horizontal narrowing.
    const float narrow = g_ScreenHeight >= 223 ? 0.8f : 0.85f;
    // 0.0035211267 is 1/284 and 0.0045045046 is 1/222, so on a 284 x 222 screen, scales of 1 give
    // 0.8 by 0.95.
    const float textScaleX = width * scaleX * 0.0035211267f * narrow;
    const float textScaleY = height * scaleY * 0.0045045046f * 0.95f;
    // y is given in rows of a 222-row screen: y = 100 on a 240-row screen draws at 108.1.
    float lineY = y * height / 222.0f;
    for (int32_t i = 0; lines[i] != nullptr; ++i) {
        const float lineWidth = TextLineWidth(FONT_MEDIUM, lines[i], textScaleX);
        // Each line is centred on x by its measured width.
        DrawTextLine(FONT_MEDIUM, lines[i], x - lineWidth / 2.0f, lineY, textScaleX, textScaleY, WHITE);
        // lineHeight is multiplied by textScaleY, so the spacing grows with the text.
        lineY += lineHeight * textScaleY;
    }
}

void DrawGameplayFrame(GameState* state)
{
    AutomapUpdate(state->automap);
    WorldTick(state->world);
    // The world's tick draws the views of a running level; without one the views still draw
    // their effects, messages and menus.
    if (state->world == nullptr || state->world->stage != STAGE_RUNNING) {
        // The views fall back to g_Views when the state has none.
        ViewsDraw(state->views != nullptr ? state->views : &g_Views, nullptr);
    }
    DrawMeters(state);
    NetDrawOverlay();
    // The fade overlay is skipped while the automap is visible.
    if (AutomapIsVisible(state->automap) == 0) {
        DrawFadeOverlay(state);
    }
}

void DrawMeters(GameState* state)
{
    // The meters get the current mode and the opacity from the settings.
    DrawMeters(&g_Draw2D.meters, state->currentMode, state->settings.opacity);
}
