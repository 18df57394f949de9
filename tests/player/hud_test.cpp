// hud_test.cpp -- the player's HUD as the recording driver walks it: counter panels sliding in on
// change, the crosshairs' places and sizes, the weapon wheel's looks and order, and how bodies of
// other players are tinted; every list a case writes must walk clean.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "base/framestate.h"
#include "datagen/cartridge.h"
#include "datagen/driver_textures.h"
#include "drivers/record/record.h"
#include "game/gamestate.h"
#include "game/gamethread.h"
#include "menus/menus.h"
#include "multiplayer/multiplayer.h"
#include "multiplayer/netrules.h"
#include "multiplayer/netsettings.h"
#include "multiplayer/session.h"
#include "platform/kernel/kernel.h"
#include "player/hud.h"
#include "player/player.h"
#include "player/playermove.h"
#include "player/views.h"
#include "player/weapons.h"
#include "render/displaylist.h"
#include "render/draw2d.h"
#include "render/renderdriver.h"
#include "support/kept_global.h"
#include "world/world.h"
#include "weapon_fixture.h"

namespace {

// The list is opened with this capacity, and ExpectWalksClean registers the whole array as the
// arena the recording driver walks.
constexpr int32_t LIST_COMMANDS = 12000;
DisplayListCommand s_HudList[LIST_COMMANDS];
// One view is shared by every case. ExpectWalksClean registers it as a second arena beside the
// list, and FirstPersonWeaponTest reuses it too.
ViewRecord s_HudView;

// A picture key and its number of tiles. UsePictures turns each tile into one driver texture and
// one picture-set entry.
struct PictureKind {
    int32_t type;
    int32_t tiles;
};

// What a picture rectangle shows and where its upper left corner lies (pixels).
struct Drawn {
    int32_t type;
    // The tile index within the key's set. For the digits set it is the digit's value, which
    // Numbers builds numbers from.
    int32_t frame;
    float x, y;
};

// Used to turn degrees into radians, as in the 45-degree spin speed the bow meter case sets.
constexpr float MATH_PI_F = 3.14159265f;

// SetUp binds the recording driver, opens the shared list, builds the pictures and a player whose
// panels all rest. TearDown puts back every global a case may change.
class HudTest : public testing::Test {
protected:
    void SetUp() override
    {
        WorldContextReset();
        RecordReset();
        // ASSERT inside SetUp ends the test at once if the recording driver does not bind.
        ASSERT_EQ(BindRenderDriverOps(RecordResolve), 1);
        ResetRenderState();
        DisplayListReportDropped();
        DisplayListOpen(s_HudList, LIST_COMMANDS);
        Draw2DReset();
        g_GameDataReady.store(1);
        // With one tick per frame, each draw advances clocks by exactly one step, which the
        // crosshair clock check depends on.
        g_FrameTicks = 1.0f;
        g_NetSessionOpen = 0;
        g_GameState.settings.splitScreen = 0;
        g_GameState.settings.opacity = 200;
        g_GameState.match = SplitScreenMatch{};
        // A mode in which the HUD draws. NoHudInModesEightAndEleven switches to the two modes that
        // draw nothing.
        g_GameState.currentMode = 13;
        g_FallCamera = FallCamera{};
        // Called in both SetUp and TearDown because cases such as
        // AmmunitionWithoutIconShowsNoPanel overwrite entries of g_Weapons.
        WeaponsRestore();
        UsePictures();

        s_HudView = ViewRecord{};
        // With a 320 by 240 view, the middle is (160, 120), which the centred and projected
        // crosshair cases count from.
        s_HudView.width = 320.0f;
        s_HudView.height = 240.0f;
        player_ = std::make_unique<PlayerRecord>();
        // Zeroing first means every field not set below starts at 0. For example, lockState 0
        // means no crosshair is drawn.
        std::memset(static_cast<void*>(player_.get()), 0, sizeof(PlayerRecord));
        PlayerRecord& p = *player_;
        p.view = &s_HudView;
        p.health = HEALTH_FULL;
        p.lives = 3;
        p.lifeForce = 7;
        // The -1 values mean no weapon, no crosshair and no body tint.
        // NetworkBodiesTintTranslucencyAndGlow shows bodyColour -1 giving mode 1.
        p.currentWeapon = -1;
        p.crosshair = -1;
        p.secondCrosshair = -1;
        p.bodyColour = -1;
        // 255 is the untranslucent case; 120 is shown to switch the network body to mode 3.
        p.bodyAlpha = 255;
        p.wheel.selected = -1;
        // At rest: every panel parked at its place, showing the values it last showed.
        const struct {
            int32_t panel;
            float x, y;
            int32_t value;
        } rest[] = {{PANEL_AMMO, 120, 96, -1}, {PANEL_HEALTH, 48, 96, 100}, {PANEL_LIVES, -64, 16, 3},
                    {PANEL_LIFE_FORCE, 40, 16, 7}, {PANEL_SCORE, 40, 42, 0}, {PANEL_TAGS, 40, 68, 0}};
        for (const auto& r : rest) {
            // Each slider starts parked at the place listed in the table above.
            InitHudSlider(&p.panels[r.panel].slider, r.x, r.y);
            p.panels[r.panel].lastValue = r.value;
        }
    }

    void TearDown() override
    {
        // The list is closed before the driver is unbound, the reverse of the order in SetUp.
        DisplayListClose();
        UnbindRenderDriver();
        WorldContextReset();
        g_GameDataReady.store(0);
        Draw2DReset();
        WeaponsRestore();
        g_NetSessionOpen = 0;
        g_GameState.settings.splitScreen = 0;
        g_GameState.match = SplitScreenMatch{};
        g_FallCamera = FallCamera{};
        // Cases point p().control at controls[1] and set chosen or roundCounters[2] there. Both
        // are cleared so the next case starts unchosen with no frags.
        for (PlayerControlRecord& c : g_GameState.settings.controls) {
            c.chosen = 0;
            c.roundCounters[2] = 0;
        }
    }

