// cinema_writer.cpp -- "Cinema" records and the "Cinemas index" (see cinema_writer.h).
#include "datagen/cinema_writer.h"

#include "datagen/rnc_pack.h"
#include "datagen/tables.h"

namespace datagen {

namespace {

// The count is the number of knots plus extraCount, while only the real 12-byte knots follow. This
// lets a count point past the entry's end.
Bytes Knots(const std::vector<CinemaPoint>& points, int32_t extraCount)
{
    ByteWriter w;
    w.I32(12).I32(static_cast<int32_t>(points.size()) + extraCount);
    for (const CinemaPoint& p : points) w.F32(p[0]).F32(p[1]).F32(p[2]);
    return w.Take();
}

Bytes Times(const std::vector<float>& times, size_t drop)
{
    ByteWriter w;
    w.I32(4).I32(static_cast<int32_t>(times.size()));
    // The count keeps the full size, but the last `drop` times are left out. For example, 3 times
    // with drop 1 gives count 3 and only 8 bytes of floats.
    for (size_t i = 0; i + drop < times.size(); ++i) w.F32(times[i]);
    return w.Take();
}

}  // namespace

Bytes CinemaRecord(const CinemaRecordSpec& spec, CinemaDefect defect)
{
    OffsetTableWriter paths;
    for (size_t i = 0; i < spec.paths.size(); ++i) {
        const CinemaPathSpec& p = spec.paths[i];
        const bool first = i == 0;
        OffsetTableWriter path;
        // Path defects apply only to path 0. Each path has five entries: eye knots, eye times,
        // target knots, target times and an 8-byte flags entry.
        path.Add(Knots(p.eye, first && defect == CinemaDefect::KnotCountPastEntry ? 1 : 0));
        path.Add(Times(p.eyeTimes, first && defect == CinemaDefect::TimesShort ? 1 : 0));
        path.Add(Knots(p.target, 0));
        path.Add(Times(p.targetTimes, 0));
        if (!(first && defect == CinemaDefect::PathTooFewEntries)) {
            ByteWriter flags;
            flags.I32(p.holdEye);
            if (!(first && defect == CinemaDefect::FlagsShort)) flags.I32(p.holdTarget);
            path.Add(flags.Data());
        }
        paths.Add(path);
    }
    ByteWriter fades;
    fades.I32(20).I32(defect == CinemaDefect::NegativeCount
                          ? -1
                          : static_cast<int32_t>(spec.fades.size()) + (defect == CinemaDefect::FadeCountPastEntry));
    for (const CinemaFadeKey& k : spec.fades) fades.F32(k.red).F32(k.green).F32(k.blue).F32(k.alpha).F32(k.time);
    ByteWriter events;
    events.I32(12).I32(static_cast<int32_t>(spec.events.size()) + (defect == CinemaDefect::EventCountPastEntry));
    for (const CinemaEventSpec& e : spec.events) events.F32(e.time).I32(e.selector).I32(e.index);
    ByteWriter fovs;
    fovs.I32(8).I32(static_cast<int32_t>(spec.fovs.size()) + (defect == CinemaDefect::FovCountPastEntry));
    for (const CinemaFovKey& k : spec.fovs) fovs.F32(k.fieldOfView).F32(k.time);

    OffsetTableWriter record;
    // A record has four entries (paths, 20-byte fade keys, 12-byte events and 8-byte fov keys),
    // and only TooFewEntries drops the last one.
    record.Add(paths).Add(fades.Data()).Add(events.Data());
    if (defect != CinemaDefect::TooFewEntries) record.Add(fovs.Data());
    return record.Build();
}

Bytes CinemaDescriptorRecord(const CinemaDescriptorSpec& s)
{
    ByteWriter w;
    w.I32(s.destinationLevel).I32(s.eventTarget).I32(s.key).U32(s.flags);
    // The 16 leading bytes, 40 zeros and 20 trailing bytes make the 76 bytes that Build's table
    // header declares.
    w.Zeros(40);
    w.I32(s.viewDistance).I32(s.aspect).I32(s.ownsMusicVolume).I32(s.ownsMusicTrack).U32(s.fogColour);
    return w.Take();
}

CinemaPathSpec CinemaLinePath(const CinemaPoint& a, const CinemaPoint& b, int32_t n, float seconds,
                              const CinemaPoint& target)
{
    CinemaPathSpec p;
    for (int32_t i = 0; i < n; ++i) {
        // The fraction is i / (n - 1). For example, n = 3 over 2 s gives knots at a, the midpoint
        // and b, at times 0, 1 and 2. n = 1 gives one knot at a at time 0, and n <= 0 gives no eye
        // knots.
        const float f = n > 1 ? static_cast<float>(i) / static_cast<float>(n - 1) : 0.0f;
        p.eye.push_back({a[0] + (b[0] - a[0]) * f, a[1] + (b[1] - a[1]) * f, a[2] + (b[2] - a[2]) * f});
        p.eyeTimes.push_back(seconds * f);
    }
    // The target is two identical knots at times 0 and `seconds`.
    p.target = {target, target};
    p.targetTimes = {0.0f, seconds};
    return p;
}

int32_t CinemaWriter::Add(const CinemaDescriptorSpec& descriptor, const CinemaRecordSpec& record, CinemaDefect defect)
{
    // Descriptors and records are pushed in pairs, so index i refers to the same cut-scene in both
    // lists.
    descriptors_.push_back(CinemaDescriptorRecord(descriptor));
    records_.push_back(CinemaRecord(record, defect));
    return static_cast<int32_t>(records_.size()) - 1;
}

int32_t CinemaWriter::AddPacked(const CinemaDescriptorSpec& descriptor, const CinemaRecordSpec& record, int method)
{
    descriptors_.push_back(CinemaDescriptorRecord(descriptor));
    // Packed records are always written without defects.
    records_.push_back(RncPack(method, CinemaRecord(record)));
    return static_cast<int32_t>(records_.size()) - 1;
}

Bytes CinemaWriter::Build() const
{
    ByteWriter table;
    // The table entry comes first, so cut-scene i's record lands at index entry i + 1.
    table.I32(76).I32(static_cast<int32_t>(descriptors_.size()));
    for (const Bytes& d : descriptors_) table.Raw(d);
    OffsetTableWriter index;
    index.Add(table.Data());
    for (const Bytes& r : records_) index.Add(r);
    return index.Build();
}

}  // namespace datagen
