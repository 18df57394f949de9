// netsight_process_test.cpp -- two copies of the program in one network game on loopback, drawn by
// the software driver: a host (-Net -Server, on the LAN or as an Internet game) and a player who
// joins it from the command line. In the hub each turns once on the spot while the other stands,
// and its frames show the other's body (a figure in the character's blue) at some heading; the host
// turns again once the guest has left, and then sees none. The guest walks forward and is where it
// walked, in its own trace and in the host's, its view level. In the arena the two start on the two
// start points, facing each other, each sees the other's body, and the ground runs on below the
// horizon in sixteen headings until it fades into the fog: no band of nothing between the horizon
// and the floor's far edge. There too, once the guest's window has lost the focus, the host's turns
// still turn its body in the guest's frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/surface.h"
#include "support/child_process.h"
#include "two_programs.h"

namespace {

namespace fs = std::filesystem;

// The frames written by the software driver between two frame numbers (inclusive), in order.
std::vector<fs::path> FramesBetween(const fs::path& folder, int32_t first, int32_t last)
{
    std::vector<fs::path> frames;
    for (int32_t n = first; n <= last; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "frame%06d.png", n);
        if (fs::exists(folder / name)) frames.push_back(folder / name);
    }
    return frames;
}

// Whether the pixel at (x, y) is of a character's blue (the torso and arms of character 0's
// figure, lit or in shade).
bool FigureBlue(const plat::Surface& s, int32_t x, int32_t y)
{
    const uint32_t p = s.pixels[static_cast<size_t>(y) * static_cast<size_t>(s.width) + static_cast<size_t>(x)];
    const int32_t r = static_cast<int32_t>(p >> 16 & 0xFF), g = static_cast<int32_t>(p >> 8 & 0xFF),
                  b = static_cast<int32_t>(p & 0xFF);
    return b >= 120 && b - r >= 70 && b - g >= 50;
}

// The pixels of a character's blue below the screen's top 200 rows, where the hub's sky lies:
// nothing else of the sample levels is so blue but the hub switch's small base.
int32_t FigureBluePixels(const plat::Surface& s)
{
    int32_t n = 0;
    for (int32_t y = 200; y < s.height; ++y) {
        for (int32_t x = 0; x < s.width; ++x) {
            if (FigureBlue(s, x, y)) n += 1;
        }
    }
    return n;
}

// The most blue pixels of any frame between two frame numbers (-1 without a frame).
int32_t MostFigureBlue(const fs::path& folder, int32_t first, int32_t last, int32_t* frames)
{
    int32_t most = -1;
    *frames = 0;
    for (const fs::path& f : FramesBetween(folder, first, last)) {
        plat::Surface s;
        if (!plat::SurfaceReadPng(f.string(), s)) continue;
        *frames += 1;
        most = std::max(most, FigureBluePixels(s));
    }
    return most;
}

// The columns holding a character's blue (as FigureBluePixels counts it) in the rows below 200.
int32_t FigureBlueColumns(const plat::Surface& s)
{
    int32_t n = 0;
    for (int32_t x = 0; x < s.width; ++x) {
        for (int32_t y = 200; y < s.height; ++y) {
            if (FigureBlue(s, x, y)) {
                n += 1;
                break;
            }
        }
    }
    return n;
}

// A width of the figure held in a run of written frames: their first and last frame numbers.
struct WidthHeld {
    int32_t first;
    int32_t last;
    int32_t width;
};

