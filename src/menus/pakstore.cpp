// pakstore.cpp -- the memory-card store files. Every change replaces a file whole through a
// temporary and two renames, so a failed or interrupted save never costs a save already made.
//
// Commit rules: a file is written to "<file>.tmp", flushed, synced, closed and renamed to
// "<file>.new", which is then renamed over the file. A change of the directory commits once
// its ".new" exists; a change of the data file alone commits at its last rename. A delete that
// moves slots changes both: it prepares the data ".new" before the directory ".new" and renames
// the data file first; a delete of a last note never filled changes the directory alone. Every
// operation first finishes what an interrupted one left: ".tmp" files go, a directory ".new" is
// renamed into place (after a data ".new" if there is one), and a data ".new" without a
// directory ".new" goes.
//
// A save is two changes: the note's creation (directory) and its first write (data file). A
// creation first leaves "<directory>.unfilled", the new entry, and the write of that note
// removes it once the note's bytes are in place. The first operation of a run (or of a store
// chosen anew) that finds the file removes the note it names: an earlier run stopped between
// listing the note and filling it, and its slot holds some other note's old bytes. So a note is
// listed whole or not at all, whatever step a save stopped at.
#include "menus/pakstore.h"

#include "base/bytes.h"
#include "platform/kernel/fileio.h"
#include "platform/kernel/kernel.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

struct StorePaths {
    std::string folder;
    std::string dir, dirTmp, dirNew;
    std::string data, dataTmp, dataNew;
    std::string unfilled, unfilledTmp;
};

struct PakDirImage {
    int32_t magic;
    PakNoteEntry entries[PAK_NOTE_COUNT];
};

enum class Load { Ok, Missing, Damaged, Failed };

std::string g_PakStoreRoot;

// Whether this run has removed what an earlier run left unfilled.
bool g_UnfilledChecked = false;

// The last complaint logged about each stored file: a damaged or unreadable file is reported
// once, not at every one of the many reads a directory refresh makes, until it reads well.
enum class StoredFile { Dir, Data, Unfilled, Count };
std::string g_LastComplaint[static_cast<int>(StoredFile::Count)];

// The scratch copies of the two files; the store keeps nothing else between calls.
PakDirImage g_DirScratch;
uint8_t g_DataScratch[PAK_DATA_FILE_BYTES];

void LogStore(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LogStore(const char* format, ...)
{
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::fprintf(stderr, "Memory card store: %s\n", line);
}

void ComplainOnce(StoredFile file, const char* format, ...) __attribute__((format(printf, 2, 3)));
void ComplainOnce(StoredFile file, const char* format, ...)
{
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::string& last = g_LastComplaint[static_cast<int>(file)];
    if (last == line)
        return;
    last = line;
    LogStore("%s", line);
}

void ReadWell(StoredFile file)
{
    g_LastComplaint[static_cast<int>(file)].clear();
}

StorePaths ResolveStorePaths()
{
    const std::string prefix = g_PakStoreRoot.empty() ? std::string() : g_PakStoreRoot + "/";
    StorePaths paths;
    paths.folder = plat::ResolvePath(prefix + "data");
    paths.dir = plat::ResolvePath(prefix + "data\\ulmar.dir");
    paths.data = plat::ResolvePath(prefix + "data\\ulmar.fil");
    paths.dirTmp = paths.dir + ".tmp";
    paths.dirNew = paths.dir + ".new";
    paths.dataTmp = paths.data + ".tmp";
    paths.dataNew = paths.data + ".new";
    paths.unfilled = paths.dir + ".unfilled";
    paths.unfilledTmp = paths.unfilled + ".tmp";
    return paths;
}

// ---- Little-endian records ----------------------------------------------------------------

void ParseEntry(const uint8_t* p, PakNoteEntry& entry)
{
    entry.size = ReadI32(p);
    entry.gameCode = ReadI32(p + 4);
    entry.company = ReadU16(p + 8);
    std::memcpy(entry.extension, p + 10, PAK_EXTENSION_CODES);
    std::memcpy(entry.name, p + 14, PAK_NAME_CODES);
    std::memcpy(entry.padding, p + 30, 2);
}

void StoreEntry(uint8_t* p, const PakNoteEntry& entry)
{
    PutI32(p, entry.size);
    PutI32(p + 4, entry.gameCode);
    PutU16(p + 8, entry.company);
    std::memcpy(p + 10, entry.extension, PAK_EXTENSION_CODES);
    std::memcpy(p + 14, entry.name, PAK_NAME_CODES);
    std::memcpy(p + 30, entry.padding, 2);
}

// Pak-code strings: up to the first 0 and at most n codes.
bool CodesEqual(const uint8_t* a, const uint8_t* b, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) {
        if (a[i] != b[i])
            return false;
        if (a[i] == 0)
            return true;
    }
    return true;
}

