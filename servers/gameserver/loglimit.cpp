// loglimit.cpp -- the bound on the lines a peer's bytes can cause, by kind and address.
#include "gameserver/loglimit.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace {

// Bounds log lines by kind, both per address and for all addresses together. GsLineKind reduces a
// line to its kind. Allow maps the kind to one of a bounded set of kind slots, then finds or takes
// a kind-and-address slot. It closes any period that has ended, writing its count line through
// Close, and then charges the line first to the address and then to the kind. Sweep writes the
// count lines of floods that stopped and gives back idle address slots. Elapsed times are unsigned
// differences of millisecond clocks, so they stay correct across a clock wrap.
constexpr char OTHER_KINDS[] = "lines of other kinds";

} // namespace

std::string GsLineKind(std::string_view line)
{
    std::string kind;
    kind.reserve(line.size());
    for (size_t i = 0; i < line.size();) {
        const char c = line[i];
        if (c == '0' && i + 1 < line.size() && (line[i + 1] == 'x' || line[i + 1] == 'X')) {
            i += 2;
            while (i < line.size() && std::isxdigit(static_cast<unsigned char>(line[i])) != 0) {
                ++i;
            }
            kind += '#';
        } else if (std::isdigit(static_cast<unsigned char>(c)) != 0) {
            while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])) != 0) {
                ++i;
            }
            kind += '#';
        } else {
            kind += c;
            ++i;
        }
    }
    while (!kind.empty() && (kind.back() == '\n' || kind.back() == ' ')) {
        kind.pop_back();
    }
    return kind;
}

// Linear search. New kinds take slots 0 to GS_LOG_KINDS_MAX - 2. The last slot is made once, on
// the first kind that finds no room, and every later unseen kind returns it, so their counts are
// pooled.
int32_t GsLogLimiter::KindOf(std::string_view kind)
{
    for (size_t i = 0; i < kinds_.size(); ++i) {
        if (kinds_[i].text == kind) {
            return static_cast<int32_t>(i);
        }
    }
    if (static_cast<int32_t>(kinds_.size()) < GS_LOG_KINDS_MAX - 1) {
        kinds_.push_back(Kind{std::string(kind), Count{}});
        return static_cast<int32_t>(kinds_.size() - 1);
    }
    // The last place holds every kind that found no place of its own.
    if (static_cast<int32_t>(kinds_.size()) < GS_LOG_KINDS_MAX) {
        kinds_.push_back(Kind{OTHER_KINDS, Count{}});
    }
    return GS_LOG_KINDS_MAX - 1;
}

// Writes a line only when something was left out. Seconds use integer division, e.g. 10999 ms
// gives 10. The kind text is capped at 200 characters and the whole line at the buffer size. The
// count then restarts with its period beginning at now.
void GsLogLimiter::Close(uint32_t now, Count& count, const std::string& kind, const char* from,
                         std::vector<std::string>* lines)
{
    if (count.left > 0) {
        std::string text = kind;
        while (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        char line[400];
        std::snprintf(line, sizeof line, "%d more lines like \"%.200s\" from %s left out in %u s\n", count.left,
                      text.c_str(), from, (now - count.since) / 1000);
        lines->push_back(line);
    }
    count = Count{now, 0, 0};
}

bool GsLogLimiter::Allow(uint32_t now, std::string_view kindText, plat::Ipv4 address, std::vector<std::string>* lines)
{
    const int32_t k = KindOf(kindText);
    Kind& kind = kinds_[static_cast<size_t>(k)];
    // A count that is still empty starts its period at this first line, not at its zero default.
    if (kind.all.count == 0 && kind.all.left == 0) {
        kind.all.since = now;
    } else if (now - kind.all.since >= GS_LOG_PERIOD_MS) {
        Close(now, kind.all, kind.text, "all addresses", lines);
    }
    const std::string from = plat::FormatIpv4(address);
    Source* source = nullptr;
    for (Source& s : sources_) {
        if (s.kind == k && s.address == address) {
            source = &s;
            break;
        }
    }
    if (source == nullptr) {
        // While the table has room, every new kind-and-address pair gets its own slot.
        if (static_cast<int32_t>(sources_.size()) < GS_LOG_SOURCES_MAX) {
            sources_.push_back(Source{k, address, Count{now, 0, 0}});
            source = &sources_.back();
        } else {
            // A place whose period is over is taken over, its count line written first; with none,
            // only the bound on the kind as a whole holds for this address.
            for (Source& s : sources_) {
                // Takes the first slot whose period has ended, whether or not it left anything
                // out; Close writes a line only for one that did.
                if (now - s.count.since >= GS_LOG_PERIOD_MS) {
                    Close(now, s.count, kinds_[static_cast<size_t>(s.kind)].text,
                          plat::FormatIpv4(s.address).c_str(), lines);
                    s = Source{k, address, Count{now, 0, 0}};
                    source = &s;
                    break;
                }
            }
        }
    } else if (now - source->count.since >= GS_LOG_PERIOD_MS) {
        Close(now, source->count, kind.text, from.c_str(), lines);
    }
    // The address bound is checked first. A line refused here is not charged to the kind total:
    // the 41st line in a period from one address returns false, and kind.all.count stays
    // unchanged.
    if (source != nullptr && ++source->count.count > GS_LOG_PER_ADDRESS) {
        ++source->count.left;
        return false;
    }
    // Example: two addresses at 40 lines each bring the kind to 80, so the next line from any
    // third address in that period is left out.
    if (++kind.all.count > GS_LOG_PER_KIND) {
        ++kind.all.left;
        return false;
    }
    return true;
}

void GsLogLimiter::Sweep(uint32_t now, std::vector<std::string>* lines)
{
    // Sources are closed before kinds, so per-address count lines come out ahead of the
    // all-address line for the same kind.
    for (Source& s : sources_) {
        if (s.count.left > 0 && now - s.count.since >= GS_LOG_PERIOD_MS) {
            Close(now, s.count, kinds_[static_cast<size_t>(s.kind)].text, plat::FormatIpv4(s.address).c_str(), lines);
        }
    }
    for (Kind& kind : kinds_) {
        if (kind.all.left > 0 && now - kind.all.since >= GS_LOG_PERIOD_MS) {
            Close(now, kind.all, kind.text, "all addresses", lines);
        }
    }
    // Places quiet for two periods are given back.
    sources_.erase(std::remove_if(sources_.begin(), sources_.end(),
                                  [&](const Source& s) {
                                      // Only slots with nothing left out and a period that began
                                      // two or more periods ago are removed; slots closed earlier
                                      // in this call have since set to now and stay.
                                      return s.count.left == 0 && now - s.count.since >= 2 * GS_LOG_PERIOD_MS;
                                  }),
                   sources_.end());
}