// The widths a figure held, in order, from (frame, width) pairs: a run of four written frames at
// least whose widths lie within 8 columns of its first is one held width (a body standing at one
// heading, which its idle sway barely widens); the frames of a turn in between hold none, nor do
// frames with no figure (under 40 columns). Two runs in a row within 8 columns are one.
std::vector<WidthHeld> HeldWidths(const std::vector<std::pair<int32_t, int32_t>>& seen)
{
    constexpr int32_t SAME = 8;
    constexpr size_t RUN = 4;
    std::vector<WidthHeld> held;
    size_t i = 0;
    while (i < seen.size()) {
        size_t j = i + 1;
        while (j < seen.size() && std::abs(seen[j].second - seen[i].second) <= SAME) ++j;
        if (j - i >= RUN && seen[i].second >= 40) {
            if (!held.empty() && std::abs(held.back().width - seen[i].second) <= SAME) {
                held.back().last = seen[j - 1].first;
            } else {
                held.push_back({seen[i].first, seen[j - 1].first, seen[i].second});
            }
        }
        i = j;
    }
    return held;
}

// The largest change of the mean brightness from one row to the next in the lower half of the
// picture above the HUD (rows 241 to 420), over its left part (columns 0 to 239, clear of the
// weapon and the pickup names): a floor that ends against the background shows as a jump of
// well over 100 at its far edge; a floor fading into the fog changes a little from row to row.
double LargestRowStep(const plat::Surface& s)
{
    double last = -1.0;
    double largest = 0.0;
    for (int32_t y = 241; y <= 420 && y < s.height; ++y) {
        double sum = 0.0;
        for (int32_t x = 0; x < 240 && x < s.width; ++x) {
            const uint32_t p = s.pixels[static_cast<size_t>(y) * static_cast<size_t>(s.width) + static_cast<size_t>(x)];
            sum += static_cast<double>((p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF)) / 3.0;
        }
        const double mean = sum / 240.0;
        if (last >= 0.0) largest = std::max(largest, std::fabs(mean - last));
        last = mean;
    }
    return largest;
}

// Where a trace last saw a player: the local one ("sent" lines: frame sent count x y z) or a
// remote one by name (frame name x y z received applied); false when it never did.
bool LastPosition(const fs::path& trace, const std::string& who, float at[3])
{
    bool found = false;
    std::ifstream in(trace);
    for (std::string text; std::getline(in, text);) {
        std::istringstream words(text);
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        if (who == "sent" && w.size() == 6 && w[1] == "sent") {
            for (int32_t k = 0; k < 3; ++k) at[k] = std::stof(w[static_cast<size_t>(3 + k)]);
            found = true;
        } else if (who != "sent" && w.size() == 7 && w[1] == who) {
            for (int32_t k = 0; k < 3; ++k) at[k] = std::stof(w[static_cast<size_t>(2 + k)]);
            found = true;
        }
    }
    return found;
}

// The local player's looks in a trace, in order ("frame look yaw pitch"): yaw and pitch.
std::vector<std::pair<float, float>> Looks(const fs::path& trace)
{
    std::vector<std::pair<float, float>> looks;
    std::ifstream in(trace);
    for (std::string text; std::getline(in, text);) {
        std::istringstream words(text);
        int32_t frame = 0;
        std::string what;
        float yaw = 0.0f;
        float pitch = 0.0f;
        if (words >> frame >> what >> yaw >> pitch && what == "look") looks.emplace_back(yaw, pitch);
    }
    return looks;
}

// The local player's last view pitch in a trace; NAN when none.
float LastPitch(const fs::path& trace)
{
    const auto looks = Looks(trace);
    return looks.empty() ? NAN : looks.back().second;
}

// The local player's yaws in a trace, in order.
std::vector<float> LookYaws(const fs::path& trace)
{
    std::vector<float> yaws;
    for (const auto& look : Looks(trace)) yaws.push_back(look.first);
    return yaws;
}

float Distance(const float a[3], const float b[3])
{
    return std::hypot(a[0] - b[0], a[2] - b[2]);
}

// A turn on the spot of the pad script: the left arrow held from frame `from` for `frames`
// frames (the turn goes by frames: 60 make a whole one).
std::string TurnLine(int32_t from, int32_t frames)
{
    return std::to_string(from) + " key CB down\n" + std::to_string(from + frames) + " key CB up\n";
}

