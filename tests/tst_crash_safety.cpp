// Nothing lost on a crash: the take on the PC keyboard and the recording under way survive a
// SIGKILL and come back as numbered files at the next start, with one message; a clean exit
// leaves nothing behind; a recording is saved by a worker while the window goes on.
#include <QDirIterator>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <sndfile.h>

#include "app/crash_recovery.h"
#include "controls/recorder_control.h"
#include "file_bytes.h"
#include "form1_fixture.h"
#include "platform/audio/audio_engine.h"
#include "score/take_mirror.h"
#include "ui/image_widget.h"

class TestCrashSafety : public QObject {
    Q_OBJECT
private slots:
    void killedInTheMiddleComesBack();
    void leftoversAtStart_data();
    void leftoversAtStart();
    void cleanExitLeavesNothing();
    void closeWhileSavingKeepsBothTakes();
};

namespace {

QString takeMirrorPath() { return ui::paths::takeMirrorFile(); }
QString workingFolder() { return ui::paths::recorderWorkingFolder(); }

// A 16-bit stereo WAV of `frames` frames of a ramp, as the recorder writes them.
void writeWav(const QString& path, int frames) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* sf = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    QVERIFY(sf);
    std::vector<short> pcm(2 * static_cast<std::size_t>(frames));
    for (std::size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<short>(i % 1000);
    sf_writef_short(sf, pcm.data(), frames);
    sf_close(sf);
}

sf_count_t framesOf(const QString& path) {
    SF_INFO info{};
    SNDFILE* sf = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!sf) return -1;
    sf_close(sf);
    return info.frames;
}

// Every file under the state folder, relative to it.
QStringList stateFiles() {
    QStringList files;
    QDirIterator it(ui::paths::stateFolder(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) files << QDir(ui::paths::stateFolder()).relativeFilePath(it.next());
    return files;
}

void click(Form1Fixture& f, QWidget* w) { QTest::mouseClick(f.window(), Qt::LeftButton, {}, f.centreOf(w)); }

}  // namespace

void TestCrashSafety::killedInTheMiddleComesBack() {
    Form1Fixture f(false);
    // What the user kept before: never replaced.
    writeBytes(ui::paths::recordFolder() + QStringLiteral("/记录1.txt"), "Q8S\r\n");
    writeWav(ui::paths::audioFolder() + QStringLiteral("/音频1.wav"), 480);

    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QStringLiteral(CRASH_CHILD), {f.dir.path()});
    QVERIFY(child.waitForFinished(60000));
    QVERIFY2(child.exitStatus() == QProcess::CrashExit, qPrintable(QString::number(child.exitCode())));
    const QByteArray take = readBytes(takeMirrorPath());
    QVERIFY2(take.startsWith("Q0S") && take.endsWith("D"), take.constData());
    QCOMPARE(framesOf(workingFolder() + QStringLiteral("/Tmp.wav")), sf_count_t(4800));

    f.show();
    QTRY_COMPARE(f.messages.size(), 1);
    const QString record = ui::paths::recordFolder() + QStringLiteral("/记录2.txt");
    const QString recording = ui::paths::audioFolder() + QStringLiteral("/音频2.wav");
    QVERIFY2(f.messages[0].contains(QDir::toNativeSeparators(record)), qPrintable(f.messages[0]));
    QVERIFY2(f.messages[0].contains(QDir::toNativeSeparators(recording)), qPrintable(f.messages[0]));
    QCOMPARE(readBytes(record), take + "\r\n");
    QCOMPARE(framesOf(recording), sf_count_t(4800));
    QCOMPARE(readBytes(ui::paths::recordFolder() + QStringLiteral("/记录1.txt")), QByteArray("Q8S\r\n"));
    QCOMPARE(framesOf(ui::paths::audioFolder() + QStringLiteral("/音频1.wav")), sf_count_t(480));
    QCOMPARE(stateFiles(), QStringList{});
}

void TestCrashSafety::leftoversAtStart_data() {
    QTest::addColumn<QString>("left");
    QTest::addColumn<QStringList>("files");  // what the user's folders hold afterwards
    QTest::addColumn<QStringList>("said");   // pieces of the one message; empty: no message
    QTest::addColumn<QStringList>("stays");  // state files kept for the next start
    QTest::newRow("an empty take and an empty recording")
        << "empty" << QStringList{} << QStringList{} << QStringList{};
    QTest::newRow("a save cut short") << "cut save" << QStringList{"音频记录/音频1.wav"}
                                      << QStringList{"音频1.wav"} << QStringList{};
    QTest::newRow("the record folder is a file")
        << "blocked" << QStringList{"乐谱记录"} << QStringList{"上次程序没有正常退出。", "乐谱记录"}
        << QStringList{"演奏记录.txt"};
}

