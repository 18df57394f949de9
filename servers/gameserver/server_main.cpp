// server_main.cpp -- ulmar2-server: the game server on its own, with optional impairment of its
// datagram paths for trying clients under loss, delay, reordering, duplication and corruption.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <strings.h>
#include <string>

#include "base/settingsfile.h"
#include "gameserver/gameserver.h"
#include "multiplayer/gamemanager.h"
#include "multiplayer/multiplayer.h"
#include "platform/kernel/kernel.h"

// Runs the game server as its own process. Options fill a GameServerSetup. With --config, the Game
// Manager starts in Dedicated mode, and its configuration supplies the port, world and player
// limit wherever no option gave them. The log goes to standard output or to a size-bounded file.
// The main loop pumps the server until a signal or the time limit. The Game Manager reads player
// snapshots on its own thread through SnapshotSource, whose lock the loop holds while pumping. At
// shutdown the Game Manager is stopped and the snapshot pointer cleared before the server is
// destroyed. The assertion keeps the two per-game player counts equal at compile time.
static_assert(GM_GAME_PLAYERS == GS_GAME_PLAYERS, "the Game Manager and the server hold the same game");

namespace {

// Printed to standard output for --help, and to standard error after a bad option through Usage.
const char USAGE[] =
    "usage: ulmar2-server [--bind ADDR] [--port P] [--udp-port U] [--max-players N] [--world W]\n"
    "                     [--loss PCT] [--delay MS] [--jitter MS] [--reorder PCT] [--dup PCT]\n"
    "                     [--corrupt PCT] [--seed N] [--log FILE [--log-max BYTES]]\n"
    "                     [--quit-after S] [--config FILE [--lan]]\n"
    "\n"
    "The game server: clients connect by TCP to port P + 1 and send updates to UDP port U.\n"
    "  --bind ADDR        the address to listen on (default: ULMAR2_BIND_ADDRESS, else all)\n"
    "  --port P           default 12800 (TCP 12801)\n"
    "  --udp-port U       default P\n"
    "  --max-players N    1..32 (default 17: a game program hears 16 others)\n"
    "  --world W          accept only world W (default: any of 140..149)\n"
    "  --loss PCT         datagrams lost, each way (default 0)\n"
    "  --delay MS         datagrams delayed, each way (default 0)\n"
    "  --jitter MS        up to MS more delay per datagram (default 0)\n"
    "  --reorder PCT      datagrams held back so later ones pass them (default 0)\n"
    "  --dup PCT          datagrams sent twice (default 0)\n"
    "  --corrupt PCT      datagrams cut short or with a byte flipped (default 0)\n"
    "  --seed N           seed of the impairment (default 1)\n"
    "  --log FILE         write the log to FILE (default: standard output)\n"
    "  --log-max BYTES    FILE grows to at most BYTES, then is kept as FILE.1 and a new FILE begins\n"
    "                     (default 16777216, at least 4096)\n"
    "  --quit-after S     stop after S seconds (default: run until SIGINT or SIGTERM)\n"
    "  --config FILE      run the Game Manager in Dedicated mode with the host configuration FILE\n"
    "                     (its ServerPort and WorldID are the defaults of --port and --world)\n"
    "  --lan              a LAN game: the Game Manager sends no heartbeats\n"
    "Ends with 0 on SIGINT, SIGTERM or the time limit; 2 for a bad option; 1 when a port cannot be bound.\n";

// Longest sleep of an idle server between looks at the stop flag and the time limit.
constexpr uint64_t IDLE_WAIT_MS = 1000;

// Written only by the signal handler and polled by the main loop; volatile sig_atomic_t is the
// type a handler may set.
volatile std::sig_atomic_t g_Stop = 0;

void OnSignal(int)
{
    g_Stop = 1;
}

// A log file grows to at most LOG_FILE_MAX bytes; then it is kept as FILE.1 (replacing the one
// kept before) and the log goes on in a new FILE, so a long run holds at most twice that.
constexpr long LOG_FILE_MAX = 16L << 20;
// The smallest --log-max that is accepted.
constexpr long LOG_FILE_LEAST = 4096;

// The log context passed to LogLine. bytes tracks the file's size for turnover and starts at the
// position ftell reports after the append open.
struct LogFile {
    std::FILE* out = stdout;
    std::string path;          // empty: the standard output, never turned over
    long bytes = 0;
    long most = LOG_FILE_MAX;
};

// A file turns over when this line would take it past most. For example, with most 4096, bytes
// 4000 and a 120-byte line, a notice goes into the old file, the file is renamed to FILE.1, and a
// new FILE begins with bytes set to its first line's length. The notice itself is not counted.
void LogLine(void* context, const char* line)
{
    LogFile* log = static_cast<LogFile*>(context);
    const long size = static_cast<long>(std::strlen(line));
    if (!log->path.empty() && log->out != nullptr && log->bytes + size > log->most) {
        const std::string kept = log->path + ".1";
        std::fprintf(log->out, "log size limit of %ld bytes reached: kept as %s, the log goes on in a new %s\n",
                     log->most, kept.c_str(), log->path.c_str());
        std::fclose(log->out);
        std::rename(log->path.c_str(), kept.c_str());
        log->out = std::fopen(log->path.c_str(), "w");
        log->bytes = 0;
        if (log->out != nullptr) {
            log->bytes = std::fprintf(log->out, "log goes on from %s\n", kept.c_str());
        }
    }
    // When the new file could not be opened, out stays null and every later line is dropped.
    if (log->out == nullptr) {
        return;
    }
    std::fputs(line, log->out);
    std::fflush(log->out);
    log->bytes += size;
}

// True only when the whole text is a decimal number in low..high. Trailing text such as "12x" and
// empty text are refused, and out is unchanged on failure. strtol skips leading whitespace and
// takes a sign, so "-5" is refused only by the range check.
bool Number(const char* text, long low, long high, long* out)
{
    if (text == nullptr || *text == '\0') {
        return false;
    }
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (*end != '\0' || value < low || value > high) {
        return false;
    }
    *out = value;
    return true;
}

// The Game Manager reads the players from the server's objects on its own thread; the main loop
// holds the lock while it pumps the server.
struct SnapshotSource {
    // Null before the loop's first pass and after shutdown, so a snapshot then gives 0 entries.
    GameServer* server = nullptr;
    std::mutex lock;
};

// Runs on the Game Manager's thread. Taking the lock waits out any GameServerRun in progress, so
// the server's objects are not read mid-pump.
int32_t ReadServerSnapshot(void* context, RtSnapshotEntry* out, int32_t room)
{
    SnapshotSource* source = static_cast<SnapshotSource*>(context);
    std::lock_guard<std::mutex> hold(source->lock);
    return source->server != nullptr ? GameServerSnapshot(source->server, out, room) : 0;
}

// The level set's names, so that the Game Manager can check its Levels key and name the level.
void ReadConfiguredLevelSet(const char* config)
{
    // A missing key gives the default name. ".lsm" is added unless the name already ends with it
    // in any case: "Foo" becomes "data/Foo.lsm", while "Foo.LSM" is kept. A failed read is only
    // reported, and startup goes on.
    std::string name = ReadSettingStringIn(config, "Config", "LevelSet", "Ombrivale");
    if (name.size() < 4 || strcasecmp(name.c_str() + name.size() - 4, ".lsm") != 0) {
        name += ".lsm";
    }
    const std::string path = "data/" + name;
    if (ReadLevelSetNames(path.c_str(), g_NetLevelNames, g_NetLevelNameCount) == 0) {
        std::fprintf(stderr, "ulmar2-server: cannot read the level set %s\n", path.c_str());
    }
}

// Exit status 2 marks a bad option.
int Usage(const char* why)
{
    std::fprintf(stderr, "ulmar2-server: %s\n%s", why, USAGE);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    GameServerSetup setup;
    setup.worldFirst = GS_WORLD_FIRST;
    setup.worldLast = GS_WORLD_LAST;
    const char* logPath = nullptr;
    long logMost = LOG_FILE_MAX;
    long quitAfter = 0;
    bool udpGiven = false;
    bool portGiven = false;
    bool worldGiven = false;
    bool playersGiven = false;
    const char* configPath = nullptr;
    bool lan = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            std::fputs(USAGE, stdout);
            return 0;
        }
        // The option's value is the next argument, or null at the end. number() steps past it only
        // when it parses and is in range.
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        long n = 0;
        auto number = [&](long low, long high) {
            if (!Number(value, low, high, &n)) {
                return false;
            }
            ++i;
            return true;
        };
        if (option == "--bind") {
            if (value == nullptr || !plat::ParseIpv4(value, &setup.address)) {
                return Usage("--bind needs a dotted IPv4 address");
            }
            setup.bindAll = setup.address == 0;
            ++i;
        } else if (option == "--port") {
            // TCP listens on the next port: both must be ports.
            if (!number(1, 65534)) {
                return Usage("--port needs 1..65534");
            }
            setup.port = static_cast<int32_t>(n);
            portGiven = true;
        } else if (option == "--udp-port") {
            if (!number(1, 65535)) {
                return Usage("--udp-port needs 1..65535");
            }
            setup.udpPort = static_cast<int32_t>(n);
            udpGiven = true;
        } else if (option == "--max-players") {
            if (!number(1, GS_MAX_PLAYERS)) {
                return Usage("--max-players needs 1..32");
            }
            setup.maxPlayers = static_cast<int32_t>(n);
            playersGiven = true;
        } else if (option == "--world") {
            if (!number(0, 65535)) {
                return Usage("--world needs 0..65535");
            }
            // A world option narrows the accepted range to that one world.
            setup.worldFirst = setup.worldLast = static_cast<int32_t>(n);
            worldGiven = true;
        } else if (option == "--loss" || option == "--reorder" || option == "--dup" || option == "--corrupt") {
            if (!number(0, 100)) {
                return Usage((option + " needs a percentage 0..100").c_str());
            }
            // Picks by reference which impairment field this percentage sets.
            int32_t& field = option == "--loss"      ? setup.impairment.lossPct
                             : option == "--reorder" ? setup.impairment.reorderPct
                             : option == "--dup"     ? setup.impairment.dupPct
                                                     : setup.impairment.corruptPct;
            field = static_cast<int32_t>(n);
        } else if (option == "--delay" || option == "--jitter") {
            if (!number(0, 10000)) {
                return Usage((option + " needs 0..10000 ms").c_str());
            }
            (option == "--delay" ? setup.impairment.delayMs : setup.impairment.jitterMs) = static_cast<int32_t>(n);
        } else if (option == "--seed") {
            // Zero is accepted as a seed.
            if (!number(0, 0x7FFFFFFF)) {
                return Usage("--seed needs a number");
            }
            setup.impairment.seed = static_cast<uint32_t>(n);
        } else if (option == "--config") {
            if (value == nullptr) {
                return Usage("--config needs a file");
            }
            configPath = value;
            ++i;
        } else if (option == "--lan") {
            lan = true;
        } else if (option == "--log") {
            if (value == nullptr) {
                return Usage("--log needs a file");
            }
            logPath = value;
            ++i;
        } else if (option == "--log-max") {
            if (!number(LOG_FILE_LEAST, 0x7FFFFFFF)) {
                return Usage("--log-max needs 4096..2147483647 bytes");
            }
            logMost = n;
        } else if (option == "--quit-after") {
            // At most a year of seconds.
            if (!number(1, 86400 * 365)) {
                return Usage("--quit-after needs seconds");
            }
            quitAfter = n;
        } else {
            return Usage(("unknown option " + option).c_str());
        }
    }
    SnapshotSource source;
    // Runs after every option is read, so explicit options win whatever their order on the command
    // line; the *Given flags record which ones were given.
    if (configPath != nullptr) {
        ReadConfiguredLevelSet(configPath);
        GameManagerSetSnapshotSource(ReadServerSnapshot, &source);
        if (GameManagerStartDedicated(configPath, lan ? 1 : 0) == 0) {
            std::fprintf(stderr, "ulmar2-server: the Game Manager did not start (see its log)\n");
            return 1;
        }
        if (!portGiven) {
            // The Game Manager's configuration is read only after it has started, so its values
            // are filled in by then.
            setup.port = g_GameManagerConfig.ServerPort;
        }
        if (!worldGiven) {
            setup.worldFirst = setup.worldLast = g_GameManagerConfig.WorldID;
        }
        if (!playersGiven) {
            // The configured game's limit holds for joins by the server's port as for the Game
            // Manager's requests.
            // (The Game Manager has already said and lowered a MaxPlayers past what a game holds.)
            setup.maxPlayers = std::clamp<int32_t>(g_GameManagerConfig.MaxPlayers, 1, GS_GAME_PLAYERS);
        }
    }
    // Comes after the configuration block, so the UDP port follows a port taken from the
    // configuration file too.
    if (!udpGiven) {
        setup.udpPort = setup.port;
    }
    if (configPath != nullptr) {
        // The last place a permission request took is held for its requester at the server's port too.
        setup.joinGate = GameManagerAdmitJoin;
    }
    LogFile logFile;
    if (logPath != nullptr) {
        // Opened for append, so an existing log is kept and the new lines continue it.
        logFile.out = std::fopen(logPath, "a");
        if (logFile.out == nullptr) {
            std::fprintf(stderr, "ulmar2-server: cannot open %s: %s\n", logPath, std::strerror(errno));
            return 1;
        }
        logFile.path = logPath;
        logFile.most = logMost;
        logFile.bytes = std::ftell(logFile.out);
    }
    // A reference, not a copy, so the exit path closes whatever stream LogLine holds after any
    // turnover, or skips a null one.
    std::FILE*& log = logFile.out;
    setup.log = LogLine;
    setup.logContext = &logFile;
    std::string error;
    GameServer* server = GameServerCreate(setup, &error);
    if (server == nullptr) {
        // The Game Manager may already be running from --config and is stopped before returning.
        GameManagerStop();
        std::fprintf(stderr, "%s\n", error.c_str());
        if (log != stdout && log != nullptr) {
            std::fprintf(log, "%s\n", error.c_str());
            std::fclose(log);
        }
        return 1;
    }
    // Handlers are set only once the server exists; an earlier signal takes the default action.
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    const uint64_t start = plat::TickMs();
    while (g_Stop == 0) {
        const uint64_t ran = plat::TickMs() - start;
        if (quitAfter > 0 && ran >= static_cast<uint64_t>(quitAfter) * 1000) {
            break;
        }
        int32_t handled = 0;
        {
            // The pointer is set under the lock on every pass; the first pass is what makes
            // snapshots available to the Game Manager.
            std::lock_guard<std::mutex> hold(source.lock);
            source.server = server;
            handled = GameServerRun(server);
        }
        if (handled == 0) {
            // Asleep until a socket or a timer wants the server (a signal ends the wait early).
            uint64_t most = IDLE_WAIT_MS;
            if (quitAfter > 0) {
                // ran is below the limit here because of the check above, so the subtraction
                // cannot wrap: with --quit-after 5 and ran 4600, the wait is at most 400 ms.
                most = std::min<uint64_t>(most, static_cast<uint64_t>(quitAfter) * 1000 - ran);
            }
            // A failed wait falls back to a 1 ms sleep, so the loop does not spin at full speed.
            if (GameServerWait(server, static_cast<uint32_t>(most)) < 0) {
                plat::Sleep(1);
            }
        }
    }
    // The Game Manager stops first, and then the snapshot pointer is cleared under the lock, so
    // its thread cannot reach the server once GameServerDestroy runs.
    GameManagerStop();
    {
        std::lock_guard<std::mutex> hold(source.lock);
        source.server = nullptr;
    }
    GameServerDestroy(server);
    if (log != stdout && log != nullptr) {
        std::fclose(log);
    }
    return 0;
}
