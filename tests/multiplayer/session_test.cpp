// session_test.cpp -- sessions against the game server on loopback: the connection sequence, two
// players seeing each other move and leave, the join without others, and the connect failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "game/gamemodes.h"
#include "game/gamestate.h"
#include "input/input.h"
#include "multiplayer/messagelog.h"
#include "multiplayer/netrules.h"
#include "multiplayer/networld.h"
#include "player/damage.h"
#include "player/player.h"
#include "world/world.h"
#include "session_fixture.h"
#include "support/greeting_carrier.h"

namespace {

NetPlayer* RemoteNamed(const char* name)
{
    for (int32_t i = 0;; ++i) {
        NetPlayer* p = NetRemotePlayerAt(i);
        if (p == nullptr || std::strcmp(p->name, name) == 0) {
            return p;
        }
    }
}

using Session = SessionPair;

TEST_F(Session, TwoPlayersSeeEachOtherMoveAndLeave)
{
    ASSERT_TRUE(ConnectAnnaAndBert(1, 0));
    SessionSide& anna = Side("Anna");
    SessionSide& bert = Side("Bert");
    EXPECT_TRUE(Has(anna, "Opening net.") && Has(anna, "Connected to RTLink server.") && Has(anna, "Net is open."));
    EXPECT_TRUE(Has(bert, "Net is open."));
    Frame(120);
    for (SessionSide* side : {&anna, &bert}) {
        Use(*side);
        EXPECT_EQ(g_NetJoining, 0) << side->name;
        ASSERT_EQ(NetRemotePlayerCount(), 1) << side->name;
        ASSERT_NE(NetLocalPlayer(), nullptr);
        EXPECT_NE(NetLocalPlayer()->playerId, 0u);
    }
    EXPECT_TRUE(Has(anna, "Found Bert."));
    EXPECT_TRUE(Has(bert, "Found Anna."));

    // Anna walks along x; Bert stands still. Each sees the other where the other is.
    script = [&](SessionSide& side) {
        if (&side == &anna) {
            side.records[0].body.header.position[0] += 4.0f;
            side.records[0].input.held = 0x8;
        }
    };
    Frame(60);
    script = nullptr;
    Frame(3);
    Use(bert);
    NetPlayer* seenAnna = RemoteNamed("Anna");
    ASSERT_NE(seenAnna, nullptr);
    ASSERT_NE(seenAnna->player, nullptr);
    EXPECT_FLOAT_EQ(seenAnna->player->body.header.position[0], anna.records[0].body.header.position[0]);
    EXPECT_GE(anna.records[0].body.header.position[0], 240.0f);
    EXPECT_EQ(seenAnna->flags & NETP_WAIT_FULL, 0u);
    // Every delta received was applied once; none was stale on loopback.
    EXPECT_GT(seenAnna->deltasReceived, 100);
    EXPECT_EQ(seenAnna->deltasReceived, seenAnna->deltasApplied + seenAnna->deltasStale);
    Use(anna);
    NetPlayer* seenBert = RemoteNamed("Bert");
    ASSERT_NE(seenBert, nullptr);
    EXPECT_FLOAT_EQ(seenBert->player->body.header.position[0], bert.records[0].body.header.position[0]);

    // Anna leaves: Bert is told once and his record returns to the free list.
    Use(anna);
    EXPECT_EQ(NetClose(), 1);
    anna.open = 0;
    EXPECT_EQ(NetClose(), 0);   // once only
    Frame(40);
    Use(bert);
    EXPECT_EQ(NetRemotePlayerCount(), 0);
    int32_t told = 0;
    for (const std::string& l : bert.lines) {
        told += l == "Anna disconnected." ? 1 : 0;
    }
    EXPECT_EQ(told, 1);
    EXPECT_EQ(bert.records[1].netPlayer, nullptr);
}

TEST_F(Session, ASilentPlayerStopsMovingAndFades)
{
    // Her first frame sets her player up (a restart clears the controls); then she walks.
    ASSERT_TRUE(ConnectAnnaAndBert(4, 1));
    SessionSide& anna = Side("Anna");
    SessionSide& bert = Side("Bert");
    anna.records[0].input.held = 0x8;
    anna.records[0].forwardSpeed = 5.0f;
    Frame(119);
    Use(bert);
    NetPlayer* seen = RemoteNamed("Anna");
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(seen->receivedButtons & 0xF, 0x8);
    anna.ticking = false;
    // Bert's view of her as her last update ages: moving until 2 s, then still; faded from 8 s,
    // to 191 at 9 s and to the floor of 128 from 12 s.
    const auto age = [&] {
        Use(bert);
        return static_cast<int32_t>(clock_.ms - RemoteNamed("Anna")->infoTick);
    };
    while (age() < 1900) {
        Frame();
    }
    EXPECT_EQ(RemoteNamed("Anna")->receivedButtons & 0xF, 0x8);
    EXPECT_EQ(RemoteNamed("Anna")->player->bodyAlpha, 255);
    while (age() <= 2100) {
        Frame();
    }
    EXPECT_EQ(RemoteNamed("Anna")->receivedButtons & 0xF, 0);
    while (age() < 9000) {
        Frame();
    }
    EXPECT_NEAR(RemoteNamed("Anna")->player->bodyAlpha, 191, 3);
    while (age() < 12050) {
        Frame();
    }
    EXPECT_EQ(RemoteNamed("Anna")->player->bodyAlpha, 128);
    EXPECT_EQ(NetRemotePlayerCount(), 1);   // silent, but only the engine's deletion removes her
}

// What a remote player last sent of its controls (the movement buttons and the stick's x) drives
// the controller of its record's slot; a connection that breaks still ages it, so that a player
// heard from no more stops moving and fades while the ticks fail.
TEST_F(Session, TheRemoteControlsReachItsControllerAndAgeWhileTheLinkIsBroken)
{
    ASSERT_TRUE(ConnectAnnaAndBert(9, 1));
    SessionSide& anna = Side("Anna");
    SessionSide& bert = Side("Bert");
    anna.records[0].input.held = 0x8;
    anna.records[0].input.turn = 0.5f;
    anna.records[0].forwardSpeed = 5.0f;
    Frame(119);
    Use(bert);
    NetPlayer* seen = RemoteNamed("Anna");
    ASSERT_NE(seen, nullptr);
    ASSERT_NE(seen->player, nullptr);
    const int32_t slot = seen->player->slot;
    ASSERT_GE(slot, 0);
    ASSERT_LT(slot, CONTROLLER_STATES);
    EXPECT_EQ(seen->receivedStick, 40);
    g_ControllerStates[slot] = ControllerState{};
    CopyRemotePlayerPads();
    EXPECT_EQ(g_ControllerStates[slot].buttons & 0xF, 0x8);
    EXPECT_EQ(g_ControllerStates[slot].stickX, 40);

    anna.ticking = false;
    bert.engine->client.control.open = false;
    const auto age = [&] {
        Use(bert);
        return static_cast<int32_t>(clock_.ms - RemoteNamed("Anna")->infoTick);
    };
    while (age() <= 2100) {
        Frame();
    }
    Use(bert);
    ASSERT_GE(bert.state->failedTicks, 20) << "the ticks failed meanwhile";
    EXPECT_EQ(RemoteNamed("Anna")->receivedButtons & 0xF, 0);
    EXPECT_EQ(RemoteNamed("Anna")->receivedStick, 0);
    CopyRemotePlayerPads();
    EXPECT_EQ(g_ControllerStates[slot].buttons & 0xF, 0);
    EXPECT_EQ(g_ControllerStates[slot].stickX, 0);
    while (age() < 9000) {
        Frame();
    }
    EXPECT_NEAR(RemoteNamed("Anna")->player->bodyAlpha, 191, 3);
    g_ControllerStates[slot] = ControllerState{};
}

TEST_F(Session, AlonePlayerJoinsAfterTwoSecondsAndSaysSo)
{
    StartServer(2);
    SessionSide& solo = AddSide("Solo");
    ASSERT_EQ(Connect(solo), 1);
    Frame(40);   // about 1 s
    Use(solo);
    EXPECT_EQ(g_NetJoining, 1);
    Frame(60);
    Use(solo);
    EXPECT_EQ(g_NetJoining, 0);
    EXPECT_TRUE(Has(solo, "No remote players found."));
    EXPECT_TRUE(Has(solo, "Looking for remote players."));
    EXPECT_FALSE(ConnectLogIsOpen());
}

TEST_F(Session, ConnectAlternatesTheAddressesAndFailsWithoutOne)
{
    StartServer(3);
    g_NetGame.hasAltAddress = true;
    g_NetGame.altAddress = g_NetGame.serverAddress;
    g_NetGame.serverAddress = TestLoopbackText(SESSION_RANGE_BYTE + 3, 200);   // nobody listens there
    SessionSide& side = AddSide("Alt");
    ASSERT_EQ(Connect(side), 1);
    EXPECT_TRUE(Has(side, "Retrying connection. Press ESC to abort..."));
    EXPECT_STREQ(side.state->connectedAddress, g_NetGame.altAddress.c_str());

    SessionSide& none = AddSide("None");
    g_NetGame.hasServerAddress = false;
    g_NetGame.serverAddress.clear();
    EXPECT_EQ(Connect(none), 0);
    Use(none);
    EXPECT_EQ(g_NetConnectStep, 3);
    EXPECT_TRUE(Has(none, "RTLink server IP address not supplied."));
}

// Told no by the server, the connect step says why and stops: at the game's limit, for another
// world, for another version; trying again would only be refused again. A connection the server
// closed before its greeting came (here the greeting was lost) may find room next time: the step
// tries again and gets in. Each refusal is known as soon as the server tells it, not by a time-out.
TEST_F(Session, ConnectRetriesAConnectionClosedBeforeItsGreetingAndStopsAtAnyOtherRefusal)
{
    GameServerSetup setup;
    setup.maxPlayers = 2;
    setup.worldFirst = 140;
    setup.worldLast = 149;
    StartServer(19, setup);
    SessionSide& anna = AddSide("Anna");
    ASSERT_EQ(Connect(anna), 1);
    struct Case {
        const char* name;
        int32_t world;
        GreetingCarrier carrier;
        const char* line;
        int32_t opened;
    };
    Case cases[] = {
        {"Wanda", 7, {}, "The server refused the game: the server does not hold the world asked for.", 0},
        {"Vera", 140, {GREETING_MAJOR_VERSION_BYTE, 4, 0},
         "The server refused the game: the server does not take this version.", 0},
        {"Sid", 140, {0, 0, 1}, "Retrying connection. Press ESC to abort...", 1},
        {"Carl", 140, {}, "The game is full.", 0},   // Anna and Sid hold both places
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_NetGame.worldId = c.world;
        SessionSide& side = AddSide(c.name);
        UseGreetingCarrier(side.engine, &c.carrier);
        const uint32_t started = clock_.ms;
        EXPECT_EQ(Connect(side), c.opened);
        DropGreetingCarrier(side.engine);
        EXPECT_EQ(std::count(side.lines.begin(), side.lines.end(), c.line), 1);
        EXPECT_EQ(Has(side, "Retrying connection"), c.opened == 1);
        EXPECT_EQ(Has(side, "Connected to RTLink server."), c.opened == 1);
        if (c.opened == 0) {
            EXPECT_EQ(g_NetConnectStep, 4) << "stopped at the connect";
            EXPECT_LT(clock_.ms - started, 1000u);
        }
    }
}

} // namespace

