// texstore.h -- the copies a driver keeps of the textures handed over at start-up, numbered in
// the order they came, and the tables GFXDLL_GetTextureSetPtr answers with.
#pragma once

#include <stdint.h>

#include <vector>

struct TextureStore {
    std::vector<std::vector<uint8_t>> textures;
    std::vector<uint32_t> sizesPassed;   // the size each came with (0: a driver texture record)
    int32_t announced = 0;               // the count StartTextureEnumeration was given
};

// Copies one texture: size bytes of a texture set, or for size 0 the whole driver texture record
// (its length read from its own offsets, refused when they do not describe one). A refused
// texture still takes its number, kept as an empty table. Returns the number it took.
int32_t TextureStoreAdd(TextureStore& store, const void* texture, uint32_t size);

// The kept table of a number; an unknown number or a refused texture gives a table of count 0.
const uint8_t* TextureStoreTable(const TextureStore& store, int32_t number);

void TextureStoreClear(TextureStore& store);
