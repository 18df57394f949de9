// sound_writers.cpp -- program, speech run and sample bank writers with a small coded-sample
// encoder.
#include "datagen/sound_writers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace datagen {

namespace {

// A block keeps its row in the low byte of its first word, so 256 rows are all a byte can name.
constexpr int32_t ROWS = 256;

// Each table holds 2^width bases, one per code; any width other than 1, 2 or 4 gets the 3-bit
// table.
const std::vector<double>& BasesFor(int32_t width)
{
    static const std::vector<double> b1 = {-32.2265625, 32.2265625};
    static const std::vector<double> b2 = {-45.8984375, -9.9140625, 9.9140625, 45.8984375};
    static const std::vector<double> b3 = {-63.4765625, -32.5, -13.7109375, -4.0625,
                                           4.0625, 13.7109375, 32.5, 63.4765625};
    static const std::vector<double> b4 = {-94.7265625, -69.0557, -48.5, -32.4912,
                                           -20.4609375, -11.8409, -6.0625, 0.7578125,
                                           2.55765, 6.0625, 11.8409, 20.4609375,
                                           32.4912, 48.5, 69.0557, 94.7265625};
    switch (width) {
    case 1: return b1;
    case 2: return b2;
    case 4: return b4;
    default: return b3;
    }
}

// Maps 0, 3 and every other unlisted count to 3, so encoder, decoder and block sizes agree on one
// width.
int32_t WidthOf(uint16_t codeBits)
{
    return codeBits == 1 || codeBits == 2 || codeBits == 4 ? codeBits : 3;
}

// Scales the code's base by row + 1 and truncates toward zero: width 4, row 255, code 0 gives
// -94.7265625 × 256 = -24,250, which still fits int16.
int16_t Step(int32_t width, int32_t row, uint32_t code)
{
    return static_cast<int16_t>(BasesFor(width)[code] * static_cast<double>(row + 1));
}

// Where code i of a block sits: word index and bit position.
void CodeSlot(int32_t width, uint32_t i, uint32_t& word, uint32_t& bit)
{
    // Word 0's low 8 bits hold the row, so only 24 bits are left there for codes. With width 3,
    // codes 0 to 7 fill bits 8 to 31 of word 0; code 8 goes to word 1 at bit 0 and code 18 to word
    // 2 at bit 0, 10 codes a word with the top 2 bits unused.
    const uint32_t first = static_cast<uint32_t>(24 / width);
    const uint32_t further = static_cast<uint32_t>(32 / width);
    if (i < first) {
        word = 0;
        bit = 8 + i * static_cast<uint32_t>(width);
    } else {
        word = 1 + (i - first) / further;
        bit = ((i - first) % further) * static_cast<uint32_t>(width);
    }
}

void WriteRiff(ByteWriter& w, const SampleEntryDesc& e)
{
    // Bytes per frame; the byte rate below is rate × align.
    const uint16_t align = static_cast<uint16_t>(e.channels * (e.bitsPerSample / 8));
    const bool fmt18 = e.damage == SampleEntryDamage::FmtSize18;
    const bool list = e.damage == SampleEntryDamage::ListBeforeData;
    uint32_t dataSize = static_cast<uint32_t>(e.riffData.size());
    if (e.damage == SampleEntryDamage::TruncatedData)
        dataSize = 0x7FFFFF00u;
    w.Text(e.damage == SampleEntryDamage::BadMagic ? "RIFX" : "RIFF");
    // The RIFF size counts everything after its own field: 36 header bytes plus the data, plus 2
    // for an 18-byte fmt chunk and 12 for the inserted LIST chunk.
    w.U32(36 + static_cast<uint32_t>(e.riffData.size()) + (fmt18 ? 2 : 0) + (list ? 12 : 0));
    w.Text("WAVE").Text("fmt ").U32(fmt18 ? 18 : 16);
    // Format tag 1 is plain PCM.
    w.U16(1).U16(e.channels).U32(e.rate).U32(e.rate * align).U16(align).U16(e.bitsPerSample);
    if (fmt18)
        w.U16(0);
    if (list)
        w.Text("LIST").U32(4).Text("INFO");
    w.Text("data").U32(dataSize);
    w.Raw(e.riffData);
}

void WriteCoded(ByteWriter& w, const SampleEntryDesc& e)
{
    // A nonzero samplesPerBlock or bytesPerBlock is written as given instead of the value derived
    // from codeBits and wordsPerBlock.
    const uint32_t blockSamples = e.samplesPerBlock != 0
                                      ? static_cast<uint32_t>(e.samplesPerBlock)
                                      : BlockSamples(e.codeBits, e.wordsPerBlock);
    // The header is 84 bytes: magic, sample count, rate, 50 zero bytes, code bits, samples per
    // block, 2 zero bytes, bytes per block and 12 zero bytes; the code words follow.
    w.I32(e.damage == SampleEntryDamage::BadMagic ? -3 : -2);
    w.U32(e.damage == SampleEntryDamage::TruncatedData ? 0x7FFFFF00u : e.sampleCount);
    w.U32(e.rate);
    w.Zeros(50);
    w.U16(e.codeBits);
    w.I16(static_cast<int16_t>(blockSamples));
    w.Zeros(2);
    w.U32(e.bytesPerBlock != 0 ? e.bytesPerBlock : e.wordsPerBlock * 4);
    w.Zeros(12);
    for (uint32_t word : e.words)
        w.U32(word);
}

}  // namespace

