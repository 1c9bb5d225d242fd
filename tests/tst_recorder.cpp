// The recorder panel through the window, on an offline audio engine: the icons after each
// action, the refusals when there is nothing to save, the numbering of saved recordings, the
// elapsed time, and files in the list that are no WAV, and one deleted after the list showed it.
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <sndfile.h>

#include "app/form1_layout.h"
#include "ui/paths.h"
#include "ui/file_list_box.h"
#include "ui/image_widget.h"
#include "controls/animation.h"
#include "controls/recorder_control.h"
#include "file_bytes.h"
#include "form1_fixture.h"
#include "platform/audio/audio_engine.h"
#include "app/recorder_panel.h"

using platform::AudioEngine;

class TestRecorder : public QObject {
    Q_OBJECT
private slots:
    void iconsAfterEachAction_data();
    void iconsAfterEachAction();
    void nothingToSave_data();
    void nothingToSave();
    void numbering_data();
    void numbering();
    void elapsedText_data();
    void elapsedText();
    void refusesWhatIsNoWav_data();
    void refusesWhatIsNoWav();
};

namespace {

// A window whose recorder plays and records through an engine that renders only when told.
struct Rig {
    Form1Fixture f;
    std::shared_ptr<AudioEngine> engine;

    Rig() {
        AudioEngine::Options o;
        o.driver = AudioEngine::Options::Driver::Offline;
        engine = std::make_shared<AudioEngine>(o);
        f.form->MMC->useEngine(engine);
    }
    void click(QWidget* w) { QTest::mouseClick(f.window(), Qt::LeftButton, {}, f.centreOf(w)); }
    void clickIcon(int i) { click(f.form->Image1[i]); }
    void clickEntry(const QString& name) { f.clickEntry(name); }
    // Renders `frames` frames as the audio thread would, in periods; returns the output.
    std::vector<float> render(int frames) {
        std::vector<float> out(static_cast<std::size_t>(frames) * 2);
        for (int done = 0; done < frames; done += 256) {
            engine->renderOffline(out.data() + 2 * done, std::min(256, frames - done));
        }
        return out;
    }
    // One take of `frames` frames: 录音, the frames, 停止.
    void recordFrames(int frames) {
        clickIcon(3);
        render(frames);
        clickIcon(2);
    }
    // Clicks by name: "y" the recorder button, "1"–"4" the icons.
    void act(const QString& clicks) {
        for (QChar c : clicks) {
            if (c == QLatin1Char('y')) {
                click(f.form->yplz);
            } else {
                clickIcon(c.digitValue());
            }
        }
    }
};

QRect designRect(int icon) { return ui::toPixels([&] {
    const ui::Control* c = app::findForm1("Image1", icon);
    return QRect(c->left, c->top, c->width, c->height);
}()); }

// A short sound in another container: libsndfile reads it happily, but it is no WAV.
void writeAiff(const QString& path) {
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 1;
    info.format = SF_FORMAT_AIFF | SF_FORMAT_PCM_16;
    SNDFILE* sf = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    QVERIFY(sf);
    std::vector<short> tone(4800);
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<short>(8000 * std::sin(0.0576 * double(i)));
    sf_writef_short(sf, tone.data(), static_cast<sf_count_t>(tone.size()));
    sf_close(sf);
}

}  // namespace

void TestRecorder::iconsAfterEachAction_data() {
    // Per icon 1–4: E raised and enabled, D raised and disabled, P pressed, H hidden.
    QTest::addColumn<QString>("clicks");
    QTest::addColumn<QString>("icons");
    QTest::addColumn<int>("frame");
    QTest::addColumn<bool>("listShown");
    QTest::addColumn<bool>("timeShown");
    QTest::newRow("open") << "y" << "EEEE" << 3 << false << true;
    QTest::newRow("放音") << "y1" << "PEDD" << 0 << true << true;
    QTest::newRow("停止") << "y2" << "EPEE" << 0 << false << false;
    QTest::newRow("录音") << "y3" << "DEPD" << 1 << false << true;
    QTest::newRow("保存") << "y4" << "EEEP" << 0 << false << true;
    QTest::newRow("放音, 停止") << "y12" << "EPEE" << 0 << false << false;
    QTest::newRow("录音, 停止, 保存") << "y324" << "EEEP" << 0 << false << false;
    QTest::newRow("closed while recording") << "y3y" << "HHHH" << 0 << false << false;
    QTest::newRow("opened again") << "y3yy" << "EEEE" << 3 << false << true;
}

