// cinema_seed.cpp -- seeds of cinema_fuzz: records of one, several and coincident knots, two
// paths in sequence with hold flags, fades, events and field-of-view keys.
#include "datagen/cinema_writer.h"
#include "seeds.h"

SEED_ROUTINE(CinemaSeeds)
{
    using namespace datagen;
    CinemaRecordSpec flight;
    flight.paths = {CinemaLinePath({0, 0, 0}, {30, 5, 0}, 4, 3.0f, {0, 0, 50})};
    CinemaPathSpec second = CinemaLinePath({30, 5, 0}, {30, 5, 0}, 2, 1.0f, {10, 0, 0});
    second.holdEye = 1;
    flight.paths.push_back(second);
    flight.fades = {{0, 0, 0, 1, -0.5f}, {0, 0, 0, 0, 0.5f}, {1, 1, 1, 1, 4.0f}};
    flight.events = {{0.5f, 0, 0}, {2.0f, 1, 3}};
    flight.fovs = {{30, 0}, {60, 2}};
    seeds.Put("cinema_fuzz", "flight", CinemaRecord(flight), 0);
    CinemaRecordSpec one;
    CinemaPathSpec still;
    still.eye = {{1, 2, 3}};
    still.eyeTimes = {0};
    still.target = {{0, 0, 0}, {0, 0, 0}};
    still.targetTimes = {0, 0};
    one.paths = {still};
    seeds.Put("cinema_fuzz", "one_knot_coincident", CinemaRecord(one), 1);
    seeds.Put("cinema_fuzz", "bad_count", CinemaRecord(flight, CinemaDefect::KnotCountPastEntry), 2);
}
