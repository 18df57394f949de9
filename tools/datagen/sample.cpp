// sample.cpp -- the sample data tree: one writer per file, in a table.
#include "datagen/sample.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "datagen/attributes.h"
#include "datagen/cartridge.h"
#include "datagen/console_files.h"
#include "datagen/driver_textures.h"
#include "datagen/fonts.h"
#include "datagen/geometry_writer.h"
#include "datagen/input_files.h"
#include "datagen/launcher_files.h"
#include "datagen/level_writer.h"
#include "datagen/light_writer.h"
#include "datagen/net_files.h"
#include "datagen/sample_arenas.h"
#include "datagen/sample_models.h"
#include "datagen/mesh_builder.h"
#include "datagen/sample_sound.h"
#include "datagen/sound_writers.h"
#include "datagen/tables.h"
#include "datagen/textures.h"

namespace datagen {

namespace {

Bytes SampleMenuFile()
{
    return BuildMenuFile(SampleMenuFileSpec());
}

FontSpec SampleSmallFont() { return LetterFontSpec("Small", "fontsmall.bmp", "fontsmallmask.bmp"); }
FontSpec SampleLargeFont() { return LetterFontSpec("Large", "fontlarge.bmp", "fontlargemask.bmp"); }

Bytes SampleFontFile()
{
    return BuildFontFile({SampleSmallFont(), SampleLargeFont()});
}

Bytes SmallSheet() { return BuildLetterSheet(SampleSmallFont(), false); }
Bytes SmallMask() { return BuildLetterSheet(SampleSmallFont(), true); }
Bytes LargeSheet() { return BuildLetterSheet(SampleLargeFont(), false); }
Bytes LargeMask() { return BuildLetterSheet(SampleLargeFont(), true); }
template <int32_t WinId, bool Lit>
Bytes SetupButton() { return BuildSampleSetupButton(WinId, Lit); }
// Launcher bitmap (121: black shows the button face), page background (140), button picture
// (141) and the start-up picture (134); the arena weapons list's row pictures (122 chosen, 123
// not chosen).
// The dialogs' backdrop: the button face of the sample menu file (0x202020) throughout, so every
// dialog lies on one even face (a smaller picture would stand out as a square in its corner, and
// black would show a shade darker than the face behind the dialogs' labels).
Bytes LauncherBitmap()
{
    constexpr int32_t WIDTH = 640, HEIGHT = 480;
    return BuildBmp(WIDTH, HEIGHT, 1, std::vector<uint32_t>(WIDTH * HEIGHT, 0), false, {0x202020, 0x202020});
}
Bytes PageBackground() { return BuildFramedPicture(160, 120, 0x101840, 0x4060C0); }
Bytes ButtonPicture() { return BuildFramedPicture(40, 20, 0x206020, 0xC0E0C0); }
Bytes SplashPicture() { return BuildFramedPicture(80, 60, 0x602020, 0xE0C0C0); }
Bytes ChosenPicture() { return BuildChoicePicture(true); }
Bytes SwitchOnPicture() { return BuildSampleSwitch(true); }
Bytes SwitchOffPicture() { return BuildSampleSwitch(false); }
Bytes NotChosenPicture() { return BuildChoicePicture(false); }

// The Audio dialog's speech test sound: a short tone.
Bytes SpeechTestSound()
{
    return BuildWaveFile(RiffEntry(ToneSamples(330.0, 250, 11025, 6000), 11025));
}

// One multiplayer level set of each kind, for Host a Game.
Bytes VullMatchLevels() { return BuildNamedLevelSet({"Courtyard", "Catacombs", "Sky Temple", "Sunken Gate"}); }
Bytes ArenaLevels() { return BuildNamedLevelSet({"The Pit", "Bone Ring"}); }
Bytes CtfLevels() { return BuildNamedLevelSet({"Twin Forts", "Red Canyon", "Ice Bridge"}); }

Bytes SamplePadDefinition()
{
    return BuildJdfFile(UlmarTestPadSpec());
}

Bytes SampleKeyboardDefaults() { return BuildKeyboardDefaultsFile(StandardKeyboardDefaults()); }
Bytes SampleMouseDefaults() { return BuildMouseDefaultsFile({}); }

Bytes Effects11c() { return SampleEffectsBank(11025, true); }
Bytes Effects11k() { return SampleEffectsBank(11025, false); }
Bytes Effects22c() { return SampleEffectsBank(22050, true); }

int32_t ReadI32(const Bytes& bytes, size_t at)
{
    int32_t v = 0;
    if (at + 4 <= bytes.size()) std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

// The root table again with one entry replaced: entries are offset tables or plain records
// whose offsets count from their own first byte, so they move as they are.
Bytes ReplaceRootEntry(const Bytes& image, int32_t entry, const OffsetTableWriter& replacement)
{
    const int32_t count = ReadI32(image, 0);
    OffsetTableWriter root;
    for (int32_t i = 0; i < count; ++i) {
        if (i == entry) {
            root.Add(replacement);
            continue;
        }
        const size_t first = static_cast<size_t>(ReadI32(image, 4 + 4 * static_cast<size_t>(i)));
        const size_t end = static_cast<size_t>(ReadI32(image, 8 + 4 * static_cast<size_t>(i)));
        root.Add(std::span<const uint8_t>(image.data() + first, end - first));
    }
    return root.Build();
}

// Pad buttons and the gaps between presses, in submitted frames: a tap is held for two frames; a
// page takes a few frames to fade in and grow before it takes a confirm.
constexpr uint16_t PAD_A = 0x8000;
constexpr uint16_t PAD_START = 0x1000;
constexpr uint16_t PAD_UP = 0x0800;
constexpr uint16_t PAD_DOWN = 0x0400;
constexpr uint16_t PAD_LEFT = 0x0200;
constexpr uint16_t PAD_RIGHT = 0x0100;
constexpr int32_t STEP_GAP = 12;
// A frame's game time at 30 frames a second (the headless drivers' 33 ms, plus the one the frame
// loop adds), for walks timed in game time.
constexpr int32_t FRAME_GAME_MS = 34;
constexpr int32_t PAGE_GAP = 30;
constexpr int32_t TAP_HOLD = 2;
constexpr uint8_t CONSOLE_KEY = 0x29;   // bound to the console function by default
constexpr uint8_t RETURN_KEY = 0x1C;
// Frames from the "start game" confirm until the level plays.
constexpr int32_t LEVEL_START_GAP = 50;
// The map button in play (L), and the frames the map stays open after its press.
constexpr uint16_t PAD_MAP = 0x0020;
constexpr int32_t MAP_OPEN_GAP = 40;

// Walks the menus with timed taps of pad 0, written as pad-script lines.
class MenuWalker {
public:
    MenuWalker() { AttachSampleTestPad(script_); }
    // With gameClock the lines are timed in game time, each frame counted as the FRAME_GAME_MS a
    // frame lasts at 30 frames a second, so the walk keeps its pace at any frame rate.
    explicit MenuWalker(bool gameClock) : gameClock_(gameClock)
    {
        AttachSampleTestPad(script_);
        if (gameClock_) script_.GameClock();
    }

    // A tap at the current frame, then the gap.
    MenuWalker& Tap(uint16_t buttons, int32_t gap = STEP_GAP, int32_t times = 1)
    {
        for (int32_t i = 0; i < times; ++i) {
            script_.Pad(At(frame_), buttons, 0, 0).Pad(At(frame_ + TAP_HOLD), 0, 0, 0);
            frame_ += gap;
        }
        return *this;
    }
    // Nothing for a number of frames.
    MenuWalker& Wait(int32_t frames)
    {
        frame_ += frames;
        return *this;
    }
    // The console key, then each line typed and entered with Return.
    MenuWalker& Console(std::initializer_list<const char*> lines)
    {
        script_.Key(At(frame_), CONSOLE_KEY, true).Key(At(frame_ + TAP_HOLD), CONSOLE_KEY, false);
        frame_ += STEP_GAP;
        for (const char* line : lines) {
            script_.Type(At(frame_), line);
            script_.Key(At(frame_ + TAP_HOLD), RETURN_KEY, true).Key(At(frame_ + 2 * TAP_HOLD), RETURN_KEY, false);
            frame_ += STEP_GAP;
        }
        return *this;
    }
    // A keyboard key tapped (held for two frames), then the gap.
    MenuWalker& Key(uint8_t scanCode, int32_t gap = STEP_GAP)
    {
        script_.Key(At(frame_), scanCode, true).Key(At(frame_ + TAP_HOLD), scanCode, false);
        frame_ += gap;
        return *this;
    }
    // The pad's stick held over for a number of frames, then let go.
    MenuWalker& Stick(int32_t x, int32_t y, int32_t frames)
    {
        script_.Pad(At(frame_), 0, x, y).Pad(At(frame_ + frames), 0, 0, 0);
        frame_ += frames;
        return *this;
    }
    // Pad buttons held for a number of frames, then released.
    MenuWalker& Hold(uint16_t buttons, int32_t frames)
    {
        script_.Pad(At(frame_), buttons, 0, 0).Pad(At(frame_ + frames), 0, 0, 0);
        frame_ += frames;
        return *this;
    }
    MenuWalker& Note(const char* text)
    {
        script_.Comment(text);
        return *this;
    }
    std::string Text() const { return script_.Text(); }

private:
    int32_t At(int32_t frame) const { return gameClock_ ? frame * FRAME_GAME_MS : frame; }

    bool gameClock_ = false;
    PadScriptWriter script_;
    int32_t frame_ = DEMO_RETURN_FRAME;
};

// Frames from the legal screen's tap until the title picture shows: the two intro cut-scenes
// (3.5 s each, at the headless drivers' frame time) play through.
constexpr int32_t INTRO_GAP = 270;

// Legal screen, the two intro flights, the title picture, then the title menu on "start game":
// options, difficulty right to hard, back; enter cheat, the code "beefcage" typed on the first
// row of letters, back; cheats, back.
MenuWalker MenuWalk()
{
    MenuWalker s;
    s.Note("legal screen, the intro flights").Tap(PAD_START, INTRO_GAP);
    s.Note("title picture").Tap(PAD_START, 60);
    s.Note("title menu: options").Tap(PAD_DOWN, STEP_GAP, 3).Tap(PAD_A, PAGE_GAP);
    s.Note("difficulty: normal -> hard, go back").Tap(PAD_RIGHT).Tap(PAD_UP).Tap(PAD_A, PAGE_GAP);
    s.Note("enter cheat").Tap(PAD_DOWN).Tap(PAD_A, PAGE_GAP);
    s.Note("type beefcage").Tap(PAD_DOWN).Tap(PAD_RIGHT).Tap(PAD_A);
    s.Tap(PAD_RIGHT, STEP_GAP, 3).Tap(PAD_A).Tap(PAD_A);
    s.Tap(PAD_RIGHT).Tap(PAD_A);
    s.Tap(PAD_LEFT, STEP_GAP, 3).Tap(PAD_A);
    s.Tap(PAD_LEFT, STEP_GAP, 2).Tap(PAD_A);
    s.Tap(PAD_LEFT).Tap(PAD_A);
    s.Tap(PAD_LEFT, STEP_GAP, 2).Tap(PAD_A);
    s.Note("enter, go back").Tap(PAD_DOWN, STEP_GAP, 3).Tap(PAD_RIGHT, STEP_GAP, 2).Tap(PAD_A, PAGE_GAP);
    s.Tap(PAD_DOWN).Tap(PAD_A, PAGE_GAP);
    s.Note("cheats, go back").Tap(PAD_DOWN, STEP_GAP, 2).Tap(PAD_A, PAGE_GAP * 2).Tap(PAD_A, PAGE_GAP);
    return s;
}

// The animated models' skeleton: a root, a body above it and a head on the body (kind 1).
std::vector<BoneSpec> SampleBones()
{
    std::vector<BoneSpec> bones = BoneChain(3);
    bones[2].flags = 1;
    return bones;
}

// The creatures' idle (index 0, key 100): two seconds of pacing 24 units forward along the model's
// x axis and back, so the root's travel over a loop sums to zero, the body swaying as it goes, with
// a footstep (event 29, sound 925 on surface 0) at each turn.
Bytes SampleCreatureIdle()
{
    constexpr int32_t keys = 30;
    std::vector<std::array<float, 3>> root;
    std::vector<std::array<float, 4>> body;
    for (int32_t k = 0; k < keys; ++k) {
        const float phase = static_cast<float>(k) / static_cast<float>(keys - 1);   // 0 .. 1
        const float x = 24.0f * (phase < 0.5f ? 2.0f * phase : 2.0f - 2.0f * phase);
        root.push_back({x, 0.0f, 0.0f});
        const float lean = 0.12f * std::sin(phase * 6.2831853f * 2.0f);
        body.push_back({std::sin(lean), 0.0f, 0.0f, std::cos(lean)});
    }
    AnimEventSpec step;
    step.id = 29;
    step.parameter1 = 925;
    AnimEventSpec back = step;
    step.key = 0;
    back.key = keys / 2;
    BoneConstantSpec above;
    above.translation = {0.0f, 0.0f, 40.0f};
    AnimationWriter w;
    w.Keys(keys).Bone(0, -1).Bone(-1, 0, above).Bone(-1, -1, above);
    w.Header(4, 0xFFFF, 1, 1, 15.0f).Event(step).Event(back);
    w.Translation(root).Rotation(body).Codec(0, 12, 8, 1);
    return w.Build();
}

// The prop's loop (index 0): its top turns once round every two seconds and it clicks (event 0,
// sound 414) as each turn begins.
Bytes SamplePropLoop()
{
    constexpr int32_t keys = 31;
    std::vector<std::array<float, 4>> turn;
    for (int32_t k = 0; k < keys; ++k) {
        const float half = 3.14159265f * static_cast<float>(k) / static_cast<float>(keys - 1);
        turn.push_back({0.0f, 0.0f, std::sin(half), std::cos(half)});
    }
    AnimEventSpec click;
    click.id = 0;
    click.parameter1 = 414;
    BoneConstantSpec above;
    above.translation = {0.0f, 0.0f, 30.0f};
    AnimationWriter w;
    w.Keys(keys).Bone(-1, -1).Bone(-1, 0, above).Bone(-1, -1, above);
    w.Header(0, 0xFFFF, 0, 0, 15.0f).Event(click);
    w.Rotation(turn).Codec(1, 14);
    return w.Build();
}

Bytes SampleHelpText()
{
    return BytesOf("Ulmar 2 sample data\n"
                   "\n"
                   "START plays the sample hub.\n"
                   "SETUP: the keyboard, joystick, mouse, audio and video\n"
                   "dialogs, and key maps loaded and saved.\n"
                   "INTERNET and LAN: host or join a network game.\n"
                   "\n"
                   "In the game: the arrows walk and turn, Ctrl or the left\n"
                   "mouse button fires, Space jumps, [ and ] change weapons,\n"
                   "Return or Escape opens the menus.\n");
}

struct SampleFile {
    const char* path;   // below the tree's root
    Bytes (*build)();
};

constexpr SampleFile SAMPLE_FILES[] = {
    {"data/Ombrivale.lss", BuildSampleDataImage},
    {"ulmar2.ini", SampleSettingsIni},
    {"data/single.mnu", SampleMenuFile},
    {"data/singleItalian.mnu", SampleMenuFile},
    {"data/singleSpanish.mnu", SampleMenuFile},
    {"data/singleFrench.mnu", SampleMenuFile},
    {"data/fontbmp.bmf", SampleFontFile},
    {"res/fontsmall.bmp", SmallSheet},
    {"res/fontsmallmask.bmp", SmallMask},
    {"res/fontlarge.bmp", LargeSheet},
    {"res/fontlargemask.bmp", LargeMask},
    {"res/setup900.bmp", SetupButton<900, false>}, {"res/setup900h.bmp", SetupButton<900, true>},
    {"res/setup910.bmp", SetupButton<910, false>}, {"res/setup910h.bmp", SetupButton<910, true>},
    {"res/setup920.bmp", SetupButton<920, false>}, {"res/setup920h.bmp", SetupButton<920, true>},
    {"res/setup930.bmp", SetupButton<930, false>}, {"res/setup930h.bmp", SetupButton<930, true>},
    {"res/setup940.bmp", SetupButton<940, false>}, {"res/setup940h.bmp", SetupButton<940, true>},
    {"res/setup951.bmp", SetupButton<951, false>}, {"res/setup951h.bmp", SetupButton<951, true>},
    {"res/121.bmp", LauncherBitmap},
    {"res/140.bmp", PageBackground},
    {"res/141.bmp", ButtonPicture},
    {"res/142.bmp", BuildSamplePicture},
    {"res/switchon.bmp", SwitchOnPicture},
    {"res/switchoff.bmp", SwitchOffPicture},
    {"res/122.bmp", ChosenPicture},
    {"res/123.bmp", NotChosenPicture},
    {"res/134.bmp", SplashPicture},
    {"sounds/ClickSound.wav", BuildClickSound},
    {"sounds/becareful.wav", SpeechTestSound},
    {"data/Vull Match.lsm", VullMatchLevels},
    {"data/Arena.lsm", ArenaLevels},
    {"data/CTF.lsm", CtfLevels},
    // The network games' level set: the sample levels with their start points (Levels=0 1).
    {"data/Ombrivale.lsm", BuildSampleNetworkLevelSet},
    // The Game Manager's host configuration and the listing client's master and LAN hosts.
    {"integrated.cfg", SampleHostConfig},
    {"listing.cfg", SampleListingConfig},
    // The effect banks: 11 kHz coded, 11 kHz plain and 22 kHz coded.
    {"data/q5snd.11c", Effects11c},
    {"data/q5snd.11k", Effects11k},
    {"data/q5snd.22c", Effects22c},
    {"data/q5snd.spc", SampleProgramTable},
    {"data/q5snd.bpc", SampleSpeechRunTable},
    {"data/taunts.11k", SampleTauntBank},
    {"data/q5spch.11k", SampleSpeechBank},
    // A player's own taunt (dino's taunt 12) and the first flag-capture sound.
    {"taunts/dino0012.wav", [] { return SampleTauntFile(587.3); }},
    {"taunts/flagcapture1.wav", [] { return SampleTauntFile(784.0); }},
    // The test pad's definition and the sample run's pad script (scripts/demo.sh).
    {"data/ulmarpad.jdf", SamplePadDefinition},
    // The Keyboard and Mouse Setup dialogs' "Default Settings".
    {"data/keyboard.dft", SampleKeyboardDefaults},
    {"data/mouse.dft", SampleMouseDefaults},
    // The launcher's help (its Help link): the help viewer shows it as plain text.
    {"qman.hlp", SampleHelpText},
    {"demo-pad.txt", DemoPadScript},
    // The command file the sample run gives -CommandFile (scripts/demo.sh).
    {"demo.cfg", [] { return DemoCommandFile().Build(); }},
    {"pads/title_menu.txt", [] { return BytesOf(SampleMenuPadScript()); }},
    {"pads/exit.txt", [] { return BytesOf(SampleExitPadScript()); }},
    {"pads/briefing.txt", [] { return BytesOf(SampleBriefingPadScript()); }},
    {"pads/shot.txt", [] { return BytesOf(SampleShotPadScript()); }},
    {"pads/hunt.txt", [] { return BytesOf(SampleHuntPadScript()); }},
    {"pads/character.txt", [] { return BytesOf(SampleCharacterPadScript()); }},
};

// ---- The player's walk through the hub (built-in demo 0) ---------------------------------------
// The characters jump with factor 1 (+32), and the pool's group is a wading pool (the wading
// group flag): walking into it the player wades.
constexpr uint32_t WADING_GROUP = 0x1000000;

void AddPlayerWalkData(std::vector<IntelligenceSpec>* intelligence, MeshGroupInfo* pool)
{
    const float jump = 1.0f;
    for (IntelligenceSpec& a : *intelligence) {
        if (a.objectClass != 11 || a.params.size() < 16) continue;
        std::memcpy(a.params.data() + 12, &jump, 4);   // +32
    }
    pool->groupFlags |= WADING_GROUP;
}

// The walk's corridor: rows added south of the hub (the columns stay, so every cell of the hub
// keeps its region and group). It meets the hub only at the pool's column, where its first
// cell is the pool's wading edge: the walking player comes up the corridor from its far end,
// jumps, takes the cave door key lying on the way, wades into the pool (within reach of the
// hub's switch) and backs out again.
constexpr int32_t HUB_ROWS = 6;
constexpr int32_t WALK_ROWS = 12;
constexpr int32_t POOL_COLUMN = 2;
constexpr int32_t WALK_START_KEY = 1001;   // the walk's start: a warp destination in the hub's slot
// The hub's start instance in its north-west cell, where a new game places the player, faces
// south (+z): yaw 0 faces -z, out of the hub; turned by pi (yaw word 32767) the eye looks down the
// hub and the corridor behind it. Warp 1000 faces the same way (built-in demos 1 and 2 start there).
constexpr int32_t WALK_START_ROW = HUB_ROWS + WALK_ROWS - 2;
constexpr float WALK_START_Z = (static_cast<float>(WALK_START_ROW) + 0.5f) * SAMPLE_HUB_CELL;

// The plain cells of one room are one region group, so the map outlines the rooms (it draws
// a border only between two groups, or where a region has no neighbour) and not the cell grid.
// The cells that something acts on by their group keep a group of their own: the door (its
// event opens the group), the two pools, the hazard pit, the four cells of the damaging pool,
// the lift's cell (the lift raises its group's floor; the message's region event is keyed by
// it) and the ledge. A room's group is its first plain cell's, whose record equals the others'.
void ShareRoomGroups(MeshSpec* mesh)
{
    const int32_t columns = mesh->columns;
    auto cell = [columns](int32_t column, int32_t row) { return row * columns + column; };
    const int32_t own[] = {cell(6, 3), cell(POOL_COLUMN, HUB_ROWS - 1), cell(4, 0), cell(2, 1), cell(3, 1),
                           cell(0, 2), cell(1, 2), cell(0, 3), cell(1, 3), cell(POOL_COLUMN, HUB_ROWS)};
    const int32_t cells = columns * mesh->rows;
    mesh->cellGroups.resize(static_cast<size_t>(cells));
    for (int32_t c = 0; c < cells; ++c) {
        const int32_t column = c % columns, row = c / columns;
        int32_t group = row >= HUB_ROWS ? cell(0, HUB_ROWS) : column >= 6 ? cell(6, 0) : cell(0, 0);
        if (std::find(std::begin(own), std::end(own), c) != std::end(own)) group = c;
        mesh->cellGroups[static_cast<size_t>(c)] = group;
    }
}

// The hub's sky textures (16-bit, 32 x 32): soft bands of cloud, light on blue; the haze has two
// images stepped by the layer's clock.
Bytes SkyTextureSet(int32_t images, uint8_t blue)
{
    std::vector<TextureImage> list;
    for (int32_t n = 0; n < images; ++n) {
        TextureImage image;
        image.format = 2;
        image.divisor = 8;            // the layer's clock units per animation frame
        image.widthExp = -1;
        image.heightExp = -1;
        for (int32_t y = 0; y < 32; ++y) {
            for (int32_t x = 0; x < 32; ++x) {
                const float wave = std::sin((static_cast<float>(x) + 4.0f * static_cast<float>(n)) * 0.39f) +
                                   std::sin(static_cast<float>(y) * 0.2f + static_cast<float>(x) * 0.1f);
                const auto light = static_cast<uint8_t>(std::clamp(16.0f + 7.0f * wave, 0.0f, 31.0f));
                PutRgba5551(image.pixels, light, light, std::max(light, blue), true);
            }
        }
        list.push_back(image);
    }
    return BuildTextureSet(list);
}

void AddWalkCorridor(MeshSpec* mesh)
{
    const int32_t columns = mesh->columns;
    const int32_t rows = HUB_ROWS + WALK_ROWS;
    mesh->rows = rows;
    // The corner rows below the hub's last one repeat it (the ramp rises toward the east edge).
    const std::vector<int32_t> lastFloor(mesh->floor.end() - (columns + 1), mesh->floor.end());
    const std::vector<int32_t> lastCeiling(mesh->ceiling.end() - (columns + 1), mesh->ceiling.end());
    for (int32_t r = HUB_ROWS + 1; r <= rows; ++r) {
        mesh->floor.insert(mesh->floor.end(), lastFloor.begin(), lastFloor.end());
        mesh->ceiling.insert(mesh->ceiling.end(), lastCeiling.begin(), lastCeiling.end());
    }
    const MeshGroupInfo plain = mesh->groups[static_cast<size_t>((HUB_ROWS - 1) * columns)];
    const MeshGroupInfo pool = mesh->groups[static_cast<size_t>((HUB_ROWS - 1) * columns + POOL_COLUMN)];
    mesh->cellFlags.resize(static_cast<size_t>(rows * columns), 0);
    mesh->groups.resize(static_cast<size_t>(rows * columns), plain);
    const size_t edge = static_cast<size_t>(HUB_ROWS * columns + POOL_COLUMN);
    mesh->cellFlags[edge] = 0x1;   // liquid: the pool's surface, shallow enough to wade
    mesh->groups[edge] = pool;
    // A wall between the hub and the corridor but at the pool.
    for (int32_t c = 0; c < columns; ++c) {
        if (c == POOL_COLUMN) continue;
        mesh->cutLinks.push_back({MeshRegionIndex(*mesh, c, HUB_ROWS - 1, 1), 1});
        mesh->cutLinks.push_back({MeshRegionIndex(*mesh, c, HUB_ROWS, 0), 2});
    }
}

// ---- The hub's scenery ---------------------------------------------------------------------------
// The hub and its corridor drawn at the size the player walks in: a floor of 30-unit tiles and a
// low kerb along the outer edges and between the hub and the corridor (open at the pool), low
// enough for the eye to see the hub's objects over it. One static with pre-lit vertex colours; it
// takes no part in collision (the mesh holds the walls).
struct SceneryQuad {
    float corner[4][3];   // world x, y, z
    uint8_t colour[3];
};

constexpr float HUB_WIDTH = 8 * SAMPLE_HUB_CELL;
constexpr float KERB_HEIGHT = 16.0f;
constexpr float TILE = SAMPLE_HUB_CELL;
// The wall the mesh holds between the rooms stands over the eye, so the west room ends there and
// the door shows as an opening; the one between the hub and the corridor is a rail below the eye,
// so that from the corridor the hub is seen over it, and its gap at the pool shows.
constexpr float WALL_HEIGHT = 130.0f;
constexpr float RAIL_HEIGHT = 40.0f;

void AddFloor(std::vector<SceneryQuad>* quads, float depth)
{
    for (float z = 0.0f; z < depth; z += TILE) {
        for (float x = 0.0f; x < HUB_WIDTH; x += TILE) {
            const bool dark = (static_cast<int32_t>(x / TILE) + static_cast<int32_t>(z / TILE)) % 2 != 0;
            SceneryQuad q = {{{x, 0.0f, z}, {x, 0.0f, z + TILE}, {x + TILE, 0.0f, z}, {x + TILE, 0.0f, z + TILE}},
                             {static_cast<uint8_t>(dark ? 70 : 120), static_cast<uint8_t>(dark ? 90 : 140),
                              static_cast<uint8_t>(dark ? 60 : 90)}};
            quads->push_back(q);
        }
    }
}

// A kerb from (x0, z0) to (x1, z1), in panels of at most one tile, in two shades of its colour.
void AddKerb(std::vector<SceneryQuad>* quads, float x0, float z0, float x1, float z1, const uint8_t shade[3],
             float height = KERB_HEIGHT)
{
    const float length = std::hypot(x1 - x0, z1 - z0);
    const int32_t panels = std::max(1, static_cast<int32_t>(std::ceil(length / TILE)));
    for (int32_t i = 0; i < panels; ++i) {
        const float a = static_cast<float>(i) / static_cast<float>(panels);
        const float b = static_cast<float>(i + 1) / static_cast<float>(panels);
        const float ax = x0 + (x1 - x0) * a, az = z0 + (z1 - z0) * a;
        const float bx = x0 + (x1 - x0) * b, bz = z0 + (z1 - z0) * b;
        const uint8_t k = i % 2 == 0 ? 0 : 30;
        SceneryQuad q = {{{ax, 0.0f, az}, {ax, height, az}, {bx, 0.0f, bz}, {bx, height, bz}},
                         {static_cast<uint8_t>(shade[0] - k), static_cast<uint8_t>(shade[1] - k),
                          static_cast<uint8_t>(shade[2] - k)}};
        quads->push_back(q);
    }
}

// The land round the hub, seen over its kerb: a ground of wide tiles a little below the hub's
// floor out to APRON from the hub's edges, closed by a ring of cliffs CLIFF_HEIGHT high. It takes
// no part in collision (the mesh keeps the player in the hub); it gives the eye, 83 units over the
// floor, ground and a skyline in every direction, so the view's lower half shows the level.
constexpr float APRON = 960.0f;
constexpr float APRON_TILE = 120.0f;
constexpr float APRON_DROP = -6.0f;
constexpr float CLIFF_HEIGHT = 360.0f;

void AddSurroundings(std::vector<SceneryQuad>* quads, float depth)
{
    const float x0 = -APRON, x1 = HUB_WIDTH + APRON, z0 = -APRON, z1 = depth + APRON;
    for (float z = z0; z < z1; z += APRON_TILE) {
        for (float x = x0; x < x1; x += APRON_TILE) {
            const float xe = std::min(x + APRON_TILE, x1), ze = std::min(z + APRON_TILE, z1);
            const bool dark = (static_cast<int32_t>((x - x0) / APRON_TILE) + static_cast<int32_t>((z - z0) / APRON_TILE)) % 2 != 0;
            SceneryQuad q = {{{x, APRON_DROP, z}, {x, APRON_DROP, ze}, {xe, APRON_DROP, z}, {xe, APRON_DROP, ze}},
                             {static_cast<uint8_t>(dark ? 60 : 80), static_cast<uint8_t>(dark ? 95 : 115),
                              static_cast<uint8_t>(dark ? 45 : 60)}};
            quads->push_back(q);
        }
    }
    // The cliffs: four faces, in panels of one apron tile, alternately lighter and darker.
    const float corners[5][2] = {{x0, z0}, {x1, z0}, {x1, z1}, {x0, z1}, {x0, z0}};
    for (int32_t side = 0; side < 4; ++side) {
        const float ax = corners[side][0], az = corners[side][1];
        const float bx = corners[side + 1][0], bz = corners[side + 1][1];
        const int32_t panels = std::max(1, static_cast<int32_t>(std::ceil(std::hypot(bx - ax, bz - az) / APRON_TILE)));
        for (int32_t i = 0; i < panels; ++i) {
            const float a = static_cast<float>(i) / static_cast<float>(panels);
            const float b = static_cast<float>(i + 1) / static_cast<float>(panels);
            const float px = ax + (bx - ax) * a, pz = az + (bz - az) * a;
            const float qx = ax + (bx - ax) * b, qz = az + (bz - az) * b;
            const uint8_t k = (i + side) % 2 == 0 ? 0 : 20;
            SceneryQuad q = {{{px, APRON_DROP, pz}, {px, CLIFF_HEIGHT, pz}, {qx, APRON_DROP, qz}, {qx, CLIFF_HEIGHT, qz}},
                             {static_cast<uint8_t>(130 - k), static_cast<uint8_t>(115 - k), static_cast<uint8_t>(100 - k)}};
            quads->push_back(q);
        }
    }
}

// The hub's hazards drawn where they hurt, a little over the floor: the pit of 4 points a second in
// cell (2, 1), east of the start, glowing red; built-in demo 1's damaging pool over cells (0, 2) to
// (1, 3), a sickly green. Flat with the floor in the mesh, they would hurt from nothing to be seen.
constexpr float HAZARD_LIFT = 0.5f;
constexpr int32_t EAST_ROOM_COLUMN = 6;
constexpr int32_t DOOR_ROW = 3;

void AddHazardPatch(std::vector<SceneryQuad>* quads, float x0, float z0, float x1, float z1, const uint8_t colour[3])
{
    SceneryQuad q = {{{x0, HAZARD_LIFT, z0}, {x0, HAZARD_LIFT, z1}, {x1, HAZARD_LIFT, z0}, {x1, HAZARD_LIFT, z1}},
                     {colour[0], colour[1], colour[2]}};
    quads->push_back(q);
}

std::vector<SceneryQuad> HubSceneryQuads()
{
    const float depth = SAMPLE_HUB_CELL * (HUB_ROWS + WALK_ROWS);
    const float hubDepth = SAMPLE_HUB_CELL * HUB_ROWS;
    const float cell = SAMPLE_HUB_CELL;
    const uint8_t outer[3] = {150, 130, 110}, inner[3] = {110, 120, 160}, wall[3] = {170, 150, 125};
    std::vector<SceneryQuad> quads;
    AddFloor(&quads, depth);
    AddKerb(&quads, 0.0f, 0.0f, HUB_WIDTH, 0.0f, outer);
    AddKerb(&quads, 0.0f, 0.0f, 0.0f, depth, outer);
    AddKerb(&quads, HUB_WIDTH, 0.0f, HUB_WIDTH, depth, outer);
    AddKerb(&quads, 0.0f, depth, HUB_WIDTH, depth, outer);
    AddKerb(&quads, 0.0f, hubDepth, POOL_COLUMN * cell, hubDepth, inner, RAIL_HEIGHT);
    AddKerb(&quads, (POOL_COLUMN + 1) * cell, hubDepth, HUB_WIDTH, hubDepth, inner, RAIL_HEIGHT);
    // The wall between the west room (columns 0-5) and the east room, open at the door (row 3).
    AddKerb(&quads, EAST_ROOM_COLUMN * cell, 0.0f, EAST_ROOM_COLUMN * cell, DOOR_ROW * cell, wall, WALL_HEIGHT);
    AddKerb(&quads, EAST_ROOM_COLUMN * cell, (DOOR_ROW + 1) * cell, EAST_ROOM_COLUMN * cell, hubDepth, wall, WALL_HEIGHT);
    const uint8_t pit[3] = {220, 60, 20}, pool[3] = {120, 200, 40};
    AddHazardPatch(&quads, 2 * cell, 1 * cell, 3 * cell, 2 * cell, pit);
    AddHazardPatch(&quads, 0.0f, 2 * cell, 2 * cell, 4 * cell, pool);
    AddSurroundings(&quads, depth);
    return quads;
}

// The quads as a static's geometry: model space is z up, so a world point (x, y, z) is stored
// as (x, z, y); eight quads a vertex load, each drawn from both sides (two windings). A static's
// vertex colour bytes are its normals (the level's lights shade them when the static is lit); its
// own colours are the baked colour offsets (one word a vertex: blue, green, red, in halves), so
// the tiles and the kerbs keep their colours under any light.
Bytes SceneryGeometry(const std::vector<SceneryQuad>& quads)
{
    GeometryWriter g;
    std::vector<GeometryVertex> vertices;
    Bytes offsets;
    for (const SceneryQuad& q : quads) {
        // The quad's normal in model space (world y up is model z).
        const float* a = q.corner[0];
        const float* b = q.corner[1];
        const float* c = q.corner[2];
        const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const float w[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        float n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
        const float length = std::max(1e-6f, std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]));
        if (n[1] < 0.0f) {   // floors face up
            for (float& e : n) e = -e;
        }
        const auto normal = [&](float f) { return static_cast<uint8_t>(static_cast<int8_t>(std::lround(127.0f * f / length))); };
        for (const auto& corner : q.corner) {
            GeometryVertex v;
            v.x = static_cast<int16_t>(std::lround(corner[0]));
            v.y = static_cast<int16_t>(std::lround(corner[2]));
            v.z = static_cast<int16_t>(std::lround(corner[1]));
            v.colour[0] = normal(n[0]);
            v.colour[1] = normal(n[2]);
            v.colour[2] = normal(n[1]);
            vertices.push_back(v);
            offsets.push_back(static_cast<uint8_t>(q.colour[2] / 2));
            offsets.push_back(static_cast<uint8_t>(q.colour[1] / 2));
            offsets.push_back(static_cast<uint8_t>(q.colour[0] / 2));
            offsets.push_back(0);
        }
    }
    g.AddVertexArray(vertices);
    g.SetColourOffsets(offsets);
    const int32_t part = g.AddPart();
    StoredMaterial m;
    m.flags = MODEL_UNLIT;   // pre-lit
    Bytes codes;
    for (size_t first = 0; first < quads.size(); first += 8) {
        const size_t count = std::min<size_t>(8, quads.size() - first);
        codes = Codes({codes, CodeLoad(0, static_cast<uint32_t>(4 * count))});
        for (size_t i = 0; i < count; ++i) {
            const auto v = static_cast<uint32_t>(4 * i);
            codes = Codes({codes, CodeTrianglePair(v, v + 1, v + 2, v + 1, v + 3, v + 2),
                           CodeTrianglePair(v, v + 2, v + 1, v + 1, v + 2, v + 3)});
        }
    }
    g.AddSubList(part, m, Codes({codes, CodeEnd()}));
    return g.Build();
}

// The scenery's object type (appended to the types) and its static in the given section.
void AddHubScenery(CartridgeSpec* spec, GridSectionSpec* section, uint16_t attributes)
{
    ObjectTypeSpec type;
    type.id = 604;
    type.objectIndex = StatObjectIndexWith(SceneryGeometry(HubSceneryQuads()));
    spec->objectTypes.push_back(type);
    FullStaticSpec scenery;
    scenery.typeIndex = static_cast<uint16_t>(spec->objectTypes.size() - 1);
    scenery.attributes = attributes;
    scenery.flags = 0x10;   // no collision
    scenery.boxMin[0] = scenery.boxMin[2] = -APRON;
    scenery.boxMin[1] = APRON_DROP;
    scenery.boxMax[0] = HUB_WIDTH + APRON;
    scenery.boxMax[1] = CLIFF_HEIGHT;
    scenery.boxMax[2] = SAMPLE_HUB_CELL * (HUB_ROWS + WALK_ROWS) + APRON;
    section->full.push_back(scenery);
}

// An instance whose actor the frame lists keep as a proximity trigger (instance flag 0x2): the
// switch goes on as a player comes within its reach.
InstanceRow ProximityTrigger(InstanceRow row)
{
    row.flags |= 0x2;
    return row;
}

// An instance row turned to face +z (its yaw word counts pi / 32767).
InstanceRow FacingSouth(InstanceRow row)
{
    row.yaw = 32767;
    return row;
}

// The attributes of scenery: class 0 without the collidable bit (0x2 of +20).
uint16_t AddSceneryAttributes(CartridgeSpec* spec)
{
    IntelligenceSpec scenery;
    scenery.objectClass = 0;
    scenery.flags = 0x13C;
    scenery.params.assign(64, 0);
    spec->intelligence.push_back(scenery);
    return static_cast<uint16_t>(spec->intelligence.size() - 1);
}

// The walk's start: at the corridor's far end in the pool's column, facing north (-z).
WarpDestSpec WalkStart(const MeshSpec& mesh)
{
    WarpDestSpec start;
    start.key = WALK_START_KEY;
    start.position[0] = (POOL_COLUMN + 0.5f) * SAMPLE_HUB_CELL;
    start.position[2] = WALK_START_Z;
    start.levelSlot = 0;
    start.region = static_cast<int16_t>(MeshRegionIndex(mesh, POOL_COLUMN, WALK_START_ROW, 0));
    return start;
}

// The cave door key on the walk's way, in the grid cell south-west of the hub's centre.
GridObjectSpec WalkKey(const MeshSpec& mesh)
{
    GridObjectSpec key;
    key.position[0] = (POOL_COLUMN + 0.5f) * SAMPLE_HUB_CELL;
    key.position[2] = (HUB_ROWS + 1.6f) * SAMPLE_HUB_CELL;
    key.typeIndex = 10;   // type 4020
    key.attributes = 8;
    key.persistentIndex = 11;
    key.flags = 0x10;
    key.region = static_cast<uint16_t>(MeshRegionIndex(mesh, POOL_COLUMN, 7, 0));
    return key;
}

// A creature pose held or turned over the keys: the root stays where it is (no root motion), the
// body leans about the model's x axis from one angle to another (radians, forward positive); with
// steps, a footstep (event 29, sound 925 on surface 0) at the start and the middle.
Bytes SampleCreatureLean(int32_t keys, float from, float to, bool steps = false)
{
    std::vector<std::array<float, 4>> body;
    for (int32_t k = 0; k < keys; ++k) {
        const float t = static_cast<float>(k) / static_cast<float>(keys - 1);
        const float half = 0.5f * (from + t * (to - from));
        body.push_back({std::sin(half), 0.0f, 0.0f, std::cos(half)});
    }
    BoneConstantSpec above;
    above.translation = {0.0f, 0.0f, 40.0f};
    AnimationWriter w;
    w.Keys(keys).Bone(-1, -1).Bone(-1, 0, above).Bone(-1, -1, above);
    w.Header(0, 0xFFFF, 0, 0, 15.0f);
    if (steps) {
        AnimEventSpec step;
        step.id = 29;
        step.parameter1 = 925;
        step.key = 0;
        AnimEventSpec second = step;
        second.key = keys / 2;
        w.Event(step).Event(second);
    }
    w.Rotation(body).Codec(1, 14);
    return w.Build();
}

// The creatures' run (2010): a second of leaning into it while the root travels 60 units forward
// (the model's -y axis, the way it faces), with a footstep (event 29, sound 925) at the start and
// the middle.
Bytes SampleCreatureRun()
{
    constexpr int32_t keys = 16;
    std::vector<std::array<float, 3>> root;
    std::vector<std::array<float, 4>> body;
    for (int32_t k = 0; k < keys; ++k) {
        const float phase = static_cast<float>(k) / static_cast<float>(keys - 1);
        root.push_back({0.0f, -60.0f * phase, 0.0f});   // forward: the model's -y
        const float lean = 0.5f * (0.35f + 0.05f * std::sin(phase * 6.2831853f * 2.0f));
        body.push_back({std::sin(lean), 0.0f, 0.0f, std::cos(lean)});
    }
    AnimEventSpec step;
    step.id = 29;
    step.parameter1 = 925;
    AnimEventSpec second = step;
    second.key = keys / 2;
    BoneConstantSpec above;
    above.translation = {0.0f, 0.0f, 40.0f};
    AnimationWriter w;
    w.Keys(keys).Bone(0, -1).Bone(-1, 0, above).Bone(-1, -1, above);
    w.Header(4, 0xFFFF, 1, 1, 15.0f).Event(step).Event(second);
    w.Translation(root).Rotation(body).Codec(0, 12, 8, 1);
    return w.Build();
}

// The creatures' blow (4000): a lunge forward and back whose middle carries area damage (event 3:
// 6 points within 70 units of a point 110 ahead of the body, a push of 40) and a swish (event 0,
// sound 551). A chasing creature stops about 100 units short of its target's body, so the blow
// reaches that far.
constexpr float BLOW_AHEAD = 120.0f;
constexpr float BLOW_AREA = 90.0f;

Bytes SampleCreatureBlow()
{
    constexpr int32_t keys = 14;
    std::vector<std::array<float, 4>> body;
    for (int32_t k = 0; k < keys; ++k) {
        const float t = static_cast<float>(k) / static_cast<float>(keys - 1);
        const float half = 0.5f * 0.9f * std::sin(t * 3.14159265f);
        body.push_back({std::sin(half), 0.0f, 0.0f, std::cos(half)});
    }
    AnimEventSpec hit;
    hit.id = 3;
    hit.key = keys / 2;
    hit.parameter1 = (6 * 256) << 16 | static_cast<int32_t>(BLOW_AREA / 0.04f);
    hit.offset = {0.0f, 40.0f, -BLOW_AHEAD};   // ahead of the body (the model faces -y, z up), chest high
    hit.parameter2 = 40;
    AnimEventSpec swish;
    swish.id = 0;
    swish.key = keys / 2 - 2;
    swish.parameter1 = 551;
    BoneConstantSpec above;
    above.translation = {0.0f, 0.0f, 40.0f};
    AnimationWriter w;
    w.Keys(keys).Bone(-1, -1).Bone(-1, 0, above).Bone(-1, -1, above);
    w.Header(0, 0xFFFF, 0, 0, 15.0f).Event(swish).Event(hit);
    w.Rotation(body).Codec(1, 14);
    return w.Build();
}

// The creatures' animations by key (sorted): an idle (1), the pacing loop (100), three still
// ones, a run (2010: leaning into it with root travel and footsteps), the blow (4000), a ranged
// volley (4300: leaning back), the recover (5000), the death (7000: falling over), the pick-up
// (10000: bending down and up) and the wake (11000: rising from the ground).
std::vector<int32_t> SampleCreatureKeys()
{
    return {1, 100, 200, 200, 300, 2010, 4000, 4300, 5000, 7000, 10000, 11000};
}

std::vector<Bytes> SampleCreatureAnimations()
{
    const Bytes still = StillAnimation(static_cast<int32_t>(SampleBones().size()));
    return {SampleCreatureLean(30, 0.05f, 0.05f), SampleCreatureIdle(),     still, still, still, SampleCreatureRun(),
            SampleCreatureBlow(),                 SampleCreatureLean(18, 0.0f, -0.4f), SampleCreatureLean(12, 0.3f, 0.0f),
            SampleCreatureLean(20, 0.0f, 1.45f),  SampleCreatureLean(16, 0.0f, 1.2f), SampleCreatureLean(24, 1.3f, 0.0f)};
}

}  // namespace

namespace {

// The instance trigger bits a switch fires when it goes on.
constexpr uint32_t SWITCH_ON_BITS = 0x80000;

// The animation keys of the sample's world object models, by type id.
// The throwable the second creature picks up: lying, carried and thrown.
constexpr int16_t SAMPLE_THROWABLE_ID = 1671;
const std::vector<int32_t> kThrowableModelKeys = {12000, 12010, 12020};

const std::vector<int32_t>& WorldObjectKeys(int16_t id)
{
    switch (id) {
    case 201:
    case 1691: return kPlatformModelKeys;
    case 301: return kDeviceModelKeys;
    case 401: return kSwitchModelKeys;
    case 1605: return kGeneratorModelKeys;
    case 1660: return kDestructibleModelKeys;
    case SAMPLE_THROWABLE_ID: return kThrowableModelKeys;
    default: return kTurretModelKeys;
    }
}

// ---- The hub's world objects as the player sees them ------------------------------------------
// Each world object is drawn as coloured blocks, its size independent of its collision: a base on
// the root bone and a top on the second bone, which the object's animations raise or turn (the
// switch's lever, the turret's gun). The switch's second skin repeats its blocks in the colours
// of "on".

// The turret's own unfolding animation: folded at its start, the gun risen at its end.
constexpr int32_t TURRET_UNFOLD_KEY = 12130;
const std::vector<int32_t> kHubTurretKeys = {12100, 12110, 12120, TURRET_UNFOLD_KEY};

// Where an animation puts the top (bone 2): raised by `lift` and turned about x by `angle`
// (radians), each going from its first to its second value over the keys.
struct TopMotion {
    float lift[2] = {0.0f, 0.0f};
    float angle[2] = {0.0f, 0.0f};
};

Bytes HubObjectAnimation(int32_t keys, const TopMotion& motion)
{
    std::vector<std::array<float, 3>> lift;
    std::vector<std::array<float, 4>> turn;
    for (int32_t k = 0; k < keys; ++k) {
        const float t = keys > 1 ? static_cast<float>(k) / static_cast<float>(keys - 1) : 1.0f;
        lift.push_back({0.0f, 0.0f, motion.lift[0] + t * (motion.lift[1] - motion.lift[0])});
        const float half = 0.5f * (motion.angle[0] + t * (motion.angle[1] - motion.angle[0]));
        turn.push_back({std::sin(half), 0.0f, 0.0f, std::cos(half)});
    }
    AnimationWriter w;
    w.Keys(keys).Codec(2).Bone(-1, -1).Bone(0, 0);
    w.Translation(lift).Rotation(turn);
    return w.Build();
}

// A world object's model: its keys ascending, the first (and the turret's unfolding) of 20 keys
// and the others of 2 (the timings the objects' states count on), each moving the top as `motion`
// gives for its key.
Bytes HubObjectModelIndex(const std::array<float, 6>& box, uint16_t attributes, const std::vector<int32_t>& keys,
                          const std::vector<std::vector<ModelBlock>>& skins, TopMotion (*motion)(int32_t key))
{
    std::vector<int32_t> sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    std::vector<Bytes> animations;
    for (size_t i = 0; i < sorted.size(); ++i) {
        const int32_t frames = i == 0 || sorted[i] == TURRET_UNFOLD_KEY ? 20 : 2;
        animations.push_back(HubObjectAnimation(frames, motion(sorted[i])));
    }
    return BlockModelIndex(box, attributes, sorted, BlockModelGeometry(skins), animations);
}

// The drawn models of the hub's world objects by type id (an empty index for the others).
Bytes HubObjectModel(int16_t id, const std::array<float, 6>& box, uint16_t attributes, const std::vector<int32_t>& keys)
{
    constexpr float LEVER_UP = 0.0f, LEVER_DOWN = 1.3f;
    switch (id) {
    case 401: {   // the switch: a grey post with a lever, red while off, turned down and green once on
        const ModelBlock post = {6, 6, 0, 40, {150, 150, 160}, 0};
        ModelBlock lever = {3, 3, 0, 30, {230, 40, 30}, 1};
        ModelBlock knob = {6, 6, 24, 34, {250, 80, 60}, 1};
        const std::vector<ModelBlock> off = {post, lever, knob};
        lever.colour[0] = 40, lever.colour[1] = 220, lever.colour[2] = 60;
        knob.colour[0] = 90, knob.colour[1] = 255, knob.colour[2] = 90;
        return HubObjectModelIndex(box, attributes, keys, {off, {post, lever, knob}}, [](int32_t key) {
            TopMotion m;
            m.lift[0] = m.lift[1] = 40.0f;
            m.angle[0] = m.angle[1] = key == 21020 ? LEVER_DOWN : LEVER_UP;
            return m;
        });
    }
    case 1660:    // the crate: a wooden box
        return HubObjectModelIndex(box, attributes, keys, {{{14, 14, 0, 28, {170, 110, 50}, 0},
                                                            {15, 3, 4, 24, {120, 70, 30}, 0},
                                                            {3, 15, 4, 24, {120, 70, 30}, 0}}},
                                   [](int32_t) { return TopMotion{}; });
    case 1605:    // the generator: a dark plinth with a glowing core
        return HubObjectModelIndex(box, attributes, keys, {{{14, 14, 0, 10, {70, 70, 90}, 0},
                                                            {6, 6, 0, 16, {80, 230, 230}, 1}}},
                                   [](int32_t key) {
                                       TopMotion m;
                                       m.lift[0] = m.lift[1] = key == 21210 ? 14.0f : 8.0f;
                                       return m;
                                   });
    case 1696:    // the turret: a squat base; the gun rises out of it as it unfolds
        return HubObjectModelIndex(box, attributes, kHubTurretKeys, {{{12, 12, 0, 14, {90, 95, 80}, 0},
                                                                      {6, 6, -8, 8, {200, 180, 40}, 1},
                                                                      {2, 16, -2, 2, {60, 60, 60}, 1}}},
                                   [](int32_t key) {
                                       TopMotion m;
                                       if (key == TURRET_UNFOLD_KEY) m.lift[1] = 28.0f;
                                       else if (key != 12120) m.lift[0] = m.lift[1] = 28.0f;
                                       return m;
                                   });
    case 1691:    // the lift: a blue slab with a tall post and a bright lamp, seen over the generator
        return HubObjectModelIndex(box, attributes, keys, {{{15, 15, -4, 4, {60, 110, 230}, 0},
                                                            {2, 2, 4, 48, {200, 200, 220}, 0},
                                                            {5, 5, 48, 56, {255, 240, 80}, 0}}},
                                   [](int32_t) { return TopMotion{}; });
    case 201:     // the platform: an orange slab
        return HubObjectModelIndex(box, attributes, keys, {{{20, 20, -5, 5, {240, 140, 40}, 0}}},
                                   [](int32_t) { return TopMotion{}; });
    case 301:     // the device: a violet cabinet with a lamp
        return HubObjectModelIndex(box, attributes, keys, {{{10, 8, 0, 36, {140, 70, 170}, 0},
                                                            {4, 4, 36, 44, {255, 230, 90}, 0}}},
                                   [](int32_t) { return TopMotion{}; });
    default: return {};
    }
}

// The health pickup the crate drops and the generator makes: a white box with a red cross, large
// enough to be seen from the corridor.
Bytes HealthPickupIndex()
{
    OffsetTableWriter t;
    t.AddEmpty().Add(BlockSimpleGeometry({{8, 8, 0, 16, {240, 240, 240}, 0},
                                          {9, 3, 5, 11, {230, 30, 30}, 0},
                                          {3, 9, 5, 11, {230, 30, 30}, 0}}));
    return t.Build();
}

// A field of a record by its stored offset, growing the record's parameters to hold it.
void PutField(IntelligenceSpec* a, int32_t offset, const void* value, size_t size)
{
    const size_t at = static_cast<size_t>(offset - 20);
    if (a->params.size() < at + size) a->params.resize(at + size, 0);
    std::memcpy(a->params.data() + at, value, size);
}

// A generator of "2 health" pickups (1701): `count` in all, at most `mostAlive` at once, each
// 30-45 ticks after the last was taken.
IntelligenceSpec HealthGeneratorRecord(const CartridgeSpec& spec, int16_t count, int16_t mostAlive)
{
    return TypeAttributesBuilder(3)
        .Short(GENERATOR_COUNT, count)
        .Short(GENERATOR_MOST_ALIVE, mostAlive)
        .Float(GENERATOR_WAIT_MIN, 30.0f)
        .Float(GENERATOR_WAIT_MAX, 45.0f)
        .Short(GENERATOR_TYPE, TypeIndexOf(spec, 1701))
        .Short(GENERATOR_ATTRIBUTES, 8)
        .Spec();
}

// The hub's world objects: the platform (record 3) slides 30 along +z in 30 ticks and waits 15
// at each end; the device (4) fires events 6 and 7 at 64/127 of its animations and re-arms 30
// ticks after its first one; the switch (5) goes on when the player comes within 40; records
// 20-23: a generator of up to two health pickups 1701 alive (three in all) every 30-45 ticks, a
// crate of 10 points that drops a 1701 when it breaks, a folded turret whose rail sweeps 30
// along -z, and a lift that raises its region group's floor by 7.5 (256 of the mesh's floor
// units). The lift's group shares its corners with the cells around it, the hub creatures' ways
// among them: a higher lift tilts their floors and changes their fights.
// The switch's reach: from the pool's wading edge, where built-in demo 0's walk stops, the switch
// in the cell west of the pool is within it; from the damaging pool and the start it is not.
constexpr float SWITCH_REACH = 80.0f;

void SampleWorldObjects(CartridgeSpec* spec)
{
    IntelligenceSpec& platform = spec->intelligence[3];
    const float distance = 2 * SAMPLE_HUB_CELL, travel = 30.0f, wait = 15.0f;
    const uint8_t noBob = 2, noTurn = 3;
    PutField(&platform, PLATFORM_DISTANCE, &distance, 4);
    PutField(&platform, PLATFORM_TRAVEL_TIME, &travel, 4);
    PutField(&platform, PLATFORM_WAIT_START, &wait, 4);
    PutField(&platform, PLATFORM_WAIT_END, &wait, 4);
    PutField(&platform, PLATFORM_BOB_MODE, &noBob, 1);
    PutField(&platform, PLATFORM_TURN_MODE, &noTurn, 1);
    IntelligenceSpec& device = spec->intelligence[4];
    const uint32_t rearms = 0x1;
    const int8_t triggers[2] = {64, 64};
    PutField(&device, ATTR_CLASS_FLAGS, &rearms, 4);   // the re-arm time: +24 holds 30.0
    PutField(&device, DEVICE_TRIGGER_FIRST, triggers, 2);
    IntelligenceSpec& sw = spec->intelligence[5];
    const uint32_t playerTouches = 0x4;
    const int16_t offAnim = 21010, onAnim = 21020, none = 0;
    const float reach = SWITCH_REACH;
    PutField(&sw, ATTR_CLASS_FLAGS, &playerTouches, 4);
    PutField(&sw, SWITCH_ANIM_OFF, &offAnim, 2);
    PutField(&sw, SWITCH_PROXIMITY, &reach, 4);
    PutField(&sw, SWITCH_ANIM_ON, &onAnim, 2);
    const uint8_t onSkin = 1;   // drawn with its second skin (the lever green) once on
    PutField(&sw, SWITCH_PART_ON + 1, &onSkin, 1);
    PutField(&sw, GATE_ITEM, &none, 2);
    PutField(&sw, GATE_MESSAGE, &none, 2);
    // One alive at a time: its pickups appear at the generator's one place, and two there at once
    // would read as one pickup that gives "2 health" twice.
    spec->intelligence.push_back(HealthGeneratorRecord(*spec, 3, 1));
    spec->intelligence.push_back(TypeAttributesBuilder(7).Health(10).ClassFlags(0x1).Word(DESTRUCTIBLE_DROPS, 0x1).Spec());
    spec->intelligence.push_back(TypeAttributesBuilder(4)
                                     .ClassFlags(0x800)
                                     .Word(TURRET_ANIM, TURRET_UNFOLD_KEY)
                                     .Float(TURRET_RAIL_LENGTH, 2 * SAMPLE_HUB_CELL)
                                     .Float(TURRET_RAIL_DIRECTION, 3.1415927f)
                                     .Float(TURRET_RAIL_SPEED, 3.0f)
                                     .Byte(TURRET_RAIL_MODE_TRACKING, 1)
                                     .Byte(TURRET_RAIL_MODE_IDLE, 1)
                                     .Spec());
    spec->intelligence.push_back(TypeAttributesBuilder(2).Size(30.0f, 10.0f).Float(PLATFORM_RISE, 7.5f).Spec());
}

}  // namespace

namespace {

// The sparks by the player start: the particle effects 650 (sparks and smoke) and 285 (an item
// appearing), and an unlimited generator of kind 1 (effect) that releases effect 650 every 45-60
// ticks, up to 64 of its particles alive. Its record's index, for the hub's row.
uint16_t SampleSparksGenerator(CartridgeSpec* spec)
{
    const int16_t sprites = static_cast<int16_t>(spec->textureSets.size());
    spec->textureSets.push_back(SampleSpriteSet());
    spec->particleEffects = SampleEffectLayers(sprites);
    spec->intelligence.push_back(TypeAttributesBuilder(3)
                                     .ClassFlags(0x1)
                                     .Word(GENERATOR_KIND, 1)
                                     .Short(GENERATOR_MOST_ALIVE, 64)
                                     .Float(GENERATOR_WAIT_MIN, 45.0f)
                                     .Float(GENERATOR_WAIT_MAX, 60.0f)
                                     .Short(GENERATOR_EFFECT, 650)
                                     .Spec());
    return static_cast<uint16_t>(spec->intelligence.size() - 1);
}

}  // namespace

namespace {

// The first-person weapon models: one object type for each of the 35 weapons' model ids, each a
// small model with the weapon actor's animation keys (raise, lower, idle, moving, the firing and
// release keys, put away, and the fire list). Raising and lowering take 8 ticks, so a quick run
// of weapon steps settles before the old weapon is down; the other animations are still ones.
const int16_t kWeaponModelIds[] = {1201, 1202, 1204, 1203, 1205, 1206, 1207, 1208, 1209, 1210, 1211, 1212,
                                   1213, 1215, 1216, 1217, 1218, 1300, 1301, 1500, 1510, 1511, 1512, 1513,
                                   1514, 1515, 1516, 1518, 1517, 1519, 1520, 1521, 1522, 1523, 1524};
const std::vector<int32_t> kWeaponModelKeys = {20000, 20010, 20100, 20110, 20200, 20210, 20220, 20230, 20240,
                                               20249, 20250, 20260, 20270, 675570, 675580, 675590, 675600};
constexpr int32_t WEAPON_RAISE_KEYS = 9;

// ---- The first-person weapon in hand ----------------------------------------------------------
// The player's weapon model is placed at the weapon's model offset x -10.24 from the camera, scaled
// 0.05 with its y and z axes exchanged (z up in the model). The sample's weapon is a barrel and a
// grip laid out so that, whatever the weapon's offset, they sit in the lower right of the view,
// pointing forward, well past the near plane.
struct WeaponModelOffset {
    int16_t id;
    float offset[3];
};
constexpr WeaponModelOffset kWeaponOffsets[] = {{1212, {3.0f, 3.0f, 10.0f}},   {1216, {1.3f, 2.9f, 10.0f}},
                                                {1500, {0.0f, -0.05f, 0.1f}}, {1510, {0.1f, 2.5f, 5.8f}},
                                                {1519, {6.6f, 7.5f, 10.0f}},  {1524, {8.0f, 8.0f, 11.5f}}};

// One model corner: a point of camera space (x right, y up, z toward the viewer) as model units.
GeometryVertex InHandVertex(const float offset[3], float x, float y, float z)
{
    const float scale = 0.05f;
    GeometryVertex v;
    v.x = static_cast<int16_t>(std::lround((x + offset[0] * 10.24f) / scale));
    v.y = static_cast<int16_t>(std::lround((z + offset[2] * 10.24f) / scale));
    v.z = static_cast<int16_t>(std::lround((y + offset[1] * 10.24f) / scale));
    return v;
}

// One box of a weapon model in camera space with its colour: lighter above, darker below and
// toward the far end (drawn unlit in its own colours).
struct InHandPart {
    std::array<float, 3> lo;
    std::array<float, 3> hi;
    std::array<uint8_t, 3> colour;
};

// Eight corners of a camera-space box, corner k at (k & 1 ? x1 : x0, k & 2 ? y1 : y0, k & 4 ? z1 : z0).
void InHandBox(std::vector<GeometryVertex>* out, const float offset[3], const InHandPart& part)
{
    for (int32_t k = 0; k < 8; ++k) {
        GeometryVertex v = InHandVertex(offset, (k & 1) ? part.hi[0] : part.lo[0], (k & 2) ? part.hi[1] : part.lo[1],
                                        (k & 4) ? part.hi[2] : part.lo[2]);
        const float shade = ((k & 2) ? 1.0f : 0.65f) * ((k & 4) ? 1.0f : 0.85f);
        for (int32_t c = 0; c < 3; ++c) v.colour[c] = static_cast<uint8_t>(std::lround(part.colour[c] * shade));
        out->push_back(v);
    }
}

// The sample's first-person models, one look per weapon (at most four boxes each, in the lower
// right of the view, pointing forward): the melee weapons a tusk or a blade, the bows a stave
// across the view, the handguns a short barrel over a grip, the long guns a long barrel over a
// stock, the launchers a wide tube, the flame thrower a tank under its nozzle, the flare a short
// red tube, the claw three talons. Kin of one shape differ in colour.
std::vector<InHandPart> WeaponParts(int16_t id)
{
    using C = std::array<uint8_t, 3>;
    const auto handgun = [](C barrel, C grip) {
        return std::vector<InHandPart>{{{5.0f, -14.0f, -62.0f}, {10.0f, -9.0f, -38.0f}, barrel},
                                       {{6.0f, -22.0f, -46.0f}, {9.0f, -14.0f, -40.0f}, grip}};
    };
    const auto longGun = [](C barrel, C stock, bool twin) {
        std::vector<InHandPart> parts = {{{6.0f, -13.0f, -88.0f}, {9.0f, -10.0f, -40.0f}, barrel},
                                         {{5.0f, -17.0f, -52.0f}, {10.0f, -12.0f, -30.0f}, stock},
                                         {{6.5f, -23.0f, -46.0f}, {8.5f, -17.0f, -42.0f}, stock}};
        if (twin) parts.push_back({{9.0f, -13.0f, -88.0f}, {12.0f, -10.0f, -40.0f}, barrel});
        return parts;
    };
    const auto launcher = [](C tube, C grip) {
        return std::vector<InHandPart>{{{3.0f, -16.0f, -80.0f}, {13.0f, -7.0f, -36.0f}, tube},
                                       {{6.0f, -24.0f, -52.0f}, {10.0f, -16.0f, -46.0f}, grip}};
    };
    const auto bow = [](C wood, C string) {
        return std::vector<InHandPart>{{{7.0f, -30.0f, -62.0f}, {10.0f, 12.0f, -58.0f}, wood},
                                       {{5.0f, -14.0f, -60.0f}, {12.0f, -9.0f, -56.0f}, wood},
                                       {{8.0f, -30.0f, -52.0f}, {8.6f, 12.0f, -51.4f}, string}};
    };
    const C ivory = {235, 225, 190}, steel = {200, 205, 215}, wood = {150, 100, 55}, dark = {70, 70, 80};
    switch (id) {
    case 1201:   // tusk: a curved ivory horn, thick at the hand, a point ahead and up
        return {{{5.0f, -22.0f, -50.0f}, {11.0f, -14.0f, -36.0f}, ivory},
                {{6.0f, -17.0f, -64.0f}, {10.0f, -11.0f, -50.0f}, ivory},
                {{7.0f, -12.0f, -76.0f}, {9.0f, -7.0f, -64.0f}, ivory},
                {{5.0f, -26.0f, -42.0f}, {11.0f, -22.0f, -36.0f}, wood}};
    case 1202:   // long knife: a thin steel blade on a brown handle
        return {{{7.0f, -13.0f, -84.0f}, {8.5f, -9.0f, -48.0f}, steel},
                {{5.5f, -15.0f, -50.0f}, {10.0f, -8.0f, -47.0f}, dark},
                {{6.5f, -22.0f, -47.0f}, {9.0f, -14.0f, -38.0f}, wood}};
    case 1204: return bow(wood, {240, 240, 230});                          // bow
    case 1203: return bow({70, 90, 160}, {140, 220, 255});                 // volt bow
    case 1205: return handgun({110, 110, 120}, {60, 45, 35});              // pistol
    case 1206: return handgun({170, 170, 180}, {40, 40, 40});              // mag 45
    case 1207: return handgun({90, 150, 100}, {50, 70, 50});               // tranquilizer gun
    case 1208: return longGun({80, 150, 200}, {60, 60, 70}, false);        // shock dart rifle
    case 1209: return longGun({120, 120, 125}, wood, true);                // shotgun
    case 1210: return longGun({200, 200, 160}, dark, true);                // shredder
    case 1211: return longGun({90, 140, 255}, {50, 60, 110}, false);       // plasma rifle
    case 1212: return launcher({255, 140, 60}, dark);                      // heatwave cannon
    case 1213: return launcher({230, 230, 90}, {90, 90, 40});              // flash pod
    case 1215: return launcher({200, 200, 210}, {120, 60, 60});            // skull drill
    case 1216: return launcher({180, 60, 40}, dark);                       // mine layer
    case 1217: return launcher({110, 130, 80}, {60, 70, 45});              // grenade launcher
    case 1218: return launcher({230, 120, 40}, {90, 50, 20});              // scorpion launcher
    case 1300: return longGun({190, 190, 200}, {40, 80, 120}, false);      // harpoon gun
    case 1301: return launcher({120, 160, 220}, {40, 60, 90});             // torpedo launcher
    case 1500: return longGun({150, 120, 70}, {100, 80, 50}, true);        // riding gun
    case 1510:   // flame thrower: a tank under a short nozzle
        return {{{4.0f, -26.0f, -56.0f}, {12.0f, -16.0f, -36.0f}, {180, 50, 30}},
                {{7.0f, -15.0f, -82.0f}, {10.0f, -11.0f, -50.0f}, dark},
                {{6.5f, -12.0f, -86.0f}, {10.5f, -8.0f, -82.0f}, {255, 160, 60}}};
    case 1511:   // blade wheel: a flat disc of steel before the hand
        return {{{2.0f, -18.0f, -74.0f}, {14.0f, -16.0f, -54.0f}, steel},
                {{6.0f, -22.0f, -56.0f}, {10.0f, -16.0f, -44.0f}, dark}};
    case 1512: return launcher({120, 220, 90}, {60, 60, 60});              // nuke
    case 1513:   // flare: a short red tube with a bright cap
        return {{{6.0f, -15.0f, -62.0f}, {10.0f, -10.0f, -42.0f}, {210, 40, 30}},
                {{6.0f, -15.0f, -66.0f}, {10.0f, -10.0f, -62.0f}, {255, 230, 120}},
                {{6.5f, -22.0f, -48.0f}, {9.5f, -15.0f, -43.0f}, dark}};
    case 1514: return bow({110, 80, 50}, {200, 200, 190});                 // crossbow
    case 1515: return longGun({100, 170, 230}, {60, 60, 70}, false);       // shock dart rifle (split screen)
    case 1516: return launcher({255, 110, 40}, dark);                      // heatwave cannon (split screen)
    case 1517: return longGun({90, 100, 90}, {50, 55, 45}, false);         // assault rifle
    case 1518: return longGun({110, 160, 255}, {50, 60, 110}, false);      // plasma rifle (split screen)
    case 1519: return launcher({220, 220, 230}, {120, 60, 60});            // skull drill (split screen)
    case 1520: return launcher({130, 150, 90}, {60, 70, 45});              // grenade launcher (split screen)
    case 1521: return launcher({240, 130, 50}, {90, 50, 20});              // scorpion launcher (split screen)
    case 1522: return longGun({200, 200, 210}, {40, 90, 130}, false);      // harpoon gun (split screen)
    case 1523: return launcher({130, 170, 230}, {40, 60, 90});             // torpedo launcher (split screen)
    case 1524:   // raptor claw: three talons
        return {{{4.0f, -16.0f, -60.0f}, {6.0f, -12.0f, -40.0f}, {220, 210, 170}},
                {{7.0f, -14.0f, -64.0f}, {9.0f, -10.0f, -40.0f}, {220, 210, 170}},
                {{10.0f, -16.0f, -60.0f}, {12.0f, -12.0f, -40.0f}, {220, 210, 170}},
                {{3.0f, -22.0f, -44.0f}, {13.0f, -16.0f, -34.0f}, {120, 90, 60}}};
    default: return handgun({170, 170, 190}, {100, 100, 120});
    }
}

Bytes InHandWeaponGeometry(int16_t id, const std::vector<BoneSpec>& skeleton)
{
    float offset[3] = {6.0f, 7.0f, 10.0f};
    for (const WeaponModelOffset& o : kWeaponOffsets)
        if (o.id == id) std::copy(o.offset, o.offset + 3, offset);
    const std::vector<InHandPart> parts = WeaponParts(id);
    std::vector<GeometryVertex> corners;
    for (const InHandPart& part : parts) InHandBox(&corners, offset, part);
    GeometryWriter g;
    g.AddVertexArray(corners);
    StoredMaterial m;
    m.flags = 0x40;   // unlit: the colour bytes are colours, not normals
    // The six faces of each box as triangle pairs.
    const auto faces = [](uint32_t b) {
        return Codes({CodeTrianglePair(b + 0, b + 1, b + 3, b + 0, b + 3, b + 2),
                      CodeTrianglePair(b + 4, b + 6, b + 7, b + 4, b + 7, b + 5),
                      CodeTrianglePair(b + 0, b + 4, b + 5, b + 0, b + 5, b + 1),
                      CodeTrianglePair(b + 2, b + 3, b + 7, b + 2, b + 7, b + 6),
                      CodeTrianglePair(b + 0, b + 2, b + 6, b + 0, b + 6, b + 4),
                      CodeTrianglePair(b + 1, b + 5, b + 7, b + 1, b + 7, b + 3)});
    };
    // One load holds the four boxes at most (32 corners).
    Bytes codes = Codes({CodeMatrix(0), CodeLoad(0, static_cast<uint32_t>(corners.size()))});
    for (size_t b = 0; b < parts.size(); ++b) {
        const Bytes f = faces(static_cast<uint32_t>(8 * b));
        codes.insert(codes.end(), f.begin(), f.end());
    }
    const Bytes end = CodeEnd();
    codes.insert(codes.end(), end.begin(), end.end());
    for (int32_t skin = 0; skin < 2; ++skin) {
        const int32_t part = g.AddPart();
        g.AddSubList(part, m, codes);
    }
    ByteWriter effects;
    effects.U32(0).U32(0);
    g.SetModelEntries(BoneTable(skeleton), effects.Data(), effects.Data());
    return g.Build();
}

// The firearms: the weapons whose shot leaves through the weapon-fire event (11) of their first
// firing animation (key 675570), with the projectile of their first ammunition; the flare sends
// its flare (effect 0, which uses none of its single flare) the same way. The weapons that send
// their shots from their own routines (the heatwave cannons, the flame thrower, the riding gun)
// have none, so nothing leaves them twice; nor have the weapons without ammunition of their own
// (the crossbow, the second harpoon gun) and the blade wheel.
struct FirearmShot {
    int16_t id;
    int32_t projectile;
};
constexpr FirearmShot kFirearmShots[] = {
    {1205, 5},   {1206, 6},   {1207, 3},   {1209, 8},   {1210, 257}, {1211, 9},   {1215, 11},
    {1216, 12},  {1217, 13},  {1218, 14},  {1300, 15},  {1301, 16},  {1513, 0},   {1515, 296},
    {1517, 305}, {1518, 303}, {1519, 297}, {1520, 302}, {1521, 295}, {1523, 307}};
// The bow draws its string while fire is held (key 20200) and looses the arrow (effect 86) from
// the release (key 20210) when fire is let go.
constexpr FirearmShot kReleaseShots[] = {{1204, 86}};
// The tusk and the long knife strike in their swing (key 20210): a swish, then a blow that hurts
// what stands within reach in front of the player (10 points). The blow lands near the body, as a
// melee weapon's does (pulled three quarters of the way back from the blade), and reaches 130 units
// from there, falling off with the distance: a creature that stands against the player is struck
// hard, and the hub's running creature is struck from where its own blow reaches a player who
// steps up to it (its middle some 130 units from his), so a player who comes on with the tusk
// lands blows before its blows knock him back. The weapon actor's scale (0.5) scales the reach its
// event carries.
constexpr int16_t kMeleeWeapons[] = {1201, 1202};
constexpr int32_t WEAPON_FIRE_EVENT = 11;
constexpr int32_t WEAPON_FIRST_FIRE_KEY = 675570;
constexpr int32_t WEAPON_RELEASE_KEY = 20210;
constexpr int32_t MELEE_BLOW_EVENT = 3;
constexpr int32_t MELEE_BLOW_DAMAGE = 10 * 256;
constexpr float MELEE_BLOW_REACH = 130.0f;
constexpr float WEAPON_ACTOR_SCALE = 0.5f;
constexpr int32_t SOUND_MELEE_SWING = 470;

// A still animation of the given keys carrying the events given (a held trigger re-enters the
// firing state after the animation, which paces a repeating weapon).
Bytes WeaponEventAnimation(int32_t bones, int32_t keys, const std::vector<AnimEventSpec>& events)
{
    AnimationWriter w;
    w.Keys(keys).Codec(2);
    for (int32_t b = 0; b < bones; ++b) w.Bone(-1, -1);
    for (const AnimEventSpec& e : events) w.Event(e);
    return w.Build();
}

// The shot: the weapon-fire event at the key given, carrying the projectile. (The bow's release
// sends it at key 1: the release is left once it has played, and a shot at key 0 would leave
// again as the animation comes round.)
Bytes WeaponShotAnimation(int32_t bones, int32_t projectile, uint16_t key = 0)
{
    AnimEventSpec shot;
    shot.key = key;
    shot.id = WEAPON_FIRE_EVENT;
    shot.offset = {0.0f, 0.0f, 20.0f};
    shot.parameter1 = projectile;
    return WeaponEventAnimation(bones, 4, {shot});
}

// The swing of a melee weapon: the swish at once, the blow two keys later at the blade's tip (the
// event's offset is a model point, y and z exchanged as the events read it).
Bytes MeleeSwingAnimation(int32_t bones, const float modelOffset[3])
{
    AnimEventSpec swish;
    swish.key = 0;
    swish.id = 0;
    swish.parameter1 = SOUND_MELEE_SWING;
    AnimEventSpec blow;
    blow.key = 2;
    blow.id = MELEE_BLOW_EVENT;
    const GeometryVertex tip = InHandVertex(modelOffset, 8.0f, -10.0f, -80.0f);
    blow.offset = {static_cast<float>(tip.x), static_cast<float>(tip.z), static_cast<float>(tip.y)};
    blow.parameter1 = MELEE_BLOW_DAMAGE << 16 | static_cast<int32_t>(MELEE_BLOW_REACH / WEAPON_ACTOR_SCALE / 0.04f);
    return WeaponEventAnimation(bones, 6, {swish, blow});
}

// The weapon's model offset as the sample's models are laid out for it.
void ModelOffsetOf(int16_t id, float out[3])
{
    const float standard[3] = {6.0f, 7.0f, 10.0f};
    std::copy(standard, standard + 3, out);
    for (const WeaponModelOffset& o : kWeaponOffsets)
        if (o.id == id) std::copy(o.offset, o.offset + 3, out);
}

Bytes WeaponModelIndex(uint16_t attributes, int16_t id)
{
    constexpr int32_t BONES = 2;
    AnimationWriter move;
    move.Keys(WEAPON_RAISE_KEYS).Codec(2);
    for (int32_t b = 0; b < BONES; ++b) move.Bone(-1, -1);
    const Bytes moving = move.Build();
    const std::array<float, 6> box = {-5.0f, -5.0f, -5.0f, 5.0f, 5.0f, 5.0f};
    int32_t fire = -1;
    for (const FirearmShot& f : kFirearmShots)
        if (f.id == id) fire = f.projectile;
    int32_t release = -1;
    for (const FirearmShot& f : kReleaseShots)
        if (f.id == id) release = f.projectile;
    const bool melee = std::find(std::begin(kMeleeWeapons), std::end(kMeleeWeapons), id) != std::end(kMeleeWeapons);
    float offset[3];
    ModelOffsetOf(id, offset);
    OffsetTableWriter animations;
    for (size_t i = 0; i < kWeaponModelKeys.size(); ++i) {
        const int32_t key = kWeaponModelKeys[i];
        if (key == WEAPON_FIRST_FIRE_KEY && fire >= 0) animations.Add(WeaponShotAnimation(BONES, fire));
        else if (key == WEAPON_RELEASE_KEY && release >= 0) animations.Add(WeaponShotAnimation(BONES, release, 1));
        else if (key == WEAPON_RELEASE_KEY && melee) animations.Add(MeleeSwingAnimation(BONES, offset));
        else animations.Add(i < 2 ? moving : StillAnimation(BONES));
    }
    OffsetTableWriter t;
    t.Add(AnimObjectInfo(box, attributes, 1.0f, kWeaponModelKeys))
        .Add(InHandWeaponGeometry(id, BoneChain(BONES)))
        .Add(animations.Build());
    return t.Build();
}

// The flame thrower's shot (effect 20): a tongue of fire that leaves along the shot, grows and
// fades, and dies where it meets a wall or the floor.
EffectLayerSpec FlameLayer(int16_t spriteSet)
{
    EffectLayerSpec flame;
    flame.id = 20;
    flame.flags = 0x1 | 0x1000;   // alpha falls, linear growth
    flame.count = 1;
    flame.lifetime = 12;
    flame.lifetimeSpread = 3;
    flame.direction = {{{-0.05f, 0.1f}, {-0.05f, 0.1f}, {1.0f, 0.0f}}};
    flame.launchSpeed = {240.0f, 40.0f};
    flame.size = {{{3.0f, 1.0f}, {0.6f, 0.0f}, {3.0f, 1.0f}, {0.6f, 0.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}}};
    flame.colours = {{255, 240, 140, 255, 160, 40, 220, 60, 0, 80, 20, 0}};
    flame.hueJitter = 8;
    flame.brighten = 40;
    flame.wallResponse = 3;
    flame.floorResponse = 3;
    flame.textureSet = spriteSet;
    flame.frameMode = 1;
    flame.framesPerSecond = 15;
    flame.drawList = 1;
    return flame;
}

// The pistol's round (effect 5): a small bright tracer that leaves fast along the shot and dies
// where it meets a wall or the floor. (A player whose data lacks a shot's effect neither sends
// that shot nor replays it.)
EffectLayerSpec PistolRoundLayer(int16_t spriteSet)
{
    EffectLayerSpec round;
    round.id = 5;
    round.count = 1;
    round.lifetime = 20;
    round.direction = {{{0.0f, 0.0f}, {0.0f, 0.0f}, {1.0f, 0.0f}}};
    round.launchSpeed = {600.0f, 0.0f};
    round.size = {{{0.5f, 0.0f}, {0.0f, 0.0f}, {0.5f, 0.0f}, {0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}}};
    round.colours = {{255, 250, 200, 255, 240, 160, 255, 220, 120, 255, 200, 80}};
    round.wallResponse = 3;
    round.floorResponse = 3;
    round.textureSet = spriteSet;
    // The round holds its last sprite frame: played once, the frames would end it after four
    // ticks wherever the driver knows the sprites, long before its lifetime.
    round.frameMode = 1;
    round.drawList = 1;
    return round;
}

// The other firearms' shots (the second firearm's round, 6, is the pistol's tracer that strikes
// objects, below): one sprite each that leaves along the shot and dies where it meets
// a wall or the floor, told apart by speed, size, colour and, for the thrown kinds (mines and
// grenades), a fall. The split-screen weapons' shots look like their single-screen kin.
struct FirearmShotLook {
    int32_t projectile;
    float speed;
    float fall;               // gravity, units per second per second (negative: down)
    int16_t lifetime;
    float size;
    std::array<uint8_t, 3> colour;
};
constexpr FirearmShotLook kFirearmShotLooks[] = {
    {3, 500.0f, 0.0f, 24, 0.6f, {120, 255, 160}},      // tranquilizer dart
    {8, 550.0f, 0.0f, 14, 0.5f, {255, 210, 140}},      // shotgun shell
    {9, 420.0f, 0.0f, 30, 1.5f, {120, 180, 255}},      // plasma bolt
    {11, 300.0f, 0.0f, 45, 1.2f, {230, 230, 255}},     // skull drill
    {12, 120.0f, -600.0f, 60, 2.0f, {200, 60, 40}},    // mine
    {13, 260.0f, -700.0f, 75, 1.6f, {120, 140, 90}},   // grenade
    {14, 350.0f, 0.0f, 60, 1.4f, {255, 140, 60}},      // scorpion missile
    {15, 450.0f, 0.0f, 40, 1.0f, {200, 200, 210}},     // harpoon
    {16, 220.0f, 0.0f, 90, 1.8f, {160, 200, 255}},     // torpedo
    {257, 600.0f, 0.0f, 18, 0.5f, {220, 240, 255}},    // shredder flechette
    {295, 350.0f, 0.0f, 60, 1.4f, {255, 140, 60}},     // split-screen scorpion missile
    {296, 520.0f, 0.0f, 24, 0.6f, {140, 220, 255}},    // split-screen shock dart
    {297, 300.0f, 0.0f, 45, 1.2f, {230, 230, 255}},    // split-screen skull drill
    {302, 260.0f, -700.0f, 75, 1.6f, {120, 140, 90}},  // split-screen grenade
    {303, 420.0f, 0.0f, 30, 1.5f, {120, 180, 255}},    // split-screen plasma bolt
    {305, 650.0f, 0.0f, 20, 0.5f, {255, 240, 180}},    // assault rifle round
    {307, 220.0f, 0.0f, 90, 1.8f, {160, 200, 255}},    // split-screen torpedo
};

EffectLayerSpec FirearmShotLayer(const FirearmShotLook& look, int16_t spriteSet)
{
    EffectLayerSpec shot;
    shot.id = look.projectile;
    shot.count = 1;
    shot.lifetime = look.lifetime;
    shot.direction = {{{0.0f, 0.0f}, {0.0f, 0.0f}, {1.0f, 0.0f}}};
    shot.launchSpeed = {look.speed, 0.0f};
    shot.gravity = {look.fall, 0.0f};
    shot.size = {{{look.size, 0.0f}, {0.0f, 0.0f}, {look.size, 0.0f}, {0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}}};
    const auto [r, g, b] = look.colour;
    shot.colours = {{255, 255, 255, r, g, b, r, g, b, static_cast<uint8_t>(r / 2), static_cast<uint8_t>(g / 2),
                     static_cast<uint8_t>(b / 2)}};
    shot.wallResponse = 3;
    shot.floorResponse = 3;
    shot.textureSet = spriteSet;
    shot.drawList = 1;
    return shot;
}

// The bow's arrow (effect 86): a shaft that leaves fast along the shot with a pale ribbon trail
// behind it (trail type 0), drops a little, strikes objects for 20 points and sticks where it
// meets a wall or the floor, where it ends. Its release twangs.
constexpr int32_t SOUND_BOW_RELEASE = 471;
constexpr int32_t SOUND_FLARE_SHOT = 472;
EffectLayerSpec ArrowLayer(int16_t spriteSet)
{
    EffectLayerSpec arrow;
    arrow.id = 86;
    arrow.count = 1;
    arrow.lifetime = 60;
    arrow.direction = {{{0.0f, 0.0f}, {0.0f, 0.0f}, {1.0f, 0.0f}}};
    arrow.launchSpeed = {350.0f, 0.0f};
    arrow.gravity = {-150.0f, 0.0f};
    arrow.size = {{{1.5f, 0.0f}, {0.0f, 0.0f}, {1.5f, 0.0f}, {0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}}};
    arrow.colours = {{255, 255, 230, 255, 240, 220, 160, 255, 200, 170, 120, 255}};
    arrow.trailType = 0;
    arrow.sound = SOUND_BOW_RELEASE;
    arrow.wallResponse = 1;
    arrow.floorResponse = 1;
    arrow.objectResponse = 3;
    arrow.flags |= 0x800000;   // leaves its mark where it strikes a wall or floor
    arrow.impact[4].event = 3;
    arrow.impact[4].params[0] = (20u << 24) | 100u;
    arrow.textureSet = spriteSet;
    arrow.frameMode = 1;
    arrow.drawList = 1;
    return arrow;
}


// The flare (effect 0): a bright red-orange ball thrown up and ahead that falls, bounces and burns
// for six seconds, lighting what is round it (light type 0).
EffectLayerSpec FlareLayer(int16_t spriteSet)
{
    EffectLayerSpec flare;
    flare.id = 0;
    flare.count = 1;
    flare.lifetime = 90;
    flare.direction = {{{0.0f, 0.0f}, {0.5f, 0.0f}, {1.0f, 0.0f}}};
    flare.launchSpeed = {180.0f, 0.0f};
    flare.gravity = {-400.0f, 0.0f};
    flare.bounce = 0.3f;
    flare.friction = 0.6f;
    flare.size = {{{1.5f, 0.0f}, {0.0f, 0.0f}, {1.5f, 0.0f}, {0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}}};
    flare.colours = {{255, 255, 220, 255, 255, 120, 40, 255, 240, 60, 20, 200}};
    flare.hueJitter = 6;
    flare.brighten = 60;
    flare.lightType = 0;
    flare.sound = SOUND_FLARE_SHOT;
    flare.wallResponse = 3;
    flare.floorResponse = 3;
    flare.textureSet = spriteSet;
    flare.frameMode = 1;
    flare.drawList = 1;
    return flare;
}

// The trail behind the arrow (swoosh type 0): a thin pale ribbon across the shot's
// two blade points that fades over half a second.
Bytes ShotTrailSwoosh()
{
    SwooshRecord trail;
    trail.life = 30.0f;
    trail.fadeOut = 8.0f;
    trail.segmentLife = 8.0f;
    trail.scaleA = trail.scaleB = 10;
    SwooshVertex edge;
    edge.birth[0] = 255, edge.birth[1] = 250, edge.birth[2] = 220, edge.birth[3] = 220;
    edge.death[0] = 255, edge.death[1] = 200, edge.death[2] = 120, edge.death[3] = 0;
    edge.pointA = edge.pointB = 0;
    trail.vertices.push_back(edge);
    edge.pointA = edge.pointB = 1;
    trail.vertices.push_back(edge);
    return SwooshRecordBytes(trail);
}

// The weapons' models (with the prop's attributes), the pistol's and the second firearm's rounds,
// the other firearms' shots and the flame thrower's effect among the other effects (the table is ordered by id; a
// stable sort keeps each effect's layers in their order).
void AddSampleWeapons(CartridgeSpec* spec, uint16_t attributes)
{
    for (const int16_t id : kWeaponModelIds) {
        ObjectTypeSpec type;
        type.id = id;
        type.objectIndex = WeaponModelIndex(attributes, id);
        spec->objectTypes.push_back(type);
    }
    int16_t sprites = -1;
    for (const EffectLayerSpec& l : spec->particleEffects)
        if (l.textureSet >= 0) sprites = l.textureSet;
    spec->particleEffects.insert(spec->particleEffects.begin(), FlameLayer(sprites));
    // The second firearm on the drum (weapon 5) fires the same tracer as effect 6, which also
    // strikes objects: each takes 10 points (area damage within 4 units of the hit; a struck
    // part in full), so the bosses of the sample's arenas can be shot part by part.
    EffectLayerSpec second = PistolRoundLayer(sprites);
    second.id = 6;
    second.objectResponse = 3;
    second.impact[4].event = 2;
    second.impact[4].params[0] = (10u << 24) | 100u;
    spec->particleEffects.insert(spec->particleEffects.begin(), second);
    // The pistol's round (effect 5) strikes objects too and hurts what it strikes, players among
    // them: 10 points through the area damage with fall-off (event 3; event 2 hurts creatures
    // only), within 4 units of the hit beyond the victim's radius.
    EffectLayerSpec pistol = PistolRoundLayer(sprites);
    pistol.objectResponse = 3;
    pistol.impact[4].event = 3;
    pistol.impact[4].params[0] = (10u << 24) | 100u;
    spec->particleEffects.insert(spec->particleEffects.begin(), pistol);
    for (const FirearmShotLook& look : kFirearmShotLooks) spec->particleEffects.push_back(FirearmShotLayer(look, sprites));
    spec->particleEffects.push_back(ArrowLayer(sprites));
    spec->particleEffects.push_back(FlareLayer(sprites));
    // The shots' trail (type 0) and the flare's light (type 0: a warm light reaching 400 units).
    spec->particleSwooshes = {ShotTrailSwoosh()};
    DynamicLightDef flareLight;
    flareLight.range = 400;
    flareLight.colour[0] = 255, flareLight.colour[1] = 170, flareLight.colour[2] = 90, flareLight.colour[3] = 255;
    const Bytes lightTable = DynamicLightTable({flareLight});
    spec->dynamicLightSize = 8;
    spec->dynamicLights = {Bytes(lightTable.begin() + 8, lightTable.end())};   // the row after the table's head
    std::stable_sort(spec->particleEffects.begin(), spec->particleEffects.end(),
                     [](const EffectLayerSpec& a, const EffectLayerSpec& b) { return a.id < b.id; });
}

}  // namespace

Bytes SampleWeaponModel(int16_t objectId, uint16_t attributes) { return WeaponModelIndex(attributes, objectId); }

std::vector<SampleFirearm> SampleFirearms()
{
    std::vector<SampleFirearm> out;
    for (const FirearmShot& f : kFirearmShots) out.push_back({f.id, f.projectile});
    for (const FirearmShot& f : kReleaseShots) out.push_back({f.id, f.projectile});
    return out;
}

// The weapon pickup of the network levels (the pistol).
constexpr int16_t NETWORK_WEAPON_PICKUP = 2004;

// The hub's key-0 start points of network games: four, in the corridor's columns 2 and 6 (240 units
// apart), six rows (360 units) apart, each facing up the corridor toward the hub, so that two
// players joining at once seldom draw one point; and a pickup's generator two rows (120 units) up
// and down the corridor from each, beyond the reach of a player standing on the point (its radius
// 30 and the pickup's 20).
constexpr int32_t NETWORK_PICKUP_ROWS_AWAY = 2;

// The hub's event static stands three grid steps (245.76 units) along x and two along z, the far
// static three along z: in the grid cells east and south of the first.
constexpr uint8_t EVENT_STATIC_STEPS = 3;

// The network levels' arena: cells along each side, and the columns of its two start points.
constexpr int32_t NETWORK_ARENA_CELLS = 16;
constexpr int32_t NETWORK_ARENA_WEST = 4;
constexpr int32_t NETWORK_ARENA_EAST = 12;

// The flags of a capture-the-flag game (red 1804, blue 1805) and the network flag field's
// layout: 8 x 24 cells; each team's flag stands on a generator at its base, twenty rows apart
// (300 units); the red team starts two rows ahead of its base facing the blue flag, the blue team
// a row ahead of its own base facing back. A red player who takes the blue flag scores when he
// brings it back within the capture reach (153.6 units from his base, the carried flag 133.8 over
// the floor, so within 75 units of the base along the ground) while his own flag is home; the
// bases stand far enough apart that the blue flag, taken from up to 120 units away, is out of
// that reach until it is carried home.
constexpr int16_t NETWORK_RED_FLAG = 1804;
constexpr int16_t NETWORK_BLUE_FLAG = 1805;
constexpr int32_t FLAG_FIELD_COLUMNS = 8;
constexpr int32_t FLAG_FIELD_ROWS = 24;
constexpr int32_t FLAG_BASE_COLUMN = 1;
constexpr int32_t RED_BASE_ROW = 1;
constexpr int32_t BLUE_BASE_ROW = 21;
constexpr int32_t RED_START_ROW = 3;
constexpr int32_t BLUE_START_COLUMN = 6;
constexpr int32_t BLUE_START_ROW = 20;

// A generator of one flag at its base: it makes it when the level starts (a capture-the-flag game
// only; other games leave the generator out of play).
uint16_t NetworkFlagGenerator(CartridgeSpec* spec, int16_t flag)
{
    spec->intelligence.push_back(TypeAttributesBuilder(3)
                                     .Short(GENERATOR_COUNT, 1)
                                     .Short(GENERATOR_MOST_ALIVE, 1)
                                     .Float(GENERATOR_WAIT_MIN, 30.0f)
                                     .Float(GENERATOR_WAIT_MAX, 45.0f)
                                     .Short(GENERATOR_TYPE, TypeIndexOf(*spec, flag))
                                     .Short(GENERATOR_ATTRIBUTES, 8)
                                     .Spec());
    return static_cast<uint16_t>(spec->intelligence.size() - 1);
}

// A generator of a single "2 health" pickup (1701): it makes it at once when the level starts
// and never again, so each pickup is taken once in a level.
uint16_t NetworkHealthGenerator(CartridgeSpec* spec)
{
    spec->intelligence.push_back(HealthGeneratorRecord(*spec, 1, 1));
    return static_cast<uint16_t>(spec->intelligence.size() - 1);
}

// A player character's model (the body other players see, and the menus' model): a figure of
// blocks as tall as the player's model, its body and arms in the character's colour, two pale
// eyes on the face it looks along (the model's -y). Its skeleton: the root, the torso on the hips
// (body and arms), the head on the torso (the two spine nodes that bend with the look) and a leg
// on each hip, so that the player's animations walk, jump, swim, crouch and fall.
constexpr float FIGURE_HIPS = 92.0f;       // the hips' height: the torso's and the legs' pivots
constexpr float FIGURE_NECK = 70.0f;       // the neck above the hips: the head's pivot
constexpr float FIGURE_HIP_SIDE = 14.0f;   // a leg's pivot off the middle

std::vector<BoneSpec> CharacterBones()
{
    std::vector<BoneSpec> bones(5);
    const auto box = [&](int32_t i, float x0, float y0, float z0, float x1, float y1, float z1) {
        BoneSpec& b = bones[static_cast<size_t>(i)];
        b.min[0] = x0, b.min[1] = y0, b.min[2] = z0;
        b.max[0] = x1, b.max[1] = y1, b.max[2] = z1;
    };
    box(0, -10.0f, -10.0f, -10.0f, 10.0f, 10.0f, 10.0f);
    box(1, -46.0f, -16.0f, 0.0f, 46.0f, 16.0f, 68.0f);
    box(2, -14.0f, -16.0f, 0.0f, 14.0f, 14.0f, 34.0f);
    box(3, -9.0f, -9.0f, -FIGURE_HIPS, 9.0f, 9.0f, 0.0f);
    box(4, -9.0f, -9.0f, -FIGURE_HIPS, 9.0f, 9.0f, 0.0f);
    bones[0].children = {1, 3, 4};
    bones[0].material = 7;
    bones[1].parent = 0;
    bones[1].children = {2};
    bones[2].parent = 1;
    bones[2].flags = 1;
    bones[3].parent = 0;
    bones[4].parent = 0;
    return bones;
}

// One key of a character animation: the torso's lean (about x, radians; positive leans forward)
// and lift, the head's nod, each leg's swing about x (positive swings the foot back) and their
// spread about y (positive opens the legs).
struct FigurePose {
    float lean = 0.0f;
    float lift = 0.0f;
    float nod = 0.0f;
    float legs[2] = {0.0f, 0.0f};
    float spread = 0.0f;
};

std::array<float, 4> TurnX(float angle) { return {std::sin(angle * 0.5f), 0.0f, 0.0f, std::cos(angle * 0.5f)}; }

// An animation of the figure over its poses; a held animation (the deaths) stays on its last key.
Bytes FigureAnimation(const std::vector<FigurePose>& poses, bool held)
{
    const auto keys = static_cast<int32_t>(poses.size());
    std::vector<std::array<float, 3>> torso;
    std::vector<std::array<float, 4>> lean, nod, left, right;
    for (const FigurePose& p : poses) {
        torso.push_back({0.0f, 0.0f, FIGURE_HIPS + p.lift});
        lean.push_back(TurnX(-p.lean));
        nod.push_back(TurnX(-p.nod));
        for (int32_t side = 0; side < 2; ++side) {
            // The swing about x, then the spread about y (outward on each side).
            const float hs = 0.5f * p.legs[side];
            const float hy = 0.5f * (side == 0 ? -p.spread : p.spread);
            const std::array<float, 4> q = {std::sin(hs) * std::cos(hy), std::cos(hs) * std::sin(hy),
                                            -std::sin(hs) * std::sin(hy), std::cos(hs) * std::cos(hy)};
            (side == 0 ? left : right).push_back(q);
        }
    }
    BoneConstantSpec neck;
    neck.translation = {0.0f, 0.0f, FIGURE_NECK};
    BoneConstantSpec hipLeft;
    hipLeft.translation = {-FIGURE_HIP_SIDE, 0.0f, FIGURE_HIPS};
    BoneConstantSpec hipRight;
    hipRight.translation = {FIGURE_HIP_SIDE, 0.0f, FIGURE_HIPS};
    AnimationWriter w;
    w.Keys(keys).Bone(-1, -1).Bone(0, 0).Bone(-1, 1, neck).Bone(-1, 2, hipLeft).Bone(-1, 3, hipRight);
    w.Header(0, held ? static_cast<uint16_t>(keys - 1) : 0xFFFF, 0, 0, 15.0f);
    w.Translation(torso).Rotation(lean).Rotation(nod).Rotation(left).Rotation(right).Codec(2);
    return w.Build();
}

// A loop of n keys: f(phase) for phase 0 .. 1 over the loop.
template <typename F>
std::vector<FigurePose> FigureLoop(int32_t n, F pose)
{
    std::vector<FigurePose> poses;
    for (int32_t k = 0; k < n; ++k) poses.push_back(pose(static_cast<float>(k) / static_cast<float>(n) * 6.2831853f));
    return poses;
}

// A fall over n keys from standing into the given last pose (held there).
std::vector<FigurePose> FigureFall(int32_t n, const FigurePose& end)
{
    std::vector<FigurePose> poses;
    for (int32_t k = 0; k < n; ++k) {
        const float t = static_cast<float>(k) / static_cast<float>(n - 1);
        const float e = t * t;   // slow at first, then faster into the ground
        FigurePose p;
        p.lean = end.lean * e;
        p.lift = end.lift * e;
        p.nod = end.nod * t;
        p.legs[0] = end.legs[0] * t;
        p.legs[1] = end.legs[1] * t;
        poses.push_back(p);
    }
    return poses;
}

// The player's animation keys the figure has (ascending) and their animations.
struct FigureKeyed {
    int32_t key;
    Bytes animation;
};

std::vector<FigureKeyed> CharacterAnimations()
{
    const auto idle = FigureAnimation(FigureLoop(30, [](float a) {
        FigurePose p;
        p.lift = 1.5f * std::sin(a);
        p.nod = 0.04f * std::sin(a);
        return p;
    }), false);
    const auto walk = [](float swing, float lean, float direction) {
        return FigureAnimation(FigureLoop(16, [=](float a) {
            FigurePose p;
            p.lean = lean;
            p.lift = 4.0f * std::fabs(std::sin(a)) - 2.0f;
            p.legs[0] = direction * swing * std::sin(a);
            p.legs[1] = -direction * swing * std::sin(a);
            return p;
        }), false);
    };
    const auto sidestep = FigureAnimation(FigureLoop(12, [](float a) {
        FigurePose p;
        p.spread = 0.3f * std::fabs(std::sin(a));
        p.lift = 3.0f * std::fabs(std::sin(a)) - 3.0f;
        return p;
    }), false);
    FigurePose tucked;
    tucked.lean = 0.15f;
    tucked.legs[0] = tucked.legs[1] = -0.6f;
    const auto jump = FigureAnimation({tucked, tucked}, false);
    const auto swim = FigureAnimation(FigureLoop(20, [](float a) {
        FigurePose p;
        p.lean = 1.2f;
        p.nod = -0.6f;
        p.legs[0] = 0.3f * std::sin(a);
        p.legs[1] = -0.3f * std::sin(a);
        return p;
    }), false);
    const auto crouch = [](float swing) {
        return FigureAnimation(FigureLoop(16, [=](float a) {
            FigurePose p;
            p.lean = 0.3f;
            p.lift = -30.0f;
            p.legs[0] = -0.9f + swing * std::sin(a);
            p.legs[1] = -0.9f - swing * std::sin(a);
            return p;
        }), false);
    };
    FigurePose sliding;
    sliding.lean = -0.3f;
    sliding.lift = -10.0f;
    sliding.legs[0] = sliding.legs[1] = -0.5f;
    const auto slide = FigureAnimation({sliding, sliding}, false);
    FigurePose backwards;   // falls on its back, legs thrown up
    backwards.lean = -1.45f;
    backwards.lift = -70.0f;
    backwards.nod = 0.3f;
    backwards.legs[0] = -1.2f;
    backwards.legs[1] = -0.9f;
    FigurePose forwards;   // falls on its face
    forwards.lean = 1.45f;
    forwards.lift = -70.0f;
    forwards.nod = -0.3f;
    forwards.legs[0] = 0.9f;
    forwards.legs[1] = 1.1f;
    const auto fallBack = FigureAnimation(FigureFall(12, backwards), true);
    const auto fallForward = FigureAnimation(FigureFall(12, forwards), true);
    return {{1, idle},           {20, idle},          {2010, walk(0.55f, 0.1f, -1.0f)}, {2015, walk(0.4f, -0.05f, 1.0f)},
            {2030, jump},        {2040, jump},        {2050, sidestep},                 {2060, sidestep},
            {2210, swim},        {2215, swim},        {2600, crouch(0.0f)},             {2610, crouch(0.3f)},
            {2615, crouch(0.3f)}, {2620, slide},      {2630, slide},                    {2900, idle},
            {2910, idle},        {7000, fallBack},    {7005, fallForward},              {7010, fallBack},
            {7011, fallBack},    {7020, fallForward}, {7021, fallForward},              {7100, fallBack},
            {7101, fallForward}, {7200, fallBack},    {7201, fallForward},              {7400, fallBack},
            {7500, fallForward}, {7505, fallBack}};
}

Bytes CharacterModelIndex(const std::array<float, 6>& box, uint16_t attributes, uint8_t r, uint8_t g, uint8_t b)
{
    const uint8_t eye[3] = {240, 240, 200};
    const std::vector<ModelBlock> figure = {
        {9, 9, -FIGURE_HIPS, 0, {70, 60, 50}, 3},       {9, 9, -FIGURE_HIPS, 0, {70, 60, 50}, 4},
        {28, 16, 0, 68, {r, g, b}, 1},                  {8, 8, 4, 66, {r, g, b}, 1, -38.0f, 0.0f},
        {8, 8, 4, 66, {r, g, b}, 1, 38.0f, 0.0f},       {14, 14, 0, 34, {225, 185, 150}, 2},
        {3, 2, 18, 24, {eye[0], eye[1], eye[2]}, 2, -6.0f, -14.0f},
        {3, 2, 18, 24, {eye[0], eye[1], eye[2]}, 2, 6.0f, -14.0f}};
    std::vector<int32_t> keys;
    std::vector<Bytes> animations;
    for (const FigureKeyed& k : CharacterAnimations()) {
        keys.push_back(k.key);
        animations.push_back(k.animation);
    }
    return BlockModelIndex(box, attributes, keys, BlockModelGeometry({figure, figure}, CharacterBones()), animations);
}

// A creature's model: legs, a body and a head of blocks standing on its feet, about as tall as its
// box (90), with two pale eyes on the face it looks along (the model's -y), over the creatures'
// skeleton and animations. Every block rides the root, so the creature stands upright whatever the
// pose (the still animations hold the body and head bones at the root). The runner is rust red,
// the pit creature slate violet.
Bytes CreatureModelIndex(const std::array<float, 6>& box, uint16_t attributes, bool runner)
{
    const uint8_t c0 = runner ? 190 : 110, c1 = runner ? 60 : 80, c2 = runner ? 40 : 170;
    const auto d0 = static_cast<uint8_t>(c0 * 3 / 5), d1 = static_cast<uint8_t>(c1 * 3 / 5),
               d2 = static_cast<uint8_t>(c2 * 3 / 5);
    const std::vector<ModelBlock> figure = {
        {6, 7, 0, 30, {d0, d1, d2}, 0, -10.0f, 0.0f}, {6, 7, 0, 30, {d0, d1, d2}, 0, 10.0f, 0.0f},
        {18, 12, 28, 62, {c0, c1, c2}, 0},            {11, 11, 62, 86, {c0, c1, c2}, 0},
        {3, 2, 72, 78, {240, 240, 200}, 0, -5.0f, -11.0f}, {3, 2, 72, 78, {240, 240, 200}, 0, 5.0f, -11.0f}};
    // A node box around each block (on the root, as the blocks ride it), tested whichever skin is
    // drawn: an arrow that strikes the figure strikes a part of it, in full, as the bosses' parts
    // are struck. Without them a shot met only the model box, whose faces lie beyond the
    // creature's radius, where a hit's fall-off leaves nothing.
    std::vector<NodeBoxSpec> nodes;
    for (const ModelBlock& b : figure) {
        NodeBoxSpec n;
        n.mask = 0x3;
        n.partMask = 1;
        n.bone = static_cast<int32_t>(b.bone);
        n.box = {b.centreX - b.halfX, b.centreY - b.halfY, b.bottom, b.centreX + b.halfX, b.centreY + b.halfY, b.top};
        n.factor = 0.0f;
        for (float v : n.box) n.factor = std::max(n.factor, std::abs(v));
        nodes.push_back(n);
    }
    return BlockModelIndex(box, attributes, SampleCreatureKeys(), BlockModelGeometry({figure, figure}, SampleBones()),
                           SampleCreatureAnimations(), nodes);
}

void AddSampleWorld(CartridgeSpec* spec, bool networkStarts)
{
    // Object types: models of the player, two creatures, a platform, a device, a switch and a
    // prop; two static models and three pickups (simple models: one plain, a key and a health);
    // a static with events that opens the door and keeps a torch burning. The first static's top
    // vertices shimmer (colour flags 0x70) where a flickering light reaches them.
    struct Type {
        int16_t id;
        int32_t kind;        // 0 animated, 1 static, 2 simple, 3 static with events, 4 shimmering static
        uint16_t attributes;
    };
    // The characters' models (1120 for characters 0 to 9, 1121 and 1122: the bodies of network and
    // split-screen players and the menus' models) come last: figures of blocks in three colours.
    // Kind 5: a world object whose model has its class's animation keys (after the others: the
    // health pickup 1701 the crate drops and the generator makes, a generator, a crate, a turret
    // and a lift).
    const Type types[] = {{11, 0, 0},  {101, 0, 1}, {102, 0, 2}, {201, 5, 3},  {301, 5, 4},   {401, 5, 5},
                          {501, 0, 6}, {601, 4, 7}, {602, 1, 7}, {701, 2, 8},  {4020, 2, 8},  {1721, 2, 8},
                          {603, 3, 7}, {1701, 2, 8}, {1605, 5, 20}, {1660, 5, 21}, {1696, 5, 22}, {1691, 5, 23},
                          {SAMPLE_THROWABLE_ID, 5, 24}, {1120, 0, 0}, {1121, 0, 0}, {1122, 0, 0}};
    // The event static stands at (245.76, 0, 163.84); model space is z up, so an offset (x, y, z)
    // lands at (x, z, y) from it. Event 6 marks the door's region group (cell 6, 3): its point
    // lies just inside the door, so the trace to it runs east through the gap in the
    // wall at row 3. Event 8 keeps the torch's effect 60 above the static every frame.
    StaticEventSpec opensDoor;
    opensDoor.id = 6;
    opensDoor.offset[0] = 6 * SAMPLE_HUB_CELL + 1.0f - EVENT_STATIC_STEPS * 81.92f;
    opensDoor.offset[1] = 3 * SAMPLE_HUB_CELL + 13.0f - (EVENT_STATIC_STEPS - 1) * 81.92f;
    opensDoor.offset[2] = 10.0f;
    StaticEventSpec torch;
    torch.id = 8;
    torch.offset[2] = 60.0f;
    torch.parameter1 = 60;
    const std::array<float, 6> box = {-30.0f, 0.0f, -30.0f, 30.0f, 90.0f, 30.0f};
    // The player's model (z up, as every model) is 200 units tall; a network game draws it at the
    // characters' network scale 0.8125 (162.5 units), as tall as a network player's eyes (the
    // network height 199.68 x 0.9 x the eye factor 0.9: 161.7 units), so that a shot aimed level
    // from one player's eyes strikes another's body.
    const std::array<float, 6> playerBox = {-30.0f, -30.0f, 0.0f, 30.0f, 30.0f, 200.0f};
    // The creatures' box, around the figure they are drawn as: 90 up from their feet (model space
    // is z up), 30 to each side. Shots strike it and its drawing is culled by it; as the others'
    // box (y taken for up) it lay half under the floor and reached 90 behind the creature, so an
    // arrow loosed at a creature's body flew over it.
    const std::array<float, 6> creatureBox = {-30.0f, -30.0f, 0.0f, 30.0f, 30.0f, 90.0f};
    for (const Type& t : types) {
        ObjectTypeSpec type;
        type.id = t.id;
        if (t.kind == 0 && (t.id == 101 || t.id == 102)) {
            type.objectIndex = CreatureModelIndex(creatureBox, t.attributes, t.id == 102);
        } else if (t.kind == 0 && t.id == 501) {
            type.objectIndex = AnimObjectIndex(box, t.attributes, 1.0f, {100, 200, 200, 300}, SampleBones(),
                                               {SamplePropLoop()});
        } else if (t.kind == 0 && t.id >= 1120 && t.id <= 1122) {
            static constexpr uint8_t colours[3][3] = {{60, 90, 200}, {60, 170, 80}, {200, 60, 50}};
            const uint8_t* c = colours[t.id - 1120];
            type.objectIndex = CharacterModelIndex(playerBox, t.attributes, c[0], c[1], c[2]);
        } else if (t.kind == 0 && t.id == 11) {
            type.objectIndex = AnimObjectIndex(playerBox, t.attributes, 1.0f, {100, 200, 200, 300});
        } else if (t.kind == 0) type.objectIndex = AnimObjectIndex(box, t.attributes, 1.0f, {100, 200, 200, 300});
        else if (t.kind == 5) {
            type.objectIndex = HubObjectModel(t.id, box, t.attributes, WorldObjectKeys(t.id));
            if (type.objectIndex.empty()) type.objectIndex = WorldObjectModelIndex(box, t.attributes, WorldObjectKeys(t.id));
        }
        // Statics are drawn with their pre-lit vertex colours: unlit materials.
        else if (t.id == 602) type.objectIndex = StatObjectIndexWith(CrateGeometry(40, MODEL_UNLIT));   // the crate
        else if (t.kind == 1) type.objectIndex = StatObjectIndex({}, 0, MODEL_UNLIT);
        else if (t.kind == 3) type.objectIndex = StatObjectIndex({opensDoor, torch}, 0, MODEL_UNLIT);
        else if (t.kind == 4) type.objectIndex = StatObjectIndex({}, 0x70, MODEL_UNLIT);
        else if (t.id == 1701) type.objectIndex = HealthPickupIndex();
        else type.objectIndex = SimpObjectIndex();
        spec->objectTypes.push_back(type);
    }
    // The network levels' weapon pickup (the pistol, 2004): a simple item after the other types,
    // so the single-play image keeps its types as they are.
    const auto networkWeaponType = static_cast<int32_t>(spec->objectTypes.size());
    if (networkStarts) {
        ObjectTypeSpec pistol;
        pistol.id = NETWORK_WEAPON_PICKUP;
        pistol.objectIndex = SimpObjectIndex();
        spec->objectTypes.push_back(pistol);
        for (const int16_t flag : {NETWORK_RED_FLAG, NETWORK_BLUE_FLAG}) {
            ObjectTypeSpec type;
            type.id = flag;
            type.objectIndex = SimpObjectIndex();
            spec->objectTypes.push_back(type);
        }
    }
    auto record = [](int32_t objectClass, uint32_t word20, float radius, float height) {
        IntelligenceSpec a;
        a.objectClass = objectClass;
        a.flags = 0x13C;   // every difficulty, aligns to the ground, enters the frame lists
        a.params.assign(64, 0);
        std::memcpy(a.params.data(), &word20, 4);              // +20
        std::memcpy(a.params.data() + 4, &radius, 4);          // +24
        std::memcpy(a.params.data() + 8, &height, 4);          // +28
        std::memcpy(a.params.data() + 20, &radius, 4);         // +40
        std::memcpy(a.params.data() + 28, &height, 4);         // +48
        if (objectClass == 1) {
            const float shadow = radius * 2.0f;
            std::memcpy(a.params.data() + 24, &shadow, 4);     // +44: the blob's size
            // A creature keeps its health in points at +24, aggression and hits before a stun
            // at +64 and +65.
            const uint32_t health = 20;
            std::memcpy(a.params.data() + 4, &health, 4);      // +24
            a.params[44] = 128;                                // +64
            a.params[45] = 3;                                  // +65
            // Kind 1 on the ground; idle, run and death animations of ground variant 1; no death
            // variants; waking with key 11000 and sound 436.
            a.params.resize(136, 0);
            const int32_t wakeKey = 11000;
            std::memcpy(a.params.data() + 8, &wakeKey, 4);     // +28
            const int16_t wakeSound = 436;
            std::memcpy(a.params.data() + 46, &wakeSound, 2);  // +66
            a.params[76] = 1;                                  // +96
            for (int32_t mask : {118, 120, 138}) a.params[static_cast<size_t>(mask - 20)] = 0x1;
            for (int32_t v = 99; v <= 104; ++v) a.params[static_cast<size_t>(v - 20)] = 0xFF;
        }
        return a;
    };
    // The twelve player characters (class 11, word +12 the character): slide and jump, 100 points
    // of health, speed 1.0, radius 30, eye height 92.16, scale 0.8; the body and head nodes (1..2)
    // are the spine, sharing the look's bend by 2. A network game turns the scale into 0.65 and
    // the height into 0.65 x 4 x (92.16 x 2/3) x 1.25 = 199.68, so that a carried flag (at 0.67
    // of the body's height, 133.8 over the floor) comes within the capture reach (153.6) of a
    // flag base on the floor.
    auto character = [](int16_t n) {
        IntelligenceSpec a;
        a.objectClass = 11;
        a.typeWord = n;
        a.params.assign(60, 0);
        const uint32_t abilities = 0x3;
        const int32_t health = 100;
        const float speed = 1.0f, radius = 30.0f, eye = 92.16f, scale = 0.8f;
        std::memcpy(a.params.data(), &abilities, 4);          // +20
        std::memcpy(a.params.data() + 4, &health, 4);         // +24
        std::memcpy(a.params.data() + 8, &speed, 4);          // +28
        std::memcpy(a.params.data() + 20, &radius, 4);        // +40
        std::memcpy(a.params.data() + 28, &eye, 4);           // +48
        for (int32_t at : {36, 40, 44}) std::memcpy(a.params.data() + at, &scale, 4);   // +56..+64
        const float spineDivisor = 2.0f;
        a.params[52] = 1;                                      // +72 first spine node
        a.params[53] = 2;                                      // +73 last
        std::memcpy(a.params.data() + 56, &spineDivisor, 4);  // +76
        return a;
    };
    // The platform: a box solid (kind 2 at +24) reaching 20 each way from its centre, 10 high.
    IntelligenceSpec platform = record(2, 0, 60.0f, 20.0f);
    const int32_t boxSolid = 2;
    const float side = 20.0f, thick = 10.0f;
    std::memcpy(platform.params.data() + 4, &boxSolid, 4);      // +24
    std::memcpy(platform.params.data() + 12, &side, 4);         // +32
    std::memcpy(platform.params.data() + 16, &thick, 4);        // +36
    // The first creature stands in the hazard pit; it drops item 1701 (mask 0x1 at +32). It is a
    // stander (kinds {2, 0, 0}) whose one attack is the ranged volley 18 (key 4300, mask +132)
    // reaching 1536 (+88).
    IntelligenceSpec pitCreature = record(1, 0x2, 25.0f, 80.0f);
    const uint32_t dropMask = 0x1;
    std::memcpy(pitCreature.params.data() + 12, &dropMask, 4);   // +32
    const float volleyReach = 1536.0f;
    const uint16_t groundVariant = 0x1;
    pitCreature.params[76] = 2;                                  // +96
    PutField(&pitCreature, 88, &volleyReach, 4);
    PutField(&pitCreature, 132, &groundVariant, 2);
    // The second creature runs at its goal (2010 with root travel), strikes (melee 4000 within
    // 96, +76 and +126, its blow carrying area damage), follows a blow that connects with its
    // combo and recovers (5000, mask +136), and picks up throwables on the ground (0x40 at +72;
    // key 10000). Its goal is the player's body less both radii (55). Woken at the start, it
    // stands 135 from its goal there: it waits (a waiting creature runs again only past 204.8),
    // or, when it has chosen the player as its goal by the end of its wake (which depends on the
    // frame its turn to choose comes round), it runs until it is 102.4 short of the goal, a run
    // of 4 units a tick stopping at most one frame's step (4 units at 15 frames a second) inside
    // that. Its blow reaches less than that, so a player who stands still is never struck,
    // whichever it does, at any frame rate; one who comes on to 130 of it is.
    IntelligenceSpec runner = record(1, 0x1, 25.0f, 80.0f);
    const float meleeReach = 96.0f;
    const uint32_t picksUp = 0x40;
    PutField(&runner, 72, &picksUp, 4);
    PutField(&runner, 76, &meleeReach, 4);
    PutField(&runner, 126, &groundVariant, 2);
    PutField(&runner, 136, &groundVariant, 2);
    spec->intelligence = {character(0),               pitCreature, runner,
                          platform,  record(6, 0, 30.0f, 100.0f), record(10, 0, 10.0f, 20.0f),
                          record(9, 0, 20.0f, 40.0f),  record(0, 0x2, 40.0f, 60.0f), record(8, 0, 20.0f, 20.0f)};
    for (int16_t n = 1; n < 12; ++n) spec->intelligence.push_back(character(n));
    SampleWorldObjects(spec);
    // Record 24: the throwable (class 5), radius 10 and height 12, lying behind the player's start.
    spec->intelligence.push_back(record(5, 0, 10.0f, 12.0f));
    spec->linkGroupTypes = {10, 20};
    spec->linkGroupCounters = {0, 2};

    // The hub: 8 x 6 cells of SAMPLE_HUB_CELL units; two rooms with a door (switchable) between
    // them, a ramp, a pool with a current, a ledge and a one-way link.
    MeshSpec mesh;
    mesh.cellStored = MESH_CELL_STORED * static_cast<int32_t>(SAMPLE_HUB_SCALE);
    mesh.columns = 8;
    mesh.rows = 6;
    mesh.floor.assign(9 * 7, 0);
    for (int32_t r = 0; r <= 6; ++r) {
        mesh.floor[static_cast<size_t>(r * 9 + 7)] = 256;   // the ramp rises toward the east edge
        mesh.floor[static_cast<size_t>(r * 9 + 8)] = 512;
    }
    mesh.ceiling.assign(9 * 7, 0);
    for (size_t i = 0; i < mesh.ceiling.size(); ++i) mesh.ceiling[i] = mesh.floor[i] + 8192;
    mesh.cellFlags.assign(48, 0);
    mesh.cellFlags[static_cast<size_t>(3 * 8 + 6)] = 0x2;    // the door
    mesh.cellFlags[static_cast<size_t>(5 * 8 + 2)] = 0x1;    // the pool
    mesh.cellFlags[static_cast<size_t>(0 * 8 + 4)] = 0x18;   // the ledge: steep, climbed facing it
    mesh.cellFlags[static_cast<size_t>(2 * 8 + 0)] = 0x20;   // its link north is one way
    MeshGroupInfo pool;
    pool.liquidSurface = 45.0f;
    pool.currentFlags = 0x81;                                 // on, directional: east
    pool.currentStrength = 2;
    pool.currentDirection[0] = 127;
    mesh.groups.resize(48);
    mesh.groups[static_cast<size_t>(5 * 8 + 2)] = pool;
    // Fog and music: the west room (columns 0-5) a blue-grey haze, the east room a warmer one,
    // blended over 2 seconds as a view crosses the door; under water (the pool) a green murk.
    for (int32_t cell = 0; cell < 48; ++cell) {
        MeshGroupInfo& g = mesh.groups[static_cast<size_t>(cell)];
        const bool east = cell % 8 >= 6;
        g.fogRecord = east ? 2 : 1;
        const uint8_t colour[4] = {static_cast<uint8_t>(east ? 150 : 90), static_cast<uint8_t>(east ? 110 : 100),
                                   static_cast<uint8_t>(east ? 80 : 130), 255};
        std::copy(colour, colour + 4, g.fogColour);
        g.fogNear = east ? 900 : 950;
        g.fogFar = east ? 3000.0f : 4000.0f;
        const uint8_t under[4] = {20, 90, 70, 160};
        std::copy(under, under + 4, g.underColour);
        g.underNear = 500;
        g.underFar = 900.0f;
        g.fogBlendSeconds = 2;
        g.musicTrack = 3;
        g.musicVolume = 200;
        g.sightRange = 2150.4f;   // creatures see a player here up to 2048
    }
    // The hazard pit under the first creature (cell 2, 1): 4 points a second.
    MeshGroupInfo& pit = mesh.groups[static_cast<size_t>(1 * 8 + 2)];
    pit.groupFlags |= 0x80000;
    pit.hazardInterval = 1.0f;
    pit.hazardPoints = 4;
    // Built-in demo 1's hazard: a damaging pool over cells (0, 2) to (1, 3), ahead of the start,
    // flat with the floor: it hurts whoever stands in it (10 points a frame).
    for (const size_t cell : {size_t{2 * 8 + 0}, size_t{2 * 8 + 1}, size_t{3 * 8 + 0}, size_t{3 * 8 + 1}})
        mesh.groups[cell].kindByte82 |= 0x2;
    // The wall between the rooms (columns 0-5 and 6-7) but at the door in row 3; the one-way link
    // from cell (0, 2) north into (0, 3), which does not link back.
    for (int32_t r = 0; r < 6; ++r) {
        if (r == 3) continue;
        mesh.cutLinks.push_back({MeshRegionIndex(mesh, 5, r, 1), 2});
        mesh.cutLinks.push_back({MeshRegionIndex(mesh, 6, r, 0), 0});
    }
    mesh.cutLinks.push_back({MeshRegionIndex(mesh, 0, 3, 0), 2});
    auto region = [&](int32_t column, int32_t row) { return static_cast<uint16_t>(MeshRegionIndex(mesh, column, row, 0)); };
    // The arena's and the flag field's cells are the stored grid's own (15 units); the hub's are
    // SAMPLE_HUB_CELL.
    auto at = [](int32_t cell) { return static_cast<float>(cell) * 15.0f + 3.75f; };
    const auto hubAt = SampleHubAt;

    AddPlayerWalkData(&spec->intelligence, &mesh.groups[static_cast<size_t>(5 * 8 + 2)]);
    AddWalkCorridor(&mesh);
    // The sky layers the groups show: the cloud deck (record 0) over the west room and the
    // corridor, the haze (record 1) everywhere; a view crossing the door fades the deck out.
    for (size_t g = 0; g < mesh.groups.size(); ++g) {
        const bool eastRoom = g < 48 && g % 8 >= 6;
        mesh.groups[g].skyLayerMask = eastRoom ? 0x2 : 0x3;
    }
    ShareRoomGroups(&mesh);

    LevelSpec hub;
    hub.name = "sample hub";
    hub.collision = BuildCollisionEntry(mesh);
    {
        // Texture sets 2 and 3 (0 and 1 are the cartridge's own).
        const auto deckSet = static_cast<int16_t>(spec->textureSets.size());
        spec->textureSets.push_back(SkyTextureSet(1, 28));
        spec->textureSets.push_back(SkyTextureSet(2, 20));
        SkyLayerSpec deck;            // keeps 120 above the camera
        deck.texture = deckSet;
        deck.primary[0] = 220;
        deck.primary[1] = 230;
        deck.primary[2] = 255;
        deck.environment[2] = 60;
        deck.scrollSpeed = 2.0f;
        deck.baseHeight = 120.0f;
        deck.cameraFollow = 1.0f;
        deck.fadeDistance = 60.0f;
        deck.fadeRate = 0.05f;
        deck.maxAlpha = 200;
        deck.flags = 0x1;
        SkyLayerSpec haze = deck;     // a still height of 260, its two images stepping
        haze.texture = static_cast<int16_t>(deckSet + 1);
        haze.primary[0] = 255;
        haze.primary[1] = 200;
        haze.primary[2] = 160;
        haze.scrollSpeed = -1.0f;
        haze.textureScale = 2.0f;
        haze.animationSpeed = 0.5f;
        haze.baseHeight = 260.0f;
        haze.cameraFollow = 0.0f;
        haze.maxAlpha = 140;
        haze.flags = 0;
        hub.skyLayers = SkyLayersEntry({deck, haze});
    }
    auto row = [&](uint16_t typeIndex, int32_t column, int32_t r, uint16_t attributes, uint8_t path = 255) {
        InstanceRow i;
        i.position[0] = hubAt(column);
        i.position[1] = 20.0f;
        i.position[2] = hubAt(r);
        i.typeIndex = typeIndex;
        i.typeId = static_cast<uint16_t>(types[typeIndex].id);
        i.region = region(column, r);
        i.attributes = attributes;
        i.path = path;
        return i;
    };
    // The world objects on the way from the start to the door: the crate, the generator, the
    // turret and the lift (instances 7-10) after the first seven. The platform (3) and the lift
    // start running (their instance bits set). The second creature (2), the runner, stands in the
    // west room ahead of the start (cell (RUNNER_COLUMN, RUNNER_ROW)): it wakes and watches a
    // player at the start, too near for a run and beyond its blow's reach, and strikes once the
    // player comes on; the throwable (11) lies in the corner behind the start, farther from it
    // than the player, so it goes for the player first.
    std::vector<InstanceRow> hubRows = {FacingSouth(row(0, SAMPLE_HUB_START_CELL[0], SAMPLE_HUB_START_CELL[1], 0)),
                                        row(1, 2, 1, 1),
                                        row(2, SAMPLE_HUB_RUNNER_CELL[0], SAMPLE_HUB_RUNNER_CELL[1], 2),
                                        row(3, 5, 2, 3), row(4, 6, 3, 4), ProximityTrigger(row(5, 1, 5, 5)),
                                        row(6, 4, 4, 6, 0), row(15, 2, 3, 21), row(14, 3, 3, 20), row(16, 4, 2, 22),
                                        row(17, 3, 1, 23),
                                        row(18, 0, 0, 24),
                                        row(14, 0, 1, SampleSparksGenerator(spec))};
    if (networkStarts) {
        // The network players' start points in the corridor have a generator of one health
        // pickup each way along it, out of reach where the player stands, so that a player who
        // walks from the start takes one and every machine hears of it.
        const uint16_t oneHealth = NetworkHealthGenerator(spec);
        for (const int32_t startColumn : SAMPLE_NETWORK_START_COLUMNS) {
            for (const int32_t startRow : SAMPLE_NETWORK_START_ROWS) {
                for (const int32_t away : {-NETWORK_PICKUP_ROWS_AWAY, NETWORK_PICKUP_ROWS_AWAY}) {
                    hubRows.push_back(row(14, startColumn, startRow + away, oneHealth));
                }
            }
        }
    }
    hub.animatedInstances = AnimatedInstancesEntry(hubRows);
    hub.instanceBits = {0x08, 0x04};
    hub.instanceBits[1] |= 0x10;   // the sparks generator (instance 12) runs from the start
    PathPointSpec a;
    a.position[0] = hubAt(4);
    a.position[2] = hubAt(4);
    a.region = region(4, 4);
    PathPointSpec b = a;
    b.position[0] = hubAt(5);
    b.region = region(5, 4);
    b.angle = 1.5707964f;
    PathPointSpec c = b;
    c.position[2] = hubAt(5);
    c.region = region(5, 5);
    c.angle = 3.1415927f;
    hub.paths = LevelPathsEntry({{a, b, c}});

    // Links: the switch opens the door after two seconds; the two creatures form a group; a
    // region shows a message; the platform starts a cut-scene; the prop changes the arena.
    auto event = [](uint8_t kind, uint8_t variant, uint16_t target, uint8_t bit) {
        EventSpec e;
        e.kind = kind;
        e.variant = variant;
        e.targetInstance = target;
        e.persistentBit = bit;
        e.triggerMask = 0x20;
        return e;
    };
    // Switching the switch on: the device follows after two seconds (and again whenever the
    // switch goes on); the crate breaks, the generator starts and the turret wakes.
    EventSpec delayed = event(6, 1, 4, 1);
    delayed.triggerMask = SWITCH_ON_BITS;
    delayed.delay = ShortFloat(2.0f);
    delayed.state = 0x3;   // may fire again, after its delay
    // The crate, the generator and the turret follow the switch after two seconds too: the
    // walking player has backed away by then and watches them from the corridor, out of reach of
    // the pickups.
    EventSpec breaks = event(7, 1, 7, 7);
    breaks.triggerMask = SWITCH_ON_BITS;
    breaks.delay = ShortFloat(2.0f);
    breaks.state = 0x2;   // delayed
    EventSpec starts = event(3, 1, 8, 8);
    starts.triggerMask = SWITCH_ON_BITS;
    starts.delay = ShortFloat(2.0f);
    starts.state = 0x2;   // delayed
    EventSpec wakes = event(4, 1, 9, 9);
    wakes.triggerMask = SWITCH_ON_BITS;
    wakes.delay = ShortFloat(2.0f);
    wakes.state = 0x2;   // delayed
    EventSpec groupA = event(1, 5, 1, 2);
    groupA.linkGroup = 1;
    EventSpec groupB = event(1, 5, 2, 3);
    groupB.linkGroup = 1;
    EventSpec message = event(0, 0, 0, 4);
    message.message = 3;
    message.triggerMask = 0x40;
    EventSpec cinema = event(2, 1, 3, 5);
    cinema.cinemaKey = 150;
    EventSpec otherLevel = event(6, 1, 0, 6);
    otherLevel.levelSlot = 1;
    hub.links = LinksEntry({{5, delayed}, {5, breaks}, {5, starts}, {5, wakes}, {1, groupA}, {2, groupB}, {3, cinema},
                            {6, otherLevel}},
                           {{static_cast<int32_t>(1 * 8 + 3), message}});

    GridSectionSpec first;
    CompactStaticSpec plain;
    plain.typeIndex = 7;
    plain.attributes = 7;
    plain.x = 0;
    plain.z = 0;
    CompactStaticSpec turned = plain;
    turned.placement = 0x13;
    turned.x = 0;
    CompactStaticSpec hidden = plain;
    hidden.flags = 0x40;
    hidden.typeIndex = 8;
    first.compact = {plain, turned, hidden};
    StoredLight light;
    light.centre[0] = 2 * SAMPLE_HUB_CELL;
    light.centre[1] = 50.0f;
    light.centre[2] = 2 * SAMPLE_HUB_CELL;
    light.halfSize[0] = light.halfSize[2] = 4 * SAMPLE_HUB_CELL;
    light.halfSize[1] = 60.0f;
    light.hardness = 0.5f;
    light.wrap = 0.25f;
    StoredLight torchLight;   // flickers over the first statics
    torchLight.centre[0] = 10.0f;
    torchLight.centre[1] = 60.0f;
    torchLight.centre[2] = 10.0f;
    torchLight.halfSize[0] = torchLight.halfSize[2] = 2 * SAMPLE_HUB_CELL;
    torchLight.halfSize[1] = 40.0f;
    torchLight.hardness = 0.5f;
    torchLight.flickerKind = 1;
    torchLight.phase = 3;
    torchLight.colour[1] = 0.8f;
    torchLight.colour[2] = 0.5f;
    first.lights = {light, torchLight};
    GridSectionSpec second;
    FullStaticSpec full;
    full.position[0] = 6 * SAMPLE_HUB_CELL + 20.0f;
    full.position[2] = SAMPLE_HUB_CELL + 20.0f;
    full.typeIndex = 8;
    full.attributes = 7;
    second.full = {full};
    GridObjectSpec pickup;
    pickup.position[0] = 6.6f * SAMPLE_HUB_CELL;
    pickup.position[2] = 2.6f * SAMPLE_HUB_CELL;
    pickup.typeIndex = 9;
    pickup.attributes = 8;
    pickup.persistentIndex = 1;
    pickup.flags = 0x10;
    second.objects = {pickup};
    CompactStaticSpec eventStatic = plain;
    eventStatic.typeIndex = 12;   // the static with events
    eventStatic.flags = 0x8;
    eventStatic.x = EVENT_STATIC_STEPS;
    eventStatic.z = EVENT_STATIC_STEPS - 1;   // ahead of the start, where its view draws it
    eventStatic.region = region(4, 2);
    for (int32_t i = 0; i < 6; ++i) eventStatic.box[i] = static_cast<int8_t>(i % 2 == 0 ? -10 : 10);
    second.compact = {eventStatic};
    GridSectionSpec third;
    CompactStaticSpec far = plain;
    far.z = EVENT_STATIC_STEPS;
    third.compact = {far};
    // The third section's static stands over the pool's south side, where the walk passes: it
    // takes the scenery's attributes, which no mover collides with.
    const uint16_t scenery = AddSceneryAttributes(spec);
    third.compact[0].attributes = scenery;
    third.objects.push_back(WalkKey(mesh));
    AddHubScenery(spec, &first, scenery);
    // The "25 health" (1721) past the damaging pool, straight ahead of the start on built-in demo 1's way.
    GridObjectSpec health;
    health.position[0] = hubAt(1);
    health.position[2] = 3.9f * SAMPLE_HUB_CELL;
    health.halfSize = 2.0f;
    health.typeIndex = 11;
    health.attributes = 8;
    health.persistentIndex = 2;
    health.flags = 0x10;
    first.objects.push_back(health);
    if (networkStarts) {
        // A weapon for network players to take (the world state and the pickups-taken messages
        // carry it), a cell north of the start points. The hub's switch and the device it drives
        // are world objects of a network game too.
        GridObjectSpec weapon = health;
        weapon.position[0] = hubAt(2);
        weapon.position[2] = hubAt(3);
        weapon.typeIndex = static_cast<uint16_t>(networkWeaponType);
        weapon.persistentIndex = 3;
        first.objects.push_back(weapon);
    }
    hub.gridSections = {GridSectionEntry(first), GridSectionEntry(second), GridSectionEntry(third)};
    // Grid: 2 x 2 cells of four hub cells, the last without a section. The first section's
    // scenery spans the hub and its corridor, so that cell's bounds reach over all of it: the
    // floor and walls are drawn wherever the player stands and looks.
    hub.gridBounds = GridBoundsEntry(2, 2, 0.0f, 0.0f, 4 * SAMPLE_HUB_CELL, {3}, {first, second, third});
    spec->levels.push_back(hub);

    // The arena: 4 x 4 flat cells and a player start.
    // In the network levels it is 16 x 16 cells, room for an arena bout between two players.
    MeshSpec arenaMesh;
    arenaMesh.columns = networkStarts ? NETWORK_ARENA_CELLS : 4;
    arenaMesh.rows = networkStarts ? NETWORK_ARENA_CELLS : 4;
    LevelSpec arena;
    arena.name = "sample arena";
    arena.collision = BuildCollisionEntry(arenaMesh);
    InstanceRow start;
    start.position[0] = at(1);
    start.position[2] = at(1);
    start.typeIndex = 0;
    start.typeId = 11;
    start.region = static_cast<uint16_t>(MeshRegionIndex(arenaMesh, 1, 1, 0));
    arena.animatedInstances = AnimatedInstancesEntry({start});
    // The cells' own side in world units: the network levels' floors are drawn over the whole mesh.
    constexpr float FIELD_CELL = 15.0f;
    // The floors reach past the view's far plane (1024 in levels without a fog record of their
    // own) from anywhere inside the walls, so that the ground runs on into the fog in every heading.
    constexpr float NETWORK_FLOOR_REACH = 1080.0f;
    constexpr float NETWORK_FLOOR_TILE = 60.0f;
    if (networkStarts) {
        // The network arena's floor in sand-coloured flagstones, drawn out to the view's reach
        // around the walled square: a network player's eye stands 160 units up, and its view meets
        // the ground only some 380 units ahead.
        const float side = static_cast<float>(NETWORK_ARENA_CELLS) * FIELD_CELL;
        const uint8_t light[3] = {170, 150, 115}, dark[3] = {120, 105, 80};
        AddTiledFloor(spec, &arena, -NETWORK_FLOOR_REACH, -NETWORK_FLOOR_REACH, side + NETWORK_FLOOR_REACH,
                      side + NETWORK_FLOOR_REACH, NETWORK_FLOOR_TILE, light, dark);
    }
    spec->levels.push_back(arena);

    // The network levels' flag field (level 2): flat cells, a player start and the two flags'
    // generators at their bases.
    MeshSpec fieldMesh;
    fieldMesh.columns = FLAG_FIELD_COLUMNS;
    fieldMesh.rows = FLAG_FIELD_ROWS;
    auto fieldRegion = [&](int32_t column, int32_t r) {
        return static_cast<uint16_t>(MeshRegionIndex(fieldMesh, column, r, 0));
    };
    if (networkStarts) {
        LevelSpec field;
        field.name = "sample flag field";
        field.collision = BuildCollisionEntry(fieldMesh);
        InstanceRow fieldStart = start;
        fieldStart.position[2] = at(RED_START_ROW);
        fieldStart.region = fieldRegion(1, RED_START_ROW);
        std::vector<InstanceRow> rows = {fieldStart};
        const int32_t generatorType = 14;
        for (const auto& [flag, baseRow] : {std::pair{NETWORK_RED_FLAG, RED_BASE_ROW}, {NETWORK_BLUE_FLAG, BLUE_BASE_ROW}}) {
            InstanceRow base;
            base.position[0] = at(FLAG_BASE_COLUMN);
            base.position[1] = 20.0f;
            base.position[2] = at(baseRow);
            base.typeIndex = generatorType;
            base.typeId = static_cast<uint16_t>(types[generatorType].id);
            base.region = fieldRegion(FLAG_BASE_COLUMN, baseRow);
            base.attributes = NetworkFlagGenerator(spec, flag);
            base.path = 255;
            rows.push_back(base);
        }
        field.animatedInstances = AnimatedInstancesEntry(rows);
        // The field's turf, drawn out to the view's reach around the walled field (as the arena's
        // floor), its tiles four cells wide: two across the field, six along it.
        const uint8_t light[3] = {110, 160, 90}, dark[3] = {80, 125, 65};
        AddTiledFloor(spec, &field, -NETWORK_FLOOR_REACH, -NETWORK_FLOOR_REACH,
                      static_cast<float>(FLAG_FIELD_COLUMNS) * FIELD_CELL + NETWORK_FLOOR_REACH,
                      static_cast<float>(FLAG_FIELD_ROWS) * FIELD_CELL + NETWORK_FLOOR_REACH, NETWORK_FLOOR_TILE, light,
                      dark);
        spec->levels.push_back(field);
    }

    WarpDestSpec hubDest;
    hubDest.key = 1000;
    hubDest.position[0] = hubAt(SAMPLE_HUB_START_CELL[0]);
    hubDest.position[2] = hubAt(SAMPLE_HUB_START_CELL[1]);
    hubDest.yaw = 3.1415927f;   // into the hub, as the start instance (a yaw of 0 faces -z, out of it)
    hubDest.levelSlot = 0;
    hubDest.region = static_cast<int16_t>(region(SAMPLE_HUB_START_CELL[0], SAMPLE_HUB_START_CELL[1]));
    WarpDestSpec arenaDest;
    arenaDest.key = 2000;
    arenaDest.position[0] = at(1);
    arenaDest.position[2] = at(1);
    arenaDest.levelSlot = 1;
    arenaDest.region = start.region;
    std::vector<WarpDestSpec> dests = {hubDest, WalkStart(mesh), arenaDest};
    // The fight arenas 7400, 7401 and 7501, whose ends warp home to the hub (single play only:
    // the network level set holds the hub and the arena).
    if (!networkStarts) AddSampleArenas(spec, hubDest, &dests);
    if (networkStarts) {
        // The start points a network game picks from in each level: the two teams' (keys 999 and
        // 888) a cell apart, and of key 0 two in the arena and four in the hub, further apart than
        // a placed player's teleport zone (40), so that two players placed on different points both
        // live. The hub's key-0 points stand in the corridor, between its pickups.
        const int32_t keys[2] = {999, 888};
        for (int32_t i = 0; i < 2; ++i) {
            WarpDestSpec hubStart = hubDest;
            hubStart.key = keys[i];
            hubStart.yaw = 3.1415927f;   // into the hub, away from its north edge
            hubStart.position[0] = hubAt(2 + i);
            hubStart.region = static_cast<int16_t>(region(2 + i, 1));
            WarpDestSpec arenaStart = arenaDest;
            arenaStart.key = keys[i];
            arenaStart.position[0] = at(2 + i);
            arenaStart.region = static_cast<int16_t>(MeshRegionIndex(arenaMesh, 2 + i, 1, 0));
            dests.push_back(hubStart);
            dests.push_back(arenaStart);
        }
        for (const int32_t startColumn : SAMPLE_NETWORK_START_COLUMNS) {
            for (const int32_t startRow : SAMPLE_NETWORK_START_ROWS) {
                WarpDestSpec hubStart = hubDest;
                hubStart.key = 0;
                hubStart.yaw = 0.0f;   // up the corridor, toward the hub
                hubStart.position[0] = hubAt(startColumn);
                hubStart.position[2] = hubAt(startRow);
                hubStart.region = static_cast<int16_t>(region(startColumn, startRow));
                dests.push_back(hubStart);
            }
        }
        // The arena's two stand on its middle row eight cells (120 units) apart and face each
        // other, so that an arena bout's fighters, placed one on each, see each other from the start.
        for (const int32_t cell : {NETWORK_ARENA_WEST, NETWORK_ARENA_EAST}) {
            WarpDestSpec arenaStart = arenaDest;
            arenaStart.key = 0;
            arenaStart.position[0] = at(cell);
            arenaStart.position[2] = at(NETWORK_ARENA_CELLS / 2);
            arenaStart.yaw = cell == NETWORK_ARENA_WEST ? -1.5707964f : 1.5707964f;   // a yaw of -pi/2 faces +x
            arenaStart.region = static_cast<int16_t>(MeshRegionIndex(arenaMesh, cell, NETWORK_ARENA_CELLS / 2, 0));
            dests.push_back(arenaStart);
        }
    }
    if (networkStarts) {
        // The flag field's team start points: red (999) facing the blue flag, blue (888) facing back.
        WarpDestSpec red;
        red.key = 999;
        red.position[0] = at(FLAG_BASE_COLUMN);
        red.position[2] = at(RED_START_ROW);
        red.yaw = 3.1415927f;   // a yaw of 0 faces -z
        red.levelSlot = 2;
        red.region = static_cast<int16_t>(fieldRegion(FLAG_BASE_COLUMN, RED_START_ROW));
        WarpDestSpec blue = red;
        blue.key = 888;
        blue.position[0] = at(BLUE_START_COLUMN);
        blue.position[2] = at(BLUE_START_ROW);
        blue.yaw = 0.0f;
        blue.region = static_cast<int16_t>(fieldRegion(BLUE_START_COLUMN, BLUE_START_ROW));
        dests.push_back(red);
        dests.push_back(blue);
    }
    spec->warpDests = WarpDestsEntry(dests);

    // The levels' lights: a warm light from above and to the side over a cool ambient (a level
    // without them lights every model black).
    const uint8_t directional[3] = {255, 235, 200};
    const uint8_t ambient[3] = {90, 90, 110};
    const int8_t direction[3] = {-42, 100, -36};
    // The hub has level fog (flag 4): distant scenery fades into its rooms' fog colours. So do the
    // network levels' open floors, into the default fog colour before the far plane: without it
    // the ground stopped short at the far plane and left a band of nothing below the horizon.
    constexpr uint8_t LEVEL_FOG = 0x4;
    for (LevelSpec& level : spec->levels) {
        const bool fogged = level.name == "sample hub" ||
                            (networkStarts && (level.name == "sample arena" || level.name == "sample flag field"));
        level.levelInfo = LevelInfoRecord(directional, ambient, fogged ? LEVEL_FOG : 0, direction);
    }
    // The cut-scenes: flights over the hub.
    spec->cinemas = SampleCinemas();
    // The weapons the player holds, for built-in demo 2's weapon steps and flames.
    AddSampleWeapons(spec, 6);
}

std::string SampleMenuPadScript()
{
    return MenuWalk()
        .Note("start game")
        .Tap(PAD_A, PAGE_GAP)
        .Wait(LEVEL_START_GAP)
        // Play opens the "start game" page, which holds the game until it is answered.
        .Note("start game page: new game")
        .Tap(PAD_A, PAGE_GAP)
        .Note("the map: opened once the player is in play, kept open, closed again")
        .Tap(PAD_MAP, MAP_OPEN_GAP)
        .Tap(PAD_MAP, STEP_GAP)
        // The game saved from the pause page and loaded back: data/ulmar.dir and ulmar.fil then
        // hold one "ULMAR 2" note.
        .Note("pause, save game")
        .Tap(PAD_START, PAGE_GAP)
        .Tap(PAD_UP, STEP_GAP, 4)
        .Tap(PAD_A, PAGE_GAP)
        .Note("saved games: save game, then message 10: ok")
        .Tap(PAD_A, PAGE_GAP)
        .Tap(PAD_A, PAGE_GAP)
        .Note("pause: load game, the note, yes")
        .Tap(PAD_UP, STEP_GAP, 3)
        .Tap(PAD_A, PAGE_GAP)
        .Tap(PAD_A, PAGE_GAP)
        .Tap(PAD_UP)
        .Tap(PAD_A, PAGE_GAP)
        .Wait(LEVEL_START_GAP)
        .Note("the console: speech, a player's own taunt, demo.cfg's macro, and closed again")
        .Console({"say hello there", "play taunt duskrider 12", "echo @1", "exit"})
        .Text();
}

std::string SampleExitPadScript()
{
    return MenuWalk().Note("exit to windows, yes").Tap(PAD_UP).Tap(PAD_A, PAGE_GAP).Tap(PAD_UP).Tap(PAD_A, PAGE_GAP).Text();
}

namespace {

// Past the legal screen, the intro flights and the title picture, "start game" and "new game",
// then settle frames for the hub to start playing.
void IntoANewGame(MenuWalker& s, int32_t settle)
{
    s.Note("legal screen, the intro flights").Tap(PAD_START, INTRO_GAP);
    s.Note("title picture").Tap(PAD_START, 60);
    s.Note("title menu: start game").Tap(PAD_A, PAGE_GAP).Wait(LEVEL_START_GAP);
    s.Note("start game page: new game").Tap(PAD_A, PAGE_GAP).Wait(settle);
}

// Fire on the pad.
constexpr uint16_t PAD_FIRE = 0x2000;

}  // namespace

std::string SampleBriefingPadScript()
{
    // Frames a page is held open so the frames show it.
    constexpr int32_t SHOW_GAP = 60;
    MenuWalker s;
    IntoANewGame(s, LEVEL_START_GAP);
    s.Note("the hub's briefing, opened on entering it: ok").Wait(SHOW_GAP).Tap(PAD_A, PAGE_GAP);
    // The pause page of these editions: resume game, mission status, objectives, inventory.
    s.Note("pause: inventory, ok").Tap(PAD_START, PAGE_GAP).Tap(PAD_DOWN, STEP_GAP, 3).Tap(PAD_A, SHOW_GAP);
    s.Tap(PAD_A, PAGE_GAP);
    s.Note("pause: objectives, ok, resume game").Tap(PAD_DOWN, STEP_GAP, 2).Tap(PAD_A, SHOW_GAP);
    s.Tap(PAD_A, PAGE_GAP).Tap(PAD_A, PAGE_GAP);
    // "exit to windows" is the last line: up from "resume game" reaches it; its question opens on
    // "no", which leads back to the pause page.
    s.Note("pause: exit to windows, held, no, resume game").Tap(PAD_START, PAGE_GAP).Tap(PAD_UP, STEP_GAP);
    s.Tap(PAD_A, SHOW_GAP).Tap(PAD_A, PAGE_GAP).Tap(PAD_A, PAGE_GAP);
    return s.Text();
}

std::string SampleCharacterPadScript()
{
    // A game joined from the launcher plays from about frame 110; the network pause page shows
    // "resume game", then "change character".
    constexpr int32_t IN_PLAY_WAIT = 130;
    constexpr int32_t SHOW_GAP = 90;
    MenuWalker s;
    s.Note("in play").Wait(IN_PLAY_WAIT);
    s.Note("pause: change character").Tap(PAD_START, PAGE_GAP).Tap(PAD_DOWN, STEP_GAP).Tap(PAD_A, SHOW_GAP);
    s.Note("the next character").Tap(PAD_DOWN, SHOW_GAP);
    return s.Text();
}

std::string SampleShotPadScript()
{
    // The keys that choose the bow and the flare (functions 27 and 48) and the
    // frames the bow's string stays drawn and a shot is left to fly.
    constexpr uint8_t BOW_KEY = 0x04;
    constexpr uint8_t FLARE_KEY = 0x16;
    constexpr int32_t DRAW_FRAMES = 20;
    constexpr int32_t FLIGHT_GAP = 60;
    MenuWalker s;
    IntoANewGame(s, LEVEL_START_GAP + PAGE_GAP);
    s.Note("the tusk swung").Hold(PAD_FIRE, TAP_HOLD).Wait(FLIGHT_GAP);
    s.Note("the bow chosen, drawn and loosed").Key(BOW_KEY, FLIGHT_GAP).Hold(PAD_FIRE, DRAW_FRAMES).Wait(FLIGHT_GAP);
    s.Note("the flare chosen and fired").Key(FLARE_KEY, FLIGHT_GAP).Hold(PAD_FIRE, TAP_HOLD).Wait(2 * FLIGHT_GAP);
    return s.Text();
}

std::string SampleHuntPadScript()
{
    // From the start the hub's running creature stands some 18 degrees to the left: a short push
    // of the stick turns the player onto it. Then the bow, two steps up the weapons from the tusk
    // (A in play), its string drawn half a second and let go every two seconds, fifteen arrows in
    // all. Timed in game time, so that it plays the same fight at any frame rate.
    constexpr uint16_t PAD_WEAPON_UP = PAD_A;
    constexpr int32_t WEAPON_GAP = 20;
    constexpr int32_t TURN_LEFT = -20;
    constexpr int32_t TURN_FRAMES = 10;
    constexpr int32_t DRAW_FRAMES = 15;
    constexpr int32_t SHOT_GAP = 60;
    constexpr int32_t ARROWS = 15;
    MenuWalker s(true);
    IntoANewGame(s, LEVEL_START_GAP + PAGE_GAP);
    s.Note("turned toward the running creature").Stick(TURN_LEFT, 0, TURN_FRAMES).Wait(PAGE_GAP - TURN_FRAMES);
    s.Note("the bow chosen").Tap(PAD_WEAPON_UP, WEAPON_GAP, 2).Wait(SHOT_GAP);
    s.Note("drawn and loosed at the creature until it falls");
    for (int32_t i = 0; i < ARROWS; ++i) s.Hold(PAD_FIRE, DRAW_FRAMES).Wait(SHOT_GAP - DRAW_FRAMES);
    return s.Text();
}

namespace {

Bytes SampleImage(bool networkStarts)
{
    // The cartridge index lies at byte 0 of the image: the sample world and the 2-D drawing's
    // picture sets (fonts, digits, meter frame, title picture) under their type keys.
    CartridgeSpec spec;
    AddSampleWorld(&spec, networkStarts);
    const std::vector<PictureSetEntry> pictures = SamplePictureSets();
    std::vector<Bytes> sets;
    for (const PictureSetEntry& p : pictures) {
        spec.graphicsetTypes.push_back(p.type);
        spec.pictureSetTiles.push_back(static_cast<uint16_t>(p.set[0] << 8 | p.set[1]));
        sets.push_back(p.set);
    }
    return ReplaceRootEntry(CartridgeWriter(spec).Build(), ROOT_PICTURE_SETS, PictureSetsIndex(sets));
}

}  // namespace

Bytes BuildSampleDataImage() { return SampleImage(false); }

Bytes BuildSampleNetworkLevelSet()
{
    return BuildLevelSetFile(SampleImage(true), true, "Ulmar 2", "Ombrivale network levels");
}

bool WriteSampleTree(const std::string& dir)
{
    for (const SampleFile& file : SAMPLE_FILES) {
        if (!WriteFile(dir + "/" + file.path, file.build())) {
            return false;
        }
    }
    return true;
}

}  // namespace datagen
