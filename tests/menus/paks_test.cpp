// paks_test.cpp -- the controller pak layer over the memory-card store.
#include "pak_test_support.h"

#include "menus/paks.h"
#include "pads/pads.h"

#include <cstring>
#include <memory>

using namespace paktest;

namespace {

// Counts and alters the store calls the layer makes; each hook sees the real adapter's answer.
struct StoreSpy {
    // Incremented before the hook forwards to the store, so it counts every create attempt,
    // including ones the store then refuses.
    int32_t creates = 0;
    // Per-note counts of file-state queries, indexed by the note number the hook receives.
    int32_t stateCalls[PAK_NOTE_COUNT] = {};
    int32_t stateFailures[PAK_NOTE_COUNT] = {};   // answer 7 this many times first
    int32_t writeAnswer = 0;                      // non-zero: writes answer this
    int32_t deleteAnswer = 0;                     // non-zero: deletes answer this
};
// The hooks are captureless lambdas and reach shared state only through this global; SetUp resets
// it for each test.
StoreSpy g_Spy;

// The five routines in order: create, delete, file state, free bytes (passed straight through) and
// read/write; each hook ends by calling the matching PakStore function unless the spy overrides
// the answer.
const PakStoreRoutines SPY_ROUTINES = {
    [](PakFileSystem* r, uint16_t c, int32_t g, const uint8_t* n, const uint8_t* e, int32_t s,
       int32_t* i) {
        ++g_Spy.creates;
        return PakStoreCreateFile(r, c, g, n, e, s, i);
    },
    [](PakFileSystem* r, uint16_t c, int32_t g, const uint8_t* n, const uint8_t* e) {
        return g_Spy.deleteAnswer ? g_Spy.deleteAnswer : PakStoreDeleteFile(r, c, g, n, e);
    },
    [](PakFileSystem* r, int32_t i, PakNoteEntry* e) {
        ++g_Spy.stateCalls[i];
        if (g_Spy.stateFailures[i] > 0) {
            --g_Spy.stateFailures[i];
            // The failure is answered before the real query, so an entry reaches the store only
            // once its queued failures are used up.
            return 7;
        }
        return PakStoreFileState(r, i, e);
    },
    PakStoreFreeBytes,
    [](PakFileSystem* r, int32_t i, int32_t m, int32_t o, uint32_t l, void* b) {
        // Only writes are overridden; reads still reach the store, so read-backs see the real
        // bytes.
        if (m == PAK_STORE_WRITE && g_Spy.writeAnswer)
            return g_Spy.writeAnswer;
        return PakStoreReadWrite(r, i, m, o, l, b);
    },
};

class PakLayer : public StoreFolder {
protected:
    void SetUp() override
    {
        StoreFolder::SetUp();
        // Each controller's status is forced back to not probed, so every test must call PakProbe
        // itself before using a pak.
        PadInit();
        PakInit();
        for (int32_t c = 0; c < PAK_CONTROLLERS; ++c) {
            g_PakStatus[c] = PAK_STATUS_NOT_PROBED;
            g_PakError[c] = 0;
        }
        // The spy is cleared before the routines are installed, so no count from an earlier test
        // carries over.
        g_Spy = StoreSpy{};
        PakSetStoreRoutines(&SPY_ROUTINES);
    }
    void TearDown() override
    {
        // Default routines are restored before the base teardown removes the folder, and pad
        // errors a test set are cleared for every controller.
        PakSetStoreRoutines(nullptr);
        for (int32_t c = 0; c < PAK_CONTROLLERS; ++c)
            PadSetStatusError(c, 0);
        StoreFolder::TearDown();
    }

    int32_t FreePages(int32_t controller)
    {
        // Starts at -1 so a failed call leaves a value that no real page count takes.
        int32_t pages = -1;
        EXPECT_EQ(PakFreePages(controller, &pages), 0);
        return pages;
    }