void TestRecorder::iconsAfterEachAction() {
    QFETCH(QString, clicks);
    QFETCH(QString, icons);
    QFETCH(int, frame);
    QFETCH(bool, listShown);
    QFETCH(bool, timeShown);
    Rig rig;
    Form1& w = *rig.f.form;
    rig.act(clicks);
    for (int i = 1; i <= 4; ++i) {
        const QChar want = icons.at(i - 1);
        ui::ImageWidget* icon = w.Image1[i];
        const QString what = QStringLiteral("icon %1 (%2)").arg(i).arg(want);
        QVERIFY2(icon->isVisible() != (want == QLatin1Char('H')), qPrintable(what));
        if (want == QLatin1Char('H')) continue;
        QVERIFY2(icon->isEnabled() == (want == QLatin1Char('E')), qPrintable(what));
        const QRect raised = designRect(i);
        const QRect expected = want == QLatin1Char('P') ? QRect(raised.topLeft() + QPoint(5, 5), QSize(35, 35)) : raised;
        QVERIFY2(icon->geometry() == expected, qPrintable(what));
        QCOMPARE(w.st.PressedIcon == i, want == QLatin1Char('P'));
    }
    QCOMPARE(w.ShockwaveFlash1->frameNumber(), frame);
    QCOMPARE(w.File1->isVisible(), listShown);
    QCOMPARE(w.Label8->isVisible(), timeShown);
    QCOMPARE(w.yplz->text(), icons == QLatin1String("HHHH") ? QStringLiteral("录音机开") : QStringLiteral("录音机关"));
    // Recording goes on exactly while 录音 is the icon pressed last.
    QCOMPARE(w.MMC->isRecording(), clicks.endsWith(QLatin1Char('3')));
}

void TestRecorder::nothingToSave_data() {
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QStringList>("messages");  // the beginnings of the texts shown, in order
    QTest::newRow("before any recording") << "none" << QStringList{"没有录音!"};
    QTest::newRow("after a failed record") << "no working folder"
                                           << QStringList{"无法在录音文件夹", "没有录音!"};
    QTest::newRow("external device, no capture device")
        << "external" << QStringList{"没有录音!"};
    QTest::newRow("audio folder cannot be made") << "folder blocked" << QStringList{"无法保存录音“音频1.wav”"};
}

void TestRecorder::nothingToSave() {
    QFETCH(QString, situation);
    QFETCH(QStringList, messages);
    Rig rig;
    Form1& w = *rig.f.form;
    if (situation == QLatin1String("no working folder")) {
        // A file where the recorder's working folder should be.
        writeBytes(ui::paths::recorderWorkingFolder(), "in the way");
    } else if (situation == QLatin1String("external")) {
        // The user picks the external port A: the sound is outside the program.
        w.ComDevies->setFocus();
        w.ComDevies->showPopup();
        w.ComDevies->view()->setCurrentIndex(w.ComDevies->model()->index(1, 0));
        QTest::keyClick(w.ComDevies->view(), Qt::Key_Return);
        QVERIFY(w.st.PortOpen);
    } else if (situation == QLatin1String("folder blocked")) {
        writeBytes(ui::paths::audioFolder(), "a file where the folder should be");
    }
    rig.click(w.yplz);
    if (situation != QLatin1String("none")) rig.recordFrames(4800);
    if (situation == QLatin1String("external")) {
        QCOMPARE(w.yplz->toolTip(), app::tipForExternalDevice());
        QVERIFY(!w.MMC->capturing());
    } else {
        QCOMPARE(w.yplz->toolTip(), app::tipForBuiltinSynth());
    }
    rig.clickIcon(4);
    QCOMPARE(rig.f.messages.size(), messages.size());
    for (int i = 0; i < messages.size(); ++i) {
        QVERIFY2(rig.f.messages[i].startsWith(messages[i]), qPrintable(rig.f.messages[i]));
    }
    QVERIFY(!w.MMC->isOpen());
    const QStringList wavs = QDir(ui::paths::audioFolder()).entryList({QStringLiteral("*")}, QDir::Files | QDir::Hidden);
    QVERIFY2(wavs.isEmpty(), qPrintable(wavs.join(u' ')));
}

void TestRecorder::numbering_data() {
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no folder yet") << QStringList{} << "音频1.wav";
    QTest::newRow("three recordings") << QStringList{"音频1.wav", "音频2.wav", "音频3.wav"} << "音频4.wav";
    QTest::newRow("a gap") << QStringList{"音频1.wav", "音频3.wav"} << "音频4.wav";
}

