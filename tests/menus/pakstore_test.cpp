// pakstore_test.cpp -- the memory-card store files: contents, damage, bounds, failures, stops.
#include "pak_test_support.h"

#include <functional>

using namespace paktest;

namespace {

// The company and game codes every helper below passes; the first test reads COMPANY back from the
// bytes of entry 0.
constexpr uint16_t COMPANY = 0x3135;
constexpr int32_t GAME = 0x4535514E;

// Creates a note under the fixed company and game codes. The name is passed as 16 codes and the
// extension as 4, both from Codes. The answer is the new entry's index, or a negative store code
// as the creation test checks.
int32_t Create(const std::string& name, const std::string& extension, int32_t size)
{
    return PakFileCreate(COMPANY, GAME, Codes(name, 16).data(), Codes(extension, 4).data(), size);
}

// Deletes the note whose name and extension match, under the same codes; answers 0 when it
// succeeds.
int32_t Delete(const std::string& name, const std::string& extension)
{
    return PakFileDelete(COMPANY, GAME, Codes(name, 16).data(), Codes(extension, 4).data());
}

// Reads the first length bytes of the note at index from offset 0 and returns the buffer whatever
// the store answered; the answer is stored only when a pointer is passed.
std::vector<uint8_t> ReadSlot(int32_t index, uint32_t length, int32_t* answer = nullptr)
{
    // Prefilled with 0xEE so bytes the read leaves alone stand out: a missing data file must yield
    // zeros, not this fill.
    std::vector<uint8_t> bytes(length, 0xEE);
    const int32_t result = PakFileReadWrite(index, PAK_STORE_READ, 0, length, bytes.data());
    if (answer)
        *answer = result;
    return bytes;
}

// Returns the entry's name as letters, or an empty string when PakFileState refuses the index;
// later checks use the empty result to spot a free entry.
std::string EntryName(int32_t index)
{
    PakNoteEntry entry{};
    if (PakFileState(index, &entry) != 0)
        return "";
    std::string name;
    for (uint8_t code : entry.name) {
        if (code == 0)
            break;
        // Codes 26 to 51 map to A to Z, so 26 gives A and 51 gives Z; any code outside that range
        // becomes '?', so names are compared here only when they are all letters.
        name += code >= 26 && code <= 51 ? static_cast<char>('A' + code - 26) : '?';
    }
    return name;
}

// Five 1024-byte notes, ALPHA to ECHO, at entries 0 to 4, each with extension A.
PakStoreWriter FiveNotes()
{
    PakStoreWriter writer;
    const char* names[] = {"ALPHA", "BRAVO", "CHARLIE", "DELTA", "ECHO"};
    for (int32_t i = 0; i < 5; ++i)
        writer.notes.push_back(MakeNote(i, names[i], "A", 1024, static_cast<uint8_t>(10 * i + 1)));
    return writer;
}

// Fixture over a store folder of its own; Write, Snapshot, DirPath, DataPath and m_Root come from
// StoreFolder.
class PakStore : public StoreFolder {};

} // namespace

TEST_F(PakStore, CreatingInAnEmptyFolderWritesOnlyTheDirectoryAndTheFirstWriteTheDataFile)
{
    // The first create in an empty folder lands at entry 0.
    ASSERT_EQ(Create("ULMAR 2", "A", 10240), 0);
    // The directory alone is a 4-byte header and 16 entries of 32 bytes: 4 + 16 * 32 = 516.
    EXPECT_EQ(std::filesystem::file_size(DirPath()), 516u);
    // Creating writes no data file; the data file appears only with the first write.
    EXPECT_FALSE(std::filesystem::exists(DataPath()));

    std::vector<uint8_t> bytes(10240);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 13);
    ASSERT_EQ(PakFileReadWrite(0, PAK_STORE_WRITE, 0, 10240, bytes.data()), 0);
    // The whole data file is written at once, not just the 10240 bytes: a 4-byte header and 16
    // slots of 0x8000 bytes, 4 + 524288 = 524292.
    EXPECT_EQ(std::filesystem::file_size(DataPath()), 524292u);
    EXPECT_EQ(ReadSlot(0, 10240), bytes);

    const std::vector<uint8_t> dir = ReadBytes(DirPath());
    // The directory starts with the magic as two little-endian bytes.
    EXPECT_EQ(dir[0] | dir[1] << 8, PAK_STORE_MAGIC);
    // Entry 0 starts at byte 4 and opens with its size as four bytes.
    EXPECT_EQ(std::vector<uint8_t>(dir.begin() + 4, dir.begin() + 8),
              (std::vector<uint8_t>{0x00, 0x28, 0x00, 0x00}));   // 10,240 little-endian
    // The company code sits eight bytes into entry 0, little-endian.
    EXPECT_EQ(dir[12] | dir[13] << 8, COMPANY);
}