    std::string NoteName(int32_t controller, int32_t note, std::string* extension = nullptr)
    {
        int32_t used = 0, pages = 0, game = 0;
        uint16_t company = 0;
        char name[16], ext[4];
        EXPECT_EQ(PakGetNoteInfo(controller, note, &used, name, ext, &pages, &company, &game), 0);
        // An unused note gives an empty name and leaves the extension untouched.
        if (!used)
            return "";
        if (extension)
            *extension = std::string(ext, strnlen(ext, 4));
        // strnlen bounds the copy to the 16-byte field, since the field need not end in a
        // terminator.
        return std::string(name, strnlen(name, 16));
    }
};

PakStoreWriter NotesWithExtensions(const std::string& letters)
{
    PakStoreWriter writer;
    // Note i gets extension letters[i], 256 bytes (one page) and seed i, so "AB" fills notes 0 and
    // 1 and uses two pages.
    for (size_t i = 0; i < letters.size(); ++i)
        writer.notes.push_back(MakeNote(static_cast<int32_t>(i), "ULMAR 2",
                                        std::string(1, letters[i]), 256, static_cast<uint8_t>(i)));
    return writer;
}

} // namespace

TEST_F(PakLayer, WritingOneByteMakesAOnePageNoteNamedInUpperCase)
{
    PakProbe(0);
    ASSERT_EQ(g_PakStatus[0], PAK_STATUS_READY);
    EXPECT_EQ(PakGetError(0), 0);
    // 2048 pages of 256 bytes make the 0x80000 bytes that the mount test counts free space
    // against.
    EXPECT_EQ(FreePages(0), 2048);
    const uint8_t byte = 0x5A;
    ASSERT_EQ(PakWriteNote(0, 1, &byte, "ulmar 2", "a", "NQ5E"), 0);
    // One byte still costs a whole page, since BytesToPakPages rounds up.
    EXPECT_EQ(FreePages(0), 2047);

    int32_t used = 0, pages = 0, game = 0;
    uint16_t company = 0;
    char name[16], ext[4];
    ASSERT_EQ(PakGetNoteInfo(0, 0, &used, name, ext, &pages, &company, &game), 0);
    EXPECT_EQ(used, 1);
    EXPECT_EQ(pages, 1);
    PakNoteEntry stored{};
    ASSERT_EQ(PakFileState(0, &stored), 0);
    EXPECT_EQ(stored.size, 256);   // the store holds the whole rounded page
    EXPECT_EQ(company, 0x3135);
    // The four game-code characters are packed with the first one in the lowest byte.
    EXPECT_EQ(game, 'N' | 'Q' << 8 | '5' << 16 | 'E' << 24);
    EXPECT_EQ(std::string(name, strnlen(name, 16)), "ULMAR 2");
    EXPECT_EQ(std::string(ext, strnlen(ext, 4)), "A");

    uint8_t back[4] = {1, 2, 3, 4};
    ASSERT_EQ(PakReadNote(0, 0, back, 2), 0);
    EXPECT_EQ(back[0], 0x5A);
    EXPECT_EQ(back[1], 0);      // the rest of the page is zero padding
    EXPECT_EQ(back[2], 3);      // nothing past the length asked for
}

// A save stopped at any step, as a killed program stops: the next start lists every note saved
// before with its own bytes, and the new note whole (its bytes read back) or not at all.
TEST_F(PakLayer, ASaveStoppedAtAnyStepLeavesOnlyWholeNotesAtTheNextStart)
{
    PakStoreWriter before;
    for (int32_t i = 0; i < 3; ++i)
        before.notes.push_back(MakeNote(i, "ULMAR 2", std::string(1, static_cast<char>('A' + i)),
                                        1024 + 256 * i, static_cast<uint8_t>(40 * i + 3)));
    // 2000 bytes round up to 8 pages, so the save takes many file steps for the stop to land
    // between.
    std::vector<uint8_t> save(2000);
    for (size_t i = 0; i < save.size(); ++i)
        save[i] = static_cast<uint8_t>(i * 13 + 1);
    int32_t stops = 0, listedWhole = 0;
    // Each pass rebuilds the store, stops the save after the given file step and then starts
    // again; the loop ends at the first step the save gets through without stopping.
    for (int32_t step = 1; step < 400; ++step) {
        SCOPED_TRACE("stopped at step " + std::to_string(step));
        Write(before);
        PakStoreSetRoot(m_Root.string());
        PakProbe(0);
        plat::FileHookStopAtStep(step);
        // Stderr is captured so messages the stopped save and the restart may print stay out of
        // the test output.
        testing::internal::CaptureStderr();
        PakWriteNote(0, static_cast<uint32_t>(save.size()), save.data(), "ULMAR 2", "D", "NQ5E");
        const bool stopped = plat::FileHookTriggered();
        plat::FileHookClear();
        // Setting the root again and calling PakInit and PakProbe stand for a new start, so the
        // listing comes from what reached the files.
        PakStoreSetRoot(m_Root.string());   // the next start
        PakInit();
        PakProbe(0);
        testing::internal::GetCapturedStderr();
        ASSERT_EQ(g_PakStatus[0], PAK_STATUS_READY);

        std::string extensions;
        for (int32_t note = 0; note < PAK_NOTE_COUNT; ++note) {
            std::string ext;
            if (NoteName(0, note, &ext).empty())
                continue;
            extensions += ext;
            // Extensions A, B and C map to the three notes written before (seeds 3, 43, 83; sizes
            // 1024, 1280, 1536); D is the interrupted save, compared with all 2000 save bytes.
            const int32_t old = ext[0] - 'A';
            const std::vector<uint8_t> want =
                old < 3 ? before.notes[static_cast<size_t>(old)].slotBytes : save;
            std::vector<uint8_t> got(want.size());
            ASSERT_EQ(PakReadNote(0, note, got.data(), static_cast<uint32_t>(got.size())), 0);
            EXPECT_EQ(got, want) << "note " << ext;
        }
        EXPECT_TRUE(extensions == "ABC" || extensions == "ABCD") << extensions;
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(DataFolder()))
            files.push_back(entry.path().filename().string());
        std::sort(files.begin(), files.end());
        // Any other file the stop leaves in the data folder fails this check.
        EXPECT_EQ(files, (std::vector<std::string>{"ulmar.dir", "ulmar.fil"}));
        if (!stopped) {
            EXPECT_EQ(extensions, "ABCD");
            break;
        }
        ++stops;
        listedWhole += extensions == "ABCD";
    }
    // More than 20 stops shows the save passed through many file steps, and at least one stop came
    // after the new note was complete.
    EXPECT_GT(stops, 20);
    EXPECT_GT(listedWhole, 0);   // stopped after the note was filled: it stays
}

