// cartridge.h -- game data images with a full cartridge index: the 21 root entries, object
// types and their attribute records, the objects index with geometry bounds, picture sets, link
// groups, persistent templates sized to the levels, and the levels index of 9-entry level
// indexes. Also the small pieces the image is written with: record and key tables and the
// 16-bit angle and short-float encoders.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "datagen/particle_effects_writer.h"
#include "datagen/tables.h"
#include "datagen/writer.h"

namespace datagen {

// ---- Pieces ---------------------------------------------------------------------------------
// {int32 record size, int32 count, records packed from byte 8}; every record is size bytes.
Bytes RecordTable(uint32_t recordSize, const std::vector<Bytes>& records);
// {int32 unused, int32 count, sorted int32 keys}.
Bytes KeyTable(const std::vector<int32_t>& keys);
// {int32 unused, int32 count, s16 ids}.
Bytes TypeIdTable(const std::vector<int16_t>& ids);
// Radians as a stored s16 angle (x 10430.06, rounded to nearest).
int16_t S16Angle(float radians);
// The upper 16 bits of the float's IEEE single.
uint16_t ShortFloat(float value);

// ---- Records --------------------------------------------------------------------------------
inline constexpr uint32_t INTELLIGENCE_RECORD_SIZE = 156;

struct IntelligenceSpec {
    int32_t objectClass = 0;
    uint32_t flags = 0x38;            // exists on every difficulty
    int16_t typeWord = 0;             // +12
    uint8_t team = 255;               // +18
    std::vector<uint8_t> params;      // from +20, at most 136 bytes
};
Bytes IntelligenceRecord(const IntelligenceSpec& spec);

struct ObjectTypeSpec {
    int16_t id = 0;
    bool hasGeometry = true;          // false: the geometry entry is empty
    std::array<float, 8> bounds{};    // the first 32 bytes of geometry entry 2/0/0/0
    Bytes objectIndex;                // non-empty: the type's whole object index (level_writer.h)
};

struct LevelSpec {
    Bytes levelInfo;                  // empty: a 20-byte record with zero lights
    Bytes collision;                  // a stored collision entry (BuildCollisionEntry) or empty
    Bytes paths;                      // entries 2-7 (level_writer.h); empty entries by default
    Bytes animatedInstances;
    Bytes gridBounds;
    std::vector<Bytes> gridSections;  // one per grid cell ("grid sections index")
    Bytes skyLayers;
    Bytes links;
    std::string name = "level";
    bool nameTerminated = true;       // false: the name's bytes without a zero
    uint32_t instanceBitBytes = 4;    // template A bit arrays of this level
    Bytes instanceBits;               // the instance bits set at the start (bit n: byte n / 8)
    uint32_t gridObjectBitBytes = 4;
    uint32_t eventBitBytes = 4;
    uint32_t automapBitBytes = 4;     // template B
};

// A level info record: lights as the level loader reads them (bytes 10-19).
Bytes LevelInfoRecord(const uint8_t directional[3], const uint8_t ambient[3], uint8_t flags,
                      const int8_t direction[3]);

struct CartridgeSpec {
    std::vector<ObjectTypeSpec> objectTypes;
    std::vector<IntelligenceSpec> intelligence;
    std::vector<int16_t> objectTypes2;
    std::vector<Bytes> textureSets;
    std::vector<uint16_t> pictureSetTiles;    // one picture set per entry, its tile count
    std::vector<int32_t> graphicsetTypes;     // sorted keys, position = picture set
    std::vector<int32_t> linkGroupTypes;      // sorted keys
    std::vector<uint8_t> linkGroupCounters;   // template A's counters, one per key
    std::vector<Bytes> particleSwooshes;
    std::vector<EffectLayerSpec> particleEffects;     // entry 4, layers in ascending id order
    ParticleEffectsFaults particleEffectFaults;
    uint32_t dynamicLightSize = 16;
    std::vector<Bytes> dynamicLights;
    uint32_t curveSize = 8;
    std::vector<Bytes> curves;
    // Entry 14 "rumbles" (records of rumbleSize bytes, the first two u16 curve ids) and entry 15
    // "rumble types" (sorted keys, key i belonging to rumble i); none: both entries empty.
    uint32_t rumbleSize = 4;
    std::vector<Bytes> rumbles;
    std::vector<int32_t> rumbleTypes;
    int32_t shootInfo = 0;
    std::vector<LevelSpec> levels;
    Bytes warpDests;                  // cartridge entry 8 (WarpDestsEntry); empty: no destinations
    Bytes cinemas;                    // entry 18 (CinemaWriter::Build); empty: an empty index
    uint32_t templateAPadding = 0;            // zero bytes after template A's table
    uint32_t templateBPadding = 0;
};

// The type index of an object type id: its position among the image's object types, -1 when absent.
int16_t TypeIndexOf(const CartridgeSpec& spec, int16_t id);

// Object types 3500-3504 (and 311, 1102), attribute records of classes 0, 1, 2, 6, 7, 10 and
// 11, graphicset types [5, 9, 12] with picture sets of 3, 4 and 5 tiles, link groups [20, 40]
// with counters 2 and 0, two swooshes, two dynamic lights, one curve, and one level.
CartridgeSpec DefaultCartridgeSpec();

// Template images as the world reads them.
Bytes PersistentTemplateA(const CartridgeSpec& spec);
Bytes PersistentTemplateB(const CartridgeSpec& spec);

// Writes the whole data image, the cartridge index at byte 0.
class CartridgeWriter {
public:
    explicit CartridgeWriter(CartridgeSpec spec = DefaultCartridgeSpec()) : spec_(std::move(spec)) {}

    CartridgeSpec& Spec() { return spec_; }
    Bytes Build() const;
    bool WriteToFile(const std::string& path) const;

private:
    CartridgeSpec spec_;
};

}  // namespace datagen
