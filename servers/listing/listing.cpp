// listing.cpp -- the texts the game-listing master server and its client exchange and read.
#include "listing/listing.h"

#include <cstdlib>
#include <cstring>

#include <optional>

bool ParseListingAddress(const std::string& text, ListingAddress* out)
{
    const size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0) {
        return false;
    }
    const std::string host = text.substr(0, colon);
    const std::string port = text.substr(colon + 1);
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    const long value = std::strtol(port.c_str(), nullptr, 10);
    plat::Ipv4 address = 0;
    if (value < 1 || value > 65535 || !plat::ParseIpv4(host.c_str(), &address)) {
        return false;
    }
    out->address = address;
    out->port = static_cast<uint16_t>(value);
    return true;
}

std::string FormatListingAddress(const ListingAddress& a)
{
    return plat::FormatIpv4(a.address) + ":" + std::to_string(a.port);
}

ListingConfig ParseListingConfig(const std::string& text)
{
    ListingConfig c;
    bool lanGiven = false;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(at, end - at);
        at = end + 1;
        const size_t hash = line.find('#');
        if (hash != std::string::npos) {
            line.resize(hash);
        }
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
            line.pop_back();
        }
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos) {
            continue;
        }
        const size_t gap = line.find_first_of(" \t", start);
        const std::string word = line.substr(start, gap == std::string::npos ? std::string::npos : gap - start);
        const size_t valueAt = gap == std::string::npos ? std::string::npos : line.find_first_not_of(" \t", gap);
        ListingAddress a;
        if (valueAt == std::string::npos || !ParseListingAddress(line.substr(valueAt), &a) ||
            (word != "master" && word != "lan")) {
            c.problems.push_back(line);
            continue;
        }
        if (word == "master") {
            c.master = a;
        } else if (c.lan.size() < static_cast<size_t>(LISTING_GAMES_MAX)) {
            c.lan.push_back(a);
            lanGiven = true;
        }
    }
    // The loopback entry is added only when no lan line was accepted.
    if (!lanGiven) {
        c.lan.push_back({plat::IPV4_LOOPBACK, LISTING_LAN_PORT});
    }
    return c;
}

namespace {

// The value after "\key\" up to the next '\' or the end.
std::optional<std::string> ValueOf(const std::string& text, const char* key)
{
    // Takes the first occurrence anywhere in the text, e.g. key "gamename" in
    // "\heartbeat\27910\gamename\x" gives "x"; a key with nothing after it gives an empty value.
    const std::string item = std::string("\\") + key + "\\";
    const size_t at = text.find(item);
    if (at == std::string::npos) {
        return std::nullopt;
    }
    const size_t start = at + item.size();
    const size_t end = text.find('\\', start);
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

} // namespace

int32_t ParseHeartbeat(const std::string& datagram, std::string* gameName)
{
    // Both items are required, and the port must be one to five digits in 1..65535. The name may
    // be empty. gameName is set only on success.
    const std::optional<std::string> port = ValueOf(datagram, "heartbeat");
    const std::optional<std::string> name = ValueOf(datagram, "gamename");
    if (!port || !name || port->empty() || port->size() > 5 ||
        port->find_first_not_of("0123456789") != std::string::npos) {
        return 0;
    }
    const long value = std::strtol(port->c_str(), nullptr, 10);
    if (value < 1 || value > 65535) {
        return 0;
    }
    *gameName = *name;
    return static_cast<int32_t>(value);
}

// Adds each readable "\ip\" item to games, keeping entries already there and stopping at
// LISTING_GAMES_MAX in total; unreadable items are skipped. The return depends only on "\final\",
// so a reply that holds only that item gives true and adds nothing.
bool ParseListReply(const std::string& datagram, std::vector<ListingAddress>* games)
{
    const std::string item = "\\ip\\";
    size_t at = 0;
    while ((at = datagram.find(item, at)) != std::string::npos) {
        at += item.size();
        const size_t end = datagram.find('\\', at);
        ListingAddress a;
        if (ParseListingAddress(datagram.substr(at, end == std::string::npos ? std::string::npos : end - at), &a) &&
            games->size() < static_cast<size_t>(LISTING_GAMES_MAX)) {
            games->push_back(a);
        }
    }
    return datagram.find("\\final\\") != std::string::npos;
}
