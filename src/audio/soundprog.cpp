// soundprog.cpp -- reads the sound program and speech run tables, checking every count, length,
// order and index against the file before the engine may use them.
#include "audio/soundprog.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/helpers.h"
#include "base/math.h"
#include "base/switches.h"
#include "platform/kernel/fileio.h"
#include "platform/kernel/kernel.h"

namespace {

// Far above any real table; keeps a damaged or wrong file from being read whole into memory.
constexpr uint64_t SOUND_TABLE_FILE_MAX = 64u * 1024u * 1024u;
// Each layer record is 22 bytes, the sum of the fields read per layer below (eight 16-bit values
// and six bytes). A count is multiplied by this before any layer is read.
constexpr size_t LAYER_BYTES = 22;
// An envelope record is five 16-bit values.
constexpr size_t ENVELOPE_BYTES = 10;
// The bytes between a program's two volume bytes and its name; they are passed over unread.
constexpr size_t PROGRAM_SKIPPED_BYTES = 16;

// Everything read from one program table file. The vectors indexed by program all have the index
// count. Each SoundProgram points into names and layers, so those vectors must not be resized once
// the programs are built.
struct ProgramTables {
    bool read = false;
    std::vector<uint32_t> effectIds;
    std::vector<uint32_t> weights;
    std::vector<std::string> names;
    std::vector<std::vector<SoundLayer>> layers;
    std::vector<SoundProgram> programs;
    std::vector<SoundVolumeRange> volumes;
    // Indexed by EnvelopeKind. ParseProgramTable reads the three tables in this array order, so
    // the file must hold them as volume, pitch, then pan.
    std::vector<SoundEnvelope> envelopes[3];   // volume, pitch, pan
};

// Phrase keys kept in ascending order, plus the base that SpeechSampleRange subtracts from every
// index it answers.
struct SpeechRuns {
    bool read = false;
    std::vector<uint32_t> keys;
    int64_t base = 0;
};

ProgramTables s_Programs;
SpeechRuns s_Speech;

enum EnvelopeKind { VOLUME_ENVELOPES, PITCH_ENVELOPES, PAN_ENVELOPES };

// Reads a whole file through the checked file calls; false when it cannot be opened or read.
bool ReadWholeFile(const char* path, std::vector<uint8_t>& out)
{
    return plat::FileReadAll(plat::ResolvePath(path), SOUND_TABLE_FILE_MAX, out);
}

// Sequential little-endian reads that stop at the first one the bytes cannot hold.
class Cursor {
public:
    explicit Cursor(const std::vector<uint8_t>& bytes) : m_Bytes(bytes) {}

