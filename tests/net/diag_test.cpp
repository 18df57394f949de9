// diag_test.cpp -- the engine's settings section, its log file with and without the debug keys,
// the name table of the mirror, and the mirror shared by two instances.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>

#include "base/bytes.h"
#include "datagen/net_files.h"
#include "net/net_session.h"
#include "platform/kernel/sharedmem.h"

namespace {

// Passed as the first argument of every Session in this file.
constexpr int32_t SUITE = 16;

// The search resumes one character after each match, so overlapping matches count: "aa" occurs
// twice in "aaa".
int32_t Count(const std::string& text, const std::string& fragment)
{
    int32_t n = 0;
    for (size_t at = text.find(fragment); at != std::string::npos; at = text.find(fragment, at + 1)) {
        ++n;
    }
    return n;
}

// A whole session: create, connect, one tick, disconnect, destroy.
void Lifetime(Session& s)
{
    // These ASSERTs return only from this helper; the calling test runs on afterwards.
    ASSERT_EQ(s.Create(), 1);
    ASSERT_EQ(s.Connect(), 1);
    rt_Tick(s.e());
    rt_Disconnect(s.e());
    ASSERT_EQ(rt_DestroyEngine(s.e()), 1);
}

} // namespace

// EnableLog alone decides whether the file exists at all, even with traces switched on.
// DebugNetwork adds the trace lines only to a file that is written.
TEST(NetDiagnostics, LogFileFollowsTheSwitches)
{
    struct Case {
        const char* name;
        const char* enable;
        const char* debugNetwork;
        bool written;
        bool traces;
    };
    const Case cases[] = {
        {"log off", "0", "1", false, false},
        {"log on", "1", "0", true, false},
        {"log and traces", "1", "1", true, true},
    };
    int32_t test = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestFolder logs("log");
        // Each setting is a section, a key and a value.
        Session s(SUITE, test++,
                  {{"RTLINK", "EnableLog", c.enable},
                   {"RTLINK", "RtlinkPath", logs.path + "/"},
                   {"RTLINK", "LogFile", "engine.txt"},
                   {"RTLINK", "DebugNetwork", c.debugNetwork}});
        Lifetime(s);
        const std::string log = logs.Read("engine.txt");
        EXPECT_EQ(!log.empty(), c.written);
        EXPECT_EQ(std::filesystem::exists(logs.File("engine.txt")), c.written);
        if (!c.written) {
            continue;
        }
        // The banner's title line appears twice, and the file starts with a line of spaces.
        EXPECT_EQ(Count(log, "| RTLINK Engine Log File         \n"), 2);
        EXPECT_EQ(log.rfind("                                \n", 0), 0u);
        EXPECT_EQ(Count(log, "START TIME: "), 1);
        EXPECT_EQ(Count(log, "\nCreate the RT Message Module\n"), 1);
        EXPECT_EQ(Count(log, "\nRTLINK CLIENT VERSION NUMBER -> 03.42.04\n"), 1);
        EXPECT_EQ(Count(log, "\nCONNECT TIME: "), 1);
        EXPECT_EQ(Count(log, "\nDISCONNECT TIME: "), 1);
        EXPECT_EQ(Count(log, "\nSTOP TIME: "), 1);
        EXPECT_EQ(Count(log, "-- DEBUG --\tCLT: Sending MACHINE TYPE message\n") == 1, c.traces);
        EXPECT_EQ(Count(log, "-- DEBUG --\tCLT: ") > 0, c.traces);
        EXPECT_EQ(Count(log, g_RtPassPhrase), 0);
        // Every line is written whole: the file ends with the closing banner.
        EXPECT_EQ(log.substr(log.size() - 34), "--------------------------------\n\n");
    }
}

TEST(NetDiagnostics, DebugObjectSwitchTracesTheObjectOperations)
{
    // DebugObject and DebugMaster are set, while debugNetwork stays off.
    Session s(SUITE, 4, {{"RTLINK", "DebugObject", "1"}, {"RTLINK", "DebugMaster", "1"}});
    ASSERT_TRUE(s.Up());
    EXPECT_TRUE(s.e()->debugObject);
    EXPECT_FALSE(s.e()->debugNetwork);
    EXPECT_TRUE(s.e()->diag.settings.debugMaster);
    const int32_t id = s.Object(RT_CLASS_DATA);
    const uint8_t payload[2] = {1, 2};
    rt_DataObjectUpdate(s.e(), id, 2, payload);
    EXPECT_EQ(s.h.CountLines("-- DEBUG --\trt_DataObjectUpdate\n"), 1);
    EXPECT_GT(s.h.CountLines("-- DEBUG --\tOBJ: "), 0);
}