namespace {

// A local player's filters: the whole level sets the flag, the filter around the player (the
// level's extent + 512) clears it; with the no-filter flag or on a small level nothing changes.
TEST_F(Session, TheLocalPlayersFiltersFollowTheLevel)
{
    StartServer(5);
    SessionSide& anna = AddSide("Anna");
    ASSERT_EQ(Connect(anna), 1);
    Frame(100);
    Use(anna);
    NetPlayer* local = NetLocalPlayer();
    ASSERT_NE(local, nullptr);
    PlayerRecord* record = local->player;
    ASSERT_EQ(anna.state->noFilter, 1) << "a LAN game from the configuration file filters nothing";
    local->flags &= ~NETP_WHOLE_LEVEL_FILTER;
    EXPECT_EQ(NetFilterWholeLevel(local), 0);
    EXPECT_EQ(NetFilterAroundPlayer(record), 0);
    EXPECT_EQ(local->flags & NETP_WHOLE_LEVEL_FILTER, 0u);

    anna.state->noFilter = 0;
    anna.state->levelExtent = 300.0f;
    EXPECT_EQ(NetFilterWholeLevel(local), 1);
    EXPECT_NE(local->flags & NETP_WHOLE_LEVEL_FILTER, 0u);
    EXPECT_EQ(NetFilterAroundPlayer(record), 1);
    EXPECT_EQ(local->flags & NETP_WHOLE_LEVEL_FILTER, 0u);
    // A small level keeps the whole-level filter.
    NetFilterWholeLevel(local);
    anna.state->levelSmall = 1;
    EXPECT_EQ(NetFilterAroundPlayer(record), 0);
    EXPECT_NE(local->flags & NETP_WHOLE_LEVEL_FILTER, 0u);
    EXPECT_EQ(NetFilterAroundPlayer(nullptr), 0);
    anna.state->levelSmall = 0;
    anna.state->noFilter = 1;
}

} // namespace

