// Start-up, activation, shut-down, the sound settings and the help and exit buttons, driven
// through the window and checked on the recording device.
#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QLabel>
#include <QLockFile>
#include <QPushButton>

#include <atomic>
#include <future>

#include "app/help_exit.h"
#include "app/keyboard_map.h"
#include "app/startup.h"
#include "platform/window/colour_key.h"
#include "ui/artwork.h"
#include "ui/key_widget.h"
#include "ui/score_text_box.h"
#include "form1_fixture.h"

class TestForm1Startup : public QObject {
    Q_OBJECT
private slots:
    void startupOpensAndSendsProgramZero();
    void faceFirstThenTheWholeWindow();
    void windowDoesNotWaitForTheKeyboardMap();
    void instrumentListFromFile_data();
    void instrumentListFromFile();
    void activationResetsKeyAndSpeed();
    void secondCopyRefusedStaleLockTaken();
    void listChoices();
    void editedFieldsSnapBack();
    void helpToggles();
    void exitAndCloseEndTheProgram();
};

void TestForm1Startup::startupOpensAndSendsProgramZero() {
    Form1Fixture f;
    QCOMPARE(f.midi.mapper->opens(), 1);
    QCOMPARE(f.form->ComDevies->currentIndex(), 0);
    QCOMPARE(f.form->ComDevies->count(), 3);
    QCOMPARE(f.midi.mapper->hex(), (QStringList{"B0 00 00", "C0 00 00"}));
    QCOMPARE(f.form->st.TakeText, QStringLiteral("Q"));
    QCOMPARE(f.form->st.BasePitch, std::int16_t(36));
    QCOMPARE(f.form->st.TickInterval, std::int16_t(89));
    QCOMPARE(f.form->st.Velocity, std::int16_t(95));
    QCOMPARE(f.form->SD->currentText(), QStringLiteral("90 拍/分"));
    QCOMPARE(f.form->YD->currentText(), QStringLiteral("C"));
    QVERIFY(f.messages.isEmpty());
    QVERIFY(f.midi.errors.isEmpty());
}

// The program shows the window's face (skin and keys) before it makes the controls.
void TestForm1Startup::faceFirstThenTheWholeWindow() {
    Form1Fixture f(false);
    f.form = std::make_unique<Form1>(Form1::FaceOnly{});
    f.form->endProgram = [&f] { f.ended = true; };
    Form1& form = *f.form;
    QVERIFY(platform::claimSingleInstance());
    app::showFace(form);
    QVERIFY(form.windowHandle()->isExposed());
    QVERIFY(!form.Text3 && !form.ComSounds);
    // Cut from the artwork, it is the outline the colour key cuts from the drawn face.
    const QRegion faceOutline = form.mask();
    for (const ui::KeyWidget* key : form.Picture1) {
        QVERIFY(key->isVisible());
        QVERIFY(faceOutline.contains(key->geometry()));
    }
    platform::applyColourKey(&form, form.keyColour());
    QVERIFY(form.mask().xored(faceOutline).isEmpty());
    // Nothing is opened or sent yet, and a close now does not end the start.
    QCOMPARE(f.midi.mapper->opens(), 0);
    QVERIFY(!form.close());
    QVERIFY(form.isVisible());
    QVERIFY(!f.ended);

    // The controls come onto it: shown unless the layout hides them, the window where it stood,
    // its outline only grown, and the same messages as any start.
    const QPoint placed = form.pos();
    form.buildInside();
    QVERIFY(form.load());
    form.showLoaded();
    QVERIFY(form.ComSounds->isVisible());
    QVERIFY(form.Label1->isVisible());
    QVERIFY(!form.Text3->isVisible());
    QCOMPARE(form.pos(), placed);
    QVERIFY((faceOutline - form.mask()).isEmpty());
    QCOMPARE(f.midi.mapper->hex(), (QStringList{"B0 00 00", "C0 00 00"}));
    QCOMPARE(form.SD->currentText(), QStringLiteral("90 拍/分"));
    // The keys play, over the controls' labels and under their panels as before.
    const QRect key = form.Picture1[5]->geometry();
    QCOMPARE(form.childAt(key.center()), form.Picture1[5]);
    f.midi.mapper->clear();
    QTest::mousePress(f.window(), Qt::LeftButton, {}, QPoint(key.center().x(), key.bottom() - 10));
    QCOMPARE(f.midi.mapper->hex(), (QStringList{"80 24 00", "90 29 5F"}));
    QTest::mouseRelease(f.window(), Qt::LeftButton, {}, QPoint(key.center().x(), key.bottom() - 10));
}