void CopyCodes(uint8_t* out, const uint8_t* in, int32_t n)
{
    int32_t i = 0;
    for (; i < n && in[i] != 0; ++i)
        out[i] = in[i];
    for (; i < n; ++i)
        out[i] = 0;
}

// ---- Reading --------------------------------------------------------------------------------

// Reads a whole file of exactly `bytes` bytes; Damaged when its length differs.
Load ReadWholeFile(const std::string& path, StoredFile which, const char* storedName,
                   uint8_t* out, size_t bytes)
{
    if (!plat::FileExists(path))
        return Load::Missing;
    plat::File* file = plat::FileOpen(path, plat::FileMode::Read);
    if (!file) {
        ComplainOnce(which, "cannot open %s", storedName);
        return Load::Failed;
    }
    uint64_t length = 0;
    if (!plat::FileLength(file, length)) {
        plat::FileClose(file);
        ComplainOnce(which, "cannot read the length of %s", storedName);
        return Load::Failed;
    }
    if (length != bytes) {
        plat::FileClose(file);
        ComplainOnce(which, "%s is damaged (%llu bytes, not %zu); saves are left untouched",
                     storedName, static_cast<unsigned long long>(length), bytes);
        return Load::Damaged;
    }
    const bool read = plat::FileRead(file, out, bytes);
    const bool closed = plat::FileClose(file);
    if (!read || !closed) {
        ComplainOnce(which, "cannot read %s", storedName);
        return Load::Failed;
    }
    return Load::Ok;
}

// Loads the directory into the scratch copy; a missing directory is an empty store.
Load LoadDirectory(const StorePaths& paths)
{
    std::memset(&g_DirScratch, 0, sizeof g_DirScratch);
    g_DirScratch.magic = PAK_STORE_MAGIC;
    uint8_t bytes[PAK_DIR_FILE_BYTES];
    const Load load = ReadWholeFile(paths.dir, StoredFile::Dir, "data\\ulmar.dir", bytes,
                                    sizeof bytes);
    if (load != Load::Ok)
        return load;
    const int32_t magic = ReadI32(bytes);
    if (magic != PAK_STORE_MAGIC) {
        ComplainOnce(StoredFile::Dir,
                     "data\\ulmar.dir is damaged (magic %d, not %d); saves are left untouched",
                     magic, PAK_STORE_MAGIC);
        return Load::Damaged;
    }
    for (int32_t i = 0; i < PAK_NOTE_COUNT; ++i) {
        PakNoteEntry& entry = g_DirScratch.entries[i];
        ParseEntry(bytes + 4 + i * PAK_NOTE_ENTRY_BYTES, entry);
        if (entry.size < 0 || entry.size > PAK_SLOT_BYTES) {
            ComplainOnce(StoredFile::Dir,
                         "data\\ulmar.dir is damaged (entry %d has size %d); saves are left "
                         "untouched", i, entry.size);
            return Load::Damaged;
        }
    }
    ReadWell(StoredFile::Dir);
    return Load::Ok;
}