void TestRecorder::numbering() {
    QFETCH(QStringList, existing);
    QFETCH(QString, expected);
    Rig rig;
    Form1& w = *rig.f.form;
    const QDir folder(ui::paths::audioFolder());
    for (const QString& name : existing) writeBytes(folder.filePath(name), "old " + name.toUtf8());

    rig.click(w.yplz);
    rig.clickIcon(3);
    // The take grows in the user's state folder, where a crash cannot lose it; never beside the
    // program.
    const QString take = w.MMC->openFile();
    QVERIFY(take.startsWith(ui::paths::stateFolder() + QLatin1Char('/')));
    QVERIFY(QFileInfo::exists(take));
    QVERIFY(!QFileInfo::exists(QDir::current().filePath(QStringLiteral("Tmp.wav"))));
    rig.render(4800);
    rig.clickIcon(2);
    QCOMPARE(w.MMC->Length(), 100L);
    rig.clickIcon(4);
    QTRY_VERIFY(!w.MMC->saving());

    QVERIFY2(rig.f.messages.isEmpty(), qPrintable(rig.f.messages.join(u'\n')));
    QVERIFY(!QFileInfo::exists(take));  // gone with the close
    QStringList all = existing;
    all << expected;
    all.sort();
    QStringList now = folder.entryList(QDir::Files | QDir::Hidden, QDir::Name);
    now.sort();
    QCOMPARE(now, all);
    for (const QString& name : existing) QCOMPARE(readBytes(folder.filePath(name)), "old " + name.toUtf8());
    SF_INFO info{};
    SNDFILE* sf = sf_open(QFile::encodeName(folder.filePath(expected)).constData(), SFM_READ, &info);
    QVERIFY(sf);
    sf_close(sf);
    QCOMPARE(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    QCOMPARE(info.channels, 2);
    QCOMPARE(info.samplerate, 48000);
    QCOMPARE(info.frames, sf_count_t(4800));
}

void TestRecorder::elapsedText_data() {
    QTest::addColumn<long>("ms");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0L << "当前：0分0秒";
    QTest::newRow("59 999") << 59999L << "当前：0分59秒";
    QTest::newRow("65 000") << 65000L << "当前：1分5秒";
    QTest::newRow("3 600 000") << 3600000L << "当前：60分0秒";
}

void TestRecorder::elapsedText() {
    QFETCH(long, ms);
    QFETCH(QString, text);
    QCOMPARE(app::elapsedText(ms), text);
}

void TestRecorder::refusesWhatIsNoWav_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("text under a .wav name") << "text";
    QTest::newRow("empty file") << "empty";
    QTest::newRow("header cut short") << "cut";
    QTest::newRow("AIFF under a .wav name") << "aiff";
    QTest::newRow("three gigabytes of nothing") << "huge";
    QTest::newRow("deleted after the list showed it") << "gone";
}

void TestRecorder::refusesWhatIsNoWav() {
    QFETCH(QString, kind);
    Rig rig;
    Form1& w = *rig.f.form;
    const QString path = QDir(ui::paths::audioFolder()).filePath(QStringLiteral("坏.wav"));
    if (kind == QLatin1String("text")) {
        writeBytes(path, QStringLiteral("这不是声音。\r\n").toUtf8());
    } else if (kind == QLatin1String("empty")) {
        writeBytes(path, {});
    } else if (kind == QLatin1String("cut")) {
        // A RIFF/WAVE header promising 64 KiB whose format chunk breaks off after two bytes.
        QByteArray cut("RIFF");
        cut.append(QByteArray::fromHex("24000100"));
        cut.append("WAVEfmt ");
        cut.append(QByteArray::fromHex("100000000100"));
        writeBytes(path, cut);
    } else if (kind == QLatin1String("aiff")) {
        QDir().mkpath(ui::paths::audioFolder());
        writeAiff(path);
    } else if (kind == QLatin1String("huge")) {
        writeBytes(path, {});
        QFile file(path);
        QVERIFY(file.resize(3ll << 30));  // sparse: costs no disk
    } else {
        writeBytes(path, {});
    }

    rig.click(w.yplz);
    rig.clickIcon(1);
    if (kind == QLatin1String("gone")) QVERIFY(QFile::remove(path));
    rig.clickEntry(QStringLiteral("坏.wav"));
    QCOMPARE(rig.f.messages.size(), 1);
    QVERIFY2(rig.f.messages[0].contains(QStringLiteral("“坏.wav”")), qPrintable(rig.f.messages[0]));
    QVERIFY(!w.MMC->isPlaying());
    QCOMPARE(w.MMC->failure(), controls::RecorderControl::Failure::NotOpen);  // the play after the refused open
    const std::vector<float> out = rig.render(4800);
    QVERIFY(std::all_of(out.begin(), out.end(), [](float s) { return s == 0.0f; }));
    QCOMPARE(w.MMC->Position(), 0L);
}

QTEST_MAIN(TestRecorder)
#include "tst_recorder.moc"