TEST_F(PakLayer, ACharacterOutsideTheSetEndsTheName)
{
    PakProbe(0);
    const uint8_t byte = 1;
    // The two bytes after "ab" are outside the name's character set, so the stored name is AB,
    // raised to upper case, and "cd" is lost.
    ASSERT_EQ(PakWriteNote(0, 1, &byte, "ab\xC3\xA9" "cd", "b", "NQ5E"), 0);
    const uint8_t* codes = nullptr;
    ASSERT_EQ(PakNoteName(0, 0, &codes), 0);
    EXPECT_EQ(std::vector<uint8_t>(codes, codes + 16), Codes("AB", 16));
}

// The caller's buffer holds exactly length bytes: nothing past it is read (ASan watches).
TEST_F(PakLayer, WritesFromABufferOfExactlyTheLength)
{
    PakProbe(2);
    const uint32_t length = 1000;
    std::unique_ptr<uint8_t[]> data(new uint8_t[length]);
    for (uint32_t i = 0; i < length; ++i)
        data[i] = static_cast<uint8_t>(i * 31);
    ASSERT_EQ(PakWriteNote(2, length, data.get(), "Q5 MULTI", "A", "NQ5E"), 0);
    std::vector<uint8_t> back(length);
    ASSERT_EQ(PakReadNote(2, 0, back.data(), length), 0);
    EXPECT_EQ(0, std::memcmp(back.data(), data.get(), length));
    // 1000 bytes round up to 4 pages of 256.
    EXPECT_EQ(FreePages(2), 2048 - 4);
}

TEST_F(PakLayer, AReadBackThatNeverMatchesEndsAfterFourAttemptsWithTheNoteGone)
{
    Write(NotesWithExtensions("AB"));
    PakProbe(0);
    const StoreSnapshot before = Snapshot();
    // Flipping the byte on each read of that offset makes every read-back of the new note differ
    // from what was written.
    plat::FileHookFlipOnRead("ulmar.fil", 4 + 2 * 0x8000 + 17);   // the new note's slot
    std::vector<uint8_t> data(600, 0x42);
    testing::internal::CaptureStderr();
    EXPECT_EQ(PakWriteNote(0, 600, data.data(), "ULMAR 2", "C", "NQ5E"), -1);
    testing::internal::GetCapturedStderr();
    // Four creates show each of the four attempts made the note afresh; after the last is removed
    // the store matches the snapshot byte for byte and only A and B's two pages stay used.
    EXPECT_EQ(g_Spy.creates, 4);
    EXPECT_EQ(Snapshot(), before);
    EXPECT_EQ(NoteName(0, 2), "");
    EXPECT_EQ(FreePages(0), 2048 - 2);
}