// The keyboard map is drawn on a worker that yields to everything else, and on a busy machine it
// gets next to no time: the window is built and plays without it, and the map, when first shown,
// is drawn then.
void TestForm1Startup::windowDoesNotWaitForTheKeyboardMap() {
    Form1Fixture f(false);
    f.form = std::make_unique<Form1>(Form1::FaceOnly{});
    f.form->endProgram = [&f] { f.ended = true; };
    Form1& form = *f.form;
    const qreal dpr = form.devicePixelRatioF();
    std::promise<void> go;
    std::atomic<bool> drawn{false};
    // Held until the window has been built, used and shown the map (or, should the window wait
    // for the drawing after all, for a minute: then it fails below rather than hangs).
    ui::prepareImage(Form1::keyboardMapName(dpr), [wait = go.get_future().share(), &drawn] {
        wait.wait_for(std::chrono::minutes(1));
        drawn = true;
        return QImage();
    });

    QVERIFY(platform::claimSingleInstance());
    app::showFace(form);
    form.buildInside();
    ui::dropFinishedPreparedImages();
    QVERIFY(form.load());
    form.showLoaded();
    QVERIFY(!drawn);
    const QRect key = form.Picture1[5]->geometry();
    QTest::mousePress(f.window(), Qt::LeftButton, {}, QPoint(key.center().x(), key.bottom() - 10));
    QCOMPARE(f.midi.mapper->hex(), (QStringList{"B0 00 00", "C0 00 00", "80 24 00", "90 29 5F"}));
    QTest::mouseRelease(f.window(), Qt::LeftButton, {}, QPoint(key.center().x(), key.bottom() - 10));
    QTest::mouseClick(f.window(), Qt::LeftButton, {}, f.centreOf(form.键盘));
    QVERIFY(form.谱->isVisible());
    QCOMPARE(form.谱->pixmap().toImage(),
             app::keyboardMapImage(dpr).convertToFormat(QImage::Format_ARGB32_Premultiplied));
    QVERIFY(!drawn);

    go.set_value();
    ui::dropPreparedImages();  // what the program does before it ends: waits for the drawing
    QVERIFY(drawn);
}

void TestForm1Startup::instrumentListFromFile_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("entries");
    QTest::newRow("CR LF, blank line kept") << QByteArray("钢琴\r\n\r\n小提琴\r\n")
                                            << QStringList{"钢琴", "", "小提琴"};
    QTest::newRow("CR alone, no final break") << QByteArray("a\rb") << QStringList{"a", "b"};
    QTest::newRow("GBK from Windows") << QByteArray("\xB8\xD6\xC7\xD9\r\n") << QStringList{"钢琴"};
    QTest::newRow("empty file") << QByteArray() << QStringList{};
}

