// A MIDI keyboard playing the main window: sources made up by the test deliver bytes from the
// test's thread, as a back-end's thread would, and what leaves the program is read from the
// recording device; keys, key caps and the take are read from the window.
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QtTest>

#include "app/midi_keyboard.h"
#include "app/preferences.h"
#include "form1_fixture.h"
#include "midi/midiin.h"
#include "platform/midi/input_parser.h"
#include "platform/midi/input_service.h"
#include "testing/test_midi_input.h"
#include "ui/key_widget.h"
#include "ui/score_text_box.h"

using platform::MidiInputService;
using Bytes = std::vector<std::uint8_t>;

namespace {
const QString kKeyboard = QStringLiteral("USB Keyboard:USB Keyboard MIDI 1 24:0");

// The messages a byte stream reads as, "90 3C 64" each.
QStringList parsed(const Bytes& bytes, bool oneAtATime) {
    platform::MidiInputParser parser;
    QStringList out;
    const auto deliver = [&](const platform::MidiChannelMessage& m) {
        QStringList parts;
        for (int i = 0; i < m.length; ++i) parts << QStringLiteral("%1").arg(m.bytes[i], 2, 16, QLatin1Char('0')).toUpper();
        out << parts.join(QLatin1Char(' '));
    };
    if (oneAtATime) {
        for (std::uint8_t b : bytes) parser.feed(&b, 1, deliver);
    } else {
        parser.feed(bytes.data(), bytes.size(), deliver);
    }
    return out;
}

// The messages the device received since the last clear, less the window's own start-up ones.
QStringList received(const testing::RecordingMidiDevice& device) { return device.hex(); }
}  // namespace

class TestMidiIn : public QObject {
    Q_OBJECT

    std::unique_ptr<Form1Fixture> f_;
    std::shared_ptr<testing::FakeMidiInput> in_;

    void startWith(MidiInputService::Selection selection = {}) {
        in_ = std::make_shared<testing::FakeMidiInput>();
        f_->form->midiKeyboard->start({in_}, selection);
    }
    bool play(const QString& source, Bytes bytes) { return in_->play(source, std::move(bytes)); }
    // Waits until the dispatcher has passed on everything played so far.
    void settle() {
        QTest::qWait(30);
        QCoreApplication::processEvents();
    }

private slots:
    void init() {
        QSettings(QStringLiteral("muyechan"), QStringLiteral("muyechan")).remove(QStringLiteral("midi"));
        f_ = std::make_unique<Form1Fixture>();
        QTRY_VERIFY(MidiOutHandle != 0);
        f_->midi.mapper->clear();
    }
    void cleanup() {
        f_.reset();
        in_.reset();
    }

    void readsTheByteStream_data() {
        QTest::addColumn<Bytes>("bytes");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("note on and off") << Bytes{0x90, 60, 100, 0x80, 60, 64} << QStringList{"90 3C 64", "80 3C 40"};
        QTest::newRow("running status") << Bytes{0x93, 60, 100, 64, 90, 60, 0}
                                        << QStringList{"93 3C 64", "93 40 5A", "93 3C 00"};
        QTest::newRow("real time inside a message")
            << Bytes{0x90, 0xF8, 60, 0xFE, 100, 0xFA} << QStringList{"90 3C 64"};
        QTest::newRow("active sensing alone") << Bytes{0xFE, 0xFE} << QStringList{};
        QTest::newRow("program change and pressure") << Bytes{0xC0, 5, 0xD2, 77, 66}
                                                     << QStringList{"C0 05", "D2 4D", "D2 42"};
        QTest::newRow("pitch bend") << Bytes{0xE0, 0x00, 0x60} << QStringList{"E0 00 60"};
        Bytes sysex{0x90, 60, 100, 0xF0};
        for (int i = 0; i < 100000; ++i) sysex.push_back(static_cast<std::uint8_t>(i & 0x7F));
        sysex.insert(sysex.end(), {0xF7, 0x80, 60, 0});
        QTest::newRow("long system exclusive") << sysex << QStringList{"90 3C 64", "80 3C 00"};
        QTest::newRow("system exclusive cut by a status")
            << Bytes{0xF0, 1, 2, 3, 0x90, 62, 90} << QStringList{"90 3E 5A"};
        QTest::newRow("data with no status") << Bytes{60, 100, 0x90, 60, 100} << QStringList{"90 3C 64"};
        QTest::newRow("system common ends running status")
            << Bytes{0x90, 60, 100, 0xF2, 1, 2, 62, 100} << QStringList{"90 3C 64"};
        QTest::newRow("message cut by another") << Bytes{0x90, 60, 0x80, 60, 0} << QStringList{"80 3C 00"};
    }
    void readsTheByteStream() {
        QFETCH(Bytes, bytes);
        QFETCH(QStringList, messages);
        QCOMPARE(parsed(bytes, false), messages);
        QCOMPARE(parsed(bytes, true), messages);
    }