TEST_F(PakLayer, AFailedWriteWhoseDeleteAlsoFailsIsReportedAndStaysListed)
{
    PakProbe(0);
    // Overriding both answers makes the write fail and the clean-up delete fail too, so the layer
    // must report it and leave the note listed.
    g_Spy.writeAnswer = 6;
    g_Spy.deleteAnswer = 5;
    const uint8_t byte = 1;
    testing::internal::CaptureStderr();
    EXPECT_EQ(PakWriteNote(0, 1, &byte, "ULMAR 2", "A", "NQ5E"), -1);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("could not be removed"), std::string::npos) << log;
    EXPECT_EQ(g_Spy.creates, 1);
    // The note that could not be removed keeps note 0, so the next save lands in note 1.
    EXPECT_EQ(NoteName(0, 0), "ULMAR 2");

    g_Spy.deleteAnswer = 0;   // a failed write whose delete works leaves nothing
    EXPECT_EQ(PakWriteNote(0, 1, &byte, "ULMAR 2", "B", "NQ5E"), -1);
    EXPECT_EQ(NoteName(0, 1), "");
}

// A save on a disk with room for the directory but not for the data file: its first write fails,
// and the note it made is taken off again at once, in the same session, without rewriting the
// data file (no room for that). The store is left byte for byte as it was, and the next start
// finds nothing to mend.
TEST_F(PakLayer, ASaveOnAFullDiskLeavesNoNoteListedAndNothingToMendAtTheNextStart)
{
    for (const std::string letters : {"AB", ""}) {
        SCOPED_TRACE("notes before: \"" + letters + "\"");
        PakStoreWriter store = NotesWithExtensions(letters);
        // No notes: the first save ever, on a store with neither file yet.
        store.writeDirectory = store.writeData = !letters.empty();
        // With no notes the writer makes neither file, so the store begins empty.
        Write(store);
        const StoreSnapshot before = Snapshot();
        const int32_t listed = static_cast<int32_t>(letters.size());
        PakStoreSetRoot(m_Root.string());   // a fresh start on this store
        PakProbe(0);
        const int32_t freePages = FreePages(0);
        // Once the hook is set the save must return -1, and FileHookTriggered confirms the hook
        // was reached.
        plat::FileHookDiskFull(4096);
        std::vector<uint8_t> data(600, 0x42);
        testing::internal::CaptureStderr();
        EXPECT_EQ(PakWriteNote(0, 600, data.data(), "ULMAR 2", "C", "NQ5E"), -1);
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(plat::FileHookTriggered());
        plat::FileHookClear();
        // No log line may say the note stays listed: the note made for this save must be gone
        // within the same session.
        EXPECT_EQ(log.find("stays listed"), std::string::npos) << log;
        EXPECT_EQ(NoteName(0, listed), "");
        EXPECT_EQ(FreePages(0), freePages);
        if (listed > 0) {
            EXPECT_EQ(Snapshot(), before);
        } else {
            // The directory it made lists nothing; no data file, no note left to fill.
            const StoreSnapshot after = Snapshot();
            ASSERT_EQ(after.files.size(), 1u);
            EXPECT_EQ(after.files[0].first, "ulmar.dir");
            // In the empty case the save created a directory of PAK_DIR_FILE_BYTES before the data
            // write failed, and that directory must list no note.
            EXPECT_EQ(after.files[0].second.size(), static_cast<size_t>(PAK_DIR_FILE_BYTES));
        }

        PakStoreSetRoot(m_Root.string());
        testing::internal::CaptureStderr();
        // An empty log at this second start shows the probe found nothing to mend.
        PakProbe(0);
        log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(log, "");
        EXPECT_EQ(NoteName(0, listed), "");
        EXPECT_EQ(FreePages(0), freePages);
    }
}

TEST_F(PakLayer, FreeExtensionIsTheFirstUnusedLetter)
{
    Write(NotesWithExtensions("ABD"));
    PakProbe(1);
    char ext[4] = {'x', 'x', 'x', 'x'};
    ASSERT_EQ(PakFreeExtension(1, ext), 0);
    // The free letter goes in the first byte and the other three bytes are zeroed, replacing the x
    // fill.
    EXPECT_EQ(std::string(ext, 4), std::string("C\0\0\0", 4));

    // Letters A to P take sixteen notes, leaving no letter to hand out.
    Write(NotesWithExtensions("ABCDEFGHIJKLMNOP"));
    PakProbe(1);
    EXPECT_EQ(PakFreeExtension(1, ext), -1);
}

