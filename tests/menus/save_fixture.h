// save_fixture.h -- the save and load tests' world: a store folder of their own, one single
// player bound to the test's pad, a level with regions, progress bits of size L, and helpers to
// find the pages the flow opens and to choose their items.
#pragma once

#include "menu_fixture.h"
#include "menus/menus.h"
#include "pak_test_support.h"

#include "datagen/save_block_writer.h"
#include "menus/paks.h"
#include "menus/savepages.h"
#include "menus/saverecords.h"
#include "support/kept_global.h"
#include "world/world.h"

#include <cstdlib>
#include <cstring>
#include <memory>

class SaveFlowTest : public MenuTest {
protected:
    void SetUp() override
    {
        MenuTest::SetUp();
        char pattern[] = "/tmp/saveflowXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        std::filesystem::create_directories(root / "data");
        plat::FileHookClear();
        PakStoreSetRoot(root.string());
        PadInit();
        PakInit();
        PakSetStoreRoutines(nullptr);
        for (int32_t c = 0; c < PAK_CONTROLLERS; ++c) {
            g_PakStatus[c] = PAK_STATUS_NOT_PROBED;
            g_PakError[c] = 0;
        }
        g_SavePak = -1;
        g_SaveFlow = SaveFlowState{};
        g_SaveFlow.overwriteNote = -1;
        g_SaveLoadFromPause = 1;
        FreeSaveBlocks();
        WorldContextReset();
        g_WorldState.templateASize = 4096;
        g_WorldState.levelCount = 10;
        g_WorldState.currentLevelSlot = 3;
        g_WorldContext.mesh.regions = regions;
        g_WorldContext.mesh.regionCount = 8;

        player = std::make_unique<PlayerRecord>();
        std::memset(static_cast<void*>(player.get()), 0, sizeof(PlayerRecord));
        PlayersClear(&g_Players);
        g_Players.players = player.get();
        g_Players.count = 1;
        ListPushTail(&g_Players.active, player.get());
        PlayerInputBind(&player->input, &pad);
        g_SavedGameWaiting = 0;
        g_CinemaHoldFlag = 0;
    }

    void TearDown() override
    {
        FreeSaveBlocks();
        PakSetStoreRoutines(nullptr);
        plat::FileHookClear();
        PakStoreSetRoot("");
        MenuCloseAll(&g_MenuPages);
        PlayersClear(&g_Players);
        g_Players.players = nullptr;
        g_Players.count = 0;
        WorldContextReset();
        g_SavedGameWaiting = 0;
        std::error_code error;
        std::filesystem::remove_all(root, error);
        MenuTest::TearDown();
    }

    void WriteStore(const PakStoreWriter& writer)
    {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(root / "data"))
            std::filesystem::remove(entry.path(), error);
        ASSERT_TRUE(WritePakStore(writer, root.string()));
    }

    paktest::StoreSnapshot Snapshot() const
    {
        paktest::StoreSnapshot snapshot;
        for (const auto& entry : std::filesystem::directory_iterator(root / "data"))
            snapshot.files.emplace_back(entry.path().filename().string(), paktest::ReadBytes(entry.path()));
        std::sort(snapshot.files.begin(), snapshot.files.end());
        return snapshot;
    }

    // The newest open page of def on the global list, or null.
    static MenuPage* Find(const MenuPageDef* def)
    {
        for (auto* p = static_cast<MenuPage*>(g_MenuPages.header.head); p != nullptr; p = p->next)
            if (p->def == def) return p;
        return nullptr;
    }

    static int32_t Choose(MenuPage* page, int32_t item)
    {
        MenuItem* it = &page->items[item];
        EXPECT_NE(it->def->select, nullptr);
        return it->def->select(it, page, &g_MenuPages);
    }

    MenuPage* Open(const MenuPageDef* def)
    {
        return MenuOpenPage(&g_MenuPages, def, nullptr, 0, &pad, 0);
    }

    // A player in play with distinct values in its saved part.
    void FillPlayer()
    {
        PlayerRecord& p = *player;
        p.character = 4;
        p.health = 200 * 256;
        p.lifeForce = 17;
        p.lives = 5;
        p.items[12] = 0x31;
        p.levelId = 2003;
        p.ammo[3] = 77;
        p.owned[6] = 1;
        p.currentWeapon = 6;
        p.visitedHubs = 3;
        p.nukeParts[1] = 2;
        p.body.header.position[0] = 10.5f;
        p.body.header.position[1] = -4.0f;
        p.body.header.position[2] = 99.25f;
        p.body.yaw = 1.5f;
        p.body.header.region = &regions[5];
        p.stateFlags = 0x840;
        p.medium = 1;
    }

    std::filesystem::path root;
    CollisionRegion regions[8] = {};
    std::unique_ptr<PlayerRecord> player;
    // The flows open the load pages as from the pause page: the switch goes back as it was.
    KeptGlobal<int32_t> loadFromPause_{g_SaveLoadFromPause};
};