    // Digits, the panel, the icons, the crosshairs and the wheel's weapon icons, in key order.
    void UsePictures()
    {
        // The digits set has ten tiles, so a digit's frame is its value.
        std::vector<PictureKind> kinds = {{PICTURES_DIGITS, 10}};
        for (int32_t id = 150; id <= 173; ++id) kinds.push_back({id, 1});
        for (int32_t id = 200; id <= 220; ++id) kinds.push_back({id, 1});
        // This is the one set with nine frames. The bow meter frames 0 through 8 that
        // HudBowMeterFrame returns index into it.
        kinds.push_back({221, 9});
        kinds.push_back({300, 2});
        for (int32_t id : {501, 502, 503, 506}) kinds.push_back({id, 1});
        kinds.push_back({508, 4});
        for (int32_t id : {509, 510, 511}) kinds.push_back({id, 1});
        for (int32_t id : {700, 710, 711, 720, 721, 730, 740, 800, 810, 811}) kinds.push_back({id, 1});
        // Keys are collected in the same order as kinds, so set i of the key table is
        // pictureSets[i]. The total is the sum of all tiles.
        std::vector<int32_t> keys;
        int32_t total = 0;
        for (const PictureKind& k : kinds) {
            keys.push_back(k.type);
            total += k.tiles;
        }
        keyTable_ = datagen::KeyTable(keys);
        // The view points into keyTable_, a member, so it stays valid for the whole life of the
        // fixture.
        g_WorldState.graphicsetType.view = ByteView{keyTable_.data(), static_cast<uint32_t>(keyTable_.size())};
        // One texture more than the tiles, for the non-picture texture enumerated first.
        RecordStartTextureEnumeration(total + 1, nullptr, 0);
        const datagen::Bytes other = datagen::BuildDriverTextureRecord(2, 16, 16, datagen::Bytes(512, 0));
        // This zero-filled record takes texture 0. Pictures therefore begin at texture 1, the
        // value g_FirstPictureTexture is given next.
        RecordEnumerateTexture(other.data(), 0, nullptr);
        g_FirstPictureTexture = 1;
        const datagen::Bytes tile = datagen::BuildDriverTextureRecord(2, 16, 16, datagen::Bytes(512, 0xFF));
        // Indexed by driver texture number. Texture 0 keeps {-1, -1}, which Pictures reports as
        // type -1 and no case ever asks for.
        textureKind_.assign(static_cast<size_t>(total + 1), {-1, -1});
        int32_t next = 0;
        for (size_t i = 0; i < kinds.size(); ++i) {
            // Set i covers tiles [next, next + tiles). The digits take 0 to 10, so key 150 takes
            // 10 to 11.
            g_WorldState.pictureSets[i] = PictureSet{next, next + kinds[i].tiles};
            for (int32_t t = 0; t < kinds[i].tiles; ++t) {
                // A tile's texture number is 1 + its running tile index. Digit 3 is texture 4, and
                // key 150 is texture 11.
                textureKind_[static_cast<size_t>(1 + next + t)] = {kinds[i].type, t};
                // Textures are enumerated in the same order as textureKind_ is filled, so the
                // driver's numbering matches the map.
                RecordEnumerateTexture(tile.data(), 0, nullptr);
            }
            next += kinds[i].tiles;
        }
        g_WorldState.pictureSetCount = static_cast<int32_t>(kinds.size());
    }

    PlayerRecord& p() { return *player_; }

    // Reopens the list from its start and resets the render state, so a draw's commands are read
    // without any earlier frame's.
    static void Restart()
    {
        DisplayListOpen(s_HudList, LIST_COMMANDS);
        ResetRenderState();
    }

    // Returns the commands from the list start to the current write position. DL_END is only added
    // by ExpectWalksClean.
    static std::vector<DisplayListCommand> Written()
    {
        return std::vector<DisplayListCommand>(s_HudList, DisplayListPosition());
    }

    // A command with low byte 0xA9 sets the current texture from bits 8 to 23. Each 0xE4 command
    // after it yields one Drawn, with x from bits 8 to 19 of w1 and y from bits 20 to 31, both in
    // quarter pixels. For example, fields of 640 and 480 give (160, 120). Rectangles before any
    // 0xA9, or on a texture outside the map, are skipped.
    std::vector<Drawn> Pictures() const
    {
        std::vector<Drawn> out;
        int32_t texture = -1;
        for (const DisplayListCommand& c : Written()) {
            if ((c.w0 & 0xFF) == 0xA9) texture = static_cast<int32_t>((c.w0 >> 8) & 0xFFFF);
            if ((c.w0 & 0xFF) != 0xE4 || texture < 0 || static_cast<size_t>(texture) >= textureKind_.size()) continue;
            const auto kind = textureKind_[static_cast<size_t>(texture)];
            out.push_back(Drawn{kind.first, kind.second, static_cast<float>((c.w1 >> 8) & 0xFFF) / 4.0f,
                                static_cast<float>((c.w1 >> 20) & 0xFFF) / 4.0f});
        }
        return out;
    }

    // Filters Pictures by key, keeping draw order.
    std::vector<Drawn> Of(int32_t type) const
    {
        std::vector<Drawn> out;
        for (const Drawn& d : Pictures())
            if (d.type == type) out.push_back(d);
        return out;
    }

