// SoundFonts damaged on purpose, made from the real TimGM6mb: the check refuses each with its
// reason at once, and the built-in synthesizer, given one, plays the next SoundFont instead and
// says which file it passed over.
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include "platform/audio/audio_engine.h"
#include "platform/synth/builtin_synth.h"
#include "platform/synth/gm_synth.h"
#include "platform/synth/soundfont_check.h"
#include "testing/signal_analysis.h"
#include "testing/sound_fonts.h"

using namespace platform;
namespace an = testing::analysis;

namespace {

using testing::kTimGM;

// Returns a fresh copy of the whole file. Where it cannot be read, qFatal ends the test program,
// so callers use the bytes without checking for an empty array.
QByteArray realSoundFont() {
    QFile file(kTimGM);
    if (!file.open(QIODevice::ReadOnly)) qFatal("cannot read %s", qPrintable(kTimGM));
    return file.readAll();
}

// Both helpers work on a byte offset without checking it: the four bytes from `at` must lie inside
// the array.
void putLe32(QByteArray& bytes, qsizetype at, quint32 value) { qToLittleEndian(value, bytes.data() + at); }
quint32 le32At(const QByteArray& bytes, qsizetype at) { return qFromLittleEndian<quint32>(bytes.constData() + at); }

// Where a chunk's header starts (its four-letter name), searched from `from`.
qsizetype chunkAt(const QByteArray& bytes, const char* id, qsizetype from = 0) {
    // A plain byte search, not a walk over chunks. For an ordinary chunk the size is at +4 and the
    // content at +8. "sdta" and "pdta" are list types, so there the hit lies 8 bytes after the
    // start of the enclosing LIST header.
    const qsizetype at = bytes.indexOf(id, from);
    if (at < 0) qFatal("no %s in the SoundFont", id);
    return at;
}

// The file is closed when the function returns, so a caller can check or resize it by its path. An
// empty array passes too: 0 bytes written equals a size of 0.
QString write(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) qFatal("cannot write %s", qPrintable(path));
    return path;
}

enum class Damage { None, ZeroBytes, Text, CutAtHalf, RiffLargerThanFile, SamplePastData, NoPresetIndex, RecordCut };

// Every call starts from an undamaged copy. The cases that return early replace or shorten the
// content; those that break out of the switch patch it in place and keep the file's length.
QByteArray damaged(Damage damage) {
    QByteArray sf = realSoundFont();
    const qsizetype pdta = chunkAt(sf, "pdta");
    switch (damage) {
    case Damage::None:
        break;
    case Damage::ZeroBytes:
        return {};
    case Damage::Text:
        return QStringLiteral("这不是音色库，只是一段文字。\n").toUtf8();
    case Damage::CutAtHalf:
        // The RIFF size still declares the full length, which is why the expected result names the
        // RIFF chunk.
        return sf.left(sf.size() / 2);
    case Damage::RiffLargerThanFile:
        putLe32(sf, 4, le32At(sf, 4) + 1000);
        break;
    case Damage::SamplePastData: {
        // The second sample header's end, one sample past the sample data.
        const quint32 samples = le32At(sf, chunkAt(sf, "smpl") + 4) / 2;
        // From the chunk's name: 8 bytes of header, 46 for the whole first record, then 24 into
        // the second (a 20-byte name and a 4-byte start) to reach its end field, 78 bytes in all.
        putLe32(sf, chunkAt(sf, "shdr", pdta) + 8 + 46 + 24, samples + 1);
        break;
    }
    case Damage::NoPresetIndex:
        // The new name is as long as the old one, so sizes and offsets still agree and only the
        // lookup of "phdr" can fail.
        sf.replace(chunkAt(sf, "phdr", pdta), 4, "xxxx");
        break;
    case Damage::RecordCut: {
        // pgen a byte short of whole records; its padding keeps the chunks after it in place.
        const qsizetype pgen = chunkAt(sf, "pgen", pdta);
        // Generator records are 4 bytes, so a size of 400 would become 399, no longer a multiple
        // of 4. RIFF pads odd sizes to even, which leads back to 400 for the next chunk.
        putLe32(sf, pgen + 4, le32At(sf, pgen + 4) - 1);
        break;
    }
    }
    return sf;
}