TEST_F(PakStore, DeletingMovesLaterEntriesDownWithTheirSlots)
{
    Write(FiveNotes());
    // CHARLIE is entry 2, so the two entries after it move down one place.
    ASSERT_EQ(Delete("CHARLIE", "A"), 0);
    EXPECT_EQ(EntryName(0), "ALPHA");
    EXPECT_EQ(EntryName(1), "BRAVO");
    EXPECT_EQ(EntryName(2), "DELTA");
    EXPECT_EQ(EntryName(3), "ECHO");
    PakNoteEntry entry{};
    // Entry 4 is free now, so its state is refused.
    EXPECT_EQ(PakFileState(4, &entry), PAK_STORE_NOT_FOUND);
    // Slot 2 now holds DELTA's bytes (seed 31) and slot 3 holds ECHO's (seed 41), so each slot's
    // bytes move with their entry; slot 0 keeps ALPHA's.
    EXPECT_EQ(ReadSlot(2, 1024), MakeNote(3, "", "", 1024, 31).slotBytes);
    EXPECT_EQ(ReadSlot(3, 1024), MakeNote(4, "", "", 1024, 41).slotBytes);
    EXPECT_EQ(ReadSlot(0, 1024), MakeNote(0, "", "", 1024, 1).slotBytes);
    int32_t freeBytes = 0;
    PakFileFreeBytes(&freeBytes);
    // Free room is the store's 0x80000 bytes less the sizes of the notes left: 524288 - 4 * 1024 =
    // 520192.
    EXPECT_EQ(freeBytes, 0x80000 - 4 * 1024);
}

TEST_F(PakStore, DeletingFromAFullDirectoryClearsTheLastEntryAndKeepsItsSlotBytes)
{
    PakStoreWriter writer;
    // Sixteen 512-byte notes named A to P fill every entry, with seeds 1, 4, and so on up to 46.
    for (int32_t i = 0; i < 16; ++i)
        writer.notes.push_back(MakeNote(i, std::string(1, static_cast<char>('A' + i)), "A", 512,
                                        static_cast<uint8_t>(i * 3 + 1)));
    Write(writer);
    // Deleting A shifts B to P into entries 0 to 14.
    ASSERT_EQ(Delete("A", "A"), 0);
    for (int32_t i = 0; i < 15; ++i)
        EXPECT_EQ(EntryName(i), std::string(1, static_cast<char>('B' + i)));
    const std::vector<uint8_t> dir = ReadBytes(DirPath());
    // The last entry's 32 bytes, from 4 + 15 * 32 to the end, are all zero.
    EXPECT_EQ(std::vector<uint8_t>(dir.begin() + 4 + 15 * 32, dir.end()), std::vector<uint8_t>(32, 0));
    const std::vector<uint8_t> data = ReadBytes(DataPath());
    // Slot 15 starts at 4 + 15 * 0x8000. Its first 512 bytes still hold P's old bytes (seed 46),
    // although no entry lists them.
    const std::vector<uint8_t> slot15(data.begin() + 4 + 15 * 0x8000, data.begin() + 4 + 15 * 0x8000 + 512);
    EXPECT_EQ(slot15, MakeNote(15, "", "", 512, 15 * 3 + 1).slotBytes);
}

TEST_F(PakStore, CreationChecksNameAndExtensionCapacityAndCountsFreeBytes)
{
    EXPECT_EQ(Create("ULMAR 2", "A", 10240), 0);
    EXPECT_EQ(Create("ULMAR 2", "B", 10240), 1);          // same name, other extension
    // A name and extension already present are refused, whatever size is asked for.
    EXPECT_EQ(Create("ULMAR 2", "A", 256), PAK_STORE_EXISTS);
    EXPECT_EQ(Create("Q5 MULTI", "A", 10240), 2);
    int32_t freeBytes = 0;
    EXPECT_EQ(PakFileFreeBytes(&freeBytes), 0);
    // Three notes of 10240 bytes are listed: 524288 - 30720 = 493568.
    EXPECT_EQ(freeBytes, 493568);
    // Entries 3 to 15 fill the directory, and each create answers its own index.
    for (int32_t i = 3; i < 16; ++i)
        ASSERT_EQ(Create("N" + std::to_string(i), "A", 256), i);
    const StoreSnapshot full = Snapshot();
    // With all 16 entries in use the seventeenth create is refused, and neither file changes.
    EXPECT_EQ(Create("SEVENTEENTH", "A", 256), PAK_STORE_FULL);
    EXPECT_EQ(Snapshot(), full);
}

