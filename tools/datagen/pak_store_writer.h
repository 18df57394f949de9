// pak_store_writer.h -- writes the memory-card store's two files ("data\ulmar.dir",
// "data\ulmar.fil") with chosen entries and slot bytes, and their damaged forms, for tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One note of a store to write: its directory entry and the first bytes of its slot.
struct PakStoreNote {
    int32_t index = 0;                  // entry and slot, 0..15
    int32_t size = 0;                   // stored as given (0 leaves the entry free)
    int32_t gameCode = 0;
    uint16_t company = 0x3135;          // "51"
    std::string name;                   // ASCII, turned into pak codes
    std::string extension;              // ASCII, turned into pak codes
    std::vector<uint8_t> slotBytes;     // at most 32,768
};

enum class PakStoreDamage {
    None,
    DirBadMagic,         // directory magic 1055
    DirShort,            // directory cut to 100 bytes
    DirEntrySize40000,   // entry 0 of the directory claims 40,000 bytes
    DataBadMagic,        // data file magic 1055
    DataShort,           // data file cut to 1,000 bytes
    DataMissing,         // no data file
};

struct PakStoreWriter {
    std::vector<PakStoreNote> notes;
    bool writeDirectory = true;
    bool writeData = true;
    PakStoreDamage damage = PakStoreDamage::None;
};

// The pak code of an ASCII character (0 when it has none), and a text turned into codes.
uint8_t PakCodeOfChar(char c);
std::vector<uint8_t> PakCodesOfText(std::string_view text);

std::vector<uint8_t> PakStoreDirectoryBytes(const PakStoreWriter& writer);
std::vector<uint8_t> PakStoreDataBytes(const PakStoreWriter& writer);
// Writes rootFolder/data/ulmar.dir and ulmar.fil (creating rootFolder/data); false on failure.
bool WritePakStore(const PakStoreWriter& writer, const std::string& rootFolder);