    // Compares n with the bytes left after the position. The reads below do no checking of their
    // own, so a caller must call Has for the whole span first.
    bool Has(uint64_t n) const { return n <= m_Bytes.size() - m_Pos; }
    size_t Pos() const { return m_Pos; }
    void Skip(size_t n) { m_Pos += n; }
    uint8_t U8() { return m_Bytes[m_Pos++]; }
    uint16_t U16()
    {
        // Little-endian, low byte first: the bytes 0x34 0x12 give 0x1234.
        uint16_t v = static_cast<uint16_t>(m_Bytes[m_Pos] | (m_Bytes[m_Pos + 1] << 8));
        m_Pos += 2;
        return v;
    }
    uint32_t U32()
    {
        // Two 16-bit reads, low half first, so the bytes 01 00 02 00 give 0x00020001.
        uint32_t v = static_cast<uint32_t>(U16());
        return v | (static_cast<uint32_t>(U16()) << 16);
    }
    // A NUL-terminated text; false when the bytes end before its NUL.
    bool Text(std::string& out)
    {
        // Scans from the position for the NUL. On success the text excludes the NUL and the
        // position moves past it; an immediate NUL gives an empty string. On failure the position
        // does not move.
        for (size_t i = m_Pos; i < m_Bytes.size(); ++i) {
            if (m_Bytes[i] == 0) {
                out.assign(reinterpret_cast<const char*>(m_Bytes.data() + m_Pos), i - m_Pos);
                m_Pos = i + 1;
                return true;
            }
        }
        return false;
    }

private:
    const std::vector<uint8_t>& m_Bytes;
    size_t m_Pos = 0;
};

void LogDamage(const char* path, size_t offset, const char* what)
{
    // The offset is a byte offset into the file, so a damaged record can be found with a hex
    // viewer.
    std::fprintf(stderr, "Sound table \"%s\": damaged at byte %zu: %s\n", path, offset, what);
}

// A step stored as a short float lies in -90..90 once truncated.
bool ShortFloatStepValid(uint16_t bits)
{
    const float v = ShortFloatToFloat(bits);
    // The bounds are open and lie one beyond the maximum on each side. A value such as 90.5
    // passes, because it truncates toward zero into range.
    return v > -(SOUND_STEP_MAX + 1.0f) && v < SOUND_STEP_MAX + 1.0f;
}

bool EnvelopeIndexValid(int16_t index, size_t count)
{
    // -1 stands for a layer with no envelope of that kind; any other negative index is refused.
    return index == -1 || (index >= 0 && static_cast<size_t>(index) < count);
}

// Programs of one effect id that all weigh 0 weigh 1 each (the pick takes the remainder of the
// weight sum); a range whose sum x 10 does not fit 31 bits is refused. Answers the index of the
// first bad range, or -1.
int64_t SettleWeights(const std::vector<uint32_t>& ids, std::vector<uint32_t>& weights)
{
    // This relies on the ids already being ascending (checked by the caller), so each run of equal
    // ids is one contiguous group.
    size_t first = 0;
    while (first < ids.size()) {
        size_t last = first;
        while (last + 1 < ids.size() && ids[last + 1] == ids[first])
            ++last;
        // The sum is taken in 64 bits, so the ×10 product cannot wrap before it is compared with
        // the 31-bit limit. Example: ids {5,5,7} with weights {0,0,3} turns the group for 5 into
        // weights 1,1; the group for 7 sums to 30 and is kept.
        uint64_t sum = 0;
        for (size_t i = first; i <= last; ++i)
            sum += static_cast<uint64_t>(weights[i]) * 10u;
        if (sum == 0)
            for (size_t i = first; i <= last; ++i)
                weights[i] = 1;
        else if (sum > 0x7FFFFFFFu)
            return static_cast<int64_t>(first);
        first = last + 1;
    }
    return -1;
}

bool ParseEnvelopes(Cursor& in, std::vector<SoundEnvelope>& out, const char* path)
{
    if (!in.Has(4)) {
        LogDamage(path, in.Pos(), "envelope count missing");
        return false;
    }
    // The table size is checked before the resize, so a damaged count can never make the vector
    // allocate beyond what the file holds.
    const uint32_t count = in.U32();
    if (!in.Has(static_cast<uint64_t>(count) * ENVELOPE_BYTES)) {
        LogDamage(path, in.Pos(), "envelope table runs past the end");
        return false;
    }
    out.resize(count);
    for (SoundEnvelope& e : out) {
        e.scaleStep = in.U16();
        e.startValue = in.U16();
        e.targetValue = in.U16();
        e.duration = static_cast<int16_t>(in.U16());
        e.delay = static_cast<int16_t>(in.U16());
    }
    return true;
}

bool ParseProgramTable(const std::vector<uint8_t>& bytes, const char* path, ProgramTables& t)
{
    Cursor in(bytes);
    if (!in.Has(8)) {
        LogDamage(path, in.Pos(), "header missing");
        return false;
    }
    // The first four header bytes are not used.
    in.Skip(4);
    const uint32_t count = in.U32();
    // An index entry is an effect id followed by its weight, 8 bytes each.
    if (count > 0x7FFFFFFFu || !in.Has(static_cast<uint64_t>(count) * 8)) {
        LogDamage(path, in.Pos(), "index runs past the end");
        return false;
    }
    t.effectIds.resize(count);
    t.weights.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const size_t at = in.Pos();
        t.effectIds[i] = in.U32();
        t.weights[i] = in.U32();
        // Equal neighbouring ids are allowed: they form one effect's group of alternative
        // programs.
        if (i > 0 && t.effectIds[i] < t.effectIds[i - 1]) {
            LogDamage(path, at, "effect ids descend");
            return false;
        }
    }
    const int64_t badRange = SettleWeights(t.effectIds, t.weights);
    if (badRange >= 0) {
        // Reports the index entry of the first program in the refused group; entries start after
        // the 8-byte header.
        LogDamage(path, 8 + static_cast<size_t>(badRange) * 8, "weight sum too large");
        return false;
    }