    void playsWhatComesInOnChannelOne() {
        startWith();
        in_->addSource(kKeyboard);
        QTRY_VERIFY(in_->isConnected(kKeyboard));
        // Channel 4 on the wire; a chord, sustain, soft pedal, modulation, bend, pressure.
        QVERIFY(play(kKeyboard, {0x93, 60, 30, 64, 70, 67, 110}));
        QVERIFY(play(kKeyboard, {0xB3, 64, 127, 0xB3, 67, 127, 0xB3, 1, 20, 0xB3, 7, 10}));
        QVERIFY(play(kKeyboard, {0xE3, 0, 0x50, 0xD3, 40, 0xA3, 60, 10}));
        QVERIFY(play(kKeyboard, {0x83, 99, 0}));  // never started: nothing to stop
        QVERIFY(play(kKeyboard, {0x93, 60, 0, 0x83, 64, 0, 67, 0}));
        QTRY_COMPARE(received(*f_->midi.mapper),
                     (QStringList{"90 3C 1E", "90 40 46", "90 43 6E", "B0 40 7F", "B0 43 7F", "B0 01 14",
                                  "E0 00 50", "D0 28 00", "80 3C 00", "80 40 00", "80 43 00"}));
        // Each is placed at the time it was played, as a score's step is.
        for (const auto& m : f_->midi.mapper->messages()) QVERIFY(m.stamp.scheduled);
    }

    void programChangeChoosesTheInstrument() {
        startWith();
        in_->addSource(kKeyboard);
        QTRY_VERIFY(in_->isConnected(kKeyboard));
        QVERIFY(play(kKeyboard, {0xC5, 40}));
        QTRY_COMPARE(f_->form->ComSounds->currentIndex(), 40);
        QTRY_VERIFY(received(*f_->midi.mapper).contains(QStringLiteral("C0 28 00")));
        settle();
        QCOMPARE(received(*f_->midi.mapper).count(QStringLiteral("C0 28 00")), 1);
    }

    void keysAndKeyCapsLight() {
        startWith();
        in_->addSource(kKeyboard);
        QTRY_VERIFY(in_->isConnected(kKeyboard));
        QVERIFY(play(kKeyboard, {0x90, 60, 100}));
        QTRY_VERIFY(f_->form->Picture1[24]->isLit());
        QVERIFY(!f_->form->Picture1[28]->isLit());
        QVERIFY(play(kKeyboard, {0x80, 60, 0, 0x90, 64, 100}));
        QTRY_VERIFY(f_->form->Picture1[28]->isLit());
        QTRY_VERIFY(!f_->form->Picture1[24]->isLit());

        // In keyboard performance the key cap of the map lights too (F for E4).
        QTest::mouseClick(f_->form->键盘, Qt::LeftButton);
        QVERIFY(f_->form->st.KeyboardMode);
        const QImage unlit = f_->form->keyboardMap();
        QTRY_VERIFY(f_->form->谱->pixmap().toImage() != unlit);
        QVERIFY(play(kKeyboard, {0x80, 64, 0}));
        QTRY_COMPARE(f_->form->谱->pixmap().toImage(), unlit.convertToFormat(f_->form->谱->pixmap().toImage().format()));
    }