    // The numbers drawn: runs of digit pictures.
    std::vector<int32_t> Numbers() const
    {
        std::vector<int32_t> out;
        bool inRun = false;
        for (const Drawn& d : Pictures()) {
            if (d.type != PICTURES_DIGITS) {
                inRun = false;
                continue;
            }
            if (!inRun) out.push_back(0);
            out.back() = out.back() * 10 + d.frame;
            inRun = true;
        }
        return out;
    }

    // This does not restart the list. It must follow the draw whose commands it checks, and it
    // must come before the next Restart. It ends the list, registers both arenas the commands may
    // refer to, walks the list in the recording driver, and turns each fault it records into a
    // test failure.
    static void ExpectWalksClean()
    {
        DisplayListUseReserve();
        ASSERT_TRUE(DlEmit(DL_END, 0));
        RecordAddArena(s_HudList, sizeof s_HudList);
        RecordAddArena(&s_HudView, sizeof s_HudView);
        RecordProcessDisplayList(reinterpret_cast<const uint32_t*>(s_HudList));
        for (const DlFaultRecord& f : RecordState().faults)
            ADD_FAILURE() << "list fault: " << DlFaultName(f.reason) << " at command " << f.index;
    }

    // Every full-HUD case goes through here, so each frame is read on its own.
    void DrawHud()
    {
        Restart();
        PlayerDrawHud(&p(), &s_HudView);
    }