TEST_F(PakLayer, EveryQueryWithoutAReadyPakAnswersMinusTwo)
{
    PadSetStatusError(3, PAD_STATUS_ERROR_ABSENT);   // controller 3 is not connected
    PakProbe(3);
    EXPECT_EQ(g_PakStatus[3], PAK_STATUS_NO_PAK);
    EXPECT_EQ(g_PakError[3], PAK_ERROR_NO_PAK);
    PakInit();
    // Every query must give -2 for each of these controller values, whether out of range, never
    // probed or without a pak.
    for (int32_t controller : {-1, 1, 3, 4}) {   // 1 never probed
        SCOPED_TRACE(controller);
        int32_t value = 0, used = 0, pages = 0, game = 0;
        uint16_t company = 0;
        char name[16], ext[4];
        const uint8_t* codes = nullptr;
        uint8_t buffer[256] = {};
        EXPECT_EQ(PakGetError(controller), -2);
        EXPECT_EQ(PakReadNote(controller, 0, buffer, 1), -2);
        EXPECT_EQ(PakWriteNote(controller, 1, buffer, "X", "A", "NQ5E"), -2);
        EXPECT_EQ(PakDeleteNote(controller, 0), -2);
        EXPECT_EQ(PakGetNoteInfo(controller, 0, &used, name, ext, &pages, &company, &game), -2);
        EXPECT_EQ(PakNoteName(controller, 0, &codes), -2);
        EXPECT_EQ(PakCountFreeNotes(controller, &value), -2);
        EXPECT_EQ(PakFreePages(controller, &value), -2);
        EXPECT_EQ(PakFreeExtension(controller, ext), -2);
    }
    // No create reached the store, so these refusals come before any store call.
    EXPECT_EQ(g_Spy.creates, 0);
    // PadInit puts the pads back after controller 3 was marked absent.
    PadInit();
}

TEST_F(PakLayer, StoreRefusalsBecomeMinusOne)
{
    PakProbe(0);
    const uint8_t byte = 1;
    ASSERT_EQ(PakWriteNote(0, 1, &byte, "SAME", "A", "NQ5E"), 0);
    // A second note with the same name and extension is refused by the store, and the layer turns
    // that refusal into -1.
    EXPECT_EQ(PakWriteNote(0, 1, &byte, "SAME", "A", "NQ5E"), -1);    // -9 exists
    uint8_t buffer[256];
    EXPECT_EQ(PakReadNote(0, 5, buffer, 1), -1);                       // -5 free entry
    EXPECT_EQ(PakDeleteNote(0, 5), -1);
    EXPECT_EQ(PakReadNote(0, 16, buffer, 1), -1);                      // note out of range
    // 0x8001 is one byte more than a slot holds, so the write is refused.
    EXPECT_EQ(PakWriteNote(0, 0x8001, buffer, "BIG", "A", "NQ5E"), -1);   // past one slot

    Write(NotesWithExtensions("ABCDEFGHIJKLMNOP"));
    PakProbe(0);
    int32_t freeNotes = -1;
    ASSERT_EQ(PakCountFreeNotes(0, &freeNotes), 0);
    EXPECT_EQ(freeNotes, 0);
    EXPECT_EQ(PakWriteNote(0, 1, &byte, "OTHER", "A", "NQ5E"), -1);   // -8 full
    // Deleting note 3 of the full store frees exactly one note.
    ASSERT_EQ(PakDeleteNote(0, 3), 0);
    EXPECT_EQ(PakCountFreeNotes(0, &freeNotes), 0);
    EXPECT_EQ(freeNotes, 1);
}

TEST_F(PakLayer, MountRetriesOtherAnswersOnceAndClearsMissingEntries)
{
    Write(NotesWithExtensions("AB"));
    PakInit();
    // A cache entry the store does not have; the mount must clear its size and name.
    PakNoteEntry& stale = g_PakDirCache[0].entries[5];
    stale.size = 1024;
    stale.name[0] = 30;
    g_Spy.stateFailures[1] = 1;   // entry 1 answers 7 once, then its entry
    g_Spy.stateFailures[2] = 2;   // entry 2 answers 7 twice: shown as free
    PakProbe(0);
    EXPECT_EQ(g_Spy.stateCalls[0], 1);
    EXPECT_EQ(g_Spy.stateCalls[1], 2);
    EXPECT_EQ(g_Spy.stateCalls[2], 2);
    EXPECT_EQ(g_Spy.stateCalls[5], 1);   // answer 5 is not retried
    EXPECT_EQ(NoteName(0, 1), "ULMAR 2");
    EXPECT_EQ(g_PakDirCache[0].entries[5].size, 0);
    EXPECT_EQ(g_PakDirCache[0].entries[5].name[0], 0);
    // Only notes A and B, 256 bytes each, count against the 0x80000 bytes; the stale 1024-byte
    // entry does not.
    EXPECT_EQ(g_PakDirCache[0].freeBytes, 0x80000 - 512);
}