// The peak of the left channel of one note on the piano, rendered offline through the device.
double peakOfANote(BuiltinSynthDevice& device, AudioEngine& engine) {
    // -1 keeps a failed open apart from silence, which gives a peak of 0.
    if (device.open() != MidiOk) return -1;
    const std::uint8_t on[] = {0x90, 60, 100};
    device.send(on, 3);
    // Half a second at 48,000 frames a second: 24,000 frames of two interleaved channels, 48,000
    // floats.
    std::vector<float> out(std::size_t(48000 / 2) * 2);
    engine.renderOffline(out.data(), 48000 / 2);
    device.close();
    return an::peak(an::channel(out, 2, 0));
}

}  // namespace

class TestSoundFontCheck : public QObject {
    Q_OBJECT

private slots:
    void damagedFilesAreRefusedAtOnce_data() {
        QTest::addColumn<int>("damage");
        QTest::addColumn<int>("problem");
        // The chunk the check should name; empty where the expected problem is not tied to one.
        QTest::addColumn<QByteArray>("chunk");
        QTest::newRow("the real one") << int(Damage::None) << int(SoundFontProblem::None) << QByteArray();
        QTest::newRow("zero bytes") << int(Damage::ZeroBytes) << int(SoundFontProblem::Empty) << QByteArray();
        QTest::newRow("text") << int(Damage::Text) << int(SoundFontProblem::NotSoundFont) << QByteArray();
        QTest::newRow("cut at half") << int(Damage::CutAtHalf) << int(SoundFontProblem::CutShort) << QByteArray("RIFF");
        QTest::newRow("RIFF larger than the file")
            << int(Damage::RiffLargerThanFile) << int(SoundFontProblem::CutShort) << QByteArray("RIFF");
        QTest::newRow("sample past the data")
            << int(Damage::SamplePastData) << int(SoundFontProblem::SampleOutsideData) << QByteArray("shdr");
        QTest::newRow("no preset headers")
            << int(Damage::NoPresetIndex) << int(SoundFontProblem::MissingChunk) << QByteArray("phdr");
        QTest::newRow("a record cut") << int(Damage::RecordCut) << int(SoundFontProblem::BadChunkSize) << QByteArray("pgen");
    }
    void damagedFilesAreRefusedAtOnce() {
        QFETCH(int, damage);
        QFETCH(int, problem);
        QFETCH(QByteArray, chunk);
        QTemporaryDir dir;
        const QString path = write(dir, QStringLiteral("音色.sf2"), damaged(Damage(damage)));
        QElapsedTimer timer;
        // Started after the damaged file is written, so the limit covers the check alone.
        timer.start();
        const SoundFontCheck check = checkSoundFont(path);
        QVERIFY2(timer.elapsed() < 500, qPrintable(QString::number(timer.elapsed()) + " ms"));
        QCOMPARE(int(check.problem), problem);
        QCOMPARE(check.chunk, chunk);
        QCOMPARE(describeSoundFontProblem(check).isEmpty(), check.ok());
        // The index counts from 0, so the second sample header, the one damaged, is 1.
        if (check.problem == SoundFontProblem::SampleOutsideData) QCOMPARE(check.index, 1);
    }

    void bothInstalledSoundFontsPass() {
        for (const QString& path : {kTimGM, testing::kFluidR3}) {
            // A SoundFont that is not installed is left out rather than failed.
            if (!QFileInfo::exists(path)) continue;
            const SoundFontCheck check = checkSoundFont(path);
            QVERIFY2(check.ok(), qPrintable(path + QStringLiteral(": ") + describeSoundFontProblem(check)));
        }
    }

