// gm_seed.cpp -- seeds of gm_fuzz: one input per reader, from the datagen writers and the texts
// the Game Manager and its clients exchange.
#include "datagen/launcher_files.h"
#include "seeds.h"

SEED_ROUTINE(GameManagerSeeds)
{
    // Copies the characters alone, with no terminating zero, so the reader sees exactly the text.
    auto text = [](const std::string& t) { return datagen::Bytes(t.begin(), t.end()); };
    // Levels=0 2 9 includes 9, while gm_fuzz requires every rotation entry to be below 5, so the
    // out-of-range level must be dropped or refused.
    seeds.Put("gm_fuzz", "config", text("[Config]\nHostName=Seed\nHostPort=12885\nGameType=CTF\nLevels=0 2 9\n"
                                        "KillPistol=%s shot %s\nTeamName1=Reds\nUlmarAttribs=1 1 1 1 90 100\n"), 0);
    seeds.Put("gm_fuzz", "levelset", datagen::BuildNamedLevelSet({"Courtyard", "Catacombs"}), 1);
    // Several requests in one datagram, so a single input reaches the permission and configuration
    // answers together.
    seeds.Put("gm_fuzz", "query", text("\\status\\\\secure\\abcdef\\echo\\hi\\gm_permission\\pw\\gm_configuration\\"), 2);
    // The target requires an accepted rtlink value to contain no backslash.
    seeds.Put("gm_fuzz", "permission", text("\\rtlink\\Permission granted.\\final\\\\queryid\\3.1"), 3);
    seeds.Put("gm_fuzz", "configuration",
              text("\\Version\\v1.03\\HostName\\H\\GameType\\CTF\\TimeLimit\\0\\FragLimit\\20\\PointLimit\\0"
                   "\\MaxPlayers\\8\\NumTeams\\2\\WorldID\\148\\ServerPort\\12800\\LevelSet\\Ombrivale\\Levels\\0 1"
                   "\\LevelIndex\\1\\InternetOrLan\\lan\\ArenaWeapons\\3 5\\UlmarAttribs\\1 1 1 1 90 100 7\\final\\"),
              4);
    seeds.Put("gm_fuzz", "address", text("connect 127.0.0.1:12888\nconnect 10.0.0.2:12889\n"), 5);
    // The default case reads one text with all three listing readers, so it carries a master line,
    // a lan line and a list reply together.
    seeds.Put("gm_fuzz", "listing", text("master 127.0.0.1:27900\nlan 127.0.0.2:12888\n\\ip\\127.0.0.1:12888\\final\\"), 6);
}