// Loads the data file into the scratch copy; a missing data file reads as zero slots.
Load LoadData(const StorePaths& paths)
{
    const Load load = ReadWholeFile(paths.data, StoredFile::Data, "data\\ulmar.fil",
                                    g_DataScratch, sizeof g_DataScratch);
    if (load == Load::Missing) {
        std::memset(g_DataScratch, 0, sizeof g_DataScratch);
        PutI32(g_DataScratch, PAK_STORE_MAGIC);
        return Load::Missing;
    }
    if (load != Load::Ok)
        return load;
    const int32_t magic = ReadI32(g_DataScratch);
    if (magic != PAK_STORE_MAGIC) {
        ComplainOnce(StoredFile::Data,
                     "data\\ulmar.fil is damaged (magic %d, not %d); saves are left untouched",
                     magic, PAK_STORE_MAGIC);
        return Load::Damaged;
    }
    ReadWell(StoredFile::Data);
    return Load::Ok;
}

// Checks the data file's length and magic without reading its slots.
Load CheckData(const StorePaths& paths)
{
    if (!plat::FileExists(paths.data))
        return Load::Missing;
    plat::File* file = plat::FileOpen(paths.data, plat::FileMode::Read);
    if (!file) {
        ComplainOnce(StoredFile::Data, "cannot open data\\ulmar.fil");
        return Load::Failed;
    }
    uint64_t length = 0;
    uint8_t head[4] = {};
    const bool haveLength = plat::FileLength(file, length);
    const bool sized = haveLength && length == static_cast<uint64_t>(PAK_DATA_FILE_BYTES);
    const bool read = sized && plat::FileRead(file, head, sizeof head);
    const bool closed = plat::FileClose(file);
    if (haveLength && !sized) {
        ComplainOnce(StoredFile::Data,
                     "data\\ulmar.fil is damaged (%llu bytes, not %d); saves are left untouched",
                     static_cast<unsigned long long>(length), PAK_DATA_FILE_BYTES);
        return Load::Damaged;
    }
    if (!haveLength || !read || !closed) {
        ComplainOnce(StoredFile::Data, "cannot read data\\ulmar.fil");
        return Load::Failed;
    }
    if (ReadI32(head) != PAK_STORE_MAGIC) {
        ComplainOnce(StoredFile::Data,
                     "data\\ulmar.fil is damaged (magic %d, not %d); saves are left untouched",
                     ReadI32(head), PAK_STORE_MAGIC);
        return Load::Damaged;
    }
    ReadWell(StoredFile::Data);
    return Load::Ok;
}

// ---- Replacing --------------------------------------------------------------------------------

// Writes bytes to tmpPath and renames it to newPath. On failure nothing of it is left behind.
bool PrepareReplacement(const std::string& tmpPath, const std::string& newPath,
                        const uint8_t* bytes, size_t count, const char* storedName)
{
    plat::File* file = plat::FileOpen(tmpPath, plat::FileMode::WriteNew);
    bool ok = file != nullptr;
    ok = ok && plat::FileWrite(file, bytes, count);
    ok = ok && plat::FileFlush(file);
    ok = ok && plat::FileSync(file);
    if (file && !plat::FileClose(file))
        ok = false;
    ok = ok && plat::FileRename(tmpPath, newPath);
    if (!ok) {
        LogStore("cannot write %s; the saves already there are unchanged", storedName);
        if (file)
            plat::FileRemove(tmpPath);
    }
    return ok;
}

// Puts a committed directory change in place: the data ".new" first when there is one.
// A failure here leaves the ".new" files for the next operation to finish.
bool FinishDirectoryChange(const StorePaths& paths)
{
    if (plat::FileExists(paths.dataNew) && !plat::FileRename(paths.dataNew, paths.data))
        return false;
    if (!plat::FileRename(paths.dirNew, paths.dir))
        return false;
    return plat::FolderSync(paths.folder);
}

// Finishes or undoes what an interrupted operation left; false when it could not.
bool RecoverStore(const StorePaths& paths)
{
    bool ok = true;
    for (const std::string* tmp : {&paths.dirTmp, &paths.dataTmp, &paths.unfilledTmp}) {
        if (plat::FileExists(*tmp) && !plat::FileRemove(*tmp))
            ok = false;
    }
    if (plat::FileExists(paths.dirNew)) {
        if (!FinishDirectoryChange(paths))
            ok = false;
    } else if (plat::FileExists(paths.dataNew)) {
        if (!plat::FileRemove(paths.dataNew))
            ok = false;
    }
    if (!ok)
        LogStore("cannot finish an interrupted change; the store is left as it is");
    return ok;
}