TEST_F(PakStore, ANoteOfAWholeSlotIsStoredAndReadsBackAfterReopening)
{
    // A note as large as a whole slot, the upper bound that creation allows.
    ASSERT_EQ(Create("WHOLE", "A", PAK_SLOT_BYTES), 0);
    std::vector<uint8_t> bytes(PAK_SLOT_BYTES);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 13 + 5);
    ASSERT_EQ(PakFileReadWrite(0, PAK_STORE_WRITE, 0, PAK_SLOT_BYTES, bytes.data()), 0);

    // Clearing the root and setting it again makes the next calls find the store from its files,
    // as a new start would.
    PakStoreSetRoot("");
    PakStoreSetRoot(m_Root.string());
    PakNoteEntry entry{};
    ASSERT_EQ(PakFileState(0, &entry), 0);
    EXPECT_EQ(entry.size, PAK_SLOT_BYTES);
    EXPECT_EQ(EntryName(0), "WHOLE");
    int32_t answer = -1;
    EXPECT_EQ(ReadSlot(0, PAK_SLOT_BYTES, &answer), bytes);
    EXPECT_EQ(answer, 0);
}

TEST_F(PakStore, AdaptersTurnStoreAnswersIntoConsoleCodes)
{
    int32_t index = -1;
    const std::vector<uint8_t> name = Codes("X", 16), ext = Codes("A", 4);
    EXPECT_EQ(PakStoreCreateFile(nullptr, COMPANY, GAME, name.data(), ext.data(), 256, &index), 0);
    EXPECT_EQ(index, 0);
    // A second create of the same note answers 9 and leaves 5 in index.
    EXPECT_EQ(PakStoreCreateFile(nullptr, COMPANY, GAME, name.data(), ext.data(), 256, &index), 9);
    EXPECT_EQ(index, 5);
    PakNoteEntry entry{};
    // A missing entry answers 5 through the adapter, for state, read and delete alike.
    EXPECT_EQ(PakStoreFileState(nullptr, 1, &entry), 5);
    int32_t freeBytes = 0;
    EXPECT_EQ(PakStoreFreeBytes(nullptr, &freeBytes), 0);
    uint8_t byte = 0;
    EXPECT_EQ(PakStoreReadWrite(nullptr, 1, PAK_STORE_READ, 0, 1, &byte), 5);
    EXPECT_EQ(PakStoreDeleteFile(nullptr, COMPANY, GAME, name.data(), ext.data()), 0);
    EXPECT_EQ(PakStoreDeleteFile(nullptr, COMPANY, GAME, name.data(), ext.data()), 5);
}