namespace {

int32_t LineCount(const SessionSide& side, const std::string& line)
{
    return static_cast<int32_t>(std::count(side.lines.begin(), side.lines.end(), line));
}

// Steps of the sequence run again on an open session: the first ping (a latency with bit 30 set
// enters the ring as 32000 while the line shows the doubled word) and the naming wait, which a
// host never makes.
TEST_F(Session, TheFirstPingAndTheNamingWaitOfAHost)
{
    StartServer(6);
    SessionSide& anna = AddSide("Anna");
    ASSERT_EQ(Connect(anna), 1);
    Use(anna);
    struct Case {
        int32_t latency;
        int32_t entered;
        const char* line;
    };
    const Case cases[] = {
        {60, 120, "Initial ping is 120."},
        {0x40000010, NET_PING_FAILED, "Initial ping is -2147483616."},
        {0x40000000, NET_PING_FAILED, "Initial ping is -2147483648."},
    };
    for (const Case& c : cases) {
        anna.engine->clock.latency = c.latency;
        const int32_t at = anna.state->pingWrite;
        const int32_t before = MessageLogCount();
        g_NetConnectStep = 6;
        ASSERT_EQ(NetConnectStep(), 1);
        EXPECT_EQ(g_NetConnectStep, 7);
        EXPECT_EQ(anna.state->pings[at], c.entered) << c.latency;
        EXPECT_EQ(anna.state->pingWrite, (at + 1) % NET_PING_RING);
        ASSERT_EQ(MessageLogCount(), before + 1);
        EXPECT_STREQ(MessageLogLine(before), c.line);
        EXPECT_EQ(anna.state->pingValid, 1);
    }

    // A client waits for the server to confirm its five names; a host passes step 9 at once.
    const int32_t before = MessageLogCount();
    g_NetConnectStep = 8;
    ASSERT_EQ(NetConnectStep(), 1);
    ASSERT_EQ(NetConnectStep(), 1);
    EXPECT_EQ(g_NetConnectStep, 9);
    EXPECT_GT(anna.state->namesUnconfirmed, 0);
    g_NetHosting = 1;
    g_NetConnectStep = 8;
    ASSERT_EQ(NetConnectStep(), 1);
    EXPECT_EQ(anna.state->namesUnconfirmed, 0);
    EXPECT_EQ(anna.state->namesOk, 1);
    ASSERT_EQ(NetConnectStep(), 1);
    EXPECT_EQ(g_NetConnectStep, 10);
    EXPECT_EQ(anna.state->escapeAllowed, 0);
    for (int32_t i = before; i < MessageLogCount(); ++i) {
        EXPECT_STRNE(MessageLogLine(i), "RTLinkObjectSetName failed. Retrying...");
    }
    g_NetHosting = 0;
    g_NetConnectStep = 0;
}

// Twenty failed engine ticks in a row break the connection once; the first good tick revives it
// and starts a new join in which every remote player waits for its full information again.
TEST_F(Session, TwentyFailedTicksBreakOnceAndTheNextGoodOneRevives)
{
    ASSERT_TRUE(ConnectAnnaAndBert(7));
    SessionSide& anna = Side("Anna");
    SessionSide& bert = Side("Bert");
    Use(bert);
    ASSERT_EQ(g_NetJoining, 0);
    ASSERT_EQ(NetRemotePlayerCount(), 1);

    // Bert's words as the frame left them (the fixture keeps a side's words when another runs).
    const auto words = [&]() -> SessionSide& {
        Use(anna);
        return bert;
    };
    g_GameState.currentMode = MODE_NET_CONNECT;   // the connect mode offers Escape
    bert.engine->client.control.open = false;
    Frame(19);
    EXPECT_EQ(words().broken, 0);
    Frame(1);
    EXPECT_EQ(words().broken, 1);
    const uint32_t brokenAt = bert.state->brokenTick;
    Frame(15);
    EXPECT_EQ(words().broken, 1);
    EXPECT_EQ(bert.state->brokenTick, brokenAt);
    EXPECT_EQ(LineCount(bert, "Connection broken. Press ESC to abort."), 1);
    EXPECT_EQ(LineCount(bert, "Net revived! Recovering..."), 0);
    EXPECT_EQ(bert.state->escapeAllowed, 1);
    g_GameState.currentMode = 0;

    bert.engine->client.control.open = true;
    const size_t revivedFrom = bert.lines.size();
    Frame(1);
    EXPECT_EQ(words().broken, 0);
    EXPECT_EQ(bert.state->failedTicks, 0);
    EXPECT_EQ(words().joining, 1);
    EXPECT_EQ(LineCount(bert, "Net revived! Recovering..."), 1);
    // Anna was marked as waiting for her full information; what Bert holds of her completes it
    // at once, and the new join says so.
    const std::vector<std::string> after(bert.lines.begin() + static_cast<std::ptrdiff_t>(revivedFrom), bert.lines.end());
    EXPECT_NE(std::find(after.begin(), after.end(), "Received full info for Anna."), after.end());
    Frame(5);
    EXPECT_EQ(LineCount(bert, "Net revived! Recovering..."), 1);
}

// A remote player whose position object is deleted is parked and keeps its place; the deletion of
// its info object removes it with one line.
TEST_F(Session, ADeletedPositionParksThePlayer)
{
    ASSERT_TRUE(ConnectAnnaAndBert(8, 1));   // her set-up places her first
    SessionSide& anna = Side("Anna");
    SessionSide& bert = Side("Bert");
    anna.records[0].body.header.position[0] = 300.0f;
    Frame(119);
    Use(bert);
    NetPlayer* seen = RemoteNamed("Anna");
    ASSERT_NE(seen, nullptr);
    PlayerRecord* record = seen->player;
    ASSERT_NE(record, nullptr);
    EXPECT_FLOAT_EQ(record->body.header.position[0], 300.0f);

    Use(anna);
    ASSERT_EQ(rt_ObjectDelete(anna.engine, static_cast<int32_t>(anna.state->objectIds[NET_OBJ_POSITION])), 1);
    anna.state->objectIds[NET_OBJ_POSITION] = 0;
    Frame(20);
    Use(bert);
    ASSERT_EQ(NetRemotePlayerCount(), 1);
    EXPECT_EQ(seen->player, record);
    EXPECT_EQ(record->body.header.position[0], NET_PARKED_POSITION);
    EXPECT_EQ(seen->objectIds[NET_OBJ_POSITION], 0u);
    EXPECT_EQ(seen->flags & NETP_WAIT_FULL, 0u);
    bool parked = false;
    for (auto* r = static_cast<PlayerRecord*>(bert.players.parked.head); r != nullptr;
         r = static_cast<PlayerRecord*>(r->links.next)) {
        parked = parked || r == record;
    }
    EXPECT_TRUE(parked);
    EXPECT_EQ(LineCount(bert, "Anna disconnected."), 0);
}

} // namespace