    // Layers and their envelope indices are checked once the envelope counts are known.
    std::vector<size_t> layerOffsets;
    t.names.resize(count);
    t.layers.resize(count);
    t.volumes.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        // Covers only the two volume bytes and the skipped block. The name's length is unknown
        // until Text finds its NUL, and the layer count is checked separately afterwards.
        if (!in.Has(2 + PROGRAM_SKIPPED_BYTES)) {
            LogDamage(path, in.Pos(), "program record runs past the end");
            return false;
        }
        t.volumes[i].minimum = in.U8();
        t.volumes[i].maximum = in.U8();
        in.Skip(PROGRAM_SKIPPED_BYTES);
        if (!in.Text(t.names[i])) {
            LogDamage(path, in.Pos(), "program name has no end");
            return false;
        }
        if (!in.Has(4)) {
            LogDamage(path, in.Pos(), "layer count missing");
            return false;
        }
        const uint32_t layerCount = in.U32();
        if (!in.Has(static_cast<uint64_t>(layerCount) * LAYER_BYTES)) {
            LogDamage(path, in.Pos(), "layers run past the end");
            return false;
        }
        t.layers[i].resize(layerCount);
        for (SoundLayer& layer : t.layers[i]) {
            // The file offset of each layer is remembered so that the later envelope check can
            // report where the bad layer lies.
            layerOffsets.push_back(in.Pos());
            layer.sampleId = in.U16();
            layer.delay = in.U16();
            layer.priority = static_cast<int8_t>(in.U8());
            layer.chance = in.U8();
            layer.flags = in.U16();
            layer.volumeEnvelope = static_cast<int16_t>(in.U16());
            layer.pitchEnvelope = static_cast<int16_t>(in.U16());
            layer.panEnvelope = static_cast<int16_t>(in.U16());
            layer.effectMix = static_cast<int8_t>(in.U8());
            layer.volumeStep = static_cast<int8_t>(in.U8());
            layer.pitchOffset = static_cast<int16_t>(in.U16());
            layer.pitchSpreadLow = static_cast<int16_t>(in.U16());
            layer.pitchSpreadHigh = static_cast<int16_t>(in.U16());
        }
    }

    const size_t volumeTableAt = in.Pos();
    for (std::vector<SoundEnvelope>& table : t.envelopes)
        if (!ParseEnvelopes(in, table, path))
            return false;
    // Only volume envelopes carry a scale step that the engine uses as a volume step, so only
    // their steps are range-checked.
    for (size_t i = 0; i < t.envelopes[VOLUME_ENVELOPES].size(); ++i) {
        if (!ShortFloatStepValid(t.envelopes[VOLUME_ENVELOPES][i].scaleStep)) {
            // Offset of envelope i's first field, its scale step: past the table's 4-byte count,
            // then 10 bytes per entry.
            LogDamage(path, volumeTableAt + 4 + i * ENVELOPE_BYTES,
                      "volume envelope scale step outside -90..90");
            return false;
        }
    }

    size_t n = 0;
    for (std::vector<SoundLayer>& layers : t.layers) {
        for (SoundLayer& layer : layers) {
            // layerOffsets was filled in the same program and layer order, so n walks it in step
            // with this loop.
            const size_t at = layerOffsets[n++];
            if (!EnvelopeIndexValid(layer.volumeEnvelope, t.envelopes[VOLUME_ENVELOPES].size()) ||
                !EnvelopeIndexValid(layer.pitchEnvelope, t.envelopes[PITCH_ENVELOPES].size()) ||
                !EnvelopeIndexValid(layer.panEnvelope, t.envelopes[PAN_ENVELOPES].size())) {
                LogDamage(path, at, "layer envelope index outside its table");
                return false;
            }
            if (layer.volumeStep < -SOUND_STEP_MAX || layer.volumeStep > SOUND_STEP_MAX) {
                // The volume step is the byte at offset 15 within the layer, after
                // 2+2+1+1+2+2+2+2+1 bytes of earlier fields.
                LogDamage(path, at + 15, "layer volume step outside -90..90");
                return false;
            }
            // A command-line switch forces distance following on every layer.
            if (g_CommandLine.attenuateAllSounds)
                layer.flags |= LAYER_FLAG_FOLLOW_DISTANCE;
        }
    }

    t.programs.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        // Points into names and layers. The caller moves, not copies, these tables into
        // s_Programs; a vector move keeps its element buffer, so these pointers stay valid.
        t.programs[i].name = t.names[i].c_str();
        t.programs[i].layerCount = static_cast<int32_t>(t.layers[i].size());
        // A program with no layers gets a null layer pointer rather than a pointer into an empty
        // vector.
        t.programs[i].layers = t.layers[i].empty() ? nullptr : t.layers[i].data();
    }
    t.read = true;
    return true;
}