void TestForm1Startup::instrumentListFromFile() {
    QFETCH(QByteArray, content);
    QFETCH(QStringList, entries);
    Form1Fixture f(false);
    QFile file(f.dir.filePath(QStringLiteral("genmidi.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
    file.close();
    f.show();
    QStringList got;
    for (int i = 0; i < f.form->ComSounds->count(); ++i) got << f.form->ComSounds->itemText(i);
    QCOMPARE(got, entries);
    // Program 0 goes out only when there is an entry to select.
    QCOMPARE(f.midi.mapper->hex().size(), entries.isEmpty() ? 0 : 2);
}

void TestForm1Startup::activationResetsKeyAndSpeed() {
    Form1Fixture f;
    pick(f.form->YD, 2);
    pick(f.form->SD, 12);
    QCOMPARE(f.form->st.BasePitch, std::int16_t(38));
    QCOMPARE(f.form->st.TickInterval, std::int16_t(53));
    f.form->hide();
    f.form->show();
    QCOMPARE(f.form->YD->currentIndex(), 0);
    QCOMPARE(f.form->SD->currentIndex(), 6);
    QCOMPARE(f.form->st.BasePitch, std::int16_t(36));
    QCOMPARE(f.form->st.TickInterval, std::int16_t(89));
}

void TestForm1Startup::secondCopyRefusedStaleLockTaken() {
    Form1Fixture f(false);
    const QString lockPath = platform::singleInstanceLockPath();
    {
        QLockFile other(lockPath);  // another running copy
        QVERIFY(other.tryLock(0));
        QVERIFY(!f.form->load());
        QCOMPARE(f.messages, QStringList{"你已经运行这个应用程序了！"});
        QCOMPARE(f.midi.mapper->opens(), 0);  // nothing else of start-up ran
        QVERIFY(!f.ended);                    // and no unload handling
    }
    // A lock left behind by a copy that crashed names a process that no longer runs.
    QFile stale(lockPath);
    QVERIFY(stale.open(QIODevice::WriteOnly));
    stale.write("999999\nmuyechan\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    stale.close();
    QVERIFY(f.form->load());
}

void TestForm1Startup::listChoices() {
    Form1Fixture f;
    f.midi.mapper->clear();
    pick(f.form->ComSounds, 5);
    QCOMPARE(f.midi.mapper->hex(), (QStringList{"B0 00 00", "C0 05 00"}));
    pick(f.form->ComSounds, 5);  // the same entry again is still a choice
    QCOMPARE(f.midi.mapper->hex().size(), 4);
    // Another device: the old one closed, the new one opened, no program change.
    pick(f.form->ComDevies, 2);
    QCOMPARE(f.midi.mapper->closes(), 1);
    QVERIFY(f.midi.port1->isOpen());
    QVERIFY(f.midi.port1->hex().isEmpty());
    QVERIFY(f.form->st.PortOpen);
    // A device that fails: reported, PortOpen false, later notes report the invalid handle.
    f.midi.port0->failOpenWith(platform::MidiErrAllocated);
    pick(f.form->ComDevies, 1);
    QVERIFY(!f.form->st.PortOpen);
    QCOMPARE(f.midi.errors.size(), 1);
    QCOMPARE(f.form->ComDevies->currentIndex(), 1);
    // In mouse performance the focus stays on the list.
    QVERIFY(f.form->ComDevies->hasFocus());
}

void TestForm1Startup::editedFieldsSnapBack() {
    Form1Fixture f;
    pick(f.form->YD, 4);
    QTest::keyClicks(f.form->YD->lineEdit(), QStringLiteral("x"));
    QCOMPARE(f.form->YD->currentText(), QStringLiteral("C"));
    QCOMPARE(f.form->st.BasePitch, std::int16_t(40));
    QTest::keyClicks(f.form->SD->lineEdit(), QStringLiteral("7"));
    QCOMPARE(f.form->SD->currentText(), QStringLiteral("90 拍/分"));
    QCOMPARE(f.form->st.TickInterval, std::int16_t(89));
}

void TestForm1Startup::helpToggles() {
    Form1Fixture f;
    QPushButton* help = f.form->帮助;
    QTest::mouseClick(f.window(), Qt::LeftButton, {}, f.centreOf(help));
    QVERIFY(f.form->Text3->isVisible());
    QCOMPARE(f.form->Text3->text(), HelpExit::manual());
    QCOMPARE(HelpExit::manual().size(), 1090);
    QVERIFY(HelpExit::manual().startsWith(QStringLiteral("    这是一款")));
    QCOMPARE(HelpExit::manual().count(QStringLiteral("\r\n    ")), 6);
    QTest::mouseClick(f.window(), Qt::LeftButton, {}, f.centreOf(help));
    QVERIFY(!f.form->Text3->isVisible());
    f.form->Text3->setText(QStringLiteral("S8D"));
    QTest::mouseClick(f.window(), Qt::LeftButton, {}, f.centreOf(help));
    QCOMPARE(f.form->Text3->text(), HelpExit::manual());
}

void TestForm1Startup::exitAndCloseEndTheProgram() {
    {
        Form1Fixture f;
        CloseMidiDevice();  // no device open: exit sends and reports nothing
        f.midi.mapper->clear();
        QTest::mouseClick(f.window(), Qt::LeftButton, {}, f.centreOf(f.form->Command1));
        QVERIFY(f.ended);
        QVERIFY(f.midi.mapper->hex().isEmpty());
        QVERIFY(f.midi.errors.isEmpty());
    }
    {
        Form1Fixture f;
        f.form->close();  // the window manager's close
        QVERIFY(f.ended);
        QCOMPARE(MidiOutHandle, 0u);
        QCOMPARE(f.midi.mapper->closes(), 1);
    }
}

QTEST_MAIN(TestForm1Startup)
#include "tst_form1_startup.moc"