namespace {

// The key of a side's objects: the part of its info object's name after "0-".
std::string KeyOf(RtEngine* engine, uint32_t infoId)
{
    RtObject* o = nullptr;
    if (rt_GetObject(engine, static_cast<int32_t>(infoId), &o) != 1 || o == nullptr) {
        return {};
    }
    return std::string(o->name).substr(2);
}

// A name the server refuses (another player's key) renames all five objects with a new key; names
// that stay unconfirmed are given again after 10 s.
TEST_F(Session, RefusedOrUnansweredNamesAreGivenAgain)
{
    ASSERT_NO_FATAL_FAILURE(StartServer(13));
    SessionSide& anna = AddSide("Anna");
    SessionSide& bert = AddSide("Bert");
    ASSERT_EQ(Connect(anna), 1);
    const std::string annaKey = KeyOf(anna.engine, anna.state->objectIds[NET_OBJ_INFO]);
    ASSERT_FALSE(annaKey.empty());

    Use(bert);
    for (int32_t i = 0; i < 400 && g_NetConnectStep != 8; ++i) {
        ASSERT_EQ(NetConnectStep(), 1);
        Step(26);
        GameServerRun(server_);
    }
    ASSERT_EQ(g_NetConnectStep, 8);
    RTLinkObjectSetName(static_cast<uint32_t>(std::stoul(annaKey)));
    bert.state->namingDeadline = clock_.ms + 10000;
    g_NetConnectStep = 9;
    ASSERT_EQ(Connect(bert), 1);
    EXPECT_TRUE(Has(bert, "RTLinkObjectSetName failed. Retrying..."));
    const std::string bertKey = KeyOf(bert.engine, bert.state->objectIds[NET_OBJ_INFO]);
    EXPECT_FALSE(bertKey.empty());
    EXPECT_NE(bertKey, annaKey);

    // Names whose answers never come (a stale attempt's answers are ignored): given again once
    // the 10 s have passed, not before.
    Use(bert);
    bert.lines.clear();
    g_NetConnectStep = 8;
    ASSERT_EQ(NetConnectStep(), 1);
    const uint32_t namedAt = clock_.ms;
    bert.state->namingAttempt += 100;
    int32_t waited = 0;
    for (; waited < 500; ++waited) {
        const int32_t before = MessageLogCount();
        ASSERT_EQ(NetConnectStep(), 1);
        if (MessageLogCount() > before) {
            EXPECT_STREQ(MessageLogLine(before), "RTLinkObjectSetName failed. Retrying...");
            break;
        }
        Step(26);
    }
    EXPECT_EQ(g_NetConnectStep, 8);
    EXPECT_GT(clock_.ms - namedAt, 10000u);
    EXPECT_LE(clock_.ms - namedAt, 10100u);
    g_NetConnectStep = 0;
}

} // namespace