// Damaged stores: every operation gives its answer, the damage is logged once for all of them,
// and both files stay byte-identical. A missing data file is no damage: it reads as zero slots.
// A directory that cannot be read offers the whole store's room, so a save fails as a failed
// save rather than being refused as a full pak.
TEST_F(PakStore, DamagedStoresAreNeverTouched)
{
    // For each kind of damage, the expected answer of each of the six operations, in the order of
    // the operations list below.
    struct Case {
        PakStoreDamage damage;
        int32_t create, remove, state, freeBytes, read, write;
    };
    const int32_t N = PAK_STORE_NOT_FOUND;
    // Two 2048-byte notes listed in an intact directory: 524288 - 4096 = 520192.
    const int32_t FREE = 0x80000 - 2 * 2048;
    // A directory that cannot be read lists nothing, so the whole 524288 bytes are offered.
    const int32_t ALL = 0x80000;
    const Case cases[] = {
        {PakStoreDamage::DirBadMagic, N, N, N, ALL, N, N},
        {PakStoreDamage::DirShort, N, N, N, ALL, N, N},
        {PakStoreDamage::DirEntrySize40000, N, N, N, ALL, N, N},
        // A data file damaged as a whole holds no readable note: none is listed as if whole.
        {PakStoreDamage::DataBadMagic, N, N, N, FREE, N, N},
        {PakStoreDamage::DataShort, N, N, N, FREE, N, N},
    };
    for (const Case& c : cases) {
        // Failures are traced by the numeric value of the damage kind.
        SCOPED_TRACE(static_cast<int>(c.damage));
        PakStoreWriter writer;
        writer.notes = {MakeNote(0, "ONE", "A", 2048, 1), MakeNote(1, "TWO", "A", 2048, 2)};
        writer.damage = c.damage;
        Write(writer);
        const StoreSnapshot before = Snapshot();
        // Each operation is reduced to one int; the free-bytes operation returns the bytes
        // themselves, or -1 if they were never set.
        const std::vector<std::function<int32_t()>> operations = {
            [] { return Create("THREE", "A", 256); },
            [] { return Delete("ONE", "A"); },
            [] { PakNoteEntry e{}; return PakFileState(0, &e); },
            [] { int32_t bytes = -1; PakFileFreeBytes(&bytes); return bytes; },
            [] { uint8_t b[16]; return PakFileReadWrite(0, PAK_STORE_READ, 0, 16, b); },
            [] { uint8_t b[16] = {}; return PakFileReadWrite(0, PAK_STORE_WRITE, 0, 16, b); },
        };
        const int32_t expected[] = {c.create, c.remove, c.state, c.freeBytes, c.read, c.write};
        PakStoreSetRoot(m_Root.string());   // a new run: nothing reported yet
        testing::internal::CaptureStderr();
        // Two rounds: the calls of the second round show that the damage is not reported again.
        for (int32_t round = 0; round < 2; ++round) {
            for (size_t i = 0; i < operations.size(); ++i) {
                EXPECT_EQ(operations[i](), expected[i]) << "operation " << i;
                EXPECT_EQ(Snapshot(), before) << "operation " << i;
            }
            // A directory refresh reads every entry, twice when it fails.
            for (int32_t i = 0; i < 2 * PAK_NOTE_COUNT; ++i) {
                PakNoteEntry e{};
                // The indexes wrap from 0 to 15, giving 32 calls in all.
                PakFileState(i % PAK_NOTE_COUNT, &e);
            }
        }
        const std::string log = testing::internal::GetCapturedStderr();
        // Exactly one log line across both rounds and every operation.
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        EXPECT_NE(log.find("is damaged"), std::string::npos) << log;
    }
}

TEST_F(PakStore, AMissingDataFileReadsAsZeroSlotsForEveryOperation)
{
    PakStoreWriter writer;
    writer.notes = {MakeNote(0, "ONE", "A", 2048, 1), MakeNote(1, "TWO", "A", 2048, 2)};
    writer.damage = PakStoreDamage::DataMissing;
    Write(writer);
    int32_t answer = -1;
    // Slot 1 reads as 64 zeros, not the 0xEE fill, and the read succeeds.
    EXPECT_EQ(ReadSlot(1, 64, &answer), std::vector<uint8_t>(64, 0));
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(Delete("ONE", "A"), 0);                 // a note whose first write failed goes
    // The delete rewrites the directory without creating a data file.
    EXPECT_FALSE(std::filesystem::exists(DataPath()));
    EXPECT_EQ(EntryName(0), "TWO");
    // With ONE gone, TWO is at entry 0, so the new note takes entry 1.
    EXPECT_EQ(Create("THREE", "A", 256), 1);
}

