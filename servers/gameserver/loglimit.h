// loglimit.h -- the bound on the game server's log lines that a peer's bytes can cause: lines of
// one kind from one address, and of one kind from all addresses together, beyond their share of a
// period are left out and counted; a count line says how many once the period is over. The table
// of kinds and addresses is bounded too, so forged sources cannot grow it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sockets/sockets.h"

inline constexpr uint32_t GS_LOG_PERIOD_MS = 10000;
inline constexpr int32_t GS_LOG_PER_ADDRESS = 40;     // lines of a kind from one address per period
inline constexpr int32_t GS_LOG_PER_KIND = 80;        // lines of a kind from all addresses per period
inline constexpr int32_t GS_LOG_KINDS_MAX = 128;      // kinds told apart; the rest share one
inline constexpr int32_t GS_LOG_SOURCES_MAX = 256;    // kind and address pairs told apart

class GsLogLimiter {
public:
    // True when a line of the kind from the address may be written now. Count lines of periods
    // that ended (for this kind and address, or for the kind as a whole) are added to lines first.
    bool Allow(uint32_t now, std::string_view kind, plat::Ipv4 address, std::vector<std::string>* lines);
    // The count lines of every period that ended with lines left out (a flood that stopped).
    void Sweep(uint32_t now, std::vector<std::string>* lines);

private:
    struct Count {
        uint32_t since = 0;
        int32_t count = 0;
        int32_t left = 0;
    };
    struct Kind {
        std::string text;
        Count all;
    };
    struct Source {
        int32_t kind = -1;
        plat::Ipv4 address = 0;
        Count count;
    };
    int32_t KindOf(std::string_view kind);
    void Close(uint32_t now, Count& count, const std::string& kind, const char* from, std::vector<std::string>* lines);

    std::vector<Kind> kinds_;
    std::vector<Source> sources_;
};

// The kind of a line: its text with every number (decimal or 0x hex) as '#', so that lines told
// apart only by their numbers count as one kind.
std::string GsLineKind(std::string_view line);