bool WriteDirectoryNew(const StorePaths& paths)
{
    uint8_t bytes[PAK_DIR_FILE_BYTES];
    PutI32(bytes, PAK_STORE_MAGIC);
    for (int32_t i = 0; i < PAK_NOTE_COUNT; ++i)
        StoreEntry(bytes + 4 + i * PAK_NOTE_ENTRY_BYTES, g_DirScratch.entries[i]);
    return PrepareReplacement(paths.dirTmp, paths.dirNew, bytes, sizeof bytes, "data\\ulmar.dir");
}

bool WriteDataNew(const StorePaths& paths)
{
    return PrepareReplacement(paths.dataTmp, paths.dataNew, g_DataScratch, sizeof g_DataScratch,
                              "data\\ulmar.fil");
}

// Runs after a commit point: the change stands whatever happens here.
void CompleteDirectoryChange(const StorePaths& paths)
{
    if (!FinishDirectoryChange(paths))
        LogStore("the change is saved and will be put in place by the next operation");
}

// Writes the scratch data (when its file was there) and directory as replacements and commits
// them; false, with nothing changed, when a replacement could not be written.
bool CommitScratch(const StorePaths& paths, bool withData)
{
    if (withData && !WriteDataNew(paths))
        return false;
    if (!WriteDirectoryNew(paths)) {
        if (withData)
            plat::FileRemove(paths.dataNew);
        return false;
    }
    CompleteDirectoryChange(paths);
    return true;
}

// Removes entry `found` from the scratch directory: later entries move down until the list
// end (a free entry) has moved, and with moveSlots their slots in the scratch data move too;
// when no free entry followed, the last entry is cleared and its slot keeps its bytes.
void CompactScratch(int32_t found, bool moveSlots)
{
    int32_t j = found + 1;
    for (; j < PAK_NOTE_COUNT; ++j) {
        g_DirScratch.entries[j - 1] = g_DirScratch.entries[j];
        if (moveSlots)
            std::memcpy(g_DataScratch + 4 + (j - 1) * PAK_SLOT_BYTES,
                        g_DataScratch + 4 + j * PAK_SLOT_BYTES, PAK_SLOT_BYTES);
        if (g_DirScratch.entries[j - 1].size == 0)
            break;
    }
    if (j == PAK_NOTE_COUNT)
        std::memset(&g_DirScratch.entries[PAK_NOTE_COUNT - 1], 0, sizeof(PakNoteEntry));
}

// ---- Notes listed but not yet filled ------------------------------------------------------------

// "<directory>.unfilled": magic, then up to 16 entries as the directory stores them.
struct UnfilledList {
    int32_t count = 0;
    PakNoteEntry entries[PAK_NOTE_COUNT];
};

bool SameNote(const PakNoteEntry& a, const PakNoteEntry& b)
{
    return a.size == b.size && a.gameCode == b.gameCode && a.company == b.company &&
           CodesEqual(a.name, b.name, PAK_NAME_CODES) &&
           CodesEqual(a.extension, b.extension, PAK_EXTENSION_CODES);
}