TEST_F(PakStore, OutOfRangeArgumentsChangeNothing)
{
    Write(FiveNotes());
    const StoreSnapshot before = Snapshot();
    // Larger than a slot, so the 0x8001-byte case stays inside the buffer.
    uint8_t buffer[0x8000 + 16] = {};
    PakNoteEntry entry{};
    // Each case must answer PAK_STORE_NOT_FOUND and leave both files as they were. The cases are
    // indexes outside 0 to 15; sizes that are 0, negative or above 0x8000; ranges that run past
    // the 0x8000 slot (0x7FF1 + 16 = 0x8001); a length that wraps with its offset (16 + 0xFFFFFFF0
    // is 0 in 32 bits); an offset whose end passes the int32 maximum; mode 2, which is neither
    // read nor write; and a free entry.
    const std::vector<std::function<int32_t()>> cases = {
        [&] { return PakFileState(-1, &entry); },
        [&] { return PakFileState(16, &entry); },
        [&] { return Create("NEW", "A", 0); },
        [&] { return Create("NEW", "A", -256); },
        [&] { return Create("NEW", "A", 0x8001); },
        [&] { return PakFileReadWrite(-1, PAK_STORE_WRITE, 0, 16, buffer); },
        [&] { return PakFileReadWrite(16, PAK_STORE_WRITE, 0, 16, buffer); },
        [&] { return PakFileReadWrite(0, PAK_STORE_WRITE, -1, 16, buffer); },
        [&] { return PakFileReadWrite(0, PAK_STORE_WRITE, 0x8000 - 15, 16, buffer); },
        [&] { return PakFileReadWrite(0, PAK_STORE_WRITE, 0, 0x8001, buffer); },
        [&] { return PakFileReadWrite(0, PAK_STORE_WRITE, 16, 0xFFFFFFF0u, buffer); },
        [&] { return PakFileReadWrite(0, PAK_STORE_READ, 0x7FFFFFFF, 1, buffer); },
        [&] { return PakFileReadWrite(0, 2, 0, 16, buffer); },
        [&] { return PakFileReadWrite(5, PAK_STORE_WRITE, 0, 16, buffer); },   // free entry
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(cases[i](), PAK_STORE_NOT_FOUND) << "case " << i;
        EXPECT_EQ(Snapshot(), before) << "case " << i;
    }
    // 0x7FF0 + 16 = 0x8000 exactly, so a range may end on the slot's edge.
    EXPECT_EQ(PakFileReadWrite(0, PAK_STORE_WRITE, 0x8000 - 16, 16, buffer), 0);   // the last bytes fit
}

// A failed write answers -6 (code 6 through the adapter) and a failed read -5; neither ever
// answers 0, and both leave the store byte-identical.
TEST_F(PakStore, FailedWritesAnswerMinusSixAndFailedReadsMinusFive)
{
    // Which kind of file call fails and at which occurrence n, the operation to run, and the
    // answer it must give.
    struct Case {
        const char* what;
        plat::FileCall kind;
        int32_t n;
        std::function<int32_t()> run;
        int32_t answer;
    };
    // Each case runs on a fresh FiveNotes store; write and read use entry 1, BRAVO.
    const auto create = [] { return Create("FOXTROT", "A", 4096); };
    const auto write = [] { uint8_t b[16] = {1}; return PakFileReadWrite(1, PAK_STORE_WRITE, 0, 16, b); };
    const auto remove = [] { return Delete("BRAVO", "A"); };
    const auto read = [] { uint8_t b[16]; return PakFileReadWrite(1, PAK_STORE_READ, 0, 16, b); };
    const auto adapterWrite = [] {
        uint8_t b[16] = {1};
        return PakStoreReadWrite(nullptr, 1, PAK_STORE_WRITE, 0, 16, b);
    };
    const auto adapterRead = [] { uint8_t b[16]; return PakStoreReadWrite(nullptr, 1, PAK_STORE_READ, 0, 16, b); };
    // Failures while reading, whether for a write or a read, answer PAK_STORE_NOT_FOUND, and the
    // other failures answer PAK_STORE_WRITE_FAILED; the adapter rows show the same two answers as
    // 6 and 5.
    const Case cases[] = {
        {"create, directory write", plat::FileCall::Write, 1, create, PAK_STORE_WRITE_FAILED},
        {"create, directory sync", plat::FileCall::Sync, 1, create, PAK_STORE_WRITE_FAILED},
        {"create, first rename", plat::FileCall::Rename, 1, create, PAK_STORE_WRITE_FAILED},
        {"write, data write", plat::FileCall::Write, 1, write, PAK_STORE_WRITE_FAILED},
        {"write, data flush", plat::FileCall::Flush, 1, write, PAK_STORE_WRITE_FAILED},
        {"write, data close", plat::FileCall::Close, 3, write, PAK_STORE_WRITE_FAILED},
        {"write, last rename", plat::FileCall::Rename, 2, write, PAK_STORE_WRITE_FAILED},
        {"delete, data write", plat::FileCall::Write, 1, remove, PAK_STORE_WRITE_FAILED},
        {"delete, directory write", plat::FileCall::Write, 2, remove, PAK_STORE_WRITE_FAILED},
        {"write, directory read", plat::FileCall::Read, 1, write, PAK_STORE_NOT_FOUND},
        {"write, data read", plat::FileCall::Read, 2, write, PAK_STORE_NOT_FOUND},
        {"read, data read", plat::FileCall::Read, 2, read, PAK_STORE_NOT_FOUND},
        {"adapter write", plat::FileCall::Write, 1, adapterWrite, 6},
        {"adapter read", plat::FileCall::Read, 2, adapterRead, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write(FiveNotes());
        const StoreSnapshot before = Snapshot();
        // Arms a failure of the n-th call of that kind.
        plat::FileHookFailNth(c.kind, c.n);
        testing::internal::CaptureStderr();
        const int32_t answer = c.run();
        // The failure's log text is discarded.
        testing::internal::GetCapturedStderr();
        // Checks that the chosen call was reached, so each row really ran into its failure.
        EXPECT_TRUE(plat::FileHookTriggered());
        plat::FileHookClear();
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(Snapshot(), before);
    }
}

// The first write of a store without a data file creates it: a failure at any file call leaves
// no data file and the directory as it was; a success leaves the whole data file.
TEST_F(PakStore, TheFirstWriteCreatesTheDataFileWhollyOrNotAtAll)
{
    PakStoreWriter writer;
    writer.notes = {MakeNote(0, "ONE", "A", 2048, 1), MakeNote(1, "TWO", "A", 2048, 2)};
    writer.damage = PakStoreDamage::DataMissing;
    std::vector<uint8_t> bytes(2048);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 5 + 3);
    int32_t failures = 0;
    // Fails the first, second, third and later file calls of any kind in turn. Once n passes the
    // number of calls the write makes, the hook no longer fires and the loop ends on a clean
    // write.
    for (int32_t n = 1; n < 100; ++n) {
        SCOPED_TRACE("failing call " + std::to_string(n));
        Write(writer);
        const StoreSnapshot before = Snapshot();
        plat::FileHookFailNth(plat::FileCall::Any, n);
        testing::internal::CaptureStderr();
        // Writes 2048 bytes to entry 1, TWO, in a store that has no data file.
        const int32_t answer = PakFileReadWrite(1, PAK_STORE_WRITE, 0, 2048, bytes.data());
        testing::internal::GetCapturedStderr();
        const bool triggered = plat::FileHookTriggered();
        plat::FileHookClear();
        if (!triggered) {
            EXPECT_EQ(answer, 0);
            break;
        }
        ++failures;
        // A negative answer must leave the old store, still with no data file.
        if (answer < 0) {
            EXPECT_EQ(Snapshot(), before);
            continue;
        }
        // A failure the write got past must still yield the whole store.
        EXPECT_EQ(answer, 0);
        EXPECT_EQ(ReadSlot(1, 2048), bytes);
        // ONE was never written, so its slot reads as zeros.
        EXPECT_EQ(ReadSlot(0, 16), std::vector<uint8_t>(16, 0));
        // The full size is 4 + 16 * 0x8000.
        EXPECT_EQ(std::filesystem::file_size(DataPath()), 524292u);
    }
    // More than four distinct failure points must have been exercised.
    EXPECT_GT(failures, 4);
    // After the loop, the store holds the bytes of the clean run's write.
    EXPECT_EQ(ReadSlot(1, 2048), bytes);
}