// Keeps the top 16 bits, truncating rather than rounding: 1.0f (0x3F800000) gives 0x3F80.
uint16_t ShortFloatBits(float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return static_cast<uint16_t>(bits >> 16);
}

Bytes SoundProgramWriter::Build(SoundProgramLayout* layout) const
{
    SoundProgramLayout where;
    ByteWriter w;
    // The leading word is always 0, then the count; an 8-byte (effect id, weight) pair per program
    // follows.
    w.U32(0).U32(static_cast<uint32_t>(programs.size()));
    where.index = w.Size();
    for (const SoundProgramDesc& p : programs)
        w.U32(p.effectId).U32(p.weight);
    where.programs = w.Size();
    for (const SoundProgramDesc& p : programs) {
        where.programStarts.push_back(w.Size());
        // Program records vary in length with their names, so each start is recorded in the
        // layout; each layer that follows is 22 bytes.
        w.U8(p.volumeMin).U8(p.volumeMax).Zeros(16).Text(p.name).U8(0);
        w.U32(static_cast<uint32_t>(p.layers.size()));
        for (const SoundLayerDesc& l : p.layers) {
            where.layerStarts.push_back(w.Size());
            w.U16(l.sampleId).U16(l.delay).U8(static_cast<uint8_t>(l.priority)).U8(l.chance);
            w.U16(l.flags).I16(l.volumeEnvelope).I16(l.pitchEnvelope).I16(l.panEnvelope);
            w.U8(static_cast<uint8_t>(l.effectMix)).U8(static_cast<uint8_t>(l.volumeStep));
            w.I16(l.pitchOffset).I16(l.pitchSpreadLow).I16(l.pitchSpreadHigh);
        }
    }
    size_t* starts[3] = {&where.volumeEnvelopes, &where.pitchEnvelopes, &where.panEnvelopes};
    const std::vector<SoundEnvelopeDesc>* tables[3] = {&volumeEnvelopes, &pitchEnvelopes,
                                                       &panEnvelopes};
    // Three tables in the fixed order volume, pitch, pan, each a count and then 10-byte entries.
    for (int t = 0; t < 3; ++t) {
        *starts[t] = w.Size();
        w.U32(static_cast<uint32_t>(tables[t]->size()));
        for (const SoundEnvelopeDesc& e : *tables[t])
            w.U16(e.scaleStep).U16(e.startValue).U16(e.targetValue).I16(e.duration).I16(e.delay);
    }
    where.end = w.Size();
    // The layout is filled only when asked for; its offsets are from the table's first byte.
    if (layout)
        *layout = where;
    return w.Take();
}