    void writesTheTakeAsThePcKeysWould() {
        startWith();
        in_->addSource(kKeyboard);
        QTRY_VERIFY(in_->isConnected(kKeyboard));
        QTest::mouseClick(f_->form->键盘, Qt::LeftButton);
        QVERIFY(f_->form->st.KeyboardMode);
        // C4 and E4 in turn, then a chord C–E–G held (its highest, G, is written), then F#4
        // (off the scale: F) and C7 (above the keys: an octave down, L).
        const QList<Bytes> played{{0x90, 60, 90}, {0x80, 60, 0}, {0x90, 64, 90}, {0x80, 64, 0},
                                  {0x90, 60, 90, 64, 90, 67, 90}, {0x80, 60, 0, 64, 0, 67, 0},
                                  {0x90, 66, 90}, {0x80, 66, 0}, {0x90, 96, 90}, {0x80, 96, 0}};
        for (const Bytes& b : played) {
            QVERIFY(play(kKeyboard, b));
            settle();
        }
        QString heads;
        for (QChar c : f_->form->st.TakeText) {
            if (!c.isDigit()) heads += c;
        }
        QCOMPARE(heads, QStringLiteral("QSFHGL"));
        QCOMPARE(f_->form->Text3->text(), f_->form->st.TakeText);
    }

    void sourceThatLeavesLetsGoOfWhatItHeld() {
        startWith();
        in_->addSource(kKeyboard);
        QTRY_VERIFY(in_->isConnected(kKeyboard));
        QVERIFY(play(kKeyboard, {0x90, 60, 100, 64, 100, 0xB0, 64, 127, 0xE0, 0, 0x70}));
        QTRY_COMPARE(received(*f_->midi.mapper).size(), 4);
        f_->midi.mapper->clear();
        QElapsedTimer gone;
        gone.start();
        in_->removeSource(kKeyboard);  // pulled out mid-chord, pedal down, bent
        QTRY_COMPARE_WITH_TIMEOUT(received(*f_->midi.mapper).size(), 4, 1000);
        QVERIFY2(gone.elapsed() <= 150, qPrintable(QString::number(gone.elapsed())));
        QCOMPARE(received(*f_->midi.mapper),
                 (QStringList{"80 3C 00", "80 40 00", "B0 40 00", "E0 00 40"}));
        QVERIFY(platform::MidiOutputService::instance().soundingNotes(MidiOutHandle)[0].none());

        // Plugged in again: heard again, without a restart.
        in_->addSource(kKeyboard);
        QTRY_VERIFY_WITH_TIMEOUT(in_->isConnected(kKeyboard), 2000);
        QVERIFY(play(kKeyboard, {0x90, 62, 100}));
        QTRY_VERIFY(received(*f_->midi.mapper).contains(QStringLiteral("90 3E 64")));
    }

    void anotherDeviceOrClosingLetsGo() {
        startWith();
        in_->addSource(kKeyboard);
        QTRY_VERIFY(in_->isConnected(kKeyboard));
        QVERIFY(play(kKeyboard, {0xB0, 64, 127, 0x90, 60, 100}));
        QTRY_COMPARE(received(*f_->midi.mapper).size(), 2);
        pick(f_->form->ComDevies, 1);  // an outside port
        QCOMPARE(f_->midi.mapper->hex().mid(2), (QStringList{"80 3C 00", "B0 40 00"}));
        QVERIFY(play(kKeyboard, {0x90, 62, 100}));
        QTRY_VERIFY(f_->midi.port0->hex().contains(QStringLiteral("90 3E 64")));
        QTest::mouseClick(f_->form->Command1, Qt::LeftButton);  // exit
        QVERIFY(f_->ended);
        // What the keyboard still held, pedal and all, let go before the port closed.
        const QStringList atExit = f_->midi.port0->hex();
        QVERIFY2(atExit.contains(QStringLiteral("80 3E 00")) && atExit.last() == QStringLiteral("B0 40 00"),
                 qPrintable(atExit.join(',')));
        QVERIFY(!f_->midi.port0->isOpen());
    }