// Each changing operation, failed at each of its file calls in turn, or stopped at each of its
// steps: the store afterwards is wholly the old one or wholly the new one, and a failure answer
// always means the old one.
namespace {

// A named changing operation; run returns its store answer.
struct ChangeCase {
    const char* what;
    std::function<int32_t()> run;
};

// 3000 bytes of 200 - i in 8 bits: 200 at index 0, 0 at index 200, then 255 at index 201 as the
// value wraps.
std::vector<uint8_t> Payload()
{
    std::vector<uint8_t> bytes(3000);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(200 - i);
    return bytes;
}

// Built once and shared. The three changes are: create FOXTROT at entry 5; write 3000 bytes into
// BRAVO from offset 100, ending at 3100 inside its 0x8000 slot; and delete BRAVO.
const std::vector<ChangeCase>& ChangeCases()
{
    static const std::vector<ChangeCase> cases = {
        {"create", [] { return Create("FOXTROT", "A", 4096); }},
        {"write", [] { std::vector<uint8_t> p = Payload();
                       return PakFileReadWrite(1, PAK_STORE_WRITE, 100, 3000, p.data()); }},
        {"delete", [] { return Delete("BRAVO", "A"); }},
    };
    return cases;
}

// Fixture for the failure and stop loops. It adds the reference outcome, a simulated restart, and
// a check of the notes that no outcome touches.
class PakStoreFailures : public StoreFolder {
protected:
    // The store after the operation ran without trouble, and what the next run finds of it.
    StoreSnapshot Reference(const ChangeCase& change, bool restarted = false)
    {
        // Runs the change on a fresh FiveNotes store with no hook armed; the change must succeed.
        Write(FiveNotes());
        EXPECT_GE(change.run(), 0);
        // A restart may change the files further, so the stop test compares against the store as
        // the next run leaves it.
        if (restarted)
            Restart();
        return Snapshot();
    }

