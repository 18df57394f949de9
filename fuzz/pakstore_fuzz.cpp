// pakstore_fuzz.cpp -- fuzz target: any bytes as the memory-card store's directory and data files
// (or as the ".new" files of an interrupted change, with ".tmp" leftovers and a list of notes left
// unfilled), read through the store operations and through the pak layer above them. Every operation first finishes or undoes the
// interrupted change and leaves no ".tmp" behind; a damaged store is refused by every operation
// and left byte for byte as it is; an accepted one gives note sizes of 1..32,768 bytes, free bytes
// inside the store and names in the pak character set; notes read into buffers of their exact
// size.
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "fuzz_support.h"
#include "menus/paks.h"
#include "menus/pakstore.h"
#include "pads/pads.h"

namespace {

namespace fs = std::filesystem;

using Snapshot = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

const fs::path& Root()
{
    static const fs::path root = [] {
        std::string pattern = std::string(FuzzScratchFolder()) + "/pakstore_fuzzXXXXXX";
        FuzzCheck(mkdtemp(pattern.data()) != nullptr);
        const fs::path made = pattern;
        fs::create_directories(made / "data");
        std::atexit([] {
            std::error_code error;
            fs::remove_all(Root(), error);
        });
        return made;
    }();
    return root;
}

fs::path DataFolder()
{
    return Root() / "data";
}

void WriteBytes(const fs::path& path, const uint8_t* bytes, size_t count)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(count));
}

Snapshot Take()
{
    Snapshot snapshot;
    for (const auto& entry : fs::directory_iterator(DataFolder())) {
        std::vector<uint8_t> bytes(static_cast<size_t>(fs::file_size(entry.path())));
        std::ifstream in(entry.path(), std::ios::binary);
        in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        snapshot.emplace_back(entry.path().filename().string(), std::move(bytes));
    }
    std::sort(snapshot.begin(), snapshot.end());
    return snapshot;
}

bool Holds(const std::string& suffix)
{
    for (const auto& entry : fs::directory_iterator(DataFolder())) {
        const std::string name = entry.path().filename().string();
        if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            return true;
    }
    return false;
}

// The input: the choice byte says which files exist; the bytes are the directory file (516 bytes,
// or the length the first byte gives) and then the data file (its slots zero-filled to the whole
// length, or cut where the bytes end).
void WriteStore(const std::vector<uint8_t>& bytes, uint8_t choice)
{
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(DataFolder())) fs::remove(entry.path(), error);
    size_t dirBytes = std::min(bytes.size(), static_cast<size_t>(PAK_DIR_FILE_BYTES));
    if ((choice & 0x80) && !bytes.empty()) dirBytes = std::min(bytes.size(), static_cast<size_t>(bytes[0]) * 3);
    const fs::path dirName = (choice & 0x04) ? "ulmar.dir.new" : "ulmar.dir";
    const fs::path dataName = (choice & 0x08) ? "ulmar.fil.new" : "ulmar.fil";
    if (!(choice & 0x01)) WriteBytes(DataFolder() / dirName, bytes.data(), dirBytes);
    if (choice & 0x02) {
        std::vector<uint8_t> data(bytes.begin() + static_cast<ptrdiff_t>(dirBytes), bytes.end());
        if (!(choice & 0x40)) data.resize(PAK_DATA_FILE_BYTES, 0);
        WriteBytes(DataFolder() / dataName, data.data(), data.size());
    }
    if (choice & 0x10) {
        const uint8_t junk[3] = {1, 2, 3};
        WriteBytes(DataFolder() / "ulmar.dir.tmp", junk, sizeof junk);
        WriteBytes(DataFolder() / "ulmar.fil.tmp", junk, sizeof junk);
        WriteBytes(DataFolder() / "ulmar.dir.unfilled.tmp", junk, sizeof junk);
        // A list of notes left unfilled: the directory's first bytes (its magic and first
        // entries), so that what it names may be listed; its length may be any.
        const size_t listBytes = bytes.empty() ? 0 : std::min(bytes.size(), 4 + static_cast<size_t>(bytes[0] % 4) * 32 +
                                                                               ((choice & 0x80) ? 1 : 0));
        WriteBytes(DataFolder() / "ulmar.dir.unfilled", bytes.data(), listBytes);
    }
}

// What every store operation leaves: no ".tmp", and no ".new" once the change is finished.
void CheckLeftovers()
{
    FuzzCheck(!Holds(".tmp"));
    FuzzCheck(!Holds(".new"));
}

