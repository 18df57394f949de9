// gm_fuzz.cpp -- fuzz target: the readers of the Game Manager and its clients. The first byte
// chooses the reader, the rest is its input: 0 a configuration file's text, 1 a level-set file's
// names, 2 a query datagram answered into packets, 3 a permission answer, 4 a configuration
// reply, 5 the address file gspylite.cfg, 6 the listing stand-ins' texts (listing.cfg, a
// heartbeat, a list reply). Every reply packet keeps within its room and ends with its query id.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "listing/listing.h"
#include "multiplayer/gamemanager.h"
#include "multiplayer/multiplayer.h"
#include "multiplayer/netsettings.h"

namespace {

// The readers log into files of the working folder: the target's own folder, emptied for each
// input so that no input reads or grows what an earlier one wrote.
void EnterScratchFolder()
{
    static const bool entered = [] {
        FuzzCheck(chdir(FuzzOwnFolder()) == 0);
        return true;
    }();
    (void)entered;
    FuzzEmptyOwnFolder();
}

void WriteFile(const char* name, const uint8_t* data, size_t size)
{
    std::FILE* file = std::fopen(name, "wb");
    FuzzCheck(file != nullptr);
    FuzzCheck(size == 0 || std::fwrite(data, 1, size, file) == size);
    std::fclose(file);
}

void CheckPacket(void*, const char* bytes, int32_t length)
{
    FuzzCheck(length > 0 && length < GM_PACKET_SIZE);
    const std::string packet(bytes, static_cast<size_t>(length));
    const size_t trailer = packet.rfind("\\queryid\\");
    FuzzCheck(trailer != std::string::npos && trailer <= static_cast<size_t>(GM_QUERY_MAX));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    EnterScratchFolder();
    const uint8_t choice = data[0] % 7;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (choice) {
    case 0: {
        ParseGameManagerConfig("fuzz.cfg", text, 5);
        const GameManagerConfig& c = g_GameManagerConfig;
        FuzzCheck(c.MaxPlayers >= 2 && c.MaxPlayers <= 32 && c.WorldID >= 140 && c.WorldID <= 149);
        for (uint8_t level : c.rotation) {
            FuzzCheck(level < 5);
        }
        for (const GmText& t : c.killTexts) {
            FuzzCheck(!t || ObituaryFormatUsable(*t, 2));
        }
        break;
    }
    case 1: {
        WriteFile("set.lsm", data + 1, size - 1);
        std::vector<std::string> names;
        int32_t count = -1;
        if (ReadLevelSetNames("set.lsm", names, count) == 1) {
            FuzzCheck(count >= 0 && count <= 256 && static_cast<size_t>(count) == names.size());
        }
        break;
    }
    case 2:
        // From one of a few addresses, so that permission requests meet holds of others and their own.
        GameManagerAnswerQuery(text.data(), static_cast<int32_t>(text.size()), CheckPacket, nullptr,
                               0x7F000001u + size % 3);
        break;
    case 3: {
        const GmText value = QueryGetValue(text, "rtlink");
        FuzzCheck(!value || value->find('\\') == std::string::npos);
        break;
    }
    case 4: {
        uint32_t required = 0;
        ApplyConfigurationReply(text, &required);
        FuzzCheck((required & ~NET_REQUIRED_KEYS_ALL) == 0);
        FuzzCheck(g_NetGame.levelCount >= 0 && g_NetGame.levelCount <= NET_LEVELS_MAX);
        FuzzCheck(g_NetGame.levelSetPath.find("../") == std::string::npos);
        for (const std::string& t : g_ObituaryTexts) {
            FuzzCheck(ObituaryFormatUsable(t, 2));
        }
        break;
    }
    case 5: {
        WriteFile("gspylite.cfg", data + 1, size - 1);
        std::string host;
        int32_t port = 0;
        if (ReadConnectAddress("gspylite.cfg", &host, &port)) {
            FuzzCheck(port > 0 && port <= 65535);
        }
        break;
    }
    default: {
        const ListingConfig config = ParseListingConfig(text);
        FuzzCheck(!config.lan.empty() && config.lan.size() <= static_cast<size_t>(LISTING_GAMES_MAX));
        std::string name;
        const int32_t port = ParseHeartbeat(text, &name);
        FuzzCheck(port >= 0 && port <= 65535);
        std::vector<ListingAddress> games;
        ParseListReply(text, &games);
        FuzzCheck(games.size() <= static_cast<size_t>(LISTING_GAMES_MAX));
        break;
    }
    }
    return 0;
}