// The built file gives entries 2 to 46, after a first line with a CRLF ending and a line starting
// with #. Only 45 entries are kept, ending at 45. Entry 46 and the long-named 7 are counted as
// extra (2), while the non-numeric line is not counted at all.
TEST(NetDiagnostics, NameTableSkipsCommentsAndKeepsFortyFive)
{
    std::vector<datagen::NameTableLine> lines;
    for (int32_t i = 2; i <= 46; ++i) {
        lines.push_back({i, "name" + std::to_string(i)});
    }
    const datagen::Bytes file = datagen::BuildNameTableFile(lines, {"monitor names"}, true);
    std::string text = "1\tcontrol\r\n#2\tskipped\n" + std::string(file.begin(), file.end());
    text += "x\tnot-a-number\n" + std::string("7\t") + std::string(100, 'n') + "\n";
    RtNameEntry entries[RT_MIRROR_NAME_ENTRIES];
    int32_t extra = 0;
    ASSERT_EQ(rt_ParseNameTable(text, entries, &extra), 45);
    EXPECT_EQ(extra, 2);
    EXPECT_EQ(entries[0].number, 1);
    EXPECT_STREQ(entries[0].name, "control");
    EXPECT_EQ(entries[44].number, 45);
    EXPECT_STREQ(entries[44].name, "name45");
    // A last line with no newline still parses. Its long name is cut to RT_MIRROR_NAME_SIZE - 1
    // characters.
    EXPECT_EQ(rt_ParseNameTable("3\t" + std::string(100, 'n'), entries, &extra), 1);
    EXPECT_EQ(std::strlen(entries[0].name), static_cast<size_t>(RT_MIRROR_NAME_SIZE - 1));
}