class NetSight : public TwoPrograms {
protected:
    static constexpr int RUN_LIMIT_SECONDS = 180;

    // The two folders, with the software driver beside each program writing every nth frame
    // into the folder's frames/.
    void MakeDrawnTree(const std::string& name, int32_t subnet, int32_t every)
    {
        MakeTree(name, subnet, RUN_LIMIT_SECONDS);
        if (HasFatalFailure()) return;
        const fs::path build = ProgramBuildFolder();
        for (const char* side : {"host", "guest"}) {
            fs::copy_file(build / "src" / "app" / "Video_Soft.so", tree_ / side / "Video_Soft.so");
            fs::create_directories(tree_ / side / "frames");
        }
        environment_ = "VIDEO_SOFT_DIR=frames VIDEO_SOFT_EVERY=" + std::to_string(every) + " ";
    }

    // Plays the game, on the LAN or as an Internet game: the host for hostFrames, the guest
    // (started once the host's Game Manager runs) for guestFrames; false when the host never hosted.
    bool Play(const std::string& hostScript, int32_t hostFrames, const std::string& guestScript, int32_t guestFrames,
              bool lan = true)
    {
        const std::string lanSwitch = lan ? " -LAN" : "";
        const pid_t host = Start("host", 1, hostScript,
                                 "-SkipConfig -Net -Server" + lanSwitch + " +name Host -MaxFramerate 30", hostFrames);
        const bool launched = WaitForText(tree_ / "host" / "connect_log.txt", "Launched Game Manager.", 60);
        pid_t guest = -1;
        if (launched) {
            guest = Start("guest", 2, guestScript,
                          "-SkipConfig +connect " + net_ + "1:12888" + lanSwitch + " +name Guest -MaxFramerate 30",
                          guestFrames);
        }
        const int hostStatus = FinishChild(host, (RUN_LIMIT_SECONDS + 10) * 1000);
        const int guestStatus = guest > 0 ? FinishChild(guest, (RUN_LIMIT_SECONDS + 10) * 1000) : -1;
        for (const char* side : {"host", "guest"}) {
            const std::string out = ReadText(tree_ / side / "output.txt");
            EXPECT_EQ(out.find("ERROR: AddressSanitizer"), std::string::npos) << out;
            EXPECT_EQ(out.find("runtime error:"), std::string::npos) << out;
        }
        EXPECT_EQ(hostStatus, 0) << ReadText(tree_ / "host" / "output.txt");
        EXPECT_EQ(guestStatus, 0) << ReadText(tree_ / "guest" / "output.txt");
        return launched;
    }

    std::string Trace(const char* side) { return ReadText(tree_ / side / "trace.txt"); }
};

