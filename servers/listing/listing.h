// listing.h -- the game-listing stand-ins' shared texts: the master server's heartbeat and list
// items, the listing client's configuration file, and the address texts they carry.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sockets/sockets.h"

inline constexpr int32_t LISTING_MASTER_PORT = 27900;
inline constexpr int32_t LISTING_LAN_PORT = 12888;
inline constexpr int32_t LISTING_DATAGRAM_MAX = 1400;
inline constexpr int32_t LISTING_GAMES_MAX = 256;

struct ListingAddress {
    plat::Ipv4 address = 0;
    uint16_t port = 0;
};

// "a.b.c.d:port" (dotted address, port 1..65535); false for anything else.
bool ParseListingAddress(const std::string& text, ListingAddress* out);
std::string FormatListingAddress(const ListingAddress& a);

// The listing client's ./listing.cfg: "master host:port" (the last one counts) and any number of
// "lan host:port" lines; '#' starts a comment. Loopback defaults where a line is missing.
struct ListingConfig {
    ListingAddress master{plat::IPV4_LOOPBACK, LISTING_MASTER_PORT};
    std::vector<ListingAddress> lan;
    std::vector<std::string> problems;   // lines that could not be read
};
ListingConfig ParseListingConfig(const std::string& text);

// A heartbeat "\heartbeat\PORT\gamename\NAME": the query port, or 0 when the datagram is not one.
int32_t ParseHeartbeat(const std::string& datagram, std::string* gameName);
// The games of a master's list reply ("\ip\a.b.c.d:port" items); true when it held "\final\".
bool ParseListReply(const std::string& datagram, std::vector<ListingAddress>* games);