Bytes SpeechRunWriter::Build() const
{
    ByteWriter w;
    w.U32(0).U32(static_cast<uint32_t>(runs.size()));
    for (const auto& [key, value] : runs)
        w.U32(key).U32(value);
    // The base word comes after the pairs.
    w.U32(base);
    return w.Take();
}

uint32_t BlockSamples(uint16_t codeBits, uint32_t wordsPerBlock)
{
    // Zero words give zero samples, which ReferenceDecode takes as nothing to decode.
    if (wordsPerBlock == 0)
        return 0;
    const uint32_t width = static_cast<uint32_t>(WidthOf(codeBits));
    // Width 4 with 4 words gives 6 + 8 × 3 = 30 samples a block; width 3 with 1 word gives 8.
    return 24 / width + (32 / width) * (wordsPerBlock - 1);
}

SampleEntryDesc RiffEntry(const std::vector<int16_t>& pcm, uint32_t rate)
{
    SampleEntryDesc e;
    e.rate = rate;
    ByteWriter w;
    for (int16_t v : pcm)
        w.I16(v);
    e.riffData = w.Take();
    return e;
}

SampleEntryDesc CodedEntryFromWords(uint16_t codeBits, uint32_t wordsPerBlock,
                                    uint32_t sampleCount, std::vector<uint32_t> words,
                                    uint32_t rate)
{
    SampleEntryDesc e;
    e.coded = true;
    e.codeBits = codeBits;
    e.wordsPerBlock = wordsPerBlock;
    e.sampleCount = sampleCount;
    e.words = std::move(words);
    e.rate = rate;
    return e;
}

SampleEntryDesc CodedEntryFromPcm(const std::vector<int16_t>& pcm, uint16_t codeBits,
                                  uint32_t wordsPerBlock, uint32_t rate)
{
    const int32_t width = WidthOf(codeBits);
    const uint32_t perBlock = BlockSamples(codeBits, wordsPerBlock);
    // Blocks are ceil(size / perBlock), and at least one for empty input: 100 samples at 30 a
    // block give 99 / 30 + 1 = 4 blocks, the last padded with 10 zero targets. wordsPerBlock must
    // be nonzero, since perBlock divides here.
    const uint32_t blocks = pcm.empty() ? 1 : static_cast<uint32_t>((pcm.size() - 1) / perBlock + 1);
    const uint32_t codes = 1u << width;
    // Words start at zero because the codes are ORed into place below.
    std::vector<uint32_t> words(static_cast<size_t>(blocks) * wordsPerBlock, 0);
    // The decoder's state, a running delta d and sample s, both wrapping at 16 bits; each code
    // adds its step to d, then d is added to s. It carries over from block to block, as in
    // ReferenceDecode.
    uint16_t s = 0;
    uint16_t d = 0;
    std::vector<uint32_t> chosen(perBlock);
    std::vector<uint32_t> best(perBlock);
    // Every row's steps, worked out once: the search below tries each code of each row for every
    // sample, and the sample tree's banks hold some hundred thousand samples.
    std::vector<int16_t> steps(static_cast<size_t>(ROWS) * codes);
    for (int32_t row = 0; row < ROWS; ++row) {
        for (uint32_t c = 0; c < codes; ++c) steps[static_cast<size_t>(row) * codes + c] = Step(width, row, c);
    }
    for (uint32_t b = 0; b < blocks; ++b) {
        int64_t bestError = std::numeric_limits<int64_t>::max();
        int32_t bestRow = 0;
        uint16_t bestS = 0;
        uint16_t bestD = 0;
        // Every row is tried. Within a row, each sample greedily takes the code whose next sample
        // lands nearest the target, and the row with the least sum of squared errors wins the
        // block.
        for (int32_t row = 0; row < ROWS; ++row) {
            const int16_t* rowSteps = steps.data() + static_cast<size_t>(row) * codes;
            uint16_t ts = s;
            uint16_t td = d;
            int64_t error = 0;
            for (uint32_t i = 0; i < perBlock; ++i) {
                const size_t at = static_cast<size_t>(b) * perBlock + i;
                const int32_t target = at < pcm.size() ? pcm[at] : 0;
                int64_t pickError = std::numeric_limits<int64_t>::max();
                for (uint32_t c = 0; c < codes; ++c) {
                    // The same uint16 wrap and int16 view as the decoder, so the predicted sample
                    // matches the decoded one bit for bit.
                    const uint16_t nd = static_cast<uint16_t>(td + rowSteps[c]);
                    const int16_t ns = static_cast<int16_t>(static_cast<uint16_t>(ts + nd));
                    const int64_t e = std::llabs(static_cast<int64_t>(ns) - target);
                    if (e < pickError) {
                        pickError = e;
                        chosen[i] = c;
                    }
                }
                td = static_cast<uint16_t>(td + rowSteps[chosen[i]]);
                ts = static_cast<uint16_t>(ts + td);
                // The squared errors are summed in int64, since one miss can reach about 65,535.
                error += pickError * pickError;
            }
            if (error < bestError) {
                bestError = error;
                bestRow = row;
                best = chosen;
                // The winning row's final state seeds the next block, so the next search starts
                // from exactly what the decoder will hold.
                bestS = ts;
                bestD = td;
            }
        }
        uint32_t* block = words.data() + static_cast<size_t>(b) * wordsPerBlock;
        block[0] = static_cast<uint32_t>(bestRow);
        for (uint32_t i = 0; i < perBlock; ++i) {
            uint32_t word = 0;
            uint32_t bit = 0;
            CodeSlot(width, i, word, bit);
            block[word] |= best[i] << bit;
        }
        s = bestS;
        d = bestD;
    }
    // sampleCount records the unpadded length.
    return CodedEntryFromWords(codeBits, wordsPerBlock, static_cast<uint32_t>(pcm.size()),
                               std::move(words), rate);
}

