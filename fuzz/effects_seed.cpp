// effects_seed.cpp -- seeds of effects_fuzz: "particle swooshes" tables of good records of every
// shape and of records that fail their checks; tint scripts of every command.
#include <cstring>

#include "datagen/light_writer.h"
#include "seeds.h"

namespace {

datagen::SwooshRecord Swoosh(int32_t n, uint8_t shape)
{
    datagen::SwooshRecord r;
    r.shapeA = shape;
    r.shapeB = shape == 2 ? 3 : shape;
    for (int32_t i = 0; i < n; ++i) {
        datagen::SwooshVertex v;
        v.pointA = static_cast<uint16_t>(i % 2);
        v.pointB = static_cast<uint16_t>(i % 2);
        r.vertices.push_back(v);
    }
    return r;
}

datagen::Bytes Words(std::initializer_list<float> words)
{
    datagen::Bytes bytes(words.size() * 4);
    size_t at = 0;
    for (float w : words) {
        std::memcpy(bytes.data() + at, &w, 4);
        at += 4;
    }
    return bytes;
}

} // namespace

SEED_ROUTINE(EffectsSeeds)
{
    datagen::SwooshRecord capped = Swoosh(6, 2);
    capped.endCap = 1;
    capped.textureSet = 0;
    datagen::SwooshRecord shortLived = Swoosh(2, 0);
    shortLived.segmentLife = 1.0f;
    shortLived.life = 100.0f;
    shortLived.bone = 1;
    datagen::SwooshRecord badPoint = Swoosh(2, 0);
    badPoint.vertices[1].pointA = 7;
    datagen::SwooshRecord tooMany = Swoosh(17, 0);
    const datagen::Bytes table = datagen::SwooshTable({Swoosh(2, 0), capped, shortLived, Swoosh(16, 3), tooMany,
                                                       badPoint, Swoosh(4, 1), Swoosh(3, 2)});
    seeds.Put("effects_fuzz", "swooshes", table, 0);
    seeds.Put("effects_fuzz", "swooshes_camera_facing", table, 0x41);
    seeds.Put("effects_fuzz", "swooshes_bad_records", table, 4);

    // Set colour, wait, fade colour, jump to start; alpha set and fade, random wait, skip, end.
    seeds.Put("effects_fuzz", "tint_flash", Words({5, 255, 0, 0, 255, 1, 10, 6, 0, 0, 0, 0, 15, 8}), 0x80);
    seeds.Put("effects_fuzz", "tint_alpha", Words({3, 191.25f, 4, 0, 1.5f, 2, 1, 3, 7, 99, 0}), 0x83);
}