TEST(NetDiagnostics, TwoInstancesShareOneMirrorAndTheFirstWrites)
{
    Session first(SUITE, 5);
    Session second(SUITE, 6);
    const std::string mirror = first.e()->diag.mirrorName;
    // The second session is pointed at the first's mirror name.
    second.e()->diag.mirrorName = mirror;
    std::vector<datagen::NameTableLine> names;
    for (int32_t i = 1; i <= 46; ++i) {
        names.push_back({i, "n" + std::to_string(i)});
    }
    // The table holds 46 names, so the first engine logs that lines past 45 were ignored.
    first.folder.Write("RT_ShmCnfg.txt", datagen::BuildNameTableFile(names, {"id\tname"}));
    ASSERT_TRUE(first.Up());
    ASSERT_EQ(second.Create(), 1);
    EXPECT_TRUE(first.e()->diag.mirrorOwner);
    EXPECT_FALSE(second.e()->diag.mirrorOwner);
    EXPECT_EQ(second.h.CountLines("Could not open shared memory configuration file"), 0);
    EXPECT_EQ(first.h.CountLines("lines past the 45 entries ignored"), 1);

    struct stat info {};
    // The block is a file under /dev/shm, with owner-only mode 0600 and exactly RT_MIRROR_SIZE
    // bytes.
    ASSERT_EQ(::stat(("/dev/shm/" + mirror).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(static_cast<int64_t>(info.st_size), RT_MIRROR_SIZE);

    uint8_t* m = rt_MirrorBytes(first.e());
    ASSERT_EQ(m, rt_MirrorBytes(second.e()));
    // The instance count reads 2. Each name entry holds a 32-bit number followed by its name, and
    // entry 44 holds number 45.
    EXPECT_EQ(ReadI32(m + RT_MIRROR_INSTANCES), 2);
    EXPECT_EQ(ReadI32(m + RT_MIRROR_NAMES), 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(m + RT_MIRROR_NAMES + 4), "n1");
    EXPECT_EQ(ReadI32(m + RT_MIRROR_NAMES + 44 * RT_MIRROR_NAME_ENTRY), 45);

    const int32_t real = first.Object(RT_CLASS_REAL, 1);
    first.Object(RT_CLASS_DATA);
    // The monitor asks for the REAL list and one object; then for ids it must not reach.
    m[RT_MIRROR_SELECTOR] = RT_CLASS_REAL;
    PutI32(m + RT_MIRROR_REQUEST_ID, real);
    rt_MirrorUpdate(second.e());   // not the writer: nothing changes
    EXPECT_EQ(m[RT_MIRROR_FOUND], 0);
    rt_MirrorUpdate(first.e());
    EXPECT_EQ(m[RT_MIRROR_STATE], RT_STATE_CONNECTED);
    // The total comes first, then the DATA and REAL counts at +4 and +8.
    EXPECT_EQ(ReadI32(m + RT_MIRROR_COUNTS), 2);
    EXPECT_EQ(ReadI32(m + RT_MIRROR_COUNTS + 4), 1);   // DATA owned
    EXPECT_EQ(ReadI32(m + RT_MIRROR_COUNTS + 8), 1);   // REAL owned
    EXPECT_EQ(ReadI32(m + RT_MIRROR_OBJECTS), real);
    EXPECT_EQ(m[RT_MIRROR_OBJECTS + 4], RT_CLASS_REAL);
    // A zero id after the one REAL entry ends the list.
    EXPECT_EQ(ReadI32(m + RT_MIRROR_OBJECTS + RT_MIRROR_OBJECT_ENTRY), 0);
    EXPECT_EQ(m[RT_MIRROR_FOUND], 1);
    EXPECT_EQ(ReadI32(m + RT_MIRROR_RECORD + RT_OBJ_ID), real);
    EXPECT_STREQ(reinterpret_cast<const char*>(m + RT_MIRROR_LINKS), first.text.c_str());
    // The ids -1, 0, 100000 and 48, each with selector 200, find nothing, and the record and the
    // list are both cleared.
    for (const int32_t bad : {-1, 0, 100000, 48}) {
        SCOPED_TRACE(bad);
        PutI32(m + RT_MIRROR_REQUEST_ID, bad);
        m[RT_MIRROR_SELECTOR] = 200;
        rt_MirrorUpdate(first.e());
        EXPECT_EQ(m[RT_MIRROR_FOUND], 0);
        EXPECT_EQ(ReadI32(m + RT_MIRROR_RECORD + RT_OBJ_ID), 0);
        EXPECT_EQ(ReadI32(m + RT_MIRROR_OBJECTS), 0);
    }
    // When the writer's engine goes, the other instance of the process writes.
    ASSERT_EQ(rt_DestroyEngine(first.e()), 1);
    rt_MirrorUpdate(second.e());
    EXPECT_TRUE(second.e()->diag.mirrorOwner);
}

TEST(NetDiagnostics, SharedBlockIsTakenOverWhenItsMakerIsGone)
{
    const std::string name = TestMirrorName("takeover");
    plat::SharedBlock maker;
    plat::SharedBlock other;
    // The first open makes the block and can claim it. A second open only attaches and cannot
    // claim it until the maker closes. Both views share bytes.
    ASSERT_EQ(plat::SharedBlockOpen(name, 64, maker), plat::SharedOpen::Made);
    EXPECT_TRUE(plat::SharedBlockClaim(maker));
    ASSERT_EQ(plat::SharedBlockOpen(name, 64, other), plat::SharedOpen::Opened);
    EXPECT_FALSE(plat::SharedBlockClaim(other));
    maker.data[3] = 9;
    EXPECT_EQ(other.data[3], 9);
    plat::SharedBlockClose(maker);
    EXPECT_TRUE(plat::SharedBlockClaim(other));
    plat::SharedBlock small;
    // Asking for more than the block holds fails, and so does a name with a path part.
    EXPECT_EQ(plat::SharedBlockOpen(name, 128, small), plat::SharedOpen::Failed);   // smaller than asked
    EXPECT_EQ(plat::SharedBlockOpen("../escape", 64, small), plat::SharedOpen::Failed);
    plat::SharedBlockClose(other);
    plat::SharedBlockRemove(name);
}

TEST(NetDiagnostics, MissingNameTableIsLoggedAndTheEngineGoesOn)
{
    // A missing name table is only logged: creation succeeds and the mirror is still mapped.
    Session s(SUITE, 7);
    ASSERT_EQ(s.Create(), 1);
    EXPECT_EQ(s.h.CountLines("Could not open shared memory configuration file: "), 1);
    EXPECT_NE(rt_MirrorBytes(s.e()), nullptr);
}
