/*
 * Validates a RIFF file from the outside in and stops at the first fault, returned as a filled-in
 * SoundFontCheck. checkSoundFont goes from the 12-byte file header to the top-level lists, the
 * sample list, the preset data and last the offsets in the sample headers; each step relies on the
 * bounds the earlier ones proved, so their order matters. One template walks the chunks of both
 * the device and the preset data in memory, and in both cases positions are file offsets.
 * describeSoundFontProblem turns the result into text for the user.
 */
#include "platform/synth/soundfont_check.h"

#include <QCoreApplication>
#include <QFile>
#include <QIODevice>
#include <QList>
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

namespace platform {
namespace {

// Shifts the bytes together, so neither host byte order nor alignment matters: 2E 01 00 00 gives
// 302. The bytes are read as unsigned because a plain char may be signed, and 0x80 and above would
// then spread ones into the higher bytes.
std::uint32_t le32(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 | std::uint32_t(b[3]) << 24;
}

std::uint16_t le16(const char* p) {
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return std::uint16_t(b[0] | b[1] << 8);
}

// Positions count from the start of the file, and `size` leaves out both the 8-byte header and the
// pad byte. With 64-bit fields, adding a 32-bit size from the file to an offset cannot overflow.
struct Chunk {
    QByteArray id;
    qint64 data = 0;  // where its content starts
    qint64 size = 0;
};

// The nine sub-chunks of the preset data, in the order a SoundFont keeps them, with their record sizes.
struct Records {
    const char* id;
    int size;
};
constexpr std::array<Records, 9> kPresetChunks{{{"phdr", 38},
                                                {"pbag", 4},
                                                {"pmod", 10},
                                                {"pgen", 4},
                                                {"inst", 22},
                                                {"ibag", 4},
                                                {"imod", 10},
                                                {"igen", 4},
                                                {"shdr", 46}}};
// Must equal the shdr entry in the table above: the test for whole records made with that entry is
// what lets the sample loop divide without a remainder.
constexpr int kSampleHeaderBytes = 46;
constexpr qsizetype kMostChunks = 4096;  // in one list; a SoundFont has a dozen at most
constexpr std::uint16_t kRomSample = 0x8000;
constexpr std::uint16_t kCompressedSample = 0x10;  // .sf3: Ogg Vorbis, start and end in bytes

SoundFontCheck problem(SoundFontProblem what, QByteArray chunk = {}, qint64 expected = 0, qint64 actual = 0) {
    SoundFontCheck c;
    c.problem = what;
    c.chunk = std::move(chunk);
    c.expected = expected;
    c.actual = actual;
    return c;
}

// The chunks between `from` and `to`, read from their headers (8 bytes each) through `header`;
// a chunk that reaches past `to` ends the walk with a problem.
template <typename ReadHeader>
std::optional<SoundFontCheck> walk(qint64 from, qint64 to, qint64 fileSize, ReadHeader&& header,
                                   QList<Chunk>& chunks) {
    qint64 at = from;
    // A tail shorter than a header is passed over without a problem. After an odd-sized last chunk
    // `at` can be one past `to`; the difference is then negative and the loop ends.
    while (to - at >= 8) {
        char head[8];
        if (!header(at, head)) return problem(SoundFontProblem::Unreadable);
        // A chunk's name is four letters; anything else (zeros, say) is not a chunk, and
        // walking it eight bytes at a time could take for ever.
        const bool named = std::all_of(head, head + 4, [](char ch) { return ch >= 0x20 && ch < 0x7f; });
        if (!named || chunks.size() >= kMostChunks) {
            SoundFontCheck c = problem(SoundFontProblem::BadChunkHeader);
            c.actual = at;
            return c;
        }
        Chunk c{QByteArray(head, 4), at + 8, qint64(le32(head + 4))};
        const qint64 end = c.data + c.size;
        // The end of the file is tested before the end of the list, to tell a truncated file from
        // a wrong size. With a list ending at 1000 in a file of 5000 bytes, a chunk ending at 6000
        // is CutShort, one ending at 1200 is BadChunkSize.
        if (end > fileSize) return problem(SoundFontProblem::CutShort, c.id, end, fileSize);
        if (end > to) return problem(SoundFontProblem::BadChunkSize, c.id);
        chunks << c;
        // A chunk of 5 bytes whose content starts at 20 ends at 25, so the next header is read at
        // 26.
        at = end + (c.size & 1);  // chunks are padded to an even size
    }
    return std::nullopt;
}

// Returns the first match, or null. The pointer leads into `chunks`, so the list must outlive it
// and stay unchanged.
const Chunk* find(const QList<Chunk>& chunks, const char* id) {
    for (const Chunk& c : chunks) {
        if (c.id == id) return &c;
    }
    return nullptr;
}

}  // namespace

SoundFontCheck checkSoundFont(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return problem(SoundFontProblem::Unreadable);
    return checkSoundFont(file);
}

SoundFontCheck checkSoundFont(QIODevice& device) {
    // The checks jump about by offset and need the total size, which a sequential device cannot
    // offer.
    if (device.isSequential()) return problem(SoundFontProblem::Unreadable);
    const qint64 fileSize = device.size();
    if (fileSize == 0) return problem(SoundFontProblem::Empty);
    // A short read counts as a failure, so after true the whole buffer is filled.
    auto readAt = [&](qint64 at, char* into, qint64 bytes) {
        return device.seek(at) && device.read(into, bytes) == bytes;
    };

    char head[12];
    if (fileSize < 12 || !readAt(0, head, 12)) {
        // The start of a SoundFont without the rest of it is a SoundFont cut short.
        const QByteArray start = device.seek(0) ? device.read(4) : QByteArray();
        // Compares only as many letters as there are: a file holding just "RI" is CutShort with 12
        // bytes expected and 2 found. The empty case is excluded because nothing would match the
        // empty prefix.
        return start == QByteArrayLiteral("RIFF").left(start.size()) && !start.isEmpty()
                   ? problem(SoundFontProblem::CutShort, "RIFF", 12, fileSize)
                   : problem(SoundFontProblem::NotSoundFont);
    }
    if (QByteArray(head, 4) != "RIFF" || QByteArray(head + 8, 4) != "sfbk") {
        return problem(SoundFontProblem::NotSoundFont);
    }
    // The size field does not count the first 8 bytes: 992 stands for a file of 1000. Bytes after
    // that end are ignored.
    const qint64 riffEnd = 8 + qint64(le32(head + 4));
    if (riffEnd > fileSize) return problem(SoundFontProblem::CutShort, "RIFF", riffEnd, fileSize);

    // The three lists, by their headers only.
    auto fromDevice = [&](qint64 at, char* into) { return readAt(at, into, 8); };
    QList<Chunk> top;
    if (auto p = walk(12, riffEnd, fileSize, fromDevice, top)) return *p;
    std::optional<Chunk> info, sdta, pdta;
    for (const Chunk& c : top) {
        // The content of a list starts with a four-letter form, so a smaller one has no form to
        // read, and `inside` below would get a negative size.
        if (c.id != "LIST" || c.size < 4) continue;
        char form[4];
        if (!readAt(c.data, form, 4)) return problem(SoundFontProblem::Unreadable);
        const QByteArray kind(form, 4);
        const Chunk inside{kind, c.data + 4, c.size - 4};
        // The first list of each form wins; later duplicates are ignored.
        if (kind == "INFO" && !info) info = inside;
        if (kind == "sdta" && !sdta) sdta = inside;
        if (kind == "pdta" && !pdta) pdta = inside;
    }
    if (!info) return problem(SoundFontProblem::MissingChunk, "INFO");
    if (!sdta) return problem(SoundFontProblem::MissingChunk, "sdta");
    if (!pdta) return problem(SoundFontProblem::MissingChunk, "pdta");

    // The sample data: only how long it is.
    QList<Chunk> samples;
    if (auto p = walk(sdta->data, sdta->data + sdta->size, fileSize, fromDevice, samples)) return *p;
    const Chunk* smpl = find(samples, "smpl");
    const qint64 sampleBytes = smpl ? smpl->size : 0;  // a SoundFont of ROM samples has none

    // The preset data, read whole.
    if (pdta->size > kMostPresetBytes) return problem(SoundFontProblem::TooLarge, "pdta", kMostPresetBytes, pdta->size);
    QByteArray presets(pdta->size, Qt::Uninitialized);
    if (!readAt(pdta->data, presets.data(), pdta->size)) return problem(SoundFontProblem::Unreadable);
    // walk passes file offsets, so the start of pdta is subtracted to index the buffer. It asks
    // only when 8 bytes are left before the end, which keeps the copy inside.
    auto fromMemory = [&](qint64 at, char* into) {
        std::copy_n(presets.constData() + (at - pdta->data), 8, into);
        return true;
    };
    QList<Chunk> parts;
    if (auto p = walk(pdta->data, pdta->data + pdta->size, fileSize, fromMemory, parts)) return *p;
    // Only presence and whole records are required here, not the order of the chunks. A phdr of 76
    // bytes passes (two records of 38); one of 80 leaves 4 over and is refused.
    for (const Records& r : kPresetChunks) {
        const Chunk* c = find(parts, r.id);
        if (!c) return problem(SoundFontProblem::MissingChunk, r.id);
        if (c->size % r.size != 0) return problem(SoundFontProblem::BadChunkSize, r.id);
    }

    const Chunk* shdr = find(parts, "shdr");
    const char* base = presets.constData() + (shdr->data - pdta->data);
    for (qint64 i = 0; i < shdr->size / kSampleHeaderBytes; ++i) {
        const char* h = base + i * kSampleHeaderBytes;
        const std::uint16_t type = le16(h + 44);
        // ROM samples lie in a synthesizer's own memory, so their offsets say nothing about smpl.
        if (type & kRomSample) continue;
        const bool compressed = type & kCompressedSample;
        // In bytes for a compressed sample, otherwise in 16-bit samples: 1000 bytes make a limit
        // of 500. The same number is reported as `expected`.
        const qint64 limit = compressed ? sampleBytes : sampleBytes / 2;
        // A compressed sample's loop points count decoded samples, which only decoding tells.
        for (int field = 0; field < (compressed ? 2 : 4); ++field) {
            // The four 32-bit fields at 20, 24, 28 and 32 are start, end, loop start and loop end;
            // a compressed sample has only the first two checked. An offset equal to the limit
            // passes, as an end may lie just past the last sample.
            const qint64 offset = le32(h + 20 + 4 * field);
            if (offset > limit) {
                SoundFontCheck c = problem(SoundFontProblem::SampleOutsideData, "shdr", limit, offset);
                c.index = int(i);
                return c;
            }
        }
    }
    return {};
}

// Which fields of `check` are meaningful depends on the problem, so each case uses only those its
// problem fills in. The sample index is counted from 0 but shown from 1.
QString describeSoundFontProblem(const SoundFontCheck& check) {
    const auto chunk = QString::fromLatin1(check.chunk);
    switch (check.problem) {
    case SoundFontProblem::None:
        return {};
    case SoundFontProblem::Unreadable:
        return QCoreApplication::translate("Synth", "无法读取");
    case SoundFontProblem::Empty:
        return QCoreApplication::translate("Synth", "文件是空的");
    case SoundFontProblem::NotSoundFont:
        return QCoreApplication::translate("Synth", "不是 SoundFont 文件");
    case SoundFontProblem::CutShort:
        return QCoreApplication::translate("Synth", "文件不完整：应有 %1 字节，只有 %2 字节")
            .arg(check.expected)
            .arg(check.actual);
    case SoundFontProblem::BadChunkHeader:
        return QCoreApplication::translate("Synth", "第 %1 字节处的数据已损坏").arg(check.actual);
    case SoundFontProblem::MissingChunk:
        return QCoreApplication::translate("Synth", "缺少“%1”部分").arg(chunk);
    case SoundFontProblem::BadChunkSize:
        return QCoreApplication::translate("Synth", "“%1”部分的大小不对").arg(chunk);
    case SoundFontProblem::TooLarge:
        return QCoreApplication::translate("Synth", "音色数据过大（%1 字节）").arg(check.actual);
    case SoundFontProblem::SampleOutsideData:
        return QCoreApplication::translate("Synth", "第 %1 个采样的位置超出了采样数据").arg(check.index + 1);
    }
    return {};
}

}  // namespace platform