    // The program starts again and makes its first store call.
    void Restart()
    {
        // Setting the root anew begins a new run. The free-bytes call is that run's first store
        // call, and it may finish or undo a change left half done.
        PakStoreSetRoot(m_Root.string());
        int32_t freeBytes = 0;
        PakFileFreeBytes(&freeBytes);
    }

    // The notes that stay in every outcome read back their own bytes.
    void ExpectEarlierNotesIntact()
    {
        EXPECT_EQ(EntryName(0), "ALPHA");
        // ALPHA's bytes (seed 1) must be unchanged in slot 0.
        EXPECT_EQ(ReadSlot(0, 1024), MakeNote(0, "", "", 1024, 1).slotBytes);
        // ECHO is entry 4, or entry 3 once BRAVO's delete has moved it down; an empty name at
        // entry 4 tells which.
        const std::string last = EntryName(4).empty() ? EntryName(3) : EntryName(4);
        EXPECT_EQ(last, "ECHO");
    }
};

} // namespace

TEST_F(PakStoreFailures, AFailedFileCallLeavesTheOldStoreOrCommitsTheWholeChange)
{
    for (const ChangeCase& change : ChangeCases()) {
        // The store that a clean run of this change leaves.
        const StoreSnapshot after = Reference(change);
        int32_t failures = 0;
        // n counts file calls of any kind; the loop ends at the first n past the change's last
        // call.
        for (int32_t n = 1; n < 200; ++n) {
            SCOPED_TRACE(std::string(change.what) + " failing call " + std::to_string(n));
            Write(FiveNotes());
            const StoreSnapshot before = Snapshot();
            plat::FileHookFailNth(plat::FileCall::Any, n);
            testing::internal::CaptureStderr();
            const int32_t answer = change.run();
            testing::internal::GetCapturedStderr();
            const bool triggered = plat::FileHookTriggered();
            plat::FileHookClear();
            if (!triggered) {
                EXPECT_GE(answer, 0);
                break;
            }
            ++failures;
            // A failure answer must mean the old store, byte for byte.
            if (answer < 0) {
                EXPECT_EQ(Snapshot(), before);
            } else {
                int32_t freeBytes = 0;
                PakFileFreeBytes(&freeBytes);   // the next operation finishes what is left
                EXPECT_EQ(Snapshot(), after);
            }
            // Checked in every outcome, old or new.
            ExpectEarlierNotesIntact();
        }
        // More than eight failure points are required for each change.
        EXPECT_GT(failures, 8) << change.what;
    }
}

TEST_F(PakStoreFailures, AStopAtAnyStepLeavesTheStoreWhollyOldOrWhollyNew)
{
    for (const ChangeCase& change : ChangeCases()) {
        // The reference is taken after a restart, so it matches the stopped runs, which are also
        // restarted.
        const StoreSnapshot after = Reference(change, true);
        int32_t stops = 0, sawNew = 0;
        for (int32_t n = 1; n < 200; ++n) {
            SCOPED_TRACE(std::string(change.what) + " stopped at step " + std::to_string(n));
            Write(FiveNotes());
            const StoreSnapshot before = Snapshot();
            // Arms a stop at the change's n-th step.
            plat::FileHookStopAtStep(n);
            testing::internal::CaptureStderr();
            // The answer is not checked: a stopped operation stands for a program that ended
            // partway through.
            change.run();
            const bool triggered = plat::FileHookTriggered();
            plat::FileHookClear();
            // The next run starts and makes its first store call before the files are judged.
            Restart();
            // Captured after the restart so that its log is discarded too.
            testing::internal::GetCapturedStderr();
            if (!triggered)
                break;
            ++stops;
            const StoreSnapshot now = Snapshot();
            // Only the whole old store or the whole new one is allowed.
            EXPECT_TRUE(now == before || now == after);
            sawNew += now == after;
            ExpectEarlierNotesIntact();
        }
        EXPECT_GT(stops, 8) << change.what;
        // At least one stop must land late enough to leave the new store, so both outcomes are
        // seen.
        EXPECT_GT(sawNew, 0) << change.what;
    }
}