void TestCrashSafety::leftoversAtStart() {
    QFETCH(QString, left);
    QFETCH(QStringList, files);
    QFETCH(QStringList, said);
    QFETCH(QStringList, stays);
    Form1Fixture f(false);
    if (left == QLatin1String("empty")) {
        writeBytes(takeMirrorPath(), "Q");
        writeWav(workingFolder() + QStringLiteral("/Tmp.wav"), 0);
    } else if (left == QLatin1String("cut save")) {
        // Closed while its save was being copied: the take was moved aside, the copy is partial.
        writeWav(workingFolder() + QStringLiteral("/保存中-1.wav"), 4800);
        writeBytes(ui::paths::audioFolder() + QStringLiteral("/.保存中-abc123.wav"), "RIFF");
    } else {
        writeBytes(takeMirrorPath(), "Q0S0D");
        writeBytes(ui::paths::recordFolder(), "a file where the folder should be");
    }
    f.show();
    QTest::qWait(50);
    if (said.isEmpty()) {
        QCOMPARE(f.messages, QStringList{});
    } else {
        QTRY_COMPARE(f.messages.size(), 1);
        for (const QString& piece : said) QVERIFY2(f.messages[0].contains(piece), qPrintable(f.messages[0]));
    }
    QStringList now;
    QDirIterator it(f.dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString name = QDir(f.dir.path()).relativeFilePath(it.next());
        if (!name.startsWith(QLatin1String(".state")) && name != QLatin1String("genmidi.txt") &&
            !name.startsWith(QLatin1String("muyechan.lock")))
            now << name;
    }
    QCOMPARE(now, files);
    QCOMPARE(stateFiles(), stays);
    if (left == QLatin1String("blocked")) QCOMPARE(readBytes(takeMirrorPath()), QByteArray("Q0S0D"));
}

void TestCrashSafety::cleanExitLeavesNothing() {
    Form1Fixture f;
    platform::AudioEngine::Options o;
    o.driver = platform::AudioEngine::Options::Driver::Offline;
    auto engine = std::make_shared<platform::AudioEngine>(o);
    f.form->MMC->useEngine(engine);
    click(f, f.form->键盘);
    QTest::keyClick(f.window(), Qt::Key_S);
    f.form->takeMirror->flush();
    QCOMPARE(readBytes(takeMirrorPath()), f.form->st.TakeText.toUtf8());
    click(f, f.form->yplz);
    click(f, f.form->Image1[3]);
    std::vector<float> out(2 * 4800);
    engine->renderOffline(out.data(), 4800);
    QTRY_COMPARE(f.form->MMC->Length(), 100L);
    QCOMPARE(stateFiles(), (QStringList{"演奏记录.txt", "录音/Tmp.wav"}));
    // A new take gives up the last one.
    click(f, f.form->键盘);
    click(f, f.form->键盘);
    f.form->takeMirror->flush();
    QCOMPARE(stateFiles(), QStringList{"录音/Tmp.wav"});
    QTest::keyClick(f.window(), Qt::Key_D);
    click(f, f.form->Command1);  // 退出
    QVERIFY(f.ended);
    QCOMPARE(stateFiles(), QStringList{});
}

void TestCrashSafety::closeWhileSavingKeepsBothTakes() {
    Form1Fixture f;
    platform::AudioEngine::Options o;
    o.driver = platform::AudioEngine::Options::Driver::Offline;
    auto engine = std::make_shared<platform::AudioEngine>(o);
    controls::RecorderControl& mmc = *f.form->MMC;
    mmc.useEngine(engine);
    QSignalSpy progress(&mmc, &controls::RecorderControl::saveProgress);
    QSignalSpy finished(&mmc, &controls::RecorderControl::saveFinished);
    // Ten seconds: several blocks to copy.
    click(f, f.form->yplz);
    click(f, f.form->Image1[3]);
    std::vector<float> out(2 * 4800);
    for (int i = 0; i < 100; ++i) {
        engine->renderOffline(out.data(), 4800);
        QTRY_COMPARE(mmc.Length(), 100L * (i + 1));
    }
    click(f, f.form->Image1[2]);
    // 保存 saves and closes at once; 录音 starts the next take on the same working name while the
    // copy may still run.
    click(f, f.form->Image1[4]);
    click(f, f.form->Image1[3]);
    engine->renderOffline(out.data(), 4800);
    QTRY_COMPARE(mmc.Length(), 100L);
    QTRY_VERIFY(!mmc.saving());
    QCOMPARE(f.messages, QStringList{});
    QCOMPARE(framesOf(ui::paths::audioFolder() + QStringLiteral("/音频1.wav")), sf_count_t(480000));
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished[0][0].toBool(), true);
    QVERIFY(!progress.isEmpty());
    QCOMPARE(progress.last()[0].toInt(), 100);
    QCOMPARE(stateFiles(), QStringList{"录音/Tmp.wav"});
    QCOMPARE(f.form->Label8->text().startsWith(QStringLiteral("正在保存")), false);
}

QTEST_MAIN(TestCrashSafety)
#include "tst_crash_safety.moc"