namespace {

// In play a broken connection is only shown (the overlay's banner and ping); the text that offers
// Escape belongs to the connect mode, and Escape stays with the game.
TEST_F(Session, ABreakInPlayIsShownWithoutTheConnectModesEscape)
{
    ASSERT_TRUE(ConnectAnnaAndBert(10));
    SessionSide& bert = Side("Bert");
    g_GameState.currentMode = MODE_GAMEPLAY;
    bert.engine->client.control.open = false;
    Frame(25);
    Use(bert);
    EXPECT_EQ(g_NetConnectionBroken, 1);
    EXPECT_EQ(LineCount(bert, "Connection broken. Press ESC to abort."), 0);
    EXPECT_EQ(bert.state->escapeAllowed, 0);
    EXPECT_EQ(NetEscapeAllowed(), 0);
    NetDrawOverlay();
    bool banner = false;
    for (const NetOverlayText& t : NetOverlayDrawn()) {
        banner = banner || t.text == "NET CONNECTION BROKEN";
    }
    EXPECT_TRUE(banner);
    bert.engine->client.control.open = true;
    Frame(1);
    EXPECT_EQ(LineCount(bert, "Net revived! Recovering..."), 1);
    g_GameState.currentMode = 0;
}

// What the close leaves in the engine's log and its server's exit, in the order it happens.
struct CloseTrace {
    std::vector<std::string> steps;
    int32_t remotesAtFirstStep = -1;
    int32_t openAtFirstStep = -1;
    void Note(const std::string& step)
    {
        if (steps.empty()) {
            remotesAtFirstStep = NetRemotePlayerCount();
            openAtFirstStep = g_NetSessionOpen;
        }
        steps.push_back(step);
    }
    static void Line(void* context, RtLineKind /*kind*/, const char* text)
    {
        auto* self = static_cast<CloseTrace*>(context);
        const std::string line = text;
        const std::string deleted = "OBJ: DeleteObject id ";
        if (const size_t at = line.find(deleted); at != std::string::npos) {
            self->Note("delete " + std::to_string(std::atoi(line.c_str() + at + deleted.size())));
        } else if (line.find("DISCONNECT TIME") != std::string::npos) {
            self->Note("disconnect");
        } else if (line.find("STOP TIME") != std::string::npos) {
            self->Note("destroy");
        }
    }
    static int32_t ServerExit(void* context)
    {
        static_cast<CloseTrace*>(context)->Note("server exit");
        return static_cast<CloseTrace*>(context)->exitResult;
    }
    int32_t exitResult = 1;
};

// The close of a hosting session: every player is removed and the session closed before the
// engine is touched; then the five objects go in the order info, position, delta, event, name;
// then the link, the engine and the integrated server. A failing server exit fails the close.
TEST_F(Session, TheCloseRemovesThePlayersThenTheObjectsTheLinkTheEngineAndTheServer)
{
    ASSERT_TRUE(ConnectAnnaAndBert(11));
    SessionSide& anna = Side("Anna");
    SessionSide& bert = Side("Bert");
    for (const int32_t exitResult : {1, 0}) {
        SessionSide& side = exitResult == 1 ? bert : anna;
        Use(side);
        ASSERT_EQ(NetRemotePlayerCount(), 1);
        uint32_t ids[NET_OBJECT_COUNT];
        std::memcpy(ids, side.state->objectIds, sizeof ids);
        CloseTrace trace;
        trace.exitResult = exitResult;
        side.engine->log = CloseTrace::Line;
        side.engine->logContext = &trace;
        side.engine->debugObject = true;
        side.engine->intServer = RtIntServerTable{};
        side.engine->intServer.exit = CloseTrace::ServerExit;
        side.engine->intServer.context = &trace;
        g_NetHosting = 1;
        EXPECT_EQ(NetClose(), exitResult);
        g_NetHosting = 0;
        side.open = 0;
        side.engine->log = nullptr;
        side.engine->debugObject = false;
        side.engine->intServer = RtIntServerTable{};

        std::vector<std::string> expected;
        for (const uint32_t id : ids) {
            expected.push_back("delete " + std::to_string(id));
        }
        expected.insert(expected.end(), {"disconnect", "destroy", "server exit"});
        // Other players' objects that the server deletes while the link closes are not the
        // session's steps.
        std::vector<std::string> seen;
        for (const std::string& step : trace.steps) {
            const bool own = std::find(expected.begin(), expected.begin() + NET_OBJECT_COUNT, step) !=
                             expected.begin() + NET_OBJECT_COUNT;
            if (own || step.rfind("delete ", 0) != 0) {
                seen.push_back(step);
            }
        }
        EXPECT_EQ(seen, expected) << side.name;
        EXPECT_EQ(trace.remotesAtFirstStep, 0) << side.name;
        EXPECT_EQ(trace.openAtFirstStep, 0) << side.name;
        EXPECT_EQ(side.state->engine, nullptr);
        EXPECT_EQ(side.state->engineConnected, 0);
        EXPECT_FALSE(ConnectLogIsOpen());
    }
}

// A fighter who leaves in the middle of an arena bout is out: the one left standing wins, and
// the leaver's entry goes from the queue.
TEST_F(Session, AFighterWhoLeavesAnArenaBoutLosesIt)
{
    ASSERT_TRUE(ConnectAnnaAndBert(12));
    SessionSide& anna = Side("Anna");
    SessionSide& bert = Side("Bert");
    Use(bert);
    NetPlayer* seenAnna = RemoteNamed("Anna");
    ASSERT_NE(seenAnna, nullptr);
    const uint32_t annaId = seenAnna->playerId;
    const uint32_t bertId = NetLocalPlayer()->playerId;
    Use(anna);
    ASSERT_EQ(NetClose(), 1);
    anna.open = 0;

    Use(bert);
    g_NetGameType = 2;
    ArenaReset();
    g_NetArena.queue[0] = annaId;
    g_NetArena.queue[1] = bertId;
    g_NetArena.count = 2;
    g_NetArena.state = 2;
    g_NetArena.timer = clock_.ms + 600000;
    std::snprintf(g_NetArena.names[0], sizeof g_NetArena.names[0], "Anna");
    std::snprintf(g_NetArena.names[1], sizeof g_NetArena.names[1], "Bert");
    seenAnna->flags |= NETP_IN_BOUT;
    NetLocalPlayer()->flags |= NETP_IN_BOUT;
    for (int32_t i = 0; i < 60 && LineCount(bert, "Anna disconnected.") == 0; ++i) {
        Frame();
    }
    ASSERT_EQ(LineCount(bert, "Anna disconnected."), 1);
    EXPECT_EQ(g_NetArena.winner, 1);
    EXPECT_STREQ(g_NetArena.winnerName, "Bert");
    EXPECT_EQ(g_NetArena.state, 3);
    ASSERT_EQ(g_NetArena.count, 1);
    EXPECT_EQ(g_NetArena.queue[0], bertId);
    ArenaReset();
    g_NetGameType = 0;
}

// The set-up joins the local player as its game type says: in Vull Match it plays, in the arena
// it watches in the queue once its id is known, in a team game it watches and is asked for a side.
TEST_F(Session, TheSetUpJoinsTheLocalPlayerAsTheGameTypeSays)
{
    StartServer(14);
    struct Case {
        const char* name;
        int32_t gameType;
        uint32_t flags;
        int32_t teamPage;
    };
    const Case cases[] = {
        {"Vull", 0, 0, 0},
        {"Arena", 2, NETP_OBSERVING | NETP_QUEUED, 0},
        {"Team", 1, NETP_OBSERVING, 1},
    };
    for (const Case& c : cases) {
        g_NetGameType = c.gameType;
        g_NetLevel = NetLevelState{};
        ArenaReset();
        SessionSide& side = AddSide(c.name);
        ASSERT_EQ(Connect(side), 1) << c.name;
        Frame(3);
        Use(side);
        const NetPlayer* local = NetLocalPlayer();
        ASSERT_NE(local, nullptr) << c.name;
        EXPECT_EQ(local->flags & (NETP_OBSERVING | NETP_QUEUED), c.flags) << c.name;
        EXPECT_EQ(g_NetLevel.teamMenuPending, c.teamPage) << c.name;
        for (int32_t i = 0; i < g_NetArena.count; ++i) EXPECT_NE(g_NetArena.queue[i], 0u) << c.name << ": no id yet";
        EXPECT_EQ(NetClose(), 1);
        side.open = 0;
        side.ticking = false;
    }
    ArenaReset();
    g_NetGameType = 0;
    g_NetLevel = NetLevelState{};
}

} // namespace

