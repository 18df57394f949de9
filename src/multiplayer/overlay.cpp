// overlay.cpp -- what the session draws over the game picture: the message lines, the console
// panel and command line, the ping and the status banners, and the score boards that F1-F3 ask
// for; also the warp bookkeeping and the once-a-second net trace.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "input/input.h"
#include "menus/menus.h"
#include "multiplayer/messagelog.h"
#include "multiplayer/multiplayer.h"
#include "multiplayer/netrules.h"
#include "multiplayer/netsettings.h"
#include "multiplayer/networld.h"
#include "multiplayer/session.h"
#include "multiplayer/session_internal.h"
#include "platform/kernel/kernel.h"
#include "player/player.h"
#include "render/displaylist.h"
#include "render/draw2d.h"
#include "text/text.h"

namespace {

// Every text drawn through Text since the last DrawMessageOverlay call, with its position and
// colour. It is cleared only there, so it also holds the banner and boards NetDrawOverlay draws
// after the message lines. NetOverlayDrawn hands it out.
std::vector<NetOverlayText> s_Drawn;
// The ring of message texts handed to the views, and where the next copy goes.
constexpr size_t MESSAGE_TEXT_POOL = 2048;
char s_MessageTexts[MESSAGE_TEXT_POOL];
size_t s_MessageTextNext = 0;
// Glyph scale of the message lines, the command line and the board rows; each such line moves the
// next one 8 units down.
constexpr float OVERLAY_SCALE = 0.5f;
// The console panel reaches 126 pixels below its top, which lies this far above the first line,
// so that the lines' glyphs sit inside its outline.
constexpr int32_t CONSOLE_PANEL_HEIGHT = 126;
// The panel's top sits this far above the first message line, and the version text keeps this far
// inside the screen's right edge.
constexpr int32_t CONSOLE_PANEL_MARGIN = 2;
// Image id passed to GetImageDimensions and DrawImage; when that image reports no size,
// DrawConsolePanel fills a plain rectangle instead.
constexpr int32_t PICTURE_CONSOLE_BACKGROUND = 104;
// Width that Centred centres within, so centred texts assume a 320-unit-wide overlay.
constexpr int32_t OVERLAY_WIDTH = 320;

// Packs red into the low byte and alpha into the top byte. Only alpha is clamped, so r, g and b
// must already lie in 0..255 or they spill into their neighbours. Example: Rgba(255, 255, 128,
// 192) gives 0xC080FFFF.
uint32_t Rgba(int32_t r, int32_t g, int32_t b, int32_t a)
{
    return static_cast<uint32_t>(r) | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b) << 16 |
           static_cast<uint32_t>(std::clamp(a, 0, 255)) << 24;
}

// Records the text in s_Drawn before drawing it, so NetOverlayDrawn lists exactly what this file
// put on screen, in drawing order.
void Text(const std::string& text, float x, float y, float scale, uint32_t rgba)
{
    s_Drawn.push_back({text, x, y, rgba});
    DrawTextLine(FONT_MEDIUM, text.c_str(), x, y, scale, scale, rgba);
}