// Missing reads as an empty list; a file of the wrong length or magic is Damaged.
Load LoadUnfilled(const StorePaths& paths, UnfilledList& list)
{
    list.count = 0;
    if (!plat::FileExists(paths.unfilled))
        return Load::Missing;
    plat::File* file = plat::FileOpen(paths.unfilled, plat::FileMode::Read);
    uint64_t length = 0;
    if (!file || !plat::FileLength(file, length)) {
        if (file)
            plat::FileClose(file);
        ComplainOnce(StoredFile::Unfilled, "cannot read data\\ulmar.dir.unfilled");
        return Load::Failed;
    }
    uint8_t bytes[4 + PAK_NOTE_COUNT * PAK_NOTE_ENTRY_BYTES];
    const bool sized = length >= 4 && length <= sizeof bytes &&
                       (length - 4) % PAK_NOTE_ENTRY_BYTES == 0;
    const bool read = sized && plat::FileRead(file, bytes, static_cast<size_t>(length));
    const bool closed = plat::FileClose(file);
    if (sized && (!read || !closed)) {
        ComplainOnce(StoredFile::Unfilled, "cannot read data\\ulmar.dir.unfilled");
        return Load::Failed;
    }
    if (!sized || ReadI32(bytes) != PAK_STORE_MAGIC) {
        ComplainOnce(StoredFile::Unfilled, "data\\ulmar.dir.unfilled is damaged; it is removed");
        return Load::Damaged;
    }
    list.count = static_cast<int32_t>((length - 4) / PAK_NOTE_ENTRY_BYTES);
    for (int32_t i = 0; i < list.count; ++i)
        ParseEntry(bytes + 4 + i * PAK_NOTE_ENTRY_BYTES, list.entries[i]);
    ReadWell(StoredFile::Unfilled);
    return Load::Ok;
}

// Replaces the list whole (an empty list removes the file); true when it is on the disk.
bool StoreUnfilled(const StorePaths& paths, const UnfilledList& list)
{
    if (list.count == 0)
        return plat::FileRemove(paths.unfilled) && plat::FolderSync(paths.folder);
    uint8_t bytes[4 + PAK_NOTE_COUNT * PAK_NOTE_ENTRY_BYTES];
    PutI32(bytes, PAK_STORE_MAGIC);
    for (int32_t i = 0; i < list.count; ++i)
        StoreEntry(bytes + 4 + i * PAK_NOTE_ENTRY_BYTES, list.entries[i]);
    return PrepareReplacement(paths.unfilledTmp, paths.unfilled, bytes,
                              4 + static_cast<size_t>(list.count) * PAK_NOTE_ENTRY_BYTES,
                              "data\\ulmar.dir.unfilled") &&
           plat::FolderSync(paths.folder);
}

// Takes a note off the list once it is filled or deleted; true when it is off (or never was).
bool ForgetUnfilled(const StorePaths& paths, const PakNoteEntry& note)
{
    UnfilledList list;
    const Load load = LoadUnfilled(paths, list);
    if (load == Load::Missing)
        return true;
    if (load == Load::Failed)
        return false;
    UnfilledList kept;
    for (int32_t i = 0; i < list.count; ++i) {
        if (!SameNote(list.entries[i], note))
            kept.entries[kept.count++] = list.entries[i];
    }
    if (load == Load::Ok && kept.count == list.count)
        return true;
    return StoreUnfilled(paths, kept);
}

// At the first operation of a run: every note an earlier run listed but never filled leaves
// the directory (as a delete does), then the list goes. The scratch directory is current
// afterwards. False when it could not be done; nothing is then touched.
bool RemoveUnfilledNotes(const StorePaths& paths, Load dirLoad)
{
    UnfilledList list;
    const Load load = LoadUnfilled(paths, list);
    if (load == Load::Missing)
        return true;
    if (load == Load::Failed)
        return false;
    bool changed = false, slotsMove = false;
    for (int32_t k = 0; k < list.count && dirLoad == Load::Ok; ++k) {
        for (int32_t i = 0; i < PAK_NOTE_COUNT; ++i) {
            const PakNoteEntry& entry = g_DirScratch.entries[i];
            if (entry.size == 0 || !SameNote(entry, list.entries[k]))
                continue;
            if (i + 1 < PAK_NOTE_COUNT && g_DirScratch.entries[i + 1].size != 0)
                slotsMove = true;
            break;
        }
    }
    // A listed note followed by other notes takes their slots with it: the data file changes.
    Load dataLoad = Load::Missing;
    if (slotsMove) {
        dataLoad = LoadData(paths);
        if (dataLoad == Load::Damaged || dataLoad == Load::Failed)
            return false;
    }
    for (int32_t k = 0; k < list.count && dirLoad == Load::Ok; ++k) {
        for (int32_t i = 0; i < PAK_NOTE_COUNT; ++i) {
            const PakNoteEntry& entry = g_DirScratch.entries[i];
            if (entry.size == 0 || !SameNote(entry, list.entries[k]))
                continue;
            LogStore("entry %d was listed but never filled when the program stopped; it is "
                     "removed", i);
            CompactScratch(i, dataLoad == Load::Ok);
            changed = true;
            break;
        }
    }
    if (changed && !CommitScratch(paths, dataLoad == Load::Ok))
        return false;
    return StoreUnfilled(paths, UnfilledList{});
}