// A note created but never written was listed over a slot holding other bytes: the next run
// takes it off the directory, as a delete would, and keeps every other note. Once written, or
// deleted in the same run, a note is no longer on the unfilled list.
TEST_F(PakStoreFailures, ANoteCreatedButNeverFilledIsRemovedByTheNextRun)
{
    // Restarts with the log captured, then lists every entry's name followed by a space; empty
    // entries add nothing.
    const auto restartAndList = [this] {
        testing::internal::CaptureStderr();
        Restart();
        const std::string log = testing::internal::GetCapturedStderr();
        std::string names;
        for (int32_t i = 0; i < PAK_NOTE_COUNT; ++i)
            names += EntryName(i) + (EntryName(i).empty() ? "" : " ");
        return std::make_pair(names, log);
    };
    Write(FiveNotes());
    const StoreSnapshot before = Snapshot();
    // FOXTROT follows ECHO at entry 5 and is never written.
    ASSERT_EQ(Create("FOXTROT", "A", 1024), 5);
    EXPECT_EQ(EntryName(5), "FOXTROT");   // listed for the rest of this run
    // The restart drops FOXTROT, logs it as never filled, and leaves both files as they were
    // before the create.
    const auto [names, log] = restartAndList();
    EXPECT_EQ(names, "ALPHA BRAVO CHARLIE DELTA ECHO ");
    EXPECT_NE(log.find("never filled"), std::string::npos) << log;
    EXPECT_EQ(Snapshot(), before);

    // Filled: it stays. Created and deleted again: nothing is left behind.
    std::vector<uint8_t> bytes = Payload();
    // Once written, FOXTROT is filled. GOLF is created and deleted in the same run, so no unfilled
    // list file remains.
    ASSERT_EQ(Create("FOXTROT", "A", 4096), 5);
    ASSERT_EQ(PakFileReadWrite(5, PAK_STORE_WRITE, 0, 3000, bytes.data()), 0);
    ASSERT_EQ(Create("GOLF", "A", 256), 6);
    ASSERT_EQ(Delete("GOLF", "A"), 0);
    EXPECT_FALSE(std::filesystem::exists(DataFolder() / "ulmar.dir.unfilled"));
    // FOXTROT survives the restart, and its 3000 bytes read back.
    EXPECT_EQ(restartAndList().first, "ALPHA BRAVO CHARLIE DELTA ECHO FOXTROT ");
    std::vector<uint8_t> back(3000);
    ASSERT_EQ(PakFileReadWrite(5, PAK_STORE_READ, 0, 3000, back.data()), 0);
    EXPECT_EQ(back, bytes);

    // An unfilled note listed before others (left by some older run) takes its slot-mates down.
    ASSERT_EQ(Create("HOTEL", "A", 256), 6);
    std::filesystem::copy_file(DataFolder() / "ulmar.dir.unfilled", m_Root / "unfilled");
    ASSERT_EQ(PakFileReadWrite(6, PAK_STORE_WRITE, 0, 3, bytes.data()), 0);
    // Deleting CHARLIE at entry 2 moves FOXTROT to 4 and HOTEL to 5, and the new CHARLIE takes
    // entry 6.
    ASSERT_EQ(Delete("CHARLIE", "A"), 0);
    ASSERT_EQ(Create("CHARLIE", "A", 1024), 6);
    // Putting back the stale list marks HOTEL as unfilled, although it was written.
    std::filesystem::copy_file(m_Root / "unfilled", DataFolder() / "ulmar.dir.unfilled",
                               std::filesystem::copy_options::overwrite_existing);
    // The restart removes HOTEL, and CHARLIE moves down into entry 5.
    EXPECT_EQ(restartAndList().first, "ALPHA BRAVO DELTA ECHO FOXTROT CHARLIE ");
    // FOXTROT, now at entry 4, still holds the payload.
    ASSERT_EQ(PakFileReadWrite(4, PAK_STORE_READ, 0, 3000, back.data()), 0);
    EXPECT_EQ(back, bytes);

    // A damaged list names nothing: it goes and every note stays.
    {
        // Overwrites the list with text that is not a list.
        std::ofstream damaged(DataFolder() / "ulmar.dir.unfilled", std::ios::binary);
        damaged << "not a list";
    }
    EXPECT_EQ(restartAndList().first, "ALPHA BRAVO DELTA ECHO FOXTROT CHARLIE ");
    // The unreadable list is removed on restart.
    EXPECT_FALSE(std::filesystem::exists(DataFolder() / "ulmar.dir.unfilled"));
}