void Centred(const std::string& text, float y, float scale, uint32_t rgba)
{
    const float width = TextLineWidth(FONT_MEDIUM, text.c_str(), scale);
    Text(text, (OVERLAY_WIDTH - width) / 2.0f, y, scale, rgba);
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats into a 300-byte buffer; output longer than 299 characters is cut short rather than
// overrunning.
std::string Format(const char* format, ...)
{
    char text[300];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// Every player of the session (local first), sorted by frags, then points.
std::vector<NetPlayer*> SortedPlayers(int32_t team)
{
    // A negative team keeps every player. The remote players are read from index 0 up to the first
    // null, so they must be listed without gaps.
    std::vector<NetPlayer*> players;
    if (NetPlayer* local = NetLocalPlayer()) {
        players.push_back(local);
    }
    // Remote players follow the local one; the stable sort below keeps this order for players that
    // compare equal.
    for (int32_t i = 0;; ++i) {
        NetPlayer* p = NetRemotePlayerAt(i);
        if (p == nullptr) {
            break;
        }
        players.push_back(p);
    }
    if (team >= 0) {
        std::erase_if(players, [team](const NetPlayer* p) { return p->info.team != team; });
    }
    // The game's score order: points first where the rules rank by points, else frags first;
    // on a tie the local player first.
    std::stable_sort(players.begin(), players.end(),
                     [](const NetPlayer* a, const NetPlayer* b) { return CompareNetPlayersByScore(a, b) < 0; });
    return players;
}

// Observers and players of no team show as "Obsrv"; a character index past the name table shows as
// "?".
const char* CharacterName(const NetPlayer* p)
{
    if ((p->flags & NETP_OBSERVING) != 0 || p->info.team == NET_TEAM_NONE) {
        return "Obsrv";
    }
    return p->info.character < GM_CHARACTER_NAME_COUNT ? g_CharacterDisplayNames[p->info.character] : "?";
}

// Null while g_NetLevelOver is 0 or holds a reason not listed, and callers then draw no reason
// line.
const char* LevelEndText()
{
    switch (g_NetLevelOver) {
    case 1: return "FRAG LIMIT HIT";
    case 2: return "TIME LIMIT HIT";
    case 3: return "POINT LIMIT HIT";
    case 4: return "FORCED LEVEL CHANGE";
    default: return nullptr;
    }
}

} // namespace

// Copies text into the ring and returns the copy. When a copy would run past the end, it starts
// again at offset 0 and overwrites the oldest copies, so a returned pointer stays valid only until
// the ring comes round. Example: with next at 2040, a 10-byte copy (9 characters plus terminator)
// goes to 0 and next becomes 10. Null is copied as "", and texts over 2047 characters are cut to
// fit.
const char* MessageTextCopy(const char* text)
{
    if (text == nullptr) text = "";
    const size_t size = std::min(std::strlen(text) + 1, MESSAGE_TEXT_POOL);
    if (s_MessageTextNext + size > MESSAGE_TEXT_POOL) s_MessageTextNext = 0;
    char* copy = s_MessageTexts + s_MessageTextNext;
    std::memcpy(copy, text, size - 1);
    copy[size - 1] = '\0';
    s_MessageTextNext += size;
    return copy;
}

// Display names by info.character, used by the Char column of the player statistics.
const char* const g_CharacterDisplayNames[GM_CHARACTER_NAME_COUNT] = {
    "Ulmar", "Avel", "Korr", "Bonegnawer", "Gorrmak", "Duskrider", "Emberkin", "Mobu", "Warmonger", "Velsin", "Raptor",
    "Extra"};

const std::vector<NetOverlayText>& NetOverlayDrawn() { return s_Drawn; }

// Ping colours at alpha 192: below 250 ms green, below 500 yellow, otherwise red. A ping of 300
// therefore shows yellow.
uint32_t NetPingColour(int32_t ping)
{
    if (ping < 250) return Rgba(192, 255, 192, 192);
    if (ping < 500) return Rgba(255, 255, 128, 192);
    return Rgba(255, 128, 128, 192);
}

// The panel spans the full screen width from top to top + 126, clamped to the last screen row. The
// picture frame comes from g_MessageRing.background and is scaled to fill that area. The grey
// outline is drawn over either fill, and nothing but the outline is filled when bottom is not
// below top.
void DrawConsolePanel(int32_t top, int32_t alpha)
{
    const int32_t right = g_ScreenWidth - 1;
    const int32_t bottom = std::min(top + CONSOLE_PANEL_HEIGHT, g_ScreenHeight - 1);
    const int32_t frame = g_MessageRing.background;
    int32_t width = 0, height = 0;
    GetImageDimensions(PICTURE_CONSOLE_BACKGROUND, frame, &width, &height);
    if (width > 0 && height > 0 && bottom > top) {
        // The background picture darkened to a quarter, fading in with the panel.
        BeginImageDrawing(alpha);
        SetImageColour(64, 64, 64, alpha);
        DrawImage(PICTURE_CONSOLE_BACKGROUND, frame, 0.0f, static_cast<float>(top),
                  static_cast<float>(g_ScreenWidth) / static_cast<float>(width),
                  static_cast<float>(bottom - top) / static_cast<float>(height), 1);
    } else {
        // Game data without the picture: a plain panel of its colour.
        Begin2DDrawing();
        FillRect(0, top, right, bottom, 64, 64, 64, alpha);
    }
    Begin2DDrawing();
    DrawRectOutline(0, top, right, bottom, 1, 192, 192, 192, alpha);
}

// Draws the message lines starting at line y. In the same call it advances the console fade and
// ages the lines.
void DrawMessageOverlay(int32_t y)
{
    MessageRing& R = g_MessageRing;
    s_Drawn.clear();
    // A frame with no positive tick count still advances the fade and the line ageing by one tick.
    const float ticks = g_Net->frameTicks > 0.0f ? g_Net->frameTicks : 1.0f;
    // A broken connection takes precedence: the spectator banner shows only on an open, fully
    // connected session.
    if (g_NetConnectionBroken != 0) {
        Centred("NET CONNECTION BROKEN", 226.0f, 0.4f, Rgba(255, 255, 255, 255));
    } else if (g_NetSessionOpen != 0 && g_NetConnectStep == 0 && NetLocalIsSpectator()) {
        Centred("SPECTATOR   ESC FOR OPTIONS", 226.0f, 0.4f, Rgba(255, 255, 255, 255));
    }
    // The ping is shown on request and always while the connection is broken, right-aligned to end
    // at x 312.
    if ((g_ShowPing != 0 || g_NetConnectionBroken != 0) && NetLocalPlayer() != nullptr) {
        const int32_t ping = g_Net->localPing;
        const std::string text = Format("PING %d", ping);
        const float width = TextLineWidth(FONT_MEDIUM, text.c_str(), 0.35f);
        Text(text, 312.0f - width, 6.0f, 0.35f, NetPingColour(ping));
    }
    int32_t lineAlpha = 255;
    // consoleTimer grows while the console is open and is not reset here. The panel's alpha is
    // timer × 32 for the first 6 ticks, then 192. The lines' alpha is the panel's scaled by
    // 1.328125, so 192 maps to 255. Example: at 3 ticks the panel is at 96 and the lines at 127.
    if (g_ConsoleIsOpen != 0) {
        R.consoleTimer += ticks;
        const int32_t panel = R.consoleTimer < 6.0f ? static_cast<int32_t>(R.consoleTimer * 32.0f) : 192;
        DrawConsolePanel(y - CONSOLE_PANEL_MARGIN, panel);
        lineAlpha = R.consoleTimer < 6.0f ? static_cast<int32_t>(panel * 1.328125f) : 255;
        // The version keeps inside the panel's right edge.
        const float versionWidth = TextLineWidth(FONT_MEDIUM, "v1.04", 0.8f);
        const float versionX = std::min(static_cast<float>(TextOverlayPositions().versionX),
                                        static_cast<float>(g_ScreenWidth - CONSOLE_PANEL_MARGIN) - versionWidth);
        Text("v1.04", versionX, 120.0f, 0.8f, Rgba(255, 255, 255, 128));
    }
    // A view index outside the ring, or a ring MessageRingValid rejects, resets the log, and the
    // note is printed into it before any lines are walked.
    if (R.view < 0 || R.view >= MESSAGE_RING_SIZE || !MessageRingValid()) {
        MessageLogReset(112, 60.0f);
        MessageLogPrint("Text history buffer reset");
    }
    // Lines that fit between y and bottomLine at 8 units each, at least 1. Example: bottomLine 66
    // and y 10 give 56 / 8 + 1 = 8.
    R.linesPerPage = (R.bottomLine - y) / 8 + 1;
    if (R.linesPerPage < 1) {
        R.linesPerPage = 1;
    }
    // Cleared every frame. While the console is open it ends up holding the last drawn line of
    // colour 1, since each such line overwrites it.
    R.recall[0] = '\0';
    float line = static_cast<float>(y);
    // The chat entry line takes the first line only while the console is closed, pushing the
    // messages down by 8.
    if (g_ConsoleIsOpen == 0 && ChatEntryActive() != 0) {
        Text(Format("%s:%s_", ChatRecipientLabel(), g_ConsoleLine), 10.0f, line, OVERLAY_SCALE, Rgba(192, 192, 255, 255));
        line += 8.0f;
    }
    int32_t drawn = 0;
    bool scrolling = false;
    // The walk stops at the write index, at the bottom line, or after count + 1 records, which
    // bounds it even if the links form a loop.
    for (int32_t at = R.view; at != R.write && line <= R.bottomLine && drawn <= R.count;) {
        const MessageRecord record = MessageRecordAt(at);
        const char* text = MessageRecordText(at);
        drawn += 1;
        // With the console open every line is drawn, the walk follows the record's own next link,
        // and no line ages.
        if (g_ConsoleIsOpen != 0) {
            const uint32_t colour = record.colour == 2 ? Rgba(192, 192, 255, lineAlpha) : Rgba(255, 255, 255, lineAlpha);
            Text(text, 10.0f, line, OVERLAY_SCALE, colour);
            if (record.colour == 1) {
                std::snprintf(R.recall, sizeof R.recall, "%s", text);
            }
            line += 8.0f;
            at = record.next;
            continue;
        }
        // Notes whether any line already scrolls out (phase 1), so that a second line is not
        // started below.
        scrolling = scrolling || record.phase == 1;
        // Closed console: only shown lines in phase 0 or 1 are drawn. MessageLineAge ages the line
        // by the ticks and returns the index to visit next.
        if (record.shown != 0 && record.phase < 2) {
            const uint32_t colour = record.colour == 2 ? Rgba(192, 192, 255, 255) : Rgba(255, 255, 255, 255);
            Text(text, static_cast<float>(record.x), line, OVERLAY_SCALE, colour);
            line += 8.0f;
        }
        at = MessageLineAge(at, ticks);
    }
    // The command line follows the last message line. Without the console, lines overflowing the
    // bottom start the first one scrolling, but only if none scrolls yet and that line is still in
    // phase 0.
    if (g_ConsoleIsOpen != 0) {
        Text(Format("Command: %s_", g_ConsoleLine), 10.0f, line, OVERLAY_SCALE, Rgba(255, 255, 255, lineAlpha));
    } else if (line > R.bottomLine && !scrolling && R.view != R.write) {
        // The lines reach the bottom: the first one starts scrolling out.
        MessageRecord first = MessageRecordAt(R.view);
        if (first.phase == 0) {
            first.phase = 1;
            MessageRecordPut(R.view, first);
        }
    }
}

namespace {

// A team's line on the Team Vull Match board.
struct TeamRow {
    // Summed frags and points of one team's players.
    int32_t team, frags, points;
};

// The teams with players, by total frags, then points; then the players of the team that F3 has
// paged to.
int32_t DrawTeamVullMatchBoard(const OverlayPositions& x, int32_t line)
{
    // Team ids 0..7 that currently have players get a row. The F3 page then picks one of these
    // rows to list its players.
    Centred("TEAM VULLMATCH STATS", static_cast<float>(line), 0.8f, Rgba(255, 255, 255, 255));
    line += 16;
    Text("                    Frags   Pain", static_cast<float>(x.teamBoardX), static_cast<float>(line), OVERLAY_SCALE,
         Rgba(255, 255, 255, 255));
    line += 8;
    std::vector<TeamRow> rows;
    for (int32_t team = 0; team < 8; ++team) {
        const std::vector<NetPlayer*> players = SortedPlayers(team);
        if (players.empty()) {
            continue;
        }
        TeamRow row{team, 0, 0};
        for (const NetPlayer* p : players) {
            row.frags += p->info.frags;
            row.points += p->info.points;
        }
        rows.push_back(row);
    }
    // Most frags first, points breaking ties; teams that tie on both keep ascending id order
    // thanks to the stable sort.
    std::stable_sort(rows.begin(), rows.end(), [](const TeamRow& a, const TeamRow& b) {
        return a.frags != b.frags ? a.frags > b.frags : a.points > b.points;
    });
    for (const TeamRow& row : rows) {
        Text(Format("%-18s  %5d  %5d", g_TeamNames[row.team], row.frags, row.points),
             static_cast<float>(x.teamBoardX), static_cast<float>(line), OVERLAY_SCALE, Rgba(255, 255, 255, 255));
        line += 8;
    }
    if (rows.empty()) {
        Centred("NO TEAMS, NO STATS AVAILABLE", static_cast<float>(line), OVERLAY_SCALE, Rgba(255, 255, 255, 255));
        return line + 8;
    }
    Centred("Press F3 to page through teams", static_cast<float>(line), OVERLAY_SCALE, Rgba(255, 255, 255, 255));
    line += 16;
    // F3 steps through the teams in board order: the players of the team of this page.
    const auto page = static_cast<size_t>(std::max(0, g_Net->boardPage)) % rows.size();
    return DrawPlayerStats(rows[page].team, line, 255.0f, 1, 0, 0);
}

// The share of bouts won, 0 before the first bout.
double WonShare(int32_t won, int32_t lost)
{
    // Example: 3 won and 1 lost give 0.75, printed as 0.750.
    return won + lost > 0 ? static_cast<double>(won) / (won + lost) : 0.0;
}

// Arena: every player's bouts won and lost, in score order.
int32_t DrawArenaPlayerRows(float left, int32_t line)
{
    // One row per player: name, bouts won, bouts lost and won share.
    for (NetPlayer* p : SortedPlayers(-1)) {
        const int32_t won = p->info.arenaWins;
        const int32_t lost = p->info.arenaLosses;
        Text(Format("%-15s  %3d   %3d   %6.3f", p->name, won, lost, WonShare(won, lost)), left,
             static_cast<float>(line), OVERLAY_SCALE, Rgba(255, 255, 255, 255));
        line += 8;
    }
    return line;
}

// Team Arena: a team's bouts are the ones its longest-playing member (the lower id on a tie)
// shows.
int32_t DrawArenaTeamRows(float left, int32_t line)
{
    // Teams without players are skipped; when none has players, a single notice line replaces the
    // rows.
    int32_t shown = 0;
    for (int32_t team = 0; team < 8; ++team) {
        const NetPlayer* keeper = nullptr;
        for (const NetPlayer* p : SortedPlayers(team)) {
            // The keeper is the member with the most info.minutes, the lower playerId winning a
            // tie; only its counts are shown for the team.
            if (keeper == nullptr || p->info.minutes > keeper->info.minutes ||
                (p->info.minutes == keeper->info.minutes && p->playerId < keeper->playerId)) {
                keeper = p;
            }
        }
        if (keeper == nullptr) {
            continue;
        }
        const int32_t won = keeper->info.arenaWins;
        const int32_t lost = keeper->info.arenaLosses;
        Text(Format("%-18s  %3d   %3d   %6.3f", g_TeamNames[team], won, lost, WonShare(won, lost)), left,
             static_cast<float>(line), OVERLAY_SCALE, Rgba(255, 255, 255, 255));
        line += 8;
        shown += 1;
    }
    if (shown == 0) {
        Centred("NO ARENA TEAMS, NO STATS AVAILABLE", static_cast<float>(line), OVERLAY_SCALE,
                Rgba(255, 255, 255, 255));
        line += 8;
    }
    return line;
}

int32_t DrawArenaBoard(const OverlayPositions& x, int32_t line, bool teams)
{
    Centred(teams ? "TEAM ARENA STATS" : "ARENA STATS", static_cast<float>(line), 0.8f, Rgba(255, 255, 255, 255));
    line += 16;
    // The two boards use separate left edges, and their headers are padded for name columns of 15
    // and 18 characters.
    const float left = static_cast<float>(teams ? x.teamArenaBoardX : x.arenaBoardX);
    Text(teams ? "                    WON  LOST  PERCENT" : "                 WON  LOST  PERCENT", left,
         static_cast<float>(line), OVERLAY_SCALE, Rgba(255, 255, 255, 255));
    line += 8;
    return teams ? DrawArenaTeamRows(left, line) : DrawArenaPlayerRows(left, line);
}

// Per team its score and its players' flag, frag and defence bonus totals, then its players; the
// team ahead on score first.
int32_t DrawCtfBoard(const OverlayPositions& x, int32_t line)
{
    Centred("CAPTURE THE FLAG STATS", static_cast<float>(line), 0.8f, Rgba(255, 255, 255, 255));
    line += 16;
    const float left = static_cast<float>(x.ctfBoardX);
    // Per team: [0] summed points, then [1..3] the summed ctfCounters 7, 8 and 9, shown as the
    // Flags, Frags and Defense columns.
    int32_t totals[2][4] = {};
    for (int32_t team = 0; team < 2; ++team) {
        for (const NetPlayer* p : SortedPlayers(team)) {
            totals[team][0] += p->info.points;
            for (int32_t c = 0; c < 3; ++c) {
                totals[team][1 + c] += static_cast<int32_t>(p->ctfCounters[7 + c]);
            }
        }
    }
    // Blue is listed first only when its points are strictly higher; on a tie red comes first.
    const int32_t first = totals[1][0] > totals[0][0] ? 1 : 0;
    for (const int32_t team : {first, first ^ 1}) {
        Text(g_TeamNames[team], left, static_cast<float>(line), OVERLAY_SCALE, Rgba(255, 255, 255, 255));
        line += 8;
        Text("                 Score  Flags  Frags  Defense", left, static_cast<float>(line), OVERLAY_SCALE,
             Rgba(255, 255, 255, 255));
        line += 8;
        const int32_t* t = totals[team];
        Text(Format("Team Score       %5d  %5d  %5d    %5d", t[0], t[1], t[2], t[3]), left, static_cast<float>(line),
             OVERLAY_SCALE, Rgba(255, 255, 255, 255));
        line += 8;
        const std::vector<NetPlayer*> players = SortedPlayers(team);
        // An empty team still gets its heading and totals, followed by the empty notice.
        if (players.empty()) {
            Text("Team is empty.", left, static_cast<float>(line), OVERLAY_SCALE, Rgba(255, 255, 255, 255));
            line += 8;
        }
        for (const NetPlayer* p : players) {
            Text(Format("%-15s  %5d  %5d  %5d    %5d", p->name, p->info.points, static_cast<int32_t>(p->ctfCounters[7]),
                        static_cast<int32_t>(p->ctfCounters[8]), static_cast<int32_t>(p->ctfCounters[9])),
                 left, static_cast<float>(line), OVERLAY_SCALE, Rgba(255, 255, 255, 255));
            line += 8;
        }
    }
    return line;
}

} // namespace

int32_t DrawScoreBoard(int32_t line)
{
    const OverlayPositions& x = TextOverlayPositions();
    // Above the board, why the level ends (the Vull Match board's player statistics say it).
    const char* end = LevelEndText();
    // The default board's title line already prints the reason, so the reason is only added here
    // for boards without that title.
    if (end != nullptr && g_NetGameType != NET_GAME_VULL_MATCH) {
        Centred(end, static_cast<float>(line - 10), 0.8f, Rgba(255, 255, 255, 255));
    }
    switch (g_NetGameType) {
    case NET_GAME_TEAM_VULL_MATCH:
        return DrawTeamVullMatchBoard(x, line);
    case NET_GAME_ARENA:
    case NET_GAME_TEAM_ARENA:
        return DrawArenaBoard(x, line, g_NetGameType == NET_GAME_TEAM_ARENA);
    case NET_GAME_CAPTURE_THE_FLAG:
        return DrawCtfBoard(x, line);
    default:
        // Every other game type shows the full-width player statistics with title and caption.
        return DrawPlayerStats(-1, line, 255.0f, 0, 1, 1);
    }
}

int32_t DrawPlayerStats(int32_t team, int32_t line, float alpha, int32_t narrow, int32_t title, int32_t caption)
{
    // alpha is truncated to an integer and applies to every line of this table.
    const int32_t a = static_cast<int32_t>(alpha);
    if (title != 0) {
        if (const char* end = LevelEndText()) {
            Centred(end, static_cast<float>(line - 10), 0.8f, Rgba(255, 255, 255, a));
        }
        Centred("PLAYER STATS", static_cast<float>(line), 1.5f * OVERLAY_SCALE, Rgba(255, 255, 255, a));
        line += 16;
    }
    if (caption != 0) {
        Text("Players", 10.0f, static_cast<float>(line), OVERLAY_SCALE, Rgba(255, 255, 255, a));
        line += 8;
    }
    Text(g_NetGameType == NET_GAME_CAPTURE_THE_FLAG ? "               Frags Score Deaths Time Ping FPH Char"
                            : "               Frags  Pain Deaths Time Ping FPH Char",
         10.0f, static_cast<float>(line), OVERLAY_SCALE, Rgba(255, 255, 255, a));
    line += 8;
    const int32_t last = narrow != 0 ? 224 : 232;
    int32_t frags = 0;
    int32_t points = 0;
    int32_t deaths = 0;
    const NetPlayer* local = NetLocalPlayer();
    for (const NetPlayer* p : SortedPlayers(team)) {
        if (line > last) {
            break;
        }
        // Minutes are at least 1, which keeps the frags-per-hour division defined. A ping of
        // 0xFFFF shows as 0. Example: 10 frags in 4 minutes give 10 × 60 / 4 = 150, and the value
        // is capped at 999.
        const int32_t minutes = std::max<int32_t>(1, p->info.minutes);
        const int32_t ping = p->info.ping == 0xFFFF ? 0 : p->info.ping;
        const int32_t fph = std::min(999, p->info.frags * 60 / minutes);
        const uint32_t tint = p == local ? Rgba(255, 255, 128, a) : Rgba(255, 255, 255, a);
        Text(Format("%-15s %3d  %5d  %3d   %3d  %4d %3d", p->name, p->info.frags, p->info.points, p->info.deaths,
                    minutes, ping, fph),
             10.0f, static_cast<float>(line), OVERLAY_SCALE, tint);
        // The character name is a second text on the same line, padded with spaces so it lands in
        // the Char column.
        Text(Format("                                                %s", CharacterName(p)), 10.0f,
             static_cast<float>(line), OVERLAY_SCALE, tint);
        frags += p->info.frags;
        points += p->info.points;
        deaths += p->info.deaths;
        line += 8;
    }
    Text(Format("Total           %3d  %5d  %3d", frags, points, deaths), 10.0f, static_cast<float>(line),
         OVERLAY_SCALE, Rgba(255, 255, 255, a));
    return line + 8;
}

NetArenaBanner g_NetArenaBanner = {};
// Plays the countdown sounds; it may be set to null, and then the countdown is silent.
int32_t (*g_NetBannerSound)(int32_t n) = PlayMultiplayerSound;

namespace {
// The countdown second last sounded (-1 none): each of the last five seconds sounds once.
int32_t s_CountdownSounded = -1;

// Where the banner's lines go on the 320 x 240 overlay, and their size.
constexpr float BANNER_TOP = 60.0f;
// The banner's second line; a third line, where used, sits 20 units below it.
constexpr float BANNER_NEXT = 80.0f;
constexpr float BANNER_SCALE = 0.6f;

// Waiting for a second contender; nothing while the level ends or its change is locked.
void DrawWaiting(const NetArenaBanner& b, int32_t type)
{
    if (b.levelOver != 0 || b.levelLocked != 0) {
        return;
    }
    const uint32_t white = Rgba(255, 255, 255, 255);
    if (type == NET_GAME_CAPTURE_THE_FLAG) {
        Centred(b.waitingForBlue != 0 ? "CTF   WAITING FOR BLUE TEAM" : "CTF   WAITING FOR RED TEAM", BANNER_TOP,
                BANNER_SCALE, white);
    } else {
        Centred(type == NET_GAME_ARENA ? "ARENA   WAITING FOR ANOTHER PLAYER" : "ARENA   WAITING FOR ANOTHER TEAM",
                BANNER_TOP, BANNER_SCALE, white);
    }
}

// The fighters and the countdown; each of the last five seconds is shown and sounded once, and
// "!" marks the start.
void DrawCountdown(const NetArenaBanner& b)
{
    const uint32_t white = Rgba(255, 255, 255, 255);
    Centred(Format("%s VS %s", b.first, b.second), BANNER_TOP, BANNER_SCALE, white);
    Centred("GET READY TO VULL", BANNER_NEXT, BANNER_SCALE, white);
    // seconds = msLeft / 1000 and the shown number is seconds + 1. Example: 4300 ms left gives
    // seconds 4, shows "...5" and plays sound 16. At 800 ms it shows "...1" with sound 12. At 5000
    // ms or more nothing is shown, and the sounded second is reset.
    const int32_t seconds = b.msLeft / 1000;
    if (b.msLeft <= 0) {
        Centred("!", BANNER_NEXT + 20.0f, BANNER_SCALE, white);
    } else if (seconds < 5) {
        Centred(Format("...%d", seconds + 1), BANNER_NEXT + 20.0f, BANNER_SCALE, white);
        // The sound plays only when the second differs from the last one sounded, so each second
        // sounds once however many frames show it.
        if (seconds != s_CountdownSounded && g_NetBannerSound != nullptr) {
            g_NetBannerSound(12 + seconds);
        }
        s_CountdownSounded = seconds;
        return;
    }
    s_CountdownSounded = -1;
}

// During the fight a queued watcher sees who fights; a dead Team Arena fighter is told how to
// observe.
void DrawFight(const NetArenaBanner& b, int32_t type)
{
    const uint32_t white = Rgba(255, 255, 255, 255);
    if (b.watching != 0) {
        Centred(Format("%s VS %s", b.first, b.second), BANNER_TOP, BANNER_SCALE, white);
    } else if (b.deadFighter != 0 && type == NET_GAME_TEAM_ARENA) {
        Centred("PRESS FIRE TO OBSERVE", BANNER_TOP, BANNER_SCALE, white);
    }
}

// The winner, the local player's place in the queue (places 0 and 1 fight, so place 2 is next)
// and, in Arena, the winner's health.
void DrawBoutWinner(const NetArenaBanner& b, bool arena)
{
    const uint32_t white = Rgba(255, 255, 255, 255);
    Centred(Format("%s WINS!", b.winner), BANNER_TOP, BANNER_SCALE, white);
    std::string place;
    // Queue places 0 and 1 are the fighters and get no place line. Place 2 is next, and place n
    // above 3 has n - 2 ahead; place 5 shows "THERE ARE 3 PLAYERS AHEAD OF YOU".
    if (b.queuePosition == 2) {
        place = "YOU ARE UP NEXT!";
    } else if (b.queuePosition == 3) {
        place = arena ? "THERE IS 1 PLAYER AHEAD OF YOU" : "THERE IS 1 TEAM AHEAD OF YOU";
    } else if (b.queuePosition > 3) {
        place = Format(arena ? "THERE ARE %d PLAYERS AHEAD OF YOU" : "THERE ARE %d TEAMS AHEAD OF YOU",
                       b.queuePosition - 2);
    }
    if (!place.empty()) {
        Centred(place, BANNER_NEXT, BANNER_SCALE, white);
    }
    if (arena) {
        Centred(Format("%s HAS %d HEALTH LEFT", b.winner, b.winnerHealth), BANNER_NEXT + 20.0f, BANNER_SCALE, white);
    }
}

// One contender left; nothing once the level ends.
void DrawAlone(const NetArenaBanner& b, int32_t type)
{
    if (b.levelOver != 0) {
        return;
    }
    const char* text = type == NET_GAME_CAPTURE_THE_FLAG ? "CTF   ONLY ONE TEAM REMAINS"
                       : type == NET_GAME_ARENA            ? "ARENA   ONLY ONE PLAYER REMAINS"
                                                           : "ARENA   ONLY ONE TEAM REMAINS";
    Centred(text, BANNER_TOP, BANNER_SCALE, Rgba(255, 255, 255, 255));
}
} // namespace

void DrawArenaBanner(const NetArenaBanner& b)
{
    // Only Arena, Team Arena and Capture the Flag have a banner.
    const int32_t type = g_NetGameType;
    if (type != NET_GAME_ARENA && type != NET_GAME_TEAM_ARENA && type != NET_GAME_CAPTURE_THE_FLAG) {
        return;
    }
    // The countdown sounds again from its start whenever a countdown begins anew.
    if (b.state != ARENA_COUNTDOWN) {
        s_CountdownSounded = -1;
    }
    const bool arena = type == NET_GAME_ARENA;
    // ARENA_DECIDED has no case, so nothing is drawn while a bout is decided.
    switch (b.state) {
    case ARENA_WAITING:
        DrawWaiting(b, type);
        break;
    case ARENA_COUNTDOWN:
        DrawCountdown(b);
        break;
    case ARENA_FIGHT:
        DrawFight(b, type);
        break;
    case ARENA_LOSER_LEAVING:
        DrawBoutWinner(b, arena);
        break;
    case ARENA_BOUT_OVER:
        Centred("WE HAVE A DRAW!", BANNER_TOP, BANNER_SCALE, Rgba(255, 255, 255, 255));
        Centred(arena ? "SAME PLAYERS FIGHT AGAIN" : "SAME TEAMS FIGHT AGAIN", BANNER_NEXT, BANNER_SCALE,
                Rgba(255, 255, 255, 255));
        break;
    case ARENA_PAUSE:
        DrawAlone(b, type);
        break;
    default: break;
    }
}

int32_t NetDrawOverlay()
{
    if (g_NetSessionOpen == 0) {
        if (g_ConsoleIsOpen == 0) {
            return 0;
        }
        DrawMessageOverlay(10);
        return 1;
    }
    DrawMessageOverlay(10);
    // An open console or a menu page leaves only the message lines; banners and boards wait until
    // it closes.
    if (g_ConsoleIsOpen != 0 || g_MenuPages.header.count > 0) {
        return 1;
    }
    // The banner waits until connecting has finished and is hidden while the connection is broken.
    if (g_NetConnectStep == 0 && g_NetConnectionBroken == 0) {
        DrawArenaBanner(g_NetArenaBanner);
    }
    NetSessionState& s = *g_Net;
    // The F2 list comes first, then the score board (F1 or level over), then the statistics a
    // death asks for.
    if (s.playerListShown != 0) {
        DrawPlayerStats(-1, 40, 255.0f, 0, 1, 1);
    } else if (s.scoreBoardRequested != 0 || g_NetLevelOver != 0) {
        DrawScoreBoard(40);
    } else if (const NetPlayer* local = NetLocalPlayer();
               g_NetLevel.scoreBoardRequested != 0 && local != nullptr && (local->flags & NETP_DEAD) != 0) {
        // A death asks for the player statistics until the player plays on.
        DrawPlayerStats(-1, 40, 255.0f, 0, 1, 1);
    }
    return 1;
}

// Returns 1 when the key was used. It returns 0 for keys other than 1..3, and for any key while no
// session is open or connecting is still in progress.
int32_t NetScoreBoardKey(int32_t function)
{
    if (g_NetSessionOpen == 0 || g_NetConnectStep != 0) {
        return 0;
    }
    NetSessionState& s = *g_Net;
    switch (function) {
    case 1:
        // F1 toggles the score board and hides the F2 list, which would otherwise take precedence
        // in NetDrawOverlay.
        s.scoreBoardRequested = s.scoreBoardRequested != 0 ? 0 : 1;
        s.playerListShown = 0;
        return 1;
    case 2:
        s.playerListShown = s.playerListShown != 0 ? 0 : 1;
        // F2 toggles the player list and starts the team pages again at page 0.
        s.boardPage = 0;
        return 1;
    case 3:
        // F3 only counts up; DrawTeamVullMatchBoard takes the page modulo its team count.
        s.boardPage += 1;
        return 1;
    default:
        return 0;
    }
}

bool NetLocalIsObserving()
{
    const NetPlayer* p = NetLocalPlayer();
    return p != nullptr && (p->flags & NETP_OBSERVING) != 0;
}

int32_t NetPlayerIsSpectator(const NetPlayer* player)
{
    // 1 for an observing player that is not queued; a queued observer waiting for a bout does not
    // count as a spectator.
    return player != nullptr && (player->flags & (NETP_OBSERVING | NETP_QUEUED)) == NETP_OBSERVING ? 1 : 0;
}

bool NetLocalIsSpectator()
{
    return NetPlayerIsSpectator(NetLocalPlayer()) != 0;
}

bool NetLocalIsQueued()
{
    const NetPlayer* p = NetLocalPlayer();
    return p != nullptr && (p->flags & NETP_QUEUED) != 0;
}

int32_t NetWarpPending() { return g_Net->warpPending; }

// Clears warpPending first. The local player's body then moves to warpDestination, and the player
// is marked placed with positionTimer set to 75. Remote players flagged to park have their flag
// cleared before they are parked. parkPending is cleared in every case, even with no local player.
void NetApplyWarpAfterLoad()
{
    NetSessionState& s = *g_Net;
    s.warpPending = 0;
    if (NetPlayer* local = NetLocalPlayer()) {
        if (local->player != nullptr) {
            std::memcpy(local->player->body.header.position, s.warpDestination, sizeof(float) * 3);
        }
        local->flags |= NETP_PLACED;
        s.positionTimer = 75.0f;
    }
    if (s.parkPending != 0) {
        for (int32_t i = 0;; ++i) {
            NetPlayer* p = NetRemotePlayerAt(i);
            if (p == nullptr) {
                break;
            }
            if ((p->flags & NETP_PARK_AFTER_WARP) != 0) {
                p->flags &= ~NETP_PARK_AFTER_WARP;
                NetParkRemotePlayer(p);
            }
        }
    }
    s.parkPending = 0;
}

namespace {
// Empty means tracing is off; it is also emptied when the file cannot be opened, which stops
// further attempts.
std::string s_TracePath;
std::FILE* s_TraceFile = nullptr;
// NetTickMs time of the last per-second dump.
uint32_t s_TraceLast = 0;
// Frame number from the last NetTraceFrame call; NetTraceLogLine stamps its lines with it.
int32_t s_TraceFrame = 0;
uint64_t s_TraceClock = 0;   // the host clock of the last "clock" line, 0 none yet

// Opens the trace file on first use: false when there is none (or it cannot be written).
bool TraceOpen()
{
    // Opening with "w" truncates an existing file. Resetting s_TraceClock makes the first line
    // after opening write a clock line.
    if (s_TracePath.empty() || g_NetSessionOpen == 0) {
        return false;
    }
    if (s_TraceFile == nullptr) {
        s_TraceFile = std::fopen(s_TracePath.c_str(), "w");
        if (s_TraceFile == nullptr) {
            s_TracePath.clear();
            return false;
        }
        s_TraceClock = 0;
    }
    return true;
}

// The lines that follow happened at this host time: "frame clock ms" whenever the millisecond
// moved on. The host's monotonic clock is shared by every program on the machine, so the traces
// of several programs can be laid on one time line (their frame counts cannot).
void TraceClock()
{
    // Writes a clock line only when the millisecond has changed since the last one, so lines
    // within the same millisecond share one clock line.
    const uint64_t now = plat::TickMs();
    if (now != s_TraceClock) {
        s_TraceClock = now;
        std::fprintf(s_TraceFile, "%d clock %llu\n", s_TraceFrame, static_cast<unsigned long long>(now));
    }
}
} // namespace

// Closes any open trace; the file at the new path is opened, and truncated, only on the next trace
// write. A null path turns tracing off.
void NetSetTraceFile(const char* path)
{
    if (s_TraceFile != nullptr) {
        std::fclose(s_TraceFile);
        s_TraceFile = nullptr;
    }
    s_TracePath = path != nullptr ? path : "";
}

void NetTraceFrame(int32_t frame)
{
    // The frame is remembered even while tracing is off.
    s_TraceFrame = frame;
    if (s_TracePath.empty() || g_NetSessionOpen == 0) {
        return;
    }
    const uint32_t now = NetTickMs();
    // Dumps once a second once the file is open. The unsigned subtraction stays correct when the
    // tick count wraps, and an unopened file dumps at once.
    if (s_TraceFile != nullptr && now - s_TraceLast < 1000) {
        return;
    }
    if (!TraceOpen()) {
        return;
    }
    s_TraceLast = now;
    TraceClock();
    for (int32_t i = 0;; ++i) {
        const NetPlayer* p = NetRemotePlayerAt(i);
        if (p == nullptr) {
            break;
        }
        // Per remote player: its body's position when it has a body, otherwise its delta values,
        // then its received and applied delta counts.
        const float* at = p->player != nullptr ? p->player->body.header.position : nullptr;
        const float x = at != nullptr ? at[0] : p->delta.x.value;
        const float y = at != nullptr ? at[1] : p->delta.y.value;
        const float z = at != nullptr ? at[2] : p->delta.z.value;
        std::fprintf(s_TraceFile, "%d %s %.1f %.1f %.1f %d %d\n", frame, p->name, x, y, z, p->deltasReceived,
                     p->deltasApplied);
    }
    // The local player: the deltas it sent and where it is.
    if (const NetPlayer* local = NetLocalPlayer(); local != nullptr && local->player != nullptr) {
        const float* at = local->player->body.header.position;
        std::fprintf(s_TraceFile, "%d sent %d %.1f %.1f %.1f\n", frame, local->deltasSent, at[0], at[1], at[2]);
        // Where it looks: the body's yaw and the view's pitch (radians).
        std::fprintf(s_TraceFile, "%d look %.3f %.3f\n", frame, static_cast<double>(local->player->body.yaw),
                     static_cast<double>(local->player->lookPitch));
    }
    // Flushed after each dump, so the file holds every line written so far.
    std::fflush(s_TraceFile);
}

namespace {
// One trace line: "FRAME " and the formatted text.
void TraceLine(int32_t frame, const char* format, va_list args)
{
    // Each line is preceded by a clock line whenever the millisecond moved on, and the file is
    // flushed after every line.
    if (!TraceOpen()) {
        return;
    }
    TraceClock();
    std::fprintf(s_TraceFile, "%d ", frame);
    std::vfprintf(s_TraceFile, format, args);
    std::fputc('\n', s_TraceFile);
    std::fflush(s_TraceFile);
}

void TraceLineAt(int32_t frame, const char* format, ...) __attribute__((format(printf, 2, 3)));
void TraceLineAt(int32_t frame, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    TraceLine(frame, format, args);
    va_end(args);
}
} // namespace

void NetTraceLogLine(const char* text)
{
    // Log lines go to the trace only while a trace path is set and a session is open; a null text
    // is dropped.
    if (!s_TracePath.empty() && g_NetSessionOpen != 0 && text != nullptr) {
        TraceLineAt(s_TraceFrame, "log %s", text);
    }
}

void NetTraceEvent(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // Stamped with the session's frame count, or 0 without a session state; whether a line is
    // written is left to TraceOpen.
    TraceLine(g_Net != nullptr ? g_Net->frames : 0, format, args);
    va_end(args);
}