// Starts every operation: the paths, recovery, and the directory in the scratch copy.
// Answers 0, or -5 (nothing is touched).
int32_t OpenStore(StorePaths& paths, Load& dirLoad)
{
    paths = ResolveStorePaths();
    if (!RecoverStore(paths))
        return PAK_STORE_NOT_FOUND;
    dirLoad = LoadDirectory(paths);
    if (dirLoad == Load::Damaged || dirLoad == Load::Failed)
        return PAK_STORE_NOT_FOUND;
    if (!g_UnfilledChecked) {
        if (!RemoveUnfilledNotes(paths, dirLoad))
            return PAK_STORE_NOT_FOUND;
        g_UnfilledChecked = true;
    }
    return 0;
}

bool IndexInRange(int32_t index)
{
    return index >= 0 && index < PAK_NOTE_COUNT;
}

int32_t AdapterCode(int32_t answer)
{
    return answer < 0 ? -answer : 0;
}

} // namespace

void PakStoreSetRoot(std::string_view hostFolder)
{
    g_PakStoreRoot.assign(hostFolder);
    g_UnfilledChecked = false;
    for (std::string& complaint : g_LastComplaint)
        complaint.clear();
}

int32_t PakFileCreate(uint16_t company, int32_t gameCode, const uint8_t* name,
                      const uint8_t* extension, int32_t size)
{
    if (!name || !extension || size < 1 || size > PAK_SLOT_BYTES)
        return PAK_STORE_NOT_FOUND;
    StorePaths paths;
    Load dirLoad = Load::Ok;
    if (const int32_t answer = OpenStore(paths, dirLoad))
        return answer;
    // A note on a data file that cannot be written could never be filled nor removed.
    const Load dataLoad = CheckData(paths);
    if (dataLoad == Load::Damaged || dataLoad == Load::Failed)
        return PAK_STORE_NOT_FOUND;

    uint8_t wantName[PAK_NAME_CODES];
    uint8_t wantExtension[PAK_EXTENSION_CODES];
    CopyCodes(wantName, name, PAK_NAME_CODES);
    CopyCodes(wantExtension, extension, PAK_EXTENSION_CODES);
    int32_t freeIndex = -1;
    for (int32_t i = 0; i < PAK_NOTE_COUNT; ++i) {
        const PakNoteEntry& entry = g_DirScratch.entries[i];
        if (entry.size == 0) {
            if (freeIndex < 0)
                freeIndex = i;
            continue;
        }
        if (CodesEqual(entry.name, wantName, PAK_NAME_CODES) &&
            CodesEqual(entry.extension, wantExtension, PAK_EXTENSION_CODES))
            return PAK_STORE_EXISTS;
    }
    if (freeIndex < 0)
        return PAK_STORE_FULL;

    PakNoteEntry& entry = g_DirScratch.entries[freeIndex];
    std::memset(&entry, 0, sizeof entry);
    entry.size = size;
    entry.gameCode = gameCode;
    entry.company = company;
    std::memcpy(entry.extension, wantExtension, sizeof wantExtension);
    std::memcpy(entry.name, wantName, sizeof wantName);
    // The note is on the unfilled list before it is listed, and leaves it with its first write.
    // Entries the directory no longer lists are dropped.
    UnfilledList listed, unfilled;
    const Load listLoad = LoadUnfilled(paths, listed);
    if (listLoad == Load::Failed)
        return PAK_STORE_WRITE_FAILED;
    // A failed creation leaves the list as it found it.
    const auto restoreList = [&] {
        if (listLoad == Load::Ok && listed.count > 0)
            StoreUnfilled(paths, listed);
        else
            plat::FileRemove(paths.unfilled);
    };
    for (int32_t k = 0; k < listed.count && unfilled.count < PAK_NOTE_COUNT - 1; ++k) {
        for (int32_t i = 0; i < PAK_NOTE_COUNT; ++i) {
            if (i != freeIndex && g_DirScratch.entries[i].size != 0 &&
                SameNote(g_DirScratch.entries[i], listed.entries[k])) {
                unfilled.entries[unfilled.count++] = listed.entries[k];
                break;
            }
        }
    }
    unfilled.entries[unfilled.count++] = entry;
    if (!StoreUnfilled(paths, unfilled) || !WriteDirectoryNew(paths)) {
        restoreList();
        return PAK_STORE_WRITE_FAILED;
    }
    CompleteDirectoryChange(paths);
    return freeIndex;
}