bool ProgramIndexValid(int32_t index)
{
    // Checking the read flag makes every accessor answer null, -1 or 0 until a table has been read
    // successfully.
    return s_Programs.read && index >= 0 && static_cast<size_t>(index) < s_Programs.programs.size();
}

const SoundEnvelope* EnvelopeAt(EnvelopeKind kind, int32_t i)
{
    const std::vector<SoundEnvelope>& table = s_Programs.envelopes[kind];
    if (!s_Programs.read || i < 0 || static_cast<size_t>(i) >= table.size())
        return nullptr;
    return &table[static_cast<size_t>(i)];
}

} // namespace

int32_t SoundReadProgramTable(const char* path)
{
    // Clearing first means a failed read leaves no tables at all, not the previous ones. Parsing
    // into a separate value keeps a half-parsed file from ever being seen.
    s_Programs = ProgramTables{};
    std::vector<uint8_t> bytes;
    if (!path || !ReadWholeFile(path, bytes))
        return 0;
    ProgramTables fresh;
    if (!ParseProgramTable(bytes, path, fresh))
        return 0;
    s_Programs = std::move(fresh);
    return 1;
}

int32_t SoundReadBankTable(const char* path)
{
    s_Speech = SpeechRuns{};
    std::vector<uint8_t> bytes;
    if (!path || !ReadWholeFile(path, bytes))
        return 0;
    Cursor in(bytes);
    if (!in.Has(8)) {
        LogDamage(path, in.Pos(), "header missing");
        return 0;
    }
    in.Skip(4);
    const uint32_t count = in.U32();
    // The extra 4 bytes are the base that follows the run entries.
    if (count > 0x7FFFFFFFu || !in.Has(static_cast<uint64_t>(count) * 8 + 4)) {
        LogDamage(path, in.Pos(), "run table runs past the end");
        return 0;
    }
    SpeechRuns fresh;
    fresh.keys.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const size_t at = in.Pos();
        fresh.keys[i] = in.U32();
        in.Skip(4);   // the value: not used
        if (i > 0 && fresh.keys[i] < fresh.keys[i - 1]) {
            LogDamage(path, at, "phrase ids descend");
            return 0;
        }
    }
    // The base is read after the keys and is kept for subtracting from key indices.
    fresh.base = in.U32();
    fresh.read = true;
    s_Speech = std::move(fresh);
    return 1;
}

