// gamemanager.cpp -- the Game Manager's start and stop, its log, its clock, the game key and the
// heartbeat thread that announces the game to the game-listing master server.
#include "multiplayer/gamemanager.h"

#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <thread>
#include <unistd.h>

#include "base/settingsfile.h"
#include "multiplayer/gm_internal.h"
#include "multiplayer/multiplayer.h"
#include "platform/kernel/kernel.h"

namespace gm {

// Start sets it back to 0, and GameManagerStop sets it to 1. Once it is nonzero, the heartbeat
// loop and every clock wait end.
std::atomic<int32_t> g_Stopping{0};
// While nonzero, the heartbeat loop uses its slow interval and stops counting silent beats. Start
// clears it, and the heartbeat thread sets it itself after warning.
std::atomic<int32_t> g_Queried{0};
std::string g_ModeName = "Dedicated";
int32_t g_Lan = 0;
std::string g_GameKey;

} // namespace gm

namespace {

// Nineteen silent beats 10 seconds apart come to about 190 seconds, the three minutes the warning
// text reports.
constexpr int32_t SILENT_BEATS_BEFORE_WARNING = 19;
constexpr int64_t BEAT_QUICK_SECONDS = 10;
constexpr int64_t BEAT_SLOW_SECONDS = 300;
constexpr const char* MASTER_DEFAULT = "127.0.0.1";
constexpr int32_t MASTER_PORT_DEFAULT = 27900;

// The built-in game key, kept scrambled (each byte xor 0x5A) so it is not a plain text of the
// program; a [Network] "GameKey" setting takes its place.
constexpr uint8_t SCRAMBLED_KEY[6] = {'u' ^ 0x5A, '2' ^ 0x5A, 'G' ^ 0x5A, 'm' ^ 0x5A, 'K' ^ 0x5A, '7' ^ 0x5A};

// ---- Log ----
std::mutex s_LogLock;
// Opened lazily by the first log line whose mask has bit 1. Standard error stands in when the file
// cannot be opened.
std::FILE* s_Log = nullptr;
// Keeps a failed open from being retried on every line until GameManagerStop clears it.
bool s_LogOpened = false;
std::string s_ConfigName = "integrated.cfg";

// Replaces the name from its first ".cfg" on with ".log". "server.cfg" gives "server.log",
// "a.cfg.old" gives "a.log" and "game" gives "game.log".
std::string LogNameFor(const std::string& config)
{
    const size_t at = config.find(".cfg");
    return at == std::string::npos ? config + ".log" : config.substr(0, at) + ".log";
}

// ---- Clock ----
std::mutex s_ClockLock;
std::condition_variable s_ClockMoved;
// While set, the clock reads s_SteppedNow instead of the host clock and moves only through
// GmClockAdvance.
bool s_Stepped = false;
int64_t s_SteppedNow = 0;
// Never reset, so a caller compares two readings to see that a new wait has begun.
int32_t s_WaitStarts = 0;

// ---- Running state ----
std::thread s_Heartbeat;
std::thread s_Query;
plat::Socket s_QuerySocket;
// The port the socket actually got, so a HostPort of 0 still yields the free port the system
// chose.
uint16_t s_QueryPort = 0;
// Zero means the platform's default bind address. Only Start reads it, so a change takes effect on
// the next start.
plat::Ipv4 s_BindAddress = 0;
plat::Ipv4 s_Master = 0;
uint16_t s_MasterPort = MASTER_PORT_DEFAULT;
std::atomic<int32_t> s_Beats{0};
bool s_Running = false;

// Each beat uses a fresh datagram socket on an ephemeral port of the query address, closed when
// the function returns.
void SendHeartbeat()
{
    plat::Socket socket(plat::SocketKind::Datagram);
    // From the address the queries are answered on, which the master server then asks.
    const plat::Ipv4 from = s_BindAddress != 0 ? s_BindAddress : plat::DefaultBindAddress();
    if (!socket.Valid() || !socket.Bind(from, 0)) {
        GameManagerLog(5, "*** ERROR: socket() failed (%d).\n", plat::SocketLastError());
        return;
    }
    char text[64];
    const int n = std::snprintf(text, sizeof text, "\\heartbeat\\%d\\gamename\\%s", g_GameManagerConfig.HostPort,
                                gm::GAME_NAME);
    if (socket.SendTo(text, n, s_Master, s_MasterPort) < 0) {
        GameManagerLog(5, "*** ERROR: sendto() failed (%d).\n", plat::SocketLastError());
    }
    // Counts beats whose sendto failed as well. Only a socket that could not be made or bound
    // returns before counting.
    s_Beats.fetch_add(1);
}

// The first beat goes out at once. Beats then follow 10 seconds apart until a query has been seen,
// and 300 seconds apart after that.
void HeartbeatThread()
{
    int32_t silent = 0;
    while (gm::g_Stopping.load() == 0) {
        SendHeartbeat();
        int64_t wait = BEAT_QUICK_SECONDS;
        if (gm::g_Queried.load() != 0) {
            silent = 0;
            wait = BEAT_SLOW_SECONDS;
        } else {
            ++silent;
        }
        // False means GameManagerStop was called, so the thread ends without another beat.
        if (!GmWaitSeconds(wait)) {
            return;
        }
        // Checked after the wait, so the nineteenth unanswered beat's 10 seconds pass before the
        // warning appears.
        if (gm::g_Queried.load() == 0 && silent >= SILENT_BEATS_BEFORE_WARNING) {
            GameManagerLog(5, "*** WARNING: haven't heard from the GameSpy master server\n");
            GameManagerLog(5, "*** WARNING: after %d minutes of sending heartbeats.\n", 3);
            GameManagerLog(5, "*** The GameSpy master server may be down, or \n");
            GameManagerLog(5, "*** the connection to the internet may be broken.\n");
            GameManagerLog(5, "*** Heartbeats will continue to be sent every 5 minutes.\n");
            GameManagerLog(5, "*** To disable heartbeat sends, use the -lan command line\n");
            GameManagerLog(5, "*** parameter or the NotifyGameSpy configuration key.\n");
            // Marking it queried moves the loop to the 300-second interval named in the warning.
            // It also keeps the warning from repeating while the flag stays set.
            gm::g_Queried.store(1);
        }
    }
}

// The address clients reach this machine at: the bound address, else the first outward
// interface, else loopback (a host name often resolves to a loopback alias only).
std::string LocalAddressText()
{
    plat::Ipv4 address = s_BindAddress != 0 ? s_BindAddress : plat::DefaultBindAddress();
    // IPV4_ANY is no address a client can reach, so an interface address, or else loopback, takes
    // its place.
    if (address == plat::IPV4_ANY && !plat::FirstInterfaceIpv4(&address)) {
        address = plat::IPV4_LOOPBACK;
    }
    return plat::FormatIpv4(address);
}

// Each failure after the opening stop calls GameManagerStop again, so a failed start leaves no
// thread, socket or log behind.
int32_t Start(const char* configFileName, int32_t lan, const char* mode)
{
    // A new start writes a new log.
    GameManagerStop();
    // Set before the first log line, because that line opens the log under this name.
    s_ConfigName = configFileName != nullptr ? configFileName : "integrated.cfg";
    GameManagerLog(3, "Ulmar2 Game Manager version %s.\n\n", gm::MANAGER_VERSION);
    gm::g_GameKey = GameManagerGameKey();
    gm::g_ModeName = mode;
    gm::g_Lan = lan;
    gm::g_Stopping.store(0);
    gm::g_Queried.store(0);
    s_Beats.store(0);
    gm::ResetQueryState();
    GameManagerLog(3, "Starting Game Manager in %s mode.\n", mode);
    GameManagerLog(3, "Game Manager was asked to start on %s.\n\n", lan != 0 ? "a lan" : "the internet");
    if (ReadGameManagerConfig(s_ConfigName.c_str(), g_NetLevelNameCount) == 0) {
        GameManagerStop();
        return 0;
    }
    GameManagerConfig& c = g_GameManagerConfig;
    char hostName[129] = {};
    // The buffer is zeroed and gethostname gets one byte less than its size, so the name always
    // ends in a NUL.
    if (gethostname(hostName, sizeof hostName - 1) != 0) {
        std::snprintf(hostName, sizeof hostName, "localhost");
    }
    // A configured ServerIP names the address, else the local one, which also becomes HostName
    // when the file gives none.
    const std::string address = c.ServerIP ? *c.ServerIP : LocalAddressText();
    if (!c.HostName) {
        c.HostName = address;
    }
    // The query socket first: without it the Game Manager cannot serve anyone.
    s_QuerySocket = plat::Socket(plat::SocketKind::Datagram);
    if (!s_QuerySocket.Valid()) {
        GameManagerLog(5, "*** ERROR: socket() failed.\n");
    }
    const plat::Ipv4 bindAt = s_BindAddress != 0 ? s_BindAddress : plat::DefaultBindAddress();
    if (!s_QuerySocket.Valid() || !s_QuerySocket.Bind(bindAt, static_cast<uint16_t>(c.HostPort))) {
        GameManagerLog(5, "*** ERROR: bind() failed (%d).\n", plat::SocketLastError());
        GameManagerLog(5, "*** Make sure there is not another game manager running on the same port (%d).", c.HostPort);
        GameManagerStop();
        return 0;
    }
    plat::Ipv4 bound = 0;
    s_QuerySocket.LocalName(&bound, &s_QueryPort);
    // Heartbeats need NotifyGameSpy and internet mode. A master name that does not resolve leaves
    // queries answered but the game unannounced.
    if (c.NotifyGameSpy && lan == 0) {
        const std::string master = ReadSettingStringIn(nullptr, "Network", "MasterServer", MASTER_DEFAULT);
        s_MasterPort = static_cast<uint16_t>(ReadSettingIntIn(nullptr, "Network", "MasterPort", MASTER_PORT_DEFAULT));
        if (!plat::ResolveIpv4(master.c_str(), &s_Master)) {
            GameManagerLog(5, "*** WARNING: gethostbyname(%s) failed.\n", master.c_str());
            GameManagerLog(5, "*** Cannot send heartbeats to GameSpy.\n");
        } else {
            GameManagerLog(3, "Sending heartbeats to -------> %s:%d (%s)\n", plat::FormatIpv4(s_Master).c_str(),
                           s_MasterPort, master.c_str());
            s_Heartbeat = std::thread(HeartbeatThread);
        }
    }
    GameManagerLog(3, "Accepting queries @ ---------> %s:%d (%s)\n", address.c_str(), s_QueryPort, hostName);
    // The lambda refers to the global socket, which stays open until GameManagerStop has joined
    // this thread.
    s_Query = std::thread([] { gm::QueryLoop(s_QuerySocket); });
    s_Running = true;
    GameManagerLog(3, "Startup successful.  Game: \"%s\".  Mode: \"%s\".  \n", c.HostName->c_str(), c.GameType.c_str());
    return 1;
}

} // namespace