int32_t PakFileDelete(uint16_t company, int32_t gameCode, const uint8_t* name,
                      const uint8_t* extension)
{
    if (!name || !extension)
        return PAK_STORE_NOT_FOUND;
    StorePaths paths;
    Load dirLoad = Load::Ok;
    if (const int32_t answer = OpenStore(paths, dirLoad))
        return answer;
    if (dirLoad == Load::Missing)
        return PAK_STORE_NOT_FOUND;

    int32_t found = -1;
    for (int32_t i = 0; i < PAK_NOTE_COUNT && found < 0; ++i) {
        const PakNoteEntry& entry = g_DirScratch.entries[i];
        if (entry.size != 0 && entry.gameCode == gameCode && entry.company == company &&
            CodesEqual(entry.name, name, PAK_NAME_CODES) &&
            CodesEqual(entry.extension, extension, PAK_EXTENSION_CODES))
            found = i;
    }
    if (found < 0)
        return PAK_STORE_NOT_FOUND;
    // A note never filled (its first write failed) has none of its bytes in its slot: when it is
    // the last note, no slot has to move and only the directory is replaced. So a save whose
    // write failed for want of room (the newest note is the last) is taken off again on a disk
    // with no room for a new data file. Every other delete moves the slots down.
    UnfilledList unfilled;
    bool neverFilled = false;
    if (LoadUnfilled(paths, unfilled) == Load::Ok) {
        for (int32_t k = 0; k < unfilled.count && !neverFilled; ++k)
            neverFilled = SameNote(unfilled.entries[k], g_DirScratch.entries[found]);
    }
    const bool laterNotes = found + 1 < PAK_NOTE_COUNT && g_DirScratch.entries[found + 1].size != 0;
    const bool slotsMove = laterNotes || !neverFilled;
    const Load dataLoad = slotsMove ? LoadData(paths) : CheckData(paths);
    if (dataLoad == Load::Damaged || dataLoad == Load::Failed)
        return PAK_STORE_NOT_FOUND;

    const PakNoteEntry removed = g_DirScratch.entries[found];
    CompactScratch(found, slotsMove);

    // A missing data file stays missing: its slots were all zero and still are.
    if (!CommitScratch(paths, slotsMove && dataLoad == Load::Ok))
        return PAK_STORE_WRITE_FAILED;
    // Left on the unfilled list, the entry would match nothing at the next start.
    if (!ForgetUnfilled(paths, removed))
        LogStore("cannot update data\\ulmar.dir.unfilled after a delete");
    return 0;
}

int32_t PakFileState(int32_t index, PakNoteEntry* outEntry)
{
    if (!IndexInRange(index) || !outEntry)
        return PAK_STORE_NOT_FOUND;
    StorePaths paths;
    Load dirLoad = Load::Ok;
    if (const int32_t answer = OpenStore(paths, dirLoad))
        return answer;
    const PakNoteEntry& entry = g_DirScratch.entries[index];
    if (entry.size == 0)
        return PAK_STORE_NOT_FOUND;
    // A note's bytes live in the data file: with that file damaged as a whole (its length or
    // magic, said once by name) no note can be read, so none is listed as if it were whole.
    const Load dataLoad = CheckData(paths);
    if (dataLoad == Load::Damaged || dataLoad == Load::Failed)
        return PAK_STORE_NOT_FOUND;
    *outEntry = entry;
    return 0;
}