int32_t SoundProgramCount()
{
    return s_Programs.read ? static_cast<int32_t>(s_Programs.programs.size()) : 0;
}

const uint32_t* SoundEffectIds()
{
    return s_Programs.read ? s_Programs.effectIds.data() : nullptr;
}

const uint32_t* SoundWeights()
{
    return s_Programs.read ? s_Programs.weights.data() : nullptr;
}

SoundProgram* SoundProgramAt(int32_t index)
{
    return ProgramIndexValid(index) ? &s_Programs.programs[static_cast<size_t>(index)] : nullptr;
}

const SoundVolumeRange* SoundVolumeRangeAt(int32_t index)
{
    return ProgramIndexValid(index) ? &s_Programs.volumes[static_cast<size_t>(index)] : nullptr;
}

const char* SoundName(int32_t index)
{
    return ProgramIndexValid(index) ? s_Programs.programs[static_cast<size_t>(index)].name
                                    : nullptr;
}

int32_t SoundParam(int32_t index)
{
    // Answers the effect id from the index entry that shares the program's position.
    return ProgramIndexValid(index)
               ? static_cast<int32_t>(s_Programs.effectIds[static_cast<size_t>(index)])
               : -1;
}

const SoundEnvelope* VolumeEnvelope(int32_t i) { return EnvelopeAt(VOLUME_ENVELOPES, i); }
const SoundEnvelope* PitchEnvelope(int32_t i) { return EnvelopeAt(PITCH_ENVELOPES, i); }
const SoundEnvelope* PanEnvelope(int32_t i) { return EnvelopeAt(PAN_ENVELOPES, i); }

int32_t LayerSampleId(const SoundLayer* layer) { return layer ? layer->sampleId : -1; }
int32_t LayerDelay(const SoundLayer* layer) { return layer ? layer->delay : -1; }
int32_t LayerPriority(const SoundLayer* layer) { return layer ? layer->priority : -1; }
int32_t LayerChance(const SoundLayer* layer) { return layer ? layer->chance : -1; }
// The top two bits of the flags hold the curve and the low 14 bits hold the flags proper. Example:
// 0xC400 gives curve 3 and flags 0x0400.
int32_t LayerCurve(const SoundLayer* layer) { return layer ? layer->flags >> 14 : -1; }
int32_t LayerFlags(const SoundLayer* layer) { return layer ? layer->flags & 0x3FFF : -1; }
int32_t LayerEffectMix(const SoundLayer* layer) { return layer ? layer->effectMix : -1; }
int32_t LayerPitchSpreadLow(const SoundLayer* layer) { return layer ? layer->pitchSpreadLow : -1; }
int32_t LayerPitchSpreadHigh(const SoundLayer* layer)
{
    return layer ? layer->pitchSpreadHigh : -1;
}

int32_t SpeechSampleRange(int32_t phraseId, int32_t* first, int32_t* last)
{
    if (!s_Speech.read || phraseId < 0)
        return 0;
    int32_t lo = 0;
    int32_t hi = 0;
    // Looks up the range lo..hi for the phrase in the ascending key list. Both ends are then
    // shifted down by the base, and either output may be null.
    if (!FindKeyRange(s_Speech.keys.data(), static_cast<int32_t>(s_Speech.keys.size()),
                      static_cast<uint32_t>(phraseId), &lo, &hi))
        return 0;
    if (first)
        *first = static_cast<int32_t>(lo - s_Speech.base);
    if (last)
        *last = static_cast<int32_t>(hi - s_Speech.base);
    return 1;
}
