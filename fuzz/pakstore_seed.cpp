// pakstore_seed.cpp -- seeds of pakstore_fuzz: stores of a few notes, a full directory, damaged
// stores, and the same files left as the ".new" files of an interrupted change.
#include <algorithm>
#include <string>

#include "datagen/pak_store_writer.h"
#include "seeds.h"

namespace {

PakStoreNote Note(int32_t index, const char* name, const char* extension, int32_t size, uint8_t seed)
{
    PakStoreNote note;
    note.index = index;
    note.size = size;
    note.gameCode = 0x4E55;
    note.name = name;
    note.extension = extension;
    note.slotBytes.assign(64, seed);
    return note;
}

// The directory, then the data file up to the end of the bytes the notes give (the target fills
// the rest of the slots with zeros).
datagen::Bytes Input(const PakStoreWriter& writer)
{
    datagen::Bytes bytes = PakStoreDirectoryBytes(writer);
    const datagen::Bytes data = PakStoreDataBytes(writer);
    size_t keep = 4;
    for (const PakStoreNote& note : writer.notes)
        keep = std::max(keep, 4 + static_cast<size_t>(note.index) * 0x8000 + note.slotBytes.size());
    keep = std::min(keep, data.size());
    bytes.insert(bytes.end(), data.begin(), data.begin() + static_cast<ptrdiff_t>(keep));
    return bytes;
}

} // namespace

SEED_ROUTINE(PakStoreSeeds)
{
    PakStoreWriter few;
    few.notes = {Note(0, "ULMAR 2", "A", 256, 1), Note(1, "ULMAR 2", "B", 512, 2), Note(3, "OTHER", "", 32768, 3)};
    const datagen::Bytes fewBytes = Input(few);
    seeds.Put("pakstore_fuzz", "few", fewBytes, 0x02);
    seeds.Put("pakstore_fuzz", "few_layer_write", fewBytes, 0x22);
    seeds.Put("pakstore_fuzz", "few_without_data", fewBytes, 0x00);
    seeds.Put("pakstore_fuzz", "interrupted_directory_change", fewBytes, 0x06);
    seeds.Put("pakstore_fuzz", "interrupted_delete", fewBytes, 0x0E);
    seeds.Put("pakstore_fuzz", "data_change_only", fewBytes, 0x0A);
    seeds.Put("pakstore_fuzz", "leftover_temporaries", fewBytes, 0x12);
    seeds.Put("pakstore_fuzz", "data_cut", fewBytes, 0x42);

    PakStoreWriter full;
    for (int32_t i = 0; i < 16; ++i)
        full.notes.push_back(Note(i, "ULMAR 2", std::string(1, static_cast<char>('A' + i)).c_str(), 256, static_cast<uint8_t>(i)));
    seeds.Put("pakstore_fuzz", "full", Input(full), 0x22);

    PakStoreWriter damaged = few;
    damaged.damage = PakStoreDamage::DirEntrySize40000;
    seeds.Put("pakstore_fuzz", "entry_too_large", Input(damaged), 0x02);
    damaged.damage = PakStoreDamage::DirBadMagic;
    seeds.Put("pakstore_fuzz", "bad_magic", Input(damaged), 0x06);
    damaged.damage = PakStoreDamage::DataBadMagic;
    seeds.Put("pakstore_fuzz", "data_bad_magic", Input(damaged), 0x02);
}