int32_t PakFileFreeBytes(int32_t* outBytes)
{
    if (!outBytes)
        return 0;
    StorePaths paths;
    Load dirLoad = Load::Ok;
    if (OpenStore(paths, dirLoad) != 0) {
        // A directory that cannot be read lists no note. Its room is offered, but no note is
        // created on it (see PakFileCreate): a save ends as a failed save, not as a full pak.
        *outBytes = PAK_STORE_BYTES;
        return 0;
    }
    int32_t used = 0;
    for (const PakNoteEntry& entry : g_DirScratch.entries)
        used += entry.size;
    *outBytes = PAK_STORE_BYTES - used;
    return 0;
}

int32_t PakFileReadWrite(int32_t index, int32_t mode, int32_t offset, uint32_t length,
                         void* buffer)
{
    const int64_t end = static_cast<int64_t>(offset) + static_cast<int64_t>(length);
    if (!IndexInRange(index) || (mode != PAK_STORE_READ && mode != PAK_STORE_WRITE) ||
        offset < 0 || end > PAK_SLOT_BYTES || (length > 0 && !buffer))
        return PAK_STORE_NOT_FOUND;
    StorePaths paths;
    Load dirLoad = Load::Ok;
    if (const int32_t answer = OpenStore(paths, dirLoad))
        return answer;
    if (g_DirScratch.entries[index].size == 0)
        return PAK_STORE_NOT_FOUND;
    const Load dataLoad = LoadData(paths);
    if (dataLoad == Load::Damaged || dataLoad == Load::Failed)
        return PAK_STORE_NOT_FOUND;

    uint8_t* at = g_DataScratch + 4 + index * PAK_SLOT_BYTES + offset;
    if (mode == PAK_STORE_READ) {
        if (length > 0)
            std::memcpy(buffer, at, length);
        return 0;
    }
    if (length > 0)
        std::memcpy(at, buffer, length);
    if (!WriteDataNew(paths))
        return PAK_STORE_WRITE_FAILED;
    if (!plat::FileRename(paths.dataNew, paths.data)) {
        LogStore("cannot write data\\ulmar.fil; the saves already there are unchanged");
        plat::FileRemove(paths.dataNew);
        return PAK_STORE_WRITE_FAILED;
    }
    if (!plat::FolderSync(paths.folder))
        LogStore("cannot sync the data folder after a write");
    // A note still on the unfilled list would be removed at the next start: the write counts
    // only once it is off.
    if (!ForgetUnfilled(paths, g_DirScratch.entries[index])) {
        LogStore("cannot mark the note in entry %d as filled; the write is not kept", index);
        return PAK_STORE_WRITE_FAILED;
    }
    return 0;
}

int32_t PakStoreCreateFile(PakFileSystem* /*record*/, uint16_t company, int32_t gameCode,
                           const uint8_t* name, const uint8_t* extension, int32_t size,
                           int32_t* outIndex)
{
    const int32_t answer = PakFileCreate(company, gameCode, name, extension, size);
    if (outIndex)
        *outIndex = answer < 0 ? 5 : answer;
    return AdapterCode(answer);
}

int32_t PakStoreDeleteFile(PakFileSystem* /*record*/, uint16_t company, int32_t gameCode,
                           const uint8_t* name, const uint8_t* extension)
{
    return AdapterCode(PakFileDelete(company, gameCode, name, extension));
}

int32_t PakStoreFileState(PakFileSystem* /*record*/, int32_t index, PakNoteEntry* outEntry)
{
    return AdapterCode(PakFileState(index, outEntry));
}

int32_t PakStoreFreeBytes(PakFileSystem* /*record*/, int32_t* outBytes)
{
    return AdapterCode(PakFileFreeBytes(outBytes));
}

int32_t PakStoreReadWrite(PakFileSystem* /*record*/, int32_t index, int32_t mode, int32_t offset,
                          uint32_t length, void* buffer)
{
    return AdapterCode(PakFileReadWrite(index, mode, offset, length, buffer));
}