// ---- Log ----------------------------------------------------------------------------------------

void GameManagerLog(int32_t mask, const char* format, ...)
{
    // Lines longer than 2047 characters are cut. Formatting happens before the lock is taken.
    char text[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::lock_guard<std::mutex> hold(s_LogLock);
    // The bits are independent: mask 3 writes to the file and standard output, 5 to the file and
    // standard error.
    if ((mask & 1) != 0) {
        if (!s_LogOpened) {
            s_LogOpened = true;
            const std::string name = LogNameFor(s_ConfigName);
            s_Log = std::fopen(plat::ResolvePath(name).c_str(), "w");
            if (s_Log == nullptr) {
                s_Log = stderr;
            }
            const std::time_t now = std::time(nullptr);
            char when[32] = {};
            std::tm local{};
            localtime_r(&now, &local);
            std::strftime(when, sizeof when, "%a %b %d %H:%M:%S %Y", &local);
            std::fprintf(s_Log, "Ulmar2 Game Manager Logfile - %s\n", when);
        }
        std::fputs(text, s_Log);
        std::fflush(s_Log);
    }
    if ((mask & 2) != 0) {
        std::fputs(text, stdout);
        std::fflush(stdout);
    }
    if ((mask & 4) != 0) {
        std::fputs(text, stderr);
    }
}

// ---- Clock --------------------------------------------------------------------------------------

int64_t GmNowSeconds()
{
    std::lock_guard<std::mutex> hold(s_ClockLock);
    return s_Stepped ? s_SteppedNow : static_cast<int64_t>(std::time(nullptr));
}

// The deadline is fixed on entry. Waiting 10 seconds at stepped time 1000 returns once
// GmClockAdvance brings the clock to 1010 or beyond.
bool GmWaitSeconds(int64_t seconds)
{
    std::unique_lock<std::mutex> hold(s_ClockLock);
    const auto now = [] { return s_Stepped ? s_SteppedNow : static_cast<int64_t>(std::time(nullptr)); };
    const int64_t until = now() + seconds;
    ++s_WaitStarts;
    s_ClockMoved.notify_all();
    while (gm::g_Stopping.load() == 0 && now() < until) {
        // The stepped clock moves only together with a notify, so the wait can be unbounded. The
        // host clock changes silently, so this polls every 200 ms.
        if (s_Stepped) {
            s_ClockMoved.wait(hold);
        } else {
            s_ClockMoved.wait_for(hold, std::chrono::milliseconds(200));
        }
    }
    return gm::g_Stopping.load() == 0;
}

void GmClockUseStepped(int64_t startSeconds)
{
    std::lock_guard<std::mutex> hold(s_ClockLock);
    s_Stepped = true;
    s_SteppedNow = startSeconds;
    s_ClockMoved.notify_all();
}

// Wakes every waiter so each compares its fixed deadline with the new time.
void GmClockAdvance(int64_t seconds)
{
    std::lock_guard<std::mutex> hold(s_ClockLock);
    s_SteppedNow += seconds;
    s_ClockMoved.notify_all();
}

void GmClockUseHost()
{
    std::lock_guard<std::mutex> hold(s_ClockLock);
    s_Stepped = false;
    s_ClockMoved.notify_all();
}

int32_t GmClockWaitStarts()
{
    std::lock_guard<std::mutex> hold(s_ClockLock);
    return s_WaitStarts;
}

// ---- Start and stop -----------------------------------------------------------------------------

std::string GameManagerGameKey()
{
    // A non-empty GameKey setting wins. An empty one counts as unset.
    const std::string set = ReadSettingStringIn(nullptr, "Network", "GameKey", "");
    if (!set.empty()) {
        return set;
    }
    // Otherwise the six built-in bytes are undone with the same xor they were stored with.
    std::string key(6, '\0');
    for (size_t i = 0; i < key.size(); ++i) {
        key[i] = static_cast<char>(SCRAMBLED_KEY[i] ^ 0x5A);
    }
    return key;
}

// The two entry points differ only in the mode name that is logged and stored.
int32_t GameManagerStart(const char* configFileName, int32_t lan)
{
    return Start(configFileName, lan, "Integrated");
}

int32_t GameManagerStartDedicated(const char* configFileName, int32_t lan)
{
    return Start(configFileName, lan, "Dedicated");
}

void GameManagerStop()
{
    // The flag is set before notifying under the clock lock, so no waiter can check the flag and
    // then sleep through the wake.
    gm::g_Stopping.store(1);
    {
        std::lock_guard<std::mutex> hold(s_ClockLock);
        s_ClockMoved.notify_all();
    }
    // The heartbeat thread returns as soon as its clock wait sees the stop, so this join never
    // sits out a 300-second interval.
    if (s_Heartbeat.joinable()) {
        s_Heartbeat.join();
    }
    if (s_Query.joinable()) {
        s_Query.join();
    }
    s_QuerySocket.Close();
    s_QueryPort = 0;
    s_Running = false;
    // The log is closed and forgotten, so the next start truncates and reopens a file named after
    // its own configuration.
    std::lock_guard<std::mutex> hold(s_LogLock);
    if (s_Log != nullptr && s_Log != stderr) {
        std::fclose(s_Log);
    }
    s_Log = nullptr;
    s_LogOpened = false;
    s_ConfigName = "integrated.cfg";
}

bool GameManagerRunning() { return s_Running; }

void GameManagerSetBindAddress(plat::Ipv4 address) { s_BindAddress = address; }

uint16_t GameManagerQueryPort() { return s_QueryPort; }

int32_t GameManagerHeartbeats() { return s_Beats.load(); }