// The hub: the guest joins (placed on a start point away from the host), walks forward for a
// quarter of a second from its frame 150 and turns once from its frame 220, then stands until it
// quits at 700; the host turns once from its frame 450 (the guest in the game) and again from
// 1000 (the guest gone), and quits at 1150.
TEST_F(NetSight, InTheHubEachSeesTheOthersBodyAndTheGuestWalksWhereItWalks)
{
    MakeDrawnTree("netsight-hub", 79, 3);
    if (HasFatalFailure()) return;
    WriteHostGame("Sample Hub", "Vull Match", "0", 2, 0, 0);
    const std::string guestScript = "# walks forward, then turns once\n150 key C8 down\n158 key C8 up\n" + TurnLine(220, 80);
    ASSERT_TRUE(Play("# turns once with the guest in the game, once without\n" + TurnLine(450, 80) + TurnLine(1000, 80),
                     1150, guestScript, 700))
        << ReadText(tree_ / "host" / "connect_log.txt");
    const std::string hostText = Trace("host");
    const std::string guestText = Trace("guest");

    // Each sees the other's body at some heading of its turn; the host sees none once the guest
    // has gone (so the figure's blue is the body's, not the level's).
    int32_t frames = 0;
    const int32_t hostSaw = MostFigureBlue(tree_ / "host" / "frames", 450, 540, &frames);
    EXPECT_GE(frames, 20) << "the host's frames of its first turn";
    EXPECT_GE(hostSaw, 2500) << "the host saw no body of the guest\n" << hostText;
    const int32_t guestSaw = MostFigureBlue(tree_ / "guest" / "frames", 220, 310, &frames);
    EXPECT_GE(frames, 20) << "the guest's frames of its turn";
    EXPECT_GE(guestSaw, 2500) << "the guest saw no body of the host\n" << guestText;
    const int32_t alone = MostFigureBlue(tree_ / "host" / "frames", 1000, 1090, &frames);
    EXPECT_GE(frames, 20) << "the host's frames of its second turn";
    EXPECT_LT(alone, 1500) << "the host's turn without the guest";

    // The guest walked off its start point (the hub's four lie in columns 135 and 375, rows 495
    // and 855), stands where it walked in its own trace and in the host's, and looks level.
    float guestAt[3] = {};
    float seenAt[3] = {};
    ASSERT_TRUE(LastPosition(tree_ / "guest" / "trace.txt", "sent", guestAt)) << guestText;
    ASSERT_TRUE(LastPosition(tree_ / "host" / "trace.txt", "Guest", seenAt)) << hostText;
    for (const float x : {135.0f, 375.0f}) {
        for (const float z : {495.0f, 855.0f}) {
            const float point[3] = {x, 0.0f, z};
            EXPECT_GT(Distance(guestAt, point), 60.0f) << "the guest still stands on a start point\n" << guestText;
        }
    }
    EXPECT_GE(guestAt[0], 0.0f);
    EXPECT_LE(guestAt[0], 480.0f);
    EXPECT_GE(guestAt[1], -5.0f);
    EXPECT_LE(guestAt[1], 60.0f);
    EXPECT_LT(Distance(guestAt, seenAt), 15.0f) << "where the host saw the guest last\n" << hostText;
    const float pitch = LastPitch(tree_ / "guest" / "trace.txt");
    ASSERT_FALSE(std::isnan(pitch)) << guestText;
    EXPECT_LT(std::fabs(pitch), 0.05f) << "the guest's view is level";
}

// The arena: both stand facing each other on the arena's two start points; the guest quits at
// its frame 400, and the host turns once from its frame 650 (every fourth frame written: sixteen
// headings) and quits at 760.
TEST_F(NetSight, InTheArenaTheTwoStartApartFacingEachOtherAndTheGroundReachesTheFog)
{
    MakeDrawnTree("netsight-arena", 80, 4);
    if (HasFatalFailure()) return;
    WriteHostGame("Sample Arena", "Vull Match", "1", 2, 0, 0);
    ASSERT_TRUE(Play("# stands, then turns once\n" + TurnLine(650, 64), 760, "# stands\n", 400))
        << ReadText(tree_ / "host" / "connect_log.txt");
    const std::string hostText = Trace("host");
    const std::string guestText = Trace("guest");
    for (const char* side : {"host", "guest"}) {
        const std::string out = ReadText(tree_ / side / "output.txt");
        EXPECT_NE(out.find("\"sample arena\" loaded"), std::string::npos) << out;
    }

    // Two start points, 120 apart.
    float hostAt[3] = {};
    float guestAt[3] = {};
    ASSERT_TRUE(LastPosition(tree_ / "host" / "trace.txt", "sent", hostAt)) << hostText;
    ASSERT_TRUE(LastPosition(tree_ / "guest" / "trace.txt", "sent", guestAt)) << guestText;
    EXPECT_GT(Distance(hostAt, guestAt), 100.0f) << hostText << guestText;

    // Each sees the other's body straight ahead.
    int32_t frames = 0;
    EXPECT_GE(MostFigureBlue(tree_ / "host" / "frames", 250, 400, &frames), 2500) << hostText;
    EXPECT_GE(frames, 20);
    EXPECT_GE(MostFigureBlue(tree_ / "guest" / "frames", 250, 390, &frames), 2500) << guestText;
    EXPECT_GE(frames, 20);

    // Sixteen headings of the host's turn: the floor runs on into the fog in every one.
    const std::vector<fs::path> turn = FramesBetween(tree_ / "host" / "frames", 652, 714);
    EXPECT_GE(turn.size(), 15u);
    for (const fs::path& f : turn) {
        plat::Surface s;
        ASSERT_TRUE(plat::SurfaceReadPng(f.string(), s)) << f;
        EXPECT_LT(LargestRowStep(s), 40.0) << f;
    }
}