SampleEntryDesc CodedSilence(uint32_t samples, uint32_t rate)
{
    constexpr uint32_t ROW0_CODE7 = 0x77777700u;   // row byte 0, six codes of 7
    // Width 4, one word a block: 6 samples. Row 0's code 7 has base 0.7578125, which truncates to
    // a step of 0, so d and s stay 0 throughout; 220 samples give 219 / 6 + 1 = 37 blocks.
    const uint32_t perBlock = BlockSamples(4, 1);
    const uint32_t blocks = samples == 0 ? 1 : (samples - 1) / perBlock + 1;
    return CodedEntryFromWords(4, 1, samples, std::vector<uint32_t>(blocks, ROW0_CODE7), rate);
}

std::vector<int16_t> ToneSamples(double hz, uint32_t ms, uint32_t rate, int16_t amplitude)
{
    constexpr double PI = 3.14159265358979323846;
    // Computed in 64 bits so rate × ms cannot overflow: 11,025 Hz for 150 ms gives 1,653 samples.
    const uint32_t count = static_cast<uint32_t>(static_cast<uint64_t>(rate) * ms / 1000);
    // Linear ramps in and out over 5 ms, 55 samples at 11,025 Hz, so the tone starts and ends at
    // zero; below 200 Hz the fade is 0 and no ramp is applied.
    const uint32_t fade = rate / 200;   // 5 ms
    std::vector<int16_t> pcm(count);
    for (uint32_t i = 0; i < count; ++i) {
        double gain = 1.0;
        if (fade > 0 && i < fade)
            gain = static_cast<double>(i) / fade;
        if (fade > 0 && count - 1 - i < fade)
            gain = std::min(gain, static_cast<double>(count - 1 - i) / fade);
        pcm[i] = static_cast<int16_t>(amplitude * gain * std::sin(2.0 * PI * hz * i / rate));
    }
    return pcm;
}