    // Four gigabytes that are mostly a hole: sample data as large as a RIFF size can say, then
    // nothing. The check walks past the samples without reading them.
    void aHugeSparseFileIsRefusedWithoutReadingIt() {
        QTemporaryDir dir;
        QByteArray sf = realSoundFont();
        const qsizetype sdta = chunkAt(sf, "sdta") - 8, smpl = chunkAt(sf, "smpl");
        const quint32 riffSize = 0xfffffff0u;
        // Leaves 4096 bytes between the end of the samples and the end of the file, so the walk
        // lands inside the hole and reads zeros where a chunk header should be.
        const quint32 smplSize = riffSize - quint32(smpl) - 4096;
        sf.truncate(smpl + 8);
        putLe32(sf, 4, riffSize);
        // The list's size also counts its 4-byte type and the 8-byte smpl header: 12 more than the
        // samples.
        putLe32(sf, sdta + 4, smplSize + 12);
        putLe32(sf, smpl + 4, smplSize);
        const QString path = write(dir, QStringLiteral("巨大.sf2"), sf);
        QFile file(path);
        // Growing the file by its size alone makes the hole. The 8 added bytes are the RIFF
        // header, which the RIFF size does not count.
        if (!file.resize(qint64(riffSize) + 8)) QSKIP("the file system does not take a 4 GB file");
        QElapsedTimer timer;
        timer.start();
        const SoundFontCheck check = checkSoundFont(path);
        QVERIFY2(timer.elapsed() < 500, qPrintable(QString::number(timer.elapsed()) + " ms"));
        QCOMPARE(check.problem, SoundFontProblem::BadChunkHeader);
        QCOMPARE(check.actual, qint64(smpl) + 8 + smplSize);
        QVERIFY(!describeSoundFontProblem(check).isEmpty());
    }

    // Given a damaged SoundFont (on the command line, or remembered), the synthesizer takes the
    // next of the usual order and sounds; the notice names the damaged file and the one used.
    // With nothing good left it stays silent and says how to install one.
    void aDamagedSoundFontIsPassedOver_data() {
        QTest::addColumn<bool>("goodOneInstalled");
        QTest::newRow("a good one installed") << true;
        QTest::newRow("only damaged ones") << false;
    }
    void aDamagedSoundFontIsPassedOver() {
        QFETCH(bool, goodOneInstalled);
        QTemporaryDir given, installed;
        const QString damagedPath = write(given, QStringLiteral("坏了.sf2"), damaged(Damage::CutAtHalf));
        const QString installedPath = installed.filePath(QStringLiteral("TimGM6mb.sf2"));
        if (goodOneInstalled) {
            // The link saves a copy, and its own path, not its target's, is what the synthesizer
            // must report below.
            QVERIFY(QFile::link(kTimGM, installedPath));
        } else {
            write(installed, QStringLiteral("TimGM6mb.sf2"), damaged(Damage::SamplePastData));
        }

        QStringList notices;
        // The presenter holds a reference to the local `notices`. It is removed before the first
        // comparison below, because a failing one returns from the function at once.
        setSoundFontNoticePresenter([&](const QString& text) { notices << text; });
        AudioEngine::Options offline;
        offline.driver = AudioEngine::Options::Driver::Offline;
        auto engine = std::make_shared<AudioEngine>(offline);
        BuiltinSynthDevice::Options options;
        options.soundFont = damagedPath;
        // Only this temporary folder is searched, so SoundFonts installed on the machine cannot
        // change the result.
        options.searchDirs = {installed.path()};
        // The device plays into the same engine that peakOfANote renders from.
        options.engine = engine;
        BuiltinSynthDevice device(options);
        const double peak = peakOfANote(device, *engine);
        setSoundFontNoticePresenter({});

        // One notice even when two files are passed over; it then names both.
        QCOMPARE(notices.size(), 1);
        QVERIFY2(notices[0].contains(QStringLiteral("“%1”已损坏").arg(damagedPath)), qPrintable(notices[0]));
        QVERIFY(notices[0].contains(describeSoundFontProblem(checkSoundFont(damagedPath))));
        if (goodOneInstalled) {
            QCOMPARE(device.synth()->soundFontPath(), installedPath);
            QVERIFY2(notices[0].contains(QStringLiteral("改用“%1”").arg(installedPath)), qPrintable(notices[0]));
            QVERIFY2(peak > 0.01, qPrintable(QString::number(peak)));
        } else {
            QVERIFY(!device.synth()->hasSoundFont());
            QVERIFY(notices[0].contains(QStringLiteral("“%1”已损坏").arg(installedPath)));
            QVERIFY(notices[0].contains(QStringLiteral("sudo apt install fluid-soundfont-gm")));
            // The lower bound rules out the -1 of a failed open: without a SoundFont the device
            // must still open, and stay silent.
            QVERIFY(peak >= 0 && peak < 1e-4);
        }
    }
};

QTEST_MAIN(TestSoundFontCheck)
#include "tst_soundfont_check.moc"