namespace {

// The REAL objects that a side sees of others, by gp code.
int32_t ForeignRealObjects(RtEngine* engine, int32_t gpCode, RtObject** last)
{
    int32_t n = 0;
    int32_t id = 0;
    RtObject* o = nullptr;
    for (int32_t more = rt_RealObjectGetFirst(engine, &id, &o); more == 1 && o != nullptr;
         more = rt_RealObjectGetNext(engine, &id, &o)) {
        if (o->owned == 0 && o->cls.real.gpCode == gpCode) {
            ++n;
            *last = o;
        }
    }
    return n;
}

} // namespace

// The info and position objects are made with their gp codes, so the other side receives Anna's
// info block whole (frags, points, deaths, character, arena wins) and her packed
// orientation, and its remote record takes the character the block names.
TEST_F(Session, TheInfoBlockAndThePackedOrientationCrossWithTheirData)
{
    ASSERT_TRUE(ConnectAnnaAndBert(15));
    SessionSide& anna = Side("Anna");
    SessionSide& bert = Side("Bert");
    Use(anna);
    NetPlayer* me = NetLocalPlayer();
    ASSERT_NE(me, nullptr);
    me->info.frags = 3;
    me->info.points = 250;
    me->info.deaths = 2;
    me->info.character = 2;
    me->info.arenaWins = 4;
    me->flags |= NETP_INFO_CHANGED;
    Frame(30);
    Use(bert);
    NetPlayer* seenAnna = RemoteNamed("Anna");
    ASSERT_NE(seenAnna, nullptr);
    EXPECT_EQ(seenAnna->info.frags, 3);
    EXPECT_EQ(seenAnna->info.points, 250);
    EXPECT_EQ(seenAnna->info.deaths, 2);
    EXPECT_EQ(seenAnna->info.character, 2);
    EXPECT_EQ(seenAnna->info.arenaWins, 4);
    RtObject* info = nullptr;
    RtObject* position = nullptr;
    EXPECT_EQ(ForeignRealObjects(bert.engine, 56, &info), 1);
    ASSERT_EQ(ForeignRealObjects(bert.engine, 43, &position), 1);
    // The packed orientation is sent by the playing side: the state byte carries no parked bit.
    EXPECT_EQ(position->cls.real.gpData[5] & 0x80, 0);
    EXPECT_FLOAT_EQ(position->cls.real.location[0], anna.records[0].body.header.position[0]);
}

