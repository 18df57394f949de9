// demo_seed.cpp -- seeds of demo_fuzz: recorded demos of one and four players, an idle record, a
// truncated one; started directly and from the demo list.
#include "datagen/demo_writer.h"
#include "seeds.h"

SEED_ROUTINE(DemoSeeds)
{
    DemoWriter one;
    one.level = 1201;
    one.duration = 40;
    one.frameLengths = {{5, 2}, {2, 3}, {4, 200}};
    DemoPlayerStreams p;
    p.buttons = {{0x8000 | 0x4000, 4}, {0, 2}, {0x0008, 3}, {0, 100}};
    p.stickX = {{40, 3}, {-20, 5}, {0, 100}};
    p.stickY = {{-80, 30}, {10, 100}};
    one.players = {p};
    const std::vector<uint8_t> oneBytes = one.Write();
    seeds.Put("demo_fuzz", "one_player", oneBytes, 0);
    seeds.Put("demo_fuzz", "one_player_listed", oneBytes, 1);
    seeds.Put("demo_fuzz", "truncated", std::vector<uint8_t>(oneBytes.begin(), oneBytes.end() - 4), 2);

    DemoWriter four = one;
    four.duration = 300;
    for (int16_t c = 1; c < 4; ++c) {
        DemoPlayerStreams q = p;
        q.character = c;
        four.players.push_back(q);
    }
    seeds.Put("demo_fuzz", "four_players", four.Write(), 4);
    seeds.Put("demo_fuzz", "idle", DemoIdleRecord(1000, 300, 5), 0);
}