// The store's own operations; true when the store could be read.
bool Store(uint8_t choice)
{
    int32_t freeBytes = -1;
    FuzzCheck(PakFileFreeBytes(&freeBytes) == 0);
    CheckLeftovers();
    FuzzCheck(freeBytes >= 0 && freeBytes <= PAK_STORE_BYTES);
    PakNoteEntry entries[PAK_NOTE_COUNT];
    int32_t used = 0;
    int32_t refusals = 0;
    int32_t reads = 0;
    for (int32_t i = 0; i < PAK_NOTE_COUNT; ++i) {
        std::memset(&entries[i], 0, sizeof entries[i]);
        const int32_t answer = PakFileState(i, &entries[i]);
        FuzzCheck(answer == 0 || answer == PAK_STORE_NOT_FOUND);
        if (answer != 0) {
            ++refusals;
            continue;
        }
        FuzzCheck(entries[i].size >= 1 && entries[i].size <= PAK_SLOT_BYTES);
        used += entries[i].size;
        // Each read loads the whole data file: two notes an input are read.
        if (++reads > 2) continue;
        std::vector<uint8_t> note(static_cast<size_t>(entries[i].size));
        const int32_t read = PakFileReadWrite(i, PAK_STORE_READ, 0, static_cast<uint32_t>(note.size()), note.data());
        FuzzCheck(read == 0 || read == PAK_STORE_NOT_FOUND);
    }
    const bool readable = refusals < PAK_NOTE_COUNT || freeBytes == PAK_STORE_BYTES;
    if (readable) FuzzCheck(freeBytes == PAK_STORE_BYTES - used);

    // A change: a new note, written whole, then one deleted.
    const Snapshot before = Take();
    const uint8_t name[PAK_NAME_CODES] = {0x1E, 0x25, 0x1D, 0x1A, 0x2B, 0};
    const uint8_t extension[PAK_EXTENSION_CODES] = {static_cast<uint8_t>(0x1A + (choice & 3)), 0};
    const int32_t created = PakFileCreate(PAK_COMPANY_CODE, 0x4E55, name, extension, 256);
    CheckLeftovers();
    FuzzCheck(created >= PAK_STORE_EXISTS && created < PAK_NOTE_COUNT);
    if (created == PAK_STORE_NOT_FOUND || created == PAK_STORE_FULL || created == PAK_STORE_EXISTS)
        FuzzCheck(Take() == before);
    if (created >= 0) {
        std::vector<uint8_t> page(256, choice);
        const int32_t wrote = PakFileReadWrite(created, PAK_STORE_WRITE, 0, 256, page.data());
        CheckLeftovers();
        FuzzCheck(wrote == 0 || wrote == PAK_STORE_NOT_FOUND);
        std::vector<uint8_t> back(256, 0);
        if (wrote == 0) {
            FuzzCheck(PakFileReadWrite(created, PAK_STORE_READ, 0, 256, back.data()) == 0);
            FuzzCheck(back == page);
        }
    }
    for (int32_t i = 0; i < PAK_NOTE_COUNT; ++i) {
        if (entries[i].size == 0) continue;
        const Snapshot beforeDelete = Take();
        const int32_t deleted = PakFileDelete(entries[i].company, entries[i].gameCode, entries[i].name,
                                              entries[i].extension);
        CheckLeftovers();
        FuzzCheck(deleted == 0 || deleted == PAK_STORE_NOT_FOUND);
        if (deleted != 0) FuzzCheck(Take() == beforeDelete);
        break;
    }
    return readable;
}

// The pak layer over the same files.
void Layer(uint8_t choice)
{
    PadInit();
    PakInit();
    PakSetStoreRoutines(nullptr);
    const int32_t controller = choice & 3;
    PakProbe(controller);
    if (g_PakStatus[controller] != PAK_STATUS_READY) return;
    int32_t freeNotes = -1, freePages = -1;
    FuzzCheck(PakCountFreeNotes(controller, &freeNotes) == 0 && freeNotes >= 0 && freeNotes <= PAK_NOTE_COUNT);
    FuzzCheck(PakFreePages(controller, &freePages) == 0 && freePages >= 0 &&
              freePages <= PAK_STORE_BYTES / PAK_PAGE_BYTES);
    int32_t reads = 0;
    char extension[4];
    const int32_t freeExtension = PakFreeExtension(controller, extension);
    FuzzCheck(freeExtension == 0 || freeExtension == -1);
    for (int32_t note = 0; note < PAK_NOTE_COUNT; ++note) {
        int32_t used = 0, pages = 0, game = 0;
        uint16_t company = 0;
        char name[PAK_NAME_CODES], ext[PAK_EXTENSION_CODES];
        FuzzCheck(PakGetNoteInfo(controller, note, &used, name, ext, &pages, &company, &game) == 0);
        if (!used) continue;
        FuzzCheck(pages >= 0 && pages <= PAK_SLOT_BYTES / PAK_PAGE_BYTES);
        for (char c : name) FuzzCheck(std::memchr(PakCharset, c, PAK_CHARSET_CODES) != nullptr);
        if (++reads > 2) continue;   // each read loads the whole data file
        std::vector<uint8_t> exact(static_cast<size_t>(pages) * PAK_PAGE_BYTES);
        const int32_t read = PakReadNote(controller, note, exact.data(), static_cast<uint32_t>(exact.size()));
        FuzzCheck(read == 0 || read == -1);
    }
    if (choice & 0x20) {
        const uint8_t bytes[5] = {1, 2, 3, 4, 5};
        const int32_t wrote = PakWriteNote(controller, sizeof bytes, bytes, "ULMAR 2", "B", "NUL2");
        CheckLeftovers();
        FuzzCheck(wrote == 0 || wrote == -1);
        const int32_t deleted = PakDeleteNote(controller, 0);
        CheckLeftovers();
        FuzzCheck(deleted == 0 || deleted == -1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const FuzzInput in = SplitChoice(data, size);
    PakStoreSetRoot(Root().string());
    WriteStore(in.bytes, in.choice);
    // The first operation finishes what the interrupted change left; a store that is damaged then
    // is refused by everything after and stays as it is.
    int32_t freeBytes = -1;
    FuzzCheck(PakFileFreeBytes(&freeBytes) == 0);
    CheckLeftovers();
    const Snapshot recovered = Take();
    const bool readable = Store(in.choice);
    if (!readable) FuzzCheck(Take() == recovered);
    Layer(in.choice);
    PakStoreSetRoot("");
    return 0;
}