// Team mates in a team game: with friendly fire off Anna's hit on Bert (her view of him, bound to
// his objects by the session) carries no damage and spares him; with it on the same hit hurts him,
// and an opponent is hurt either way.
TEST_F(Session, FriendlyFireOffSparesATeamMateAndOnHurtsHim)
{
    ASSERT_TRUE(ConnectAnnaAndBert(16));
    SessionSide& anna = Side("Anna");
    const uint32_t flags = g_NetGameFlags;
    const int32_t type = g_NetGameType;
    const float multiplier = g_NetDamageMultiplier;
    CharacterHandicap handicaps[NET_HANDICAP_ROWS];
    std::copy(std::begin(g_CharacterHandicaps), std::end(g_CharacterHandicaps), handicaps);
    g_NetGameType = 1;
    g_NetDamageMultiplier = 1.0f;
    for (auto& row : g_CharacterHandicaps) row.v[2].f = 1.0f;   // the shooter's damage factor
    struct Case {
        bool friendlyFire;
        int32_t bertsTeam;
        int32_t damage;
    };
    for (const Case c : {Case{false, 3, 0}, Case{true, 3, 40}, Case{false, 5, 40}}) {
        g_NetGameFlags = c.friendlyFire ? (flags | NET_FLAG_FRIENDLY_FIRE) : (flags & ~NET_FLAG_FRIENDLY_FIRE);
        Use(anna);
        NetPlayer* seenBert = RemoteNamed("Bert");
        ASSERT_NE(seenBert, nullptr);
        ASSERT_NE(seenBert->player, nullptr);
        NetLocalPlayer()->hitCount = 0;
        anna.records[0].team = 3;
        seenBert->player->team = c.bertsTeam;
        seenBert->player->invulnerable = 0.0f;
        const uint8_t* note = NetQueueHitOnRemote(NetLocalPlayer(), seenBert, 40 * 256);
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(note[4], c.damage) << "friendly fire " << c.friendlyFire << ", Bert's team " << c.bertsTeam;
        EXPECT_EQ(note[2] | (note[3] << 8), static_cast<int32_t>(seenBert->playerId));
        Frame(5);
    }
    g_NetGameFlags = flags;
    g_NetGameType = type;
    g_NetDamageMultiplier = multiplier;
    std::copy(std::begin(handicaps), std::end(handicaps), g_CharacterHandicaps);
}

