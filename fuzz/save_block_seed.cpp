// save_block_seed.cpp -- seeds of save_block_fuzz: a sound save block, one with a broken CRC,
// one made with other game data, one cut short, and character notes right and wrong.
#include "datagen/save_block_writer.h"
#include "seeds.h"

SEED_ROUTINE(SaveBlockSeeds)
{
    SaveBlockWriter w;
    w.clock[1] = 5.0f;
    w.clock[2] = 2.0f;
    w.clock[3] = 1.0f;
    w.levelSlot = 1;
    const datagen::Bytes good = SaveBlockBytes(w);
    seeds.Put("save_block_fuzz", "sound", good, 0);
    seeds.Put("save_block_fuzz", "own_bits_size", good, 1);
    SaveBlockWriter broken = w;
    broken.breakCrc = true;
    seeds.Put("save_block_fuzz", "broken_crc", SaveBlockBytes(broken), 0);
    SaveBlockWriter other = w;
    other.bitsSize = 4160;
    seeds.Put("save_block_fuzz", "other_bits_size", SaveBlockBytes(other), 0);
    seeds.Put("save_block_fuzz", "cut_short", datagen::Bytes(good.begin(), good.end() - 100), 0);
    CharacterNoteWriter note;
    note.character = 10;
    note.statistics[2] = 9999;
    note.name = "ABCDEFGH";
    seeds.Put("save_block_fuzz", "character_note", CharacterNoteBytes(note), 0);
    note.breakCrc = true;
    seeds.Put("save_block_fuzz", "character_note_bad_crc", CharacterNoteBytes(note), 0);
}
