// cinema_writer.h -- the "Cinemas index" of a cartridge: the descriptor table and one "Cinema"
// record per cut-scene (camera paths of eye and target knots with times and hold flags, colour
// fade keys, timed level events, field-of-view keys), with one-defect variants of a record.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "datagen/writer.h"

namespace datagen {

using CinemaPoint = std::array<float, 3>;

struct CinemaPathSpec {
    std::vector<CinemaPoint> eye;
    std::vector<float> eyeTimes;      // seconds from the path's start, one per eye knot
    std::vector<CinemaPoint> target;
    std::vector<float> targetTimes;
    int32_t holdEye = 0;
    int32_t holdTarget = 0;
};

struct CinemaFadeKey {
    float red = 0, green = 0, blue = 0, alpha = 0, time = 0;
};

struct CinemaEventSpec {
    float time = 0;
    int32_t selector = 0;             // 0 the level's instance events, else its region events
    int32_t index = 0;
};

struct CinemaFovKey {
    float fieldOfView = 47.5f;
    float time = 0;
};

struct CinemaRecordSpec {
    std::vector<CinemaPathSpec> paths;
    std::vector<CinemaFadeKey> fades;
    std::vector<CinemaEventSpec> events;
    std::vector<CinemaFovKey> fovs;
};

// One fault in a written record.
enum class CinemaDefect {
    None,
    TooFewEntries,          // the record has three entries
    PathTooFewEntries,      // the first path has four entries
    KnotCountPastEntry,     // the first path's eye knot count is one more than its knots
    TimesShort,             // the first path's eye times lack their last time
    FlagsShort,             // the first path's flags entry has four bytes
    FadeCountPastEntry,
    EventCountPastEntry,
    FovCountPastEntry,
    NegativeCount,          // the fade count is -1
};

struct CinemaDescriptorSpec {
    int32_t destinationLevel = -1;
    int32_t eventTarget = 0;
    int32_t key = 0;
    uint32_t flags = 0;
    int32_t viewDistance = 0;         // world units / 10.24
    int32_t aspect = 0;               // 0: no letterbox
    int32_t ownsMusicVolume = 0;
    int32_t ownsMusicTrack = 0;
    uint32_t fogColour = 0xFF00;
};

// A stored "Cinema" record.
Bytes CinemaRecord(const CinemaRecordSpec& spec, CinemaDefect defect = CinemaDefect::None);
// The 76-byte descriptor.
Bytes CinemaDescriptorRecord(const CinemaDescriptorSpec& spec);
// A straight path of n evenly spaced knots from a to b over the seconds, target fixed at t.
CinemaPathSpec CinemaLinePath(const CinemaPoint& a, const CinemaPoint& b, int32_t n, float seconds,
                              const CinemaPoint& target);

class CinemaWriter {
public:
    // Adds cut-scene i (its descriptor and record); returns i.
    int32_t Add(const CinemaDescriptorSpec& descriptor, const CinemaRecordSpec& record,
                CinemaDefect defect = CinemaDefect::None);
    // The same with the record stored packed (RNC method 1 or 2).
    int32_t AddPacked(const CinemaDescriptorSpec& descriptor, const CinemaRecordSpec& record, int method);
    // The "Cinemas index": entry 0 the descriptor table {76, count, descriptors}, entry i + 1 the
    // record of cut-scene i.
    Bytes Build() const;

private:
    std::vector<Bytes> descriptors_;
    std::vector<Bytes> records_;
};

}  // namespace datagen