// A blast in a network game hurts the local player by its attacker: nothing without one, nothing
// from a team mate's blast while friendly fire is off, and by the distance otherwise (an
// opponent's blast, a team mate's with friendly fire on, the player's own, weaker).
TEST_F(Session, ABlastHurtsTheLocalPlayerByItsAttackerAndTheFriendlyFireRule)
{
    ASSERT_TRUE(ConnectAnnaAndBert(18));
    SessionSide& bert = Side("Bert");
    const uint32_t flags = g_NetGameFlags;
    const int32_t type = g_NetGameType;
    g_NetGameType = 1;
    struct Case {
        const char* what;
        bool friendlyFire;
        int32_t annasTeam;   // Bert plays on team 3
        bool byAnna;         // else Bert's own blast
        bool attacker;       // false: a blast of no player's projectile
        int32_t healthLeft;  // points, of 100
    };
    // 100 units from the point: another's blast deals 50 + (1 - 100/1024) x 150 = 185 points, the
    // player's own 25 + (1 - 100/614.4) x 25 = 45.
    const Case cases[] = {
        {"no attacker", false, 5, true, false, 100},
        {"a team mate, friendly fire off", false, 3, true, true, 100},
        {"a team mate, friendly fire on", true, 3, true, true, 0},
        {"an opponent", false, 5, true, true, 0},
        {"his own blast", false, 3, false, true, 55},
    };
    for (const Case& c : cases) {
        g_NetGameFlags = c.friendlyFire ? (flags | NET_FLAG_FRIENDLY_FIRE) : (flags & ~NET_FLAG_FRIENDLY_FIRE);
        Use(bert);
        NetPlayer* local = NetLocalPlayer();
        NetPlayer* seenAnna = RemoteNamed("Anna");
        ASSERT_NE(seenAnna, nullptr);
        ASSERT_NE(local, nullptr);
        ASSERT_NE(local->player, nullptr);
        local->info.team = 3;
        seenAnna->info.team = static_cast<uint8_t>(c.annasTeam);
        PlayerRecord* body = local->player;
        body->invulnerable = 0.0f;
        body->health = 100 * 256;
        body->state = 2;   // standing in play
        body->body.ai.TakeDamage = PlayerOnDamage;   // as a body in play has them
        body->body.ai.Owner = body;
        const float* at = body->body.header.position;
        const float point[3] = {at[0] + 100.0f, at[1], at[2]};
        g_NetBlastAttacker = c.attacker ? (c.byAnna ? seenAnna : local) : nullptr;
        SplashDamage(&g_WorldState, point);
        g_NetBlastAttacker = nullptr;
        EXPECT_EQ(body->health / 256, c.healthLeft) << c.what;
        body->health = 100 * 256;
        body->state = 2;
        Frame(2);
    }
    g_NetGameFlags = flags;
    g_NetGameType = type;
}

// Capture the Flag: the session gives a playing player without a flag of its own its team's flag
// (blue for team 1) when it sends its state; a watcher (team 8) gets none.
TEST_F(Session, ACaptureTheFlagPlayerTakesItsTeamsFlagAsItsOwn)
{
    ASSERT_TRUE(ConnectAnnaAndBert(17));
    SessionSide& anna = Side("Anna");
    const int32_t type = g_NetGameType;
    const CtfFlagBase kept[2] = {g_CtfFlags[0], g_CtfFlags[1]};
    ObjectHeader red{};
    ObjectHeader blue{};
    g_CtfFlags[0].flag = &red;
    g_CtfFlags[1].flag = &blue;
    g_NetGameType = 4;
    Use(anna);
    NetLocalPlayer()->info.team = NET_TEAM_NONE;
    anna.records[0].ownTeamFlag = nullptr;
    Frame(2);
    EXPECT_EQ(anna.records[0].ownTeamFlag, nullptr) << "a watcher";
    Use(anna);
    NetLocalPlayer()->info.team = 1;
    Frame(2);
    EXPECT_EQ(anna.records[0].ownTeamFlag, &blue);
    EXPECT_EQ(anna.records[0].ownTeamFlagType, CTF_FLAG_BLUE);
    anna.records[0].ownTeamFlag = nullptr;
    g_NetGameType = type;
    g_CtfFlags[0] = kept[0];
    g_CtfFlags[1] = kept[1];
}

// A session test whose server cannot bind fails with the address, port and error, instead of
// going on with no server and ending the whole shard.
TEST_F(Session, AServerThatCannotBindFailsTheTestWithTheReason)
{
    constexpr int32_t TEST = 99;
    const plat::Ipv4 address = TestLoopback(SESSION_RANGE_BYTE + TEST, 1);
    plat::Socket holder(plat::SocketKind::Stream);
    ASSERT_TRUE(holder.Bind(address, 12801));
    ASSERT_TRUE(holder.Listen(1));
    std::string reason;
    try {
        StartServer(TEST);
    } catch (const std::runtime_error& e) {
        reason = e.what();
    }
    EXPECT_EQ(server_, nullptr);
    EXPECT_NE(reason.find("cannot bind " + plat::FormatIpv4(address) + ":12801: " + std::strerror(EADDRINUSE)),
              std::string::npos)
        << reason;
}