std::vector<int16_t> ReferenceDecode(const SampleEntryDesc& entry)
{
    std::vector<int16_t> out;
    const int32_t width = WidthOf(entry.codeBits);
    const uint32_t perBlock = BlockSamples(entry.codeBits, entry.wordsPerBlock);
    if (perBlock == 0)
        return out;
    // Trailing words short of a whole block are ignored, and every whole block is decoded, so the
    // output can run past sampleCount by the encoder's padding.
    const size_t blocks = entry.words.size() / entry.wordsPerBlock;
    uint16_t s = 0;
    uint16_t d = 0;
    for (size_t b = 0; b < blocks; ++b) {
        const uint32_t* block = entry.words.data() + b * entry.wordsPerBlock;
        // Only the low byte is the row; the codes above it are read through CodeSlot.
        const int32_t row = static_cast<int32_t>(block[0] & 0xFF);
        for (uint32_t i = 0; i < perBlock; ++i) {
            uint32_t word = 0;
            uint32_t bit = 0;
            CodeSlot(width, i, word, bit);
            const uint32_t code = (block[word] >> bit) & ((1u << width) - 1);
            d = static_cast<uint16_t>(d + Step(width, row, code));
            s = static_cast<uint16_t>(s + d);
            out.push_back(static_cast<int16_t>(s));
        }
    }
    return out;
}

Bytes SampleBankWriter::Build(SampleBankLayout* layout) const
{
    SampleBankLayout where;
    ByteWriter area;
    std::vector<uint32_t> offsets;
    std::vector<uint32_t> sizes;
    // The entries are written into their own area first, so each offset and size, relative to the
    // area's start, is known before the header is built.
    for (const SampleEntryDesc& e : entries) {
        offsets.push_back(static_cast<uint32_t>(area.Size()));
        const size_t before = area.Size();
        if (e.coded)
            WriteCoded(area, e);
        else
            WriteRiff(area, e);
        sizes.push_back(static_cast<uint32_t>(area.Size() - before));
    }

    ByteWriter head;
    // countOverride changes only the stored count; the table still has one row per entry.
    head.U32(countOverride ? *countOverride : static_cast<uint32_t>(entries.size())).U32(0);
    const size_t tableAt = head.Size();
    for (size_t i = 0; i < entries.size(); ++i)
        head.U32(offsets[i]).U32(sizes[i]);
    head.U32(names ? 1 : 0);
    if (names) {
        for (size_t i = 0; i < entries.size(); ++i) {
            char fallback[32];
            // Entries beyond entryNames get the name sample followed by their index.
            std::snprintf(fallback, sizeof fallback, "sample%zu", i);
            head.Text(i < entryNames.size() ? entryNames[i] : std::string(fallback)).U8(0);
        }
    }
    where.dataBase = head.Size();
    where.end = head.Size() + area.Size();
    // entryStarts are absolute, shifted by the header's length; OffsetPastEnd overwrites that
    // entry's offset with a value 1,000 bytes past the area's end.
    for (size_t i = 0; i < entries.size(); ++i) {
        where.entryStarts.push_back(where.dataBase + offsets[i]);
        if (entries[i].damage == SampleEntryDamage::OffsetPastEnd)
            head.PatchU32(tableAt + i * 8, static_cast<uint32_t>(area.Size() + 1000));
    }

    Bytes bytes = head.Take();
    bytes.insert(bytes.end(), area.Data().begin(), area.Data().end());
    // The cut comes after the layout is worked out, so the layout still describes the uncut bank.
    if (cutTo && *cutTo < bytes.size())
        bytes.resize(*cutTo);
    if (layout)
        *layout = where;
    return bytes;
}

Bytes BuildWaveFile(const SampleEntryDesc& entry, std::optional<size_t> cutTo)
{
    ByteWriter w;
    WriteRiff(w, entry);
    Bytes bytes = w.Take();
    if (cutTo && *cutTo < bytes.size())
        bytes.resize(*cutTo);
    return bytes;
}

SampleBankWriter ManyRiffEntries(int32_t n, bool names)
{
    SampleBankWriter bank;
    bank.names = names;
    for (int32_t i = 0; i < n; ++i) {
        // Each entry holds two samples, i and -i; the int16 cast wraps for i above 32,767.
        bank.entries.push_back(RiffEntry({static_cast<int16_t>(i), static_cast<int16_t>(-i)},
                                         11025));
        char name[32];
        std::snprintf(name, sizeof name, "taunt%d", i);
        bank.entryNames.push_back(name);
    }
    return bank;
}

}  // namespace datagen
