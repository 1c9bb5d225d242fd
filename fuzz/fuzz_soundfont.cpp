// The check a SoundFont passes before the synthesizer reads it, on any content: a refusal has a
// reason, and a file that passes is refused once cut short anywhere.
#include <QBuffer>
#include <QByteArray>

#include "fuzz_file.h"
#include "platform/synth/soundfont_check.h"

namespace {

platform::SoundFontCheck check(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly)) std::abort();
    return platform::checkSoundFont(buffer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const platform::SoundFontCheck whole = check(bytes);
    FUZZ_CHECK(platform::describeSoundFontProblem(whole).isEmpty() == whole.ok());
    FUZZ_CHECK(size > 0 || whole.problem == platform::SoundFontProblem::Empty);
    if (!whole.ok()) return 0;
    // Passed: every size lies within the RIFF size, so a cut anywhere before its end (what
    // follows it is not the SoundFont's) is refused.
    FUZZ_CHECK(size >= 12);
    const qint64 riffEnd = 8 + qint64(data[4] | data[5] << 8 | data[6] << 16 | std::uint32_t(data[7]) << 24);
    FUZZ_CHECK(riffEnd <= qint64(size));
    const auto cut = qsizetype(qint64(data[size - 1]) * riffEnd / 256);
    const platform::SoundFontCheck part = check(bytes.left(cut));
    FUZZ_CHECK(!part.ok());
    FUZZ_CHECK(!platform::describeSoundFontProblem(part).isEmpty());
    return 0;
}