    std::unique_ptr<PlayerRecord> player_;
    datagen::Bytes keyTable_;
    // Maps a driver texture number to its (picture key, frame) pair, built by UsePictures.
    std::vector<std::pair<int32_t, int32_t>> textureKind_;
};

// ---- Panels -------------------------------------------------------------------------------------

TEST_F(HudTest, HealthPanelShowsPointsRoundedUpWhereverItsScriptIs)
{
    struct Case {
        int32_t health;
        int32_t shown;
    };
    // Health is shown as points rounded up at 256 units each. 256 shows 1, 257 shows 2 (257 / 256
    // rounded up), and 25600 shows 100.
    for (const Case c : {Case{1, 1}, Case{64, 1}, Case{256, 1}, Case{257, 2}, Case{25600, 100}}) {
        p().health = c.health;
        p().panels[PANEL_HEALTH].lastValue = c.shown;   // no change: the panel rests below the view
        DrawHud();
        // The icon appears exactly once whatever the count, and the only number drawn is the
        // health.
        ASSERT_EQ(Of(HUD_ICON_HEALTH).size(), 1u) << c.health;
        EXPECT_EQ(Numbers(), std::vector<int32_t>{c.shown}) << c.health;
        ExpectWalksClean();
    }
}

TEST_F(HudTest, ChangedValueSlidesThePanelInAndItLeavesAfterItsScript)
{
    p().currentWeapon = 4;   // pistol: ammunition type 2, icon 202
    p().owned[4] = 1;
    p().ammo[2] = 10;
    // The count already matches, so the first draw sees no change.
    p().panels[PANEL_AMMO].lastValue = 10;
    DrawHud();
    EXPECT_TRUE(Of(202).empty()) << "an unchanged count keeps the panel away";

    // Dropping the count from 10 to 9 is the change that sends the panel in.
    p().ammo[2] = 9;
    DrawHud();
    ASSERT_EQ(Of(202).size(), 1u);
    // The ammunition count 9 is drawn before the health 100.
    EXPECT_EQ(Numbers(), (std::vector<int32_t>{9, 100}));
    // The panel rests 96 below the view's bottom and glides up to 16 above it.
    float highest = 1e9f;
    int32_t frames = 1;
    // Each pass records the icon's smallest y, its highest point on screen, and draws another
    // frame until the icon is gone. The 400-frame cap keeps a panel that never leaves from looping
    // forever.
    for (; frames < 400 && !Of(202).empty(); ++frames) {
        highest = std::min(highest, Of(202)[0].y);
        DrawHud();
    }
    EXPECT_LT(frames, 400) << "the panel never left";
    EXPECT_GT(frames, 45) << "the panel holds 45 steps";
    EXPECT_NEAR(highest, 240.0f - 16.0f - 8.0f, 1.0f);   // icon 8 above the panel's place
    ExpectWalksClean();
}

TEST_F(HudTest, AmmunitionWithoutIconShowsNoPanel)
{
    // Static because g_Weapons keeps the pointer after this scope ends.
    static const AmmoSpec noIcon{8, 50, 5, 1};   // type 8 has no icon
    g_Weapons[4]->ammoSpecs[0] = &noIcon;
    p().currentWeapon = 4;
    p().owned[4] = 1;
    p().ammo[8] = 5;
    DrawHud();
    // Changing 5 to 4 would slide a panel in if the type had an icon.
    p().ammo[8] = 4;
    DrawHud();
    EXPECT_EQ(Of(HUD_PANEL_PICTURE).size(), 1u) << "only the health panel";
    EXPECT_EQ(Numbers(), std::vector<int32_t>{100});
    EXPECT_EQ(p().panels[PANEL_AMMO].lastValue, 4) << "the count is still followed";
}

TEST_F(HudTest, BladeWheelAndMeterShowNoNumber)
{
    struct Case {
        float angle;
        int32_t frame;
    };
    // Angles in degrees run from frame 8 at 0 down to frame 0 at 90, so 45 gives 4. Values below 0
    // stay at 8, and values above 90 stay at 0.
    for (const Case c : {Case{0, 8}, Case{-10, 8}, Case{45, 4}, Case{90, 0}, Case{120, 0}})
        EXPECT_EQ(HudBowMeterFrame(c.angle), c.frame) << c.angle;

    p().currentWeapon = 23;   // ammunition type 23: the meter, icon 221
    p().owned[23] = 1;
    p().ammo[23] = 1;
    // Set in radians. The drawn frame 4 matches HudBowMeterFrame(45) above.
    p().weaponState.spinSpeed = 45.0f * MATH_PI_F / 180.0f;
    DrawHud();
    ASSERT_EQ(Of(HUD_ICON_BOW_METER).size(), 1u);
    EXPECT_EQ(Of(HUD_ICON_BOW_METER)[0].frame, 4);
    // The meter replaces a count, so only the health number is drawn.
    EXPECT_EQ(Numbers(), std::vector<int32_t>{100});

    p().currentWeapon = WEAPON_BLADE_WHEEL;
    p().owned[WEAPON_BLADE_WHEEL] = 1;
    p().ammo[21] = 1;
    DrawHud();
    // Two panels, health and the blade wheel's, yet still only the number 100 is drawn.
    EXPECT_EQ(Of(HUD_PANEL_PICTURE).size(), 2u) << "the wheel's panel slides in";
    EXPECT_EQ(Numbers(), std::vector<int32_t>{100});
    ExpectWalksClean();
}

TEST_F(HudTest, ForgottenLastValuesSlideLivesAndLifeForceInAgain)
{
    DrawHud();
    // At rest both panels stay away, since their values are unchanged.
    EXPECT_TRUE(Of(HUD_ICON_LIVES).empty());
    EXPECT_TRUE(Of(HUD_ICON_LIFE_FORCE).empty());
    // No count equals -1, so the next draw treats both as changed.
    p().panels[PANEL_LIVES].lastValue = -1;
    p().panels[PANEL_LIFE_FORCE].lastValue = -1;
    for (int32_t frame = 0; frame < 4; ++frame) DrawHud();   // the lives glide in from the left edge
    ASSERT_EQ(Of(HUD_ICON_LIVES).size(), 1u);
    ASSERT_EQ(Of(HUD_ICON_LIFE_FORCE).size(), 1u);
    // Draw order is health, then life force 7, then lives 3.
    EXPECT_EQ(Numbers(), (std::vector<int32_t>{100, 7, 3}));
    ExpectWalksClean();

    // Split-screen games show frags instead of lives.
    g_GameState.settings.splitScreen = 1;
    p().control = &g_GameState.settings.controls[1];
    // roundCounters[2] is the count shown as frags. TearDown clears it.
    p().control->roundCounters[2] = 4;
    p().panels[PANEL_LIVES].lastValue = -1;
    // The score panel is forgotten too, so the frags icon has a change to slide in on.
    p().panels[PANEL_SCORE].lastValue = -1;
    DrawHud();
    EXPECT_TRUE(Of(HUD_ICON_LIVES).empty());
    EXPECT_EQ(Of(HUD_ICON_FRAGS).size(), 1u);
}

TEST_F(HudTest, NoHudInModesEightAndEleven)
{
    for (int32_t mode : {8, 11}) {
        g_GameState.currentMode = mode;
        DrawHud();
        // Nothing at all is drawn in these modes, not just the panels.
        EXPECT_TRUE(Pictures().empty()) << mode;
    }
}

// The right edge of each digit drawn: its rectangle's lower right corner.
std::vector<float> DigitRightEdges(const std::vector<DisplayListCommand>& list)
{
    std::vector<float> out;
    for (const DisplayListCommand& c : list) {
        // Every 0xE4 rectangle is taken, not only digits, with x read from bits 8 to 19 of w0 in
        // quarter pixels.
        if ((c.w0 & 0xFF) == 0xE4) out.push_back(static_cast<float>((c.w0 >> 8) & 0xFFF) / 4.0f);
    }
    return out;
}

TEST_F(HudTest, NetworkTimeLeftEndsInsideTheView)
{
    // The network words are the whole program's: they go back as they were.
    const KeptGlobal session(g_NetSessionOpen);
    const KeptGlobal flags(g_NetGameFlags);
    const KeptGlobal level(g_NetLevel);
    g_NetSessionOpen = 1;
    // Only the time-limit flag is set, so the timer is the network element drawn.
    g_NetGameFlags = NET_FLAG_TIME_LIMIT;
    g_NetLevel.over = 0;
    // Some 45 seconds left (two digits whatever the machine's pace).
    g_NetLevel.levelEndTime = static_cast<uint32_t>(plat::TickMs()) + 45500;
    DrawHud();
    // The seconds left, on the row 229 units above the view's bottom (the panels lie below it).
    std::vector<Drawn> digits;
    // The timer row lies above half the view's height, while the panels lie near the bottom. This
    // split picks out the two timer digits alone.
    for (const Drawn& d : Of(PICTURES_DIGITS))
        if (d.y < s_HudView.height / 2.0f) digits.push_back(d);
    ASSERT_EQ(digits.size(), 2u) << "the seconds left";
    for (const Drawn& d : digits) EXPECT_GE(d.x, 0.0f);
    // Every rectangle's right edge must stay within the 320-pixel view width.
    for (float right : DigitRightEdges(Written())) EXPECT_LE(right, s_HudView.width) << "a digit passes the right edge";
}

// A page over the level (on the global list or the view's own) hides the player's HUD in a game
// on this machine; a network game, which goes on under its pages, keeps it.
TEST_F(HudTest, PagesOverTheLevelHideTheHudOutsideNetworkGames)
{
    // PlayersDrawHuds walks g_Players, so it is pointed at the fixture player alone.
    g_Players.players = player_.get();
    g_Players.count = 1;
    MenuPage page{};
    page.state = 2;
    struct Case {
        MenuPageList* list;
        bool network;
        bool drawn;
    } cases[] = {{nullptr, false, true}, {&g_MenuPages, false, false}, {&s_HudView.pages, false, false},
                 {&g_MenuPages, true, true}};
    // The view's list is set up with the view as owner. The global list is set up only if it has
    // no head yet, and keeps whatever owner it already has.
    MenuListInit(&s_HudView.pages, &s_HudView);
    if (g_MenuPages.header.head == nullptr) MenuListInit(&g_MenuPages, g_MenuPages.owner);
    for (const Case& c : cases) {
        g_NetSessionOpen = c.network ? 1 : 0;
        // The one page is pushed for a case and removed before the next one, so each case sees at
        // most one page.
        if (c.list != nullptr) ListPushHead(&c.list->header, &page);
        Restart();
        PlayersDrawHuds(&g_Players, &s_HudView);
        EXPECT_EQ(!Of(HUD_ICON_HEALTH).empty(), c.drawn) << (c.list == &g_MenuPages ? "global page" : c.list ? "view page" : "no page")
                                                          << (c.network ? " in a network game" : "");
        if (c.list != nullptr) ListRemove(&c.list->header, &page);
    }
    g_NetSessionOpen = 0;
    // g_Players points at the fixture's heap player, which is freed after the test, so the manager
    // is emptied.
    g_Players.players = nullptr;
    g_Players.count = 0;
}

// ---- Crosshairs ---------------------------------------------------------------------------------

TEST_F(HudTest, CrosshairSizes)
{
    struct Case {
        int32_t image;
        int32_t main, second;
    };
    for (const Case c : {Case{700, 32, 32}, Case{710, 32, 16}, Case{711, 32, 16}, Case{740, 32, 32}, Case{800, 32, 32},
                         Case{810, 16, 32}, Case{811, 16, 32}, Case{730, 8, 8}, Case{720, 16, 16}, Case{721, 16, 16}}) {
        // Index 0 asks for the main crosshair's size and index 1 for the second's. The same image
        // can differ between them, as 710 does (32 against 16).
        EXPECT_EQ(CrosshairSize(c.image, 0), c.main) << c.image;
        EXPECT_EQ(CrosshairSize(c.image, 1), c.second) << c.image;
    }
}

TEST_F(HudTest, CentredCrosshairsSitAtTheViewsMiddle)
{
    // With lockState 0 nothing is drawn, as the next test shows.
    p().lockState = 1;
    struct Case {
        int32_t image;
        float x, y;
    };
    // Expected upper-left corners: the 32-pixel images 700 and 740 at (129, 89), and the 8-pixel
    // 730 at (154, 114).
    for (const Case c : {Case{700, 160 - 31, 120 - 31}, Case{730, 161 - 7, 121 - 7}, Case{740, 160 - 31, 120 - 31}}) {
        p().crosshair = c.image;
        Restart();
        // A return of 1 means a crosshair was drawn.
        EXPECT_EQ(PlayerDrawCrosshairs(&p(), &s_HudView), 1);
        const std::vector<Drawn> d = Of(c.image);
        ASSERT_EQ(d.size(), 1u) << c.image;
        EXPECT_NEAR(d[0].x, c.x, 0.5f) << c.image;
        EXPECT_NEAR(d[0].y, c.y, 0.5f) << c.image;
        ExpectWalksClean();
    }
}

TEST_F(HudTest, NoCrosshairWithoutStateForTheChosenOrUnderTheFallCamera)
{
    p().crosshair = 700;
    p().secondCrosshair = 800;
    // The clock is read before the draw, which returns 0 because lockState is still 0.
    const float before = p().crosshairClock;
    Restart();
    EXPECT_EQ(PlayerDrawCrosshairs(&p(), &s_HudView), 0);
    EXPECT_FLOAT_EQ(p().crosshairClock, before + 1.0f) << "the clock runs anyway";

    p().lockState = 1;
    // The fall camera hides the crosshairs even with lockState 1.
    g_FallCamera.set = 1;
    Restart();
    EXPECT_EQ(PlayerDrawCrosshairs(&p(), &s_HudView), 0);
    g_FallCamera.set = 0;

    g_GameState.settings.splitScreen = 1;
    g_GameState.match.fragTagGame = 1;
    p().control = &g_GameState.settings.controls[1];
    // A chosen player in a split-screen frag-tag game gets no crosshairs at all.
    p().control->chosen = 1;
    DrawHud();
    EXPECT_TRUE(Of(700).empty());
    EXPECT_TRUE(Of(800).empty());
    // The chosen player's mark instead, in the view's lower right corner.
    const std::vector<Drawn> mark = Of(HUD_ICON_CHOSEN);
    ASSERT_EQ(mark.size(), 1u);
    // The mark's upper-left corner is 50 pixels in from the view's right edge and 50 up from its
    // bottom: (270, 190).
    EXPECT_NEAR(mark[0].x, 320 - 50, 0.5f);
    EXPECT_NEAR(mark[0].y, 240 - 50, 0.5f);
    ExpectWalksClean();
}

TEST_F(HudTest, ProjectedCrosshairsOffScreenOrBehindAreNotDrawn)
{
    // A projection with w = z and x, y passed through.
    float* m = s_HudView.viewProjection;
    std::memset(m, 0, sizeof s_HudView.viewProjection);
    // The projection is laid out so that w takes z and x, y pass through. A point (50, 50, 100)
    // then maps to (0.5, 0.5), and on screen to x = 160 + 0.5 × 160 = 240 and y = 120 − 0.5 × 120
    // = 60. Each expected corner sits 15 pixels up and left of that.
    m[0] = m[5] = m[10] = 1.0f;
    m[11] = 1.0f;
    struct Case {
        float point[3];
        int32_t drawn;
        float x, y;
    };
    // 140 maps to x 384, 64 past the 320 edge, and is drawn. 150 maps to 400, 80 past, and is not.
    // The cut-off lies between these two margins.
    const Case cases[] = {
        {{0, 0, 100}, 1, 160 - 15, 120 - 15},
        {{50, 50, 100}, 1, 240 - 15, 60 - 15},
        {{140, 0, 100}, 1, 384 - 15, 120 - 15},   // 64 beyond the right edge: still drawn
        {{150, 0, 100}, 0, 0, 0},                 // further: not
        {{0, 0, -100}, 0, 0, 0},                  // behind the camera
        {{0, 0, 10}, 0, 0, 0},                    // before the near plane
    };
    for (const Case& c : cases) {
        Restart();
        EXPECT_EQ(DrawCrosshairImage(&s_HudView, c.point, 720, 0.0f, 16, 1.0f), c.drawn) << c.point[0] << " " << c.point[2];
        if (c.drawn) {
            const std::vector<Drawn> d = Of(720);
            ASSERT_EQ(d.size(), 1u);
            // x is only compared for points on screen. For the off-edge 384 case, only y is
            // checked.
            if (c.x < 320) {
                EXPECT_NEAR(d[0].x, c.x, 0.5f);
            }
            EXPECT_NEAR(d[0].y, c.y, 0.5f);
        }
        // The list must walk clean even when nothing was drawn.
        ExpectWalksClean();
    }
}

TEST_F(HudTest, NetworkLockCrosshairThatCannotBeDrawnDropsToAcquiring)
{
    float* m = s_HudView.viewProjection;
    std::memset(m, 0, sizeof s_HudView.viewProjection);
    // The same pass-through projection as above, with w = z.
    m[0] = m[5] = m[10] = m[11] = 1.0f;
    ActorRecord target{};
    g_NetSessionOpen = 1;
    struct Case {
        int32_t image;
        bool target;
        int32_t state;
        float timer;
    };
    // Every case starts at lockState 3 with timer 5 and a point behind the camera. Images 711 and
    // 721 with a target drop to state 1 with the timer at 0. Image 720 with a target goes to 2,
    // keeping 5. Image 711 without a target stays at 3.
    for (const Case c : {Case{711, true, 1, 0.0f}, Case{721, true, 1, 0.0f}, Case{720, true, 2, 5.0f},
                         Case{711, false, 3, 5.0f}}) {
        p().crosshair = c.image;
        p().crosshairPoint[2] = -50.0f;   // behind
        p().lockState = 3;
        p().lockTimer = 5.0f;
        p().lockTarget = c.target ? &target : nullptr;
        Restart();
        EXPECT_EQ(PlayerDrawCrosshairs(&p(), &s_HudView), 0);
        EXPECT_EQ(p().lockState, c.state) << c.image << " " << c.target;
        EXPECT_FLOAT_EQ(p().lockTimer, c.timer) << c.image;
    }
    // Outside network games the lock is left alone.
    g_NetSessionOpen = 0;
    p().crosshair = 711;
    p().lockState = 2;
    p().lockTarget = &target;
    Restart();
    PlayerDrawCrosshairs(&p(), &s_HudView);
    // Outside network games, the undrawable crosshair leaves state 2 as it was.
    EXPECT_EQ(p().lockState, 2);
    // Cleared so the player does not keep a pointer to this case's local target.
    p().lockTarget = nullptr;
}

TEST_F(HudTest, SplitScreenDotFollowsTheModesCrosshairSwitch)
{
    g_GameState.settings.splitScreen = 1;
    p().lockState = 1;
    p().crosshair = 730;
    struct Case {
        int32_t fragTag, team;
        uint8_t normal, chosen, teams;
        bool drawn;
    };
    // Which setting decides depends on the game. A plain game reads bloodLust[4], frag-tag reads
    // fragTag[4], and a team game reads teamBlood[4]. Each pair of cases sets the deciding one to
    // 1 and then to 0, with the other two flipped, so only that one matters.
    for (const Case c : {Case{0, 0, 1, 0, 0, true}, Case{0, 0, 0, 1, 1, false}, Case{1, 0, 0, 1, 0, true},
                         Case{1, 0, 1, 0, 1, false}, Case{0, 1, 0, 0, 1, true}, Case{0, 1, 1, 1, 0, false}}) {
        g_GameState.match.fragTagGame = c.fragTag;
        g_GameState.match.teamGame = c.team;
        g_GameState.settings.bloodLust[4] = c.normal;
        g_GameState.settings.fragTag[4] = c.chosen;
        g_GameState.settings.teamBlood[4] = c.teams;
        Restart();
        PlayerDrawCrosshairs(&p(), &s_HudView);
        EXPECT_EQ(Of(730).size(), c.drawn ? 1u : 0u) << c.fragTag << c.team;
    }
}

// ---- Weapon wheel -------------------------------------------------------------------------------

TEST_F(HudTest, WheelEntryLooks)
{
    WeaponWheel& w = p().wheel;
    w.entryCount = 4;
    const int32_t weapons[4] = {4, 5, 8, 9};
    for (int32_t i = 0; i < 4; ++i) {
        w.entries[i].weapon = weapons[i];
        w.entries[i].record = g_Weapons[weapons[i]];
    }
    p().owned[4] = p().owned[5] = p().owned[8] = 1;
    // The pistol's type 2 has ammunition, and types 7 and 6 are empty. Weapon 9 is not owned.
    p().ammo[2] = 10;   // pistol and mag 45
    p().ammo[7] = 0;
    p().ammo[6] = 0;    // shotgun empty
    w.selected = 0;
    w.pulse = 0.0f;
    struct Case {
        int32_t index;
        float brightness, size;
    };
    // The selected entry is full at 255. An owned weapon with ammunition is 200 at full size. The
    // empty shotgun is 64 at 0.9. The unowned entry is 8 at 0.25.
    for (const Case c : {Case{0, 255, 1}, Case{1, 200, 1}, Case{2, 64, 0.9f}, Case{3, 8, 0.25f}}) {
        const WheelEntryLook look = WheelEntryLookOf(&w, &w.entries[c.index], c.index, &p());
        EXPECT_NEAR(look.brightness, c.brightness, 0.01f) << c.index;
        EXPECT_NEAR(look.sizeFactor, c.size, 0.001f) << c.index;
    }
    w.pulse = MATH_PI_F;
    // A pulse of pi brings the selected entry from 255 down to 129.
    EXPECT_NEAR(WheelEntryLookOf(&w, &w.entries[0], 0, &p()).brightness, 129.0f, 0.01f);

    w.openness = 0.5f;
    // At half openness, a base of 100 gives 82 and a base of 250 gives 127. Fully open, a base of
    // 200 gives 255.
    EXPECT_EQ(WheelAlpha(&w, 100), 82);
    EXPECT_EQ(WheelAlpha(&w, 250), 127);
    w.openness = 1.0f;
    EXPECT_EQ(WheelAlpha(&w, 200), 255);
}

TEST_F(HudTest, DrumSlidesInFromTheLeftAndDrawsFarToNear)
{
    // The left offset of 10 and width of 200 make the drum's x distinct from the default view's.
    s_HudView.left = 10.0f;
    s_HudView.width = 200.0f;
    WeaponWheel& w = p().wheel;
    w.wheelState = 2;
    w.openness = 0.5f;
    w.rotation = 0.0f;
    w.entryCount = 3;
    const struct {
        int32_t weapon;
        float angle;
    } entries[] = {{1, 0.0f}, {4, MATH_PI_F}, {8, 0.3f}};   // icons 150, 153, 157
    for (int32_t i = 0; i < 3; ++i) {
        w.entries[i] = WheelEntry{entries[i].weapon, g_Weapons[entries[i].weapon], 1, entries[i].angle, 0.25f, 0.25f};
        p().owned[entries[i].weapon] = 1;
    }
    Restart();
    BeginImageDrawing(255);
    WheelDrawDrum(&w, &s_HudView, &p());
    std::vector<int32_t> order;
    for (const Drawn& d : Pictures()) {
        order.push_back(d.type);
        // Every entry shares one x: left + 0.2 × openness × width = 10 + 0.2 × 0.5 × 200 = 20.
        EXPECT_NEAR(d.x, 10.0f + 0.2f * 0.5f * 200.0f, 0.5f) << d.type;
    }
    EXPECT_EQ(order, (std::vector<int32_t>{153, 157, 150}));
    ExpectWalksClean();

    // The ring in quick mode, through the HUD; a closed wheel draws nothing.
    w.quickMode = 1;
    DrawHud();
    EXPECT_EQ(Of(150).size() + Of(153).size() + Of(157).size(), 3u);
    ExpectWalksClean();
    // A closed wheel at zero openness draws none of the icons.
    w.wheelState = 0;
    w.openness = 0.0f;
    DrawHud();
    EXPECT_TRUE(Of(150).empty());
}

// ---- Bodies seen by others ----------------------------------------------------------------------

TEST_F(HudTest, SplitScreenBodiesTakeTheirTeamsTint)
{
    g_GameState.settings.splitScreen = 1;
    p().currentWeapon = 24;   // split-screen crossbow, object 1514
    p().character = 2;
    BodyLook look = PlayerBodyLookSplit(&p());
    EXPECT_EQ(look.mode, 1);
    // In split-screen, the part is the object number minus 1504, so crossbow object 1514 gives
    // part 10.
    EXPECT_EQ(look.weaponPart, 1514 - 1504);

    g_GameState.match.teamGame = 1;
    p().team = 1;
    look = PlayerBodyLookSplit(&p());
    EXPECT_EQ(look.mode, 2);
    // In team games, team 1 is tinted {192, 0, 0} and team 0 {0, 0, 192}, both at strength 70.
    EXPECT_EQ((std::vector<int>{look.colour[0], look.colour[1], look.colour[2]}), (std::vector<int>{192, 0, 0}));
    EXPECT_EQ(look.strength, 70);
    p().team = 0;
    look = PlayerBodyLookSplit(&p());
    EXPECT_EQ((std::vector<int>{look.colour[0], look.colour[1], look.colour[2]}), (std::vector<int>{0, 0, 192}));

    p().body.flags |= ACTOR_DAZED;
    // A dazed body glows after drawing, unless the player is in state 17.
    EXPECT_EQ(PlayerBodyLookSplit(&p()).glowAfter, 1);
    p().state = 17;
    EXPECT_EQ(PlayerBodyLookSplit(&p()).glowAfter, 0);

    // The chosen player: no weapon in hand; dead, not drawn at all.
    p().control = &g_GameState.settings.controls[1];
    p().control->chosen = 1;
    EXPECT_EQ(PlayerBodyLookSplit(&p()).weaponPart, -1);
    p().health = 0;
    // The chosen player, when dead, is not drawn at all (mode 0). Any other dead player keeps mode
    // 2, but without a weapon.
    EXPECT_EQ(PlayerBodyLookSplit(&p()).mode, 0);
    p().control->chosen = 0;
    EXPECT_EQ(PlayerBodyLookSplit(&p()).mode, 2) << "another dead player is still drawn";
    EXPECT_EQ(PlayerBodyLookSplit(&p()).weaponPart, -1);
}

TEST_F(HudTest, NetworkBodiesTintTranslucencyAndGlow)
{
    g_NetSessionOpen = 1;
    p().currentWeapon = 8;   // shotgun, object 1209
    p().character = 1;
    // Each of the eight tint indices gives mode 2, strength 70, and that row of g_BodyTintColours.
    for (int32_t colour = 0; colour < 8; ++colour) {
        p().bodyColour = colour;
        const BodyLook look = PlayerBodyLookNet(&p());
        EXPECT_EQ(look.mode, 2);
        EXPECT_EQ(look.strength, 70);
        EXPECT_EQ(std::memcmp(look.colour, g_BodyTintColours[colour], 3), 0);
    }
    EXPECT_EQ((std::vector<int>{g_BodyTintColours[6][0], g_BodyTintColours[6][1], g_BodyTintColours[6][2]}),
              (std::vector<int>{192, 96, 32}));
    p().bodyColour = -1;
    // No tint means plain mode 1. Shotgun object 1209 maps to part 25 in the network table.
    EXPECT_EQ(PlayerBodyLookNet(&p()).mode, 1);
    EXPECT_EQ(PlayerBodyLookNet(&p()).weaponPart, 25);
    p().bodyAlpha = 120;
    // An alpha below 255 switches to mode 3, with the alpha itself as strength.
    EXPECT_EQ(PlayerBodyLookNet(&p()).mode, 3);
    EXPECT_EQ(PlayerBodyLookNet(&p()).strength, 120);

    NetPlayer hidden{};
    // A net player with this flag bit set is drawn in glow-only mode 4.
    hidden.flags = 0x800000;
    p().netPlayer = &hidden;
    EXPECT_EQ(PlayerBodyLookNet(&p()).mode, 4) << "a hidden player glows only";
    p().netPlayer = nullptr;

    p().character = 10;
    // Character 10 has no weapon part, and neither does a dead player.
    EXPECT_EQ(PlayerBodyLookNet(&p()).weaponPart, -1);
    p().character = 1;
    p().health = 0;
    EXPECT_EQ(PlayerBodyLookNet(&p()).weaponPart, -1);
}

TEST_F(HudTest, WeaponInHandParts)
{
    struct Case {
        int32_t objectId;
        int32_t net, split;
    };
    // The split-screen part is the object number minus 1504 (1504 gives 0, 1512 gives 8, 1524
    // gives 20). Objects in the 12xx and 13xx ranges have none there (-1). The network table maps
    // several objects to part 13.
    for (const Case c : {Case{1202, 27, -1}, Case{1209, 25, -1}, Case{1301, 19, -1}, Case{1512, 23, 8},
                         Case{1204, 13, -1}, Case{1504, 13, 0}, Case{1524, 13, 20}})
    {
        EXPECT_EQ(WeaponInHandPartNet(c.objectId), c.net) << c.objectId;
        EXPECT_EQ(WeaponInHandPartSplit(c.objectId), c.split) << c.objectId;
    }
}

TEST_F(HudTest, FirstPersonWeaponPassIsBracketed)
{
    PlayersManager manager{};
    manager.players = &p();
    Restart();
    // The manager holds only the fixture player, with no weapon drawn.
    PlayersDrawWeapons(&manager, &s_HudView);
    std::vector<uint32_t> opcodes;
    for (const DisplayListCommand& c : Written()) opcodes.push_back(c.w0 & 0xFF);
    ASSERT_GE(opcodes.size(), 2u);
    // The pass is bracketed by 0xAE commands: the first has w1 = 1 and the last has w1 = 0.
    EXPECT_EQ(opcodes.front(), 0xAEu);
    EXPECT_EQ(Written().front().w1, 1u);
    EXPECT_EQ(opcodes.back(), 0xAEu);
    EXPECT_EQ(Written().back().w1, 0u);
    ExpectWalksClean();
}

// ---- The first-person weapon posed for its view -------------------------------------------------

class FirstPersonWeaponTest : public WeaponHarness {};

// Posing the views' players places the weapon in hand in front of the camera (the weapon's own
// placement), not where the body stands; a view that shows the body leaves the weapon alone.
TEST_F(FirstPersonWeaponTest, PosedInFrontOfItsViewsCamera)
{
    LoadWith({0});
    ASSERT_GE(RunUntilCurrent(0), 0);
    // The player's view: turned a quarter round about y, its camera well above the body.
    ViewRecord* view = &s_HudView;
    *view = ViewRecord{};
    const float half = std::sqrt(0.5f);
    const float turn[4] = {0.0f, half, 0.0f, half};
    std::memcpy(view->orientation, turn, sizeof turn);
    // The camera sits 80 units above the body's position on y, and level with it on x and z.
    for (int32_t i = 0; i < 3; ++i) view->cameraPosition[i] = p().body.header.position[i] + (i == 1 ? 80.0f : 0.0f);
    p().view = view;
    float placed[16];
    // The weapon's own placement for this view becomes the expected matrix.
    WeaponActorPlace(weapon(), placed);
    const float* feet = p().body.header.position;
    // The translation in entries 12 to 14 must lie more than 10 units from the feet, so a weapon
    // posed at the body could not pass.
    ASSERT_GT(std::fabs(placed[13] - feet[1]) + std::fabs(placed[12] - feet[0]) + std::fabs(placed[14] - feet[2]), 10.0f);

    // The matrix is zeroed and a new frame started, so any pose written later shows as nonzero.
    std::memset(weapon()->matrix, 0, sizeof weapon()->matrix);
    ActorNewFrame(weapon());
    view->showsBody = 1;
    PlayersPoseForView(&g_Players, view);
    // A view that shows the body leaves the weapon's matrix untouched.
    for (int32_t i = 0; i < 16; ++i) EXPECT_EQ(weapon()->matrix[i], 0.0f) << i;

    view->showsBody = 0;
    PlayersPoseForView(&g_Players, view);
    // Without the body shown, the posed matrix matches WeaponActorPlace within 1e-3.
    for (int32_t i = 0; i < 16; ++i) EXPECT_NEAR(weapon()->matrix[i], placed[i], 1e-3f) << i;
    p().view = nullptr;
}

} // namespace
