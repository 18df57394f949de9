// save_block_writer.h -- single-player save blocks and character notes as the controller paks
// keep them, with right or wrong CRCs, and the store notes that hold them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "datagen/pak_store_writer.h"
#include "datagen/writer.h"

struct SaveBlockWriter {
    uint32_t bitsSize = 4096;               // L: the level progress bits' size
    float clock[4] = {0, 0, 0, 0};          // ticks, seconds, minutes, hours
    std::vector<uint8_t> player;            // up to 1,300 bytes at offset 24 (zero-filled)
    int32_t character = 0;                  // written over the player's first word
    int32_t health = 25600;
    int16_t lives = 3;
    int32_t levelId = 1000;
    float position[4] = {0, 0, 0, 0};       // x, y, z, yaw
    uint16_t region = 0;
    int32_t levelSlot = 0;
    uint32_t stateFlags = 0;
    int16_t weapon = 1;
    int32_t medium = 0;
    int32_t positionValid = 1;
    std::vector<uint8_t> settings;          // up to 9,572 bytes at 1,324 (zero-filled)
    int32_t difficulty = 16;                // settings word 2, unless settings gives it
    uint8_t bitsFill = 0;                   // every progress byte, then bits[i] over it
    std::vector<uint8_t> bits;
    bool breakCrc = false;                  // store the right CRC plus one
    int32_t totalSizeDelta = 0;             // added to the stored total size
    int32_t bitsSizeDelta = 0;              // added to the stored L
};

struct CharacterNoteWriter {
    uint16_t statistics[4] = {0, 0, 0, 0};  // suicides, deaths, frags, tags
    uint8_t character = 0;
    std::string name = "PLAYER";            // up to 8 bytes, blank-padded
    bool breakCrc = false;
};

// The CRC-32 of the save records (reflected, polynomial 0xEDB88320) from a seed.
uint32_t SaveRecordCrc(const uint8_t* data, size_t length, uint32_t seed);
datagen::Bytes SaveBlockBytes(const SaveBlockWriter& writer);
datagen::Bytes CharacterNoteBytes(const CharacterNoteWriter& writer);
// A store note holding bytes: "ULMAR 2" with the level slot as game code, or "Q5 MULTI" with
// "NQ5E"; the size is rounded up to whole 256-byte pages.
PakStoreNote SaveNoteOf(int32_t index, const datagen::Bytes& block, int32_t levelSlot, const std::string& extension);
PakStoreNote CharacterNoteOf(int32_t index, const datagen::Bytes& note, const std::string& extension);
