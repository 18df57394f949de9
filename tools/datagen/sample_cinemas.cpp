// sample_cinemas.cpp -- the sample data's cut-scenes: camera flights over the sample hub for the
// intro modes (keys 100 and 90, the second firing the hub's switch-to-device event), the attract
// and loaded-game key 111, the once-a-game key 141, the ending 400 and the fade-out key 80; the
// fight arenas' keys 200-230, 300, 310, 350, 370 and 371.
#include <vector>

#include "datagen/cinema_writer.h"
#include "datagen/sample.h"

namespace datagen {

namespace {

// Records count in units 10.24 times smaller than the world's.
constexpr float RECORD_UNIT = 1.0f / 10.24f;
// On the hub's plan it spans x 0..120 and z 0..90 with its floor at 0; its middle, a little above
// the floor.
constexpr CinemaPoint HUB_MIDDLE = {60.0f, 10.0f, 45.0f};
// The flights over the hub see its far side and the land round it.
constexpr int32_t HUB_VIEW_DISTANCE = 1600;

CinemaPoint Record(const CinemaPoint& world)
{
    return {world[0] * RECORD_UNIT, world[1] * RECORD_UNIT, world[2] * RECORD_UNIT};
}

// A point of a flight over the hub, given on the hub's plan of 120 x 90 (its 8 x 6 cells of 15):
// x and z grow with the hub's cells, heights by half as much.
CinemaPoint Hub(const CinemaPoint& plan)
{
    return {plan[0] * SAMPLE_HUB_SCALE, plan[1] * SAMPLE_HUB_SCALE * 0.5f, plan[2] * SAMPLE_HUB_SCALE};
}

std::vector<CinemaPoint> HubPath(const std::vector<CinemaPoint>& plan)
{
    std::vector<CinemaPoint> world;
    for (const CinemaPoint& p : plan) world.push_back(Hub(p));
    return world;
}

// A path through the world points given, evenly timed over the seconds, looking at the target
// points (one point: a fixed target).
CinemaPathSpec Flight(const std::vector<CinemaPoint>& eye, const std::vector<CinemaPoint>& target, float seconds)
{
    CinemaPathSpec p;
    auto times = [seconds](size_t n) {
        std::vector<float> t;
        for (size_t i = 0; i < n; ++i) t.push_back(n == 1 ? 0.0f : seconds * static_cast<float>(i) / static_cast<float>(n - 1));
        return t;
    };
    for (const CinemaPoint& e : eye) p.eye.push_back(Record(e));
    for (const CinemaPoint& t : target) p.target.push_back(Record(t));
    p.eyeTimes = times(eye.size());
    p.targetTimes = times(target.size());
    return p;
}

// Black until half a second before the flight, clear from half a second in, black again over
// the last half second.
std::vector<CinemaFadeKey> FadeInAndOut(float seconds, float red = 0.0f, float green = 0.0f, float blue = 0.0f)
{
    return {{red, green, blue, 1.0f, -0.5f},
            {red, green, blue, 0.0f, 0.5f},
            {red, green, blue, 0.0f, seconds - 0.5f},
            {red, green, blue, 1.0f, seconds}};
}

CinemaDescriptorSpec Descriptor(int32_t key, int32_t aspect, int32_t viewDistance = 400)
{
    CinemaDescriptorSpec d;
    d.key = key;
    d.aspect = aspect;
    d.viewDistance = viewDistance;
    return d;
}

}  // namespace

Bytes SampleCinemas()
{
    CinemaWriter w;

    // Key 100: three seconds along the south side, high over the hub, widening from 40 to 60
    // degrees, under 2:1 bars. Stored packed (method 1).
    CinemaRecordSpec first;
    first.paths = {Flight(HubPath({{-40, 130, 170}, {30, 150, 160}, {100, 150, 160}, {170, 130, 170}}), {Hub(HUB_MIDDLE)}, 3.0f)};
    first.fades = FadeInAndOut(3.0f);
    first.fovs = {{40.0f, 0.0f}, {60.0f, 3.0f}};
    w.AddPacked(Descriptor(100, 2, HUB_VIEW_DISTANCE), first, 1);

    // Key 90: round the east side and low over the north room toward the switch, the target
    // drifting from the device to the switch; half-way it fires the hub's first instance event
    // (the switch's: the device opens the door); fades through white at the end.
    CinemaRecordSpec second;
    second.paths = {Flight(HubPath({{170, 90, -30}, {170, 80, 60}, {110, 70, 140}, {20, 60, 130}}),
                           HubPath({{93.75f, 20, 48.75f}, {18.75f, 20, 63.75f}}), 3.0f)};
    second.fades = FadeInAndOut(3.0f, 1.0f, 1.0f, 1.0f);
    second.fovs = {{55.0f, 0.0f}, {35.0f, 3.0f}};
    second.events = {{1.5f, 0, 0}};
    w.Add(Descriptor(90, 2, HUB_VIEW_DISTANCE), second);

    // Key 111 (attract and loaded games) and key 141 (once a game): two-second sweeps in two
    // paths, the second holding its eye while the target pans; 111's record is stored packed
    // (method 2).
    CinemaRecordSpec sweep;
    CinemaPathSpec hold = Flight(HubPath({{60, 120, -40}}), HubPath({{20, 10, 30}, {100, 10, 30}}), 1.0f);
    hold.holdEye = 1;
    sweep.paths = {Flight(HubPath({{-30, 100, 45}, {60, 120, -40}}), {Hub(HUB_MIDDLE)}, 1.0f), hold};
    sweep.fades = FadeInAndOut(2.0f);
    w.AddPacked(Descriptor(111, 2, HUB_VIEW_DISTANCE), sweep, 2);
    w.Add(Descriptor(141, 2, HUB_VIEW_DISTANCE), sweep);

    // Key 400, the ending: a slow rise over the hub's middle.
    CinemaRecordSpec ending;
    ending.paths = {Flight(HubPath({{60, 40, 120}, {60, 250, 100}}), {Hub(HUB_MIDDLE)}, 3.0f)};
    ending.fades = FadeInAndOut(3.0f);
    w.Add(Descriptor(400, 2, HUB_VIEW_DISTANCE), ending);

    // Key 80: four seconds circling low, without bars; the fade-out may end it early.
    CinemaRecordSpec circling;
    circling.paths = {Flight(HubPath({{0, 60, 0}, {120, 60, 0}, {120, 60, 90}, {0, 60, 90}}), {Hub(HUB_MIDDLE)}, 4.0f)};
    circling.fades = FadeInAndOut(4.0f);
    w.Add(Descriptor(80, 0, HUB_VIEW_DISTANCE), circling);

    // Keys 300 and 310 (the Queen's arena: her entry and her end) and 350 (the pale watcher's
    // arena, between its phases): two-second flights over the arenas' middle at the origin.
    CinemaRecordSpec arena;
    arena.paths = {Flight({{-120, 140, -200}, {120, 140, -200}}, {{0.0f, 20.0f, 100.0f}}, 2.0f)};
    arena.fades = FadeInAndOut(2.0f);
    for (int32_t key : {300, 310, 350}) w.Add(Descriptor(key, 2), arena);

    // Keys 200-230 (the giant's arena 7601: its entry, the two stage changes and its end): a
    // flight across the arena in front of the giant at the north end. Keys 370 and 371 (the last
    // arena 7602: the two endings): a flight past the boss in the middle.
    CinemaRecordSpec giant;
    giant.paths = {Flight({{-400, 500, 200}, {400, 500, 200}}, {{0.0f, 100.0f, -1000.0f}}, 2.0f)};
    giant.fades = FadeInAndOut(2.0f);
    for (int32_t key : {200, 210, 220, 230}) w.Add(Descriptor(key, 2), giant);
    CinemaRecordSpec last;
    last.paths = {Flight({{-400, 300, -600}, {400, 300, -600}}, {{0.0f, 50.0f, 0.0f}}, 2.0f)};
    last.fades = FadeInAndOut(2.0f);
    for (int32_t key : {370, 371}) w.Add(Descriptor(key, 2), last);
    return w.Build();
}

}  // namespace datagen