// An Internet game in the arena: the two start on the arena's start points, facing each other.
// The guest's window loses the focus at its frame 200, as another window takes it; the host turns
// four times on the spot from its frame 700 (13 frames each, a little over a fifth of a whole turn,
// two seconds apart), and quits at 1400; the guest quits at 1000. The network game goes on in the
// guest's window without the focus, and the host's turns reach its body there: the figure the
// guest sees, facing it when the focus went, takes new widths as it turns (three at least: of the
// four headings, two may show alike).
TEST_F(NetSight, AGuestWithoutTheFocusSeesTheHostsBodyTurn)
{
    MakeDrawnTree("netsight-focus", 81, 3);
    if (HasFatalFailure()) return;
    WriteHostGame("Sample Arena", "Vull Match", "1", 2, 0, 0);
    std::string hostScript = "# stands facing the guest, then turns four times\n";
    for (int32_t turn = 0; turn < 4; ++turn) hostScript += TurnLine(700 + 60 * turn, 13);
    ASSERT_TRUE(Play(hostScript, 1400, "# another window takes the focus\n200 focus lost\n", 1000, false))
        << ReadText(tree_ / "host" / "connect_log.txt");
    const std::string hostText = Trace("host");
    const std::string guestText = Trace("guest");
    EXPECT_NE(ReadText(tree_ / "guest" / "output.txt").find("Became Inactive"), std::string::npos)
        << "the guest's window kept the focus";

    // From the heading its start point gave it (the first change of its yaw), the host turned
    // about 5.3 radians in all.
    const std::vector<float> yaws = LookYaws(tree_ / "host" / "trace.txt");
    const auto placed = std::find_if(yaws.begin(), yaws.end(), [&](float y) { return y != yaws.front(); });
    ASSERT_NE(placed, yaws.end()) << hostText;
    EXPECT_NEAR(yaws.back() - *placed, 5.3f, 0.4f) << hostText;

    // The widths the host's body held in the guest's frames from a little before the focus went.
    std::vector<std::pair<int32_t, int32_t>> seen;
    std::string widths;
    for (const fs::path& f : FramesBetween(tree_ / "guest" / "frames", 140, 1000)) {
        plat::Surface s;
        if (!plat::SurfaceReadPng(f.string(), s)) continue;
        seen.emplace_back(std::stoi(f.stem().string().substr(5)), FigureBlueColumns(s));
        widths += std::to_string(seen.back().first) + ":" + std::to_string(seen.back().second) + " ";
    }
    const std::vector<WidthHeld> held = HeldWidths(seen);
    ASSERT_FALSE(held.empty()) << "the guest never saw the host's body: " << widths << guestText;
    // Facing the guest, close by, as the focus went and for a second after.
    EXPECT_GE(held[0].width, 150) << widths;
    EXPECT_GE(held[0].last, 230) << "the host turned before the guest's focus went: " << widths;
    // Then three headings more at least.
    EXPECT_GE(held.size(), 4u) << "the host's body did not turn in the guest's game: " << widths << "\n"
                               << hostText << guestText;
}

} // namespace
