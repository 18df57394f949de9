// sky_layers_seed.cpp -- seeds of sky_layers_fuzz: the sample hub's two layers, five usable
// layers and one of texture 0, a block claiming more records than it holds, and a header alone.
#include "datagen/level_writer.h"
#include "seeds.h"

SEED_ROUTINE(SkyLayersSeeds)
{
    datagen::SkyLayerSpec deck;
    deck.texture = 2;
    deck.scrollSpeed = 2.0f;
    deck.baseHeight = 120.0f;
    deck.cameraFollow = 1.0f;
    deck.fadeDistance = 60.0f;
    deck.flags = 1;
    datagen::SkyLayerSpec haze = deck;
    haze.texture = 3;
    haze.animationSpeed = 0.5f;
    haze.flags = 2;
    seeds.Put("sky_layers_fuzz", "two", datagen::SkyLayersEntry({deck, haze}));
    std::vector<datagen::SkyLayerSpec> six(5, deck);
    datagen::SkyLayerSpec none;
    six.insert(six.begin() + 2, none);
    seeds.Put("sky_layers_fuzz", "six", datagen::SkyLayersEntry(six), 0x3);
    seeds.Put("sky_layers_fuzz", "overlong", datagen::SkyLayersEntry({deck, haze}, 9), 0x6);
    seeds.Put("sky_layers_fuzz", "header", datagen::SkyLayersEntry({}), 0x1);
}