    void choosesSourcesByNameAndNeverItsOwn() {
        startWith({false, {QStringLiteral("seq")}});
        in_->addSource(kKeyboard);
        in_->addSource(QStringLiteral("My Sequencer:out"), false);
        in_->addSource(QStringLiteral("muyechan:out"), false);
        QTRY_VERIFY(in_->isConnected(QStringLiteral("My Sequencer:out")));
        MidiInputService::instance().waitForWatch();
        QVERIFY(!in_->isConnected(kKeyboard));
        QVERIFY(!in_->isConnected(QStringLiteral("muyechan:out")));

        // The menu: every source but our own, the one heard checked; checking the keyboard adds it.
        std::unique_ptr<QMenu> menu(f_->form->midiKeyboard->makeInputMenu(nullptr));
        QStringList entries, checked;
        for (QAction* a : menu->actions()) {
            if (a->isSeparator()) continue;
            entries << a->text();
            if (a->isChecked()) checked << a->text();
        }
        QCOMPARE(entries, (QStringList{"全部 MIDI 键盘", kKeyboard, "My Sequencer:out"}));
        QCOMPARE(checked, QStringList{"My Sequencer:out"});
        menu->actions().at(2)->trigger();
        QTRY_VERIFY(in_->isConnected(kKeyboard));
        QVERIFY(in_->isConnected(QStringLiteral("My Sequencer:out")));
        QCOMPARE(QSettings(QStringLiteral("muyechan"), QStringLiteral("muyechan")).value("midi/input").toStringList(),
                 (QStringList{"My Sequencer:out", kKeyboard}));
        // Back to every keyboard: the sequencer, not a device, is let go.
        menu->actions().at(0)->trigger();
        QTRY_VERIFY(!in_->isConnected(QStringLiteral("My Sequencer:out")));
        QVERIFY(in_->isConnected(kKeyboard));
        QVERIFY(!QSettings(QStringLiteral("muyechan"), QStringLiteral("muyechan")).contains("midi/input"));
    }

    void commandLineChoiceIsRemembered() {
        QCOMPARE(app::midiInputToUse({}), (MidiInputService::Selection{true, {}}));
        QCOMPARE(app::midiInputToUse({"seq", "Keystation"}), (MidiInputService::Selection{false, {"seq", "Keystation"}}));
        QCOMPARE(app::midiInputToUse({}), (MidiInputService::Selection{false, {"seq", "Keystation"}}));
    }

    void floodLeavesNothingStuckAndTheWindowAwake() {
        startWith();
        in_->addSource(kKeyboard);
        QTRY_VERIFY(in_->isConnected(kKeyboard));
        QTest::mouseClick(f_->form->键盘, Qt::LeftButton);
        // 100,000 messages as fast as they can be sent, notes with pedal and bend between them.
        std::atomic<bool> done{false};
        std::thread flood([&] {
            for (int i = 0; i < 25000; ++i) {
                const auto n = static_cast<std::uint8_t>(36 + i % 48);
                in_->play(kKeyboard, {0x90, n, 100, 0xB0, 64, static_cast<std::uint8_t>(i % 2 ? 0 : 127),
                                      0xE0, 0, static_cast<std::uint8_t>(i % 128), 0x80, n, 0});
            }
            in_->play(kKeyboard, {0xB0, 64, 0, 0xE0, 0, 0x40});
            done = true;
        });
        // The window keeps answering while it comes (at least one turn: a flood that overflows
        // the ring at once can be over before the first).
        int turns = 0;
        qint64 longest = 0;
        do {
            QElapsedTimer t;
            t.start();
            QCoreApplication::processEvents();
            longest = std::max(longest, t.elapsed());
            ++turns;
            QThread::msleep(5);
        } while (!done);
        flood.join();
        QVERIFY2(longest < 500, qPrintable(QStringLiteral("a turn of the event loop took %1 ms").arg(longest)));
        QVERIFY(turns > 0);
        // Once the dispatcher has caught up: nothing sounding, the pedal up, the bend centred.
        // (A ring that overflowed let go of what its source held: the last bend is the centre, and
        // the last pedal message lifts it, either way.)
        const auto lastOf = [&](const QString& kind) {
            const QStringList all = received(*f_->midi.mapper);
            for (qsizetype i = all.size() - 1; i >= 0; --i) {
                if (all[i].startsWith(kind)) return all[i];
            }
            return QString();
        };
        QTRY_VERIFY(platform::MidiOutputService::instance().soundingNotes(MidiOutHandle)[0].none());
        QTRY_COMPARE(lastOf(QStringLiteral("E0")), QStringLiteral("E0 00 40"));
        QTRY_COMPARE(lastOf(QStringLiteral("B0 40")), QStringLiteral("B0 40 00"));
        QTRY_VERIFY(f_->form->st.TakeText.size() > 1);
    }
};

QTEST_MAIN(TestMidiIn)
#include "tst_midi_in.moc"