TEST_F(PakLayer, AllControllersShareTheOneStore)
{
    PakProbe(0);
    PakProbe(3);
    const uint8_t byte = 9;
    ASSERT_EQ(PakWriteNote(0, 1, &byte, "ULMAR 2", "A", "NQ5E"), 0);
    // Each controller keeps its own directory cache, filled at mount, so controller 3 sees the
    // note only after mounting again.
    EXPECT_EQ(NoteName(3, 0), "");   // until controller 3 mounts again
    PakProbe(3);
    EXPECT_EQ(NoteName(3, 0), "ULMAR 2");
    uint8_t back = 0;
    ASSERT_EQ(PakReadNote(3, 0, &back, 1), 0);
    EXPECT_EQ(back, 9);
}

TEST_F(PakLayer, MountOutsideThePadLockIsCaughtInDebugBuilds)
{
    // In release builds EXPECT_DEBUG_DEATH only runs the call; debug builds must abort with a
    // message containing "pad lock".
    EXPECT_DEBUG_DEATH(PakMount(0), "pad lock");
}

TEST(PakNames, CharacterSetAndNameRoutines)
{
    const uint8_t codes[] = {0, 1, 14, 15, 16, 25, 26, 51, 52, 53, 65, 66, 255};
    char out[sizeof codes];
    PakNameToAscii(codes, out, sizeof codes);
    // Code 0 gives a terminator, 15 a space, 16 to 25 digits, 26 to 51 capitals, 52, 53 and 65
    // punctuation, and codes without a character (1, 14, 66, 255) give a tilde.
    EXPECT_EQ(std::string(out, sizeof out), std::string("\0~~ 09AZ!\"@~~", sizeof codes));
    EXPECT_EQ(PakNameHasForeign("AB~", 3), 1);
    // Only the first length bytes are checked, so the tilde at index 2 counts only with length 3.
    EXPECT_EQ(PakNameHasForeign("AB~", 2), 0);
    EXPECT_EQ(PakNoteNameEqual("ULMAR 2", "ULMAR 2"), 0);
    // The shorter name sorts first, giving a negative answer.
    EXPECT_LT(PakNoteNameEqual("ULMAR", "ULMAR 2"), 0);
    EXPECT_EQ(PakNoteNameCompare("Q5 MULTI", "Q5 OTHER", 3), 0);
    EXPECT_NE(PakNoteNameCompare("Q5 MULTI", "Q5 OTHER", 4), 0);
    // A count of zero compares nothing and so reports equal.
    EXPECT_EQ(PakNoteNameCompare("A", "B", 0), 0);
    char copy[8];
    PakNoteNameCopy(copy, sizeof copy, "Q5 MULTI PLAYER");
    // The copy keeps size minus one characters plus a terminator, so eight bytes hold "Q5 MULT".
    EXPECT_STREQ(copy, "Q5 MULT");
    EXPECT_EQ(BytesToPakPages(0), 0);
    EXPECT_EQ(BytesToPakPages(1), 1);
    EXPECT_EQ(BytesToPakPages(256), 1);
    // Bytes round up to 256-byte pages, so 257 needs two.
    EXPECT_EQ(BytesToPakPages(257), 2);
    g_PakChecked = 1;
    ClearPakChecked();
    EXPECT_EQ(g_PakChecked, 0);
}

TEST(PakNames, SaveCrc32)
{
    struct Case { const char* bytes; uint32_t seed; uint32_t crc; };
    // An empty input returns the seed unchanged; 0xCBF43926 is the standard CRC-32 check value for
    // "123456789" with seed 0.
    const Case cases[] = {
        {"", 11, 11},
        {"123456789", 0, 0xCBF43926u},
        {"", 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SaveCrc32(c.bytes, static_cast<uint32_t>(std::strlen(c.bytes)), c.seed), c.crc)
            << c.bytes << " seed " << c.seed;
}
