#include <QComboBox>
#include <QtTest>

#include "midi_fixture.h"

using platform::MidiOutputService;

class TestMidiOut : public QObject {
    Q_OBJECT
private slots:
    void packing_data();
    void packing();
    void listsBuiltInFirstThenPorts();
    void listIsEmptyWithoutDevices();
    void closeWithNothingOpenIsSilent();
    void reopeningTheOpenDeviceClosesItFirst();
    void failedOpenReportsOnceThenEveryMessage();
    void outOfRangeDataNeverLeaves();
    void aPortThatGoesAwayIsToldAndTheOthersStillWork();
};

void TestMidiOut::packing_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("wire");
    QTest::newRow("note on 60") << 0 << QStringList{"90 3C 5F"} << "90 3C 5F";
    QTest::newRow("note off 60") << 1 << QStringList{"80 3C 00"} << "80 3C 00";
    QTest::newRow("program 5") << 2 << QStringList{"B0 00 00", "C0 05 00"} << "C0 05";
    QTest::newRow("controller 7") << 3 << QStringList{"B0 07 64"} << "B0 07 64";
}

void TestMidiOut::packing() {
    QFETCH(int, kind);
    QFETCH(QStringList, expected);
    QFETCH(QString, wire);
    MidiFixture f;
    QVERIFY(OpenMidiDevice(-1));
    switch (kind) {
        case 0: NoteOn(0, 60, 95); break;
        case 1: NoteOff(0, 60); break;
        case 2: ProgramChange(0, 0, 5); break;
        case 3: ControlChange(0, 7, 100); break;
    }
    QCOMPARE(f.mapper->hex(), expected);
    // The last message as bytes on the wire: a program change is two bytes, not three.
    const auto last = f.mapper->messages().back().bytes;
    QStringList bytes;
    for (auto b : last) bytes << QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
    QCOMPARE(bytes.join(' '), wire);
    if (kind == 0) QCOMPARE(f.mapper->messages().back().packed, 6241424u);
    if (kind == 1) QCOMPARE(f.mapper->messages().back().packed, 15488u);
    QVERIFY(f.errors.isEmpty());
}

void TestMidiOut::listsBuiltInFirstThenPorts() {
    MidiFixture f;
    QComboBox list;
    list.addItem("stale", 99);
    QVERIFY(ListMidiDevices(&list));
    QCOMPARE(list.count(), 3);
    QCOMPARE(list.itemText(0), QStringLiteral("内置合成器"));
    QCOMPARE(list.itemText(1), QStringLiteral("外部端口 A"));
    QCOMPARE(list.itemText(2), QStringLiteral("外部端口 B"));
    QCOMPARE(list.itemData(0).toInt(), -1);
    QCOMPARE(list.itemData(1).toInt(), 0);
    QCOMPARE(list.itemData(2).toInt(), 1);
    // The datum, not the position, names the device.
    QVERIFY(OpenMidiDevice(static_cast<std::int16_t>(list.itemData(2).toInt())));
    NoteOn(0, 64, 95);
    QCOMPARE(f.port1->hex(), QStringList{"90 40 5F"});
    QVERIFY(f.mapper->hex().isEmpty());
}

void TestMidiOut::listIsEmptyWithoutDevices() {
    MidiFixture f(false);
    MidiOutputService::instance().configure(nullptr, {});
    QComboBox list;
    QVERIFY(!ListMidiDevices(&list));
    QCOMPARE(list.count(), 0);
}

void TestMidiOut::closeWithNothingOpenIsSilent() {
    MidiFixture f;
    CloseMidiDevice();
    QCOMPARE(f.mapper->closes(), 0);
    QVERIFY(f.errors.isEmpty());
}

void TestMidiOut::reopeningTheOpenDeviceClosesItFirst() {
    MidiFixture f;
    QVERIFY(OpenMidiDevice(-1));
    const auto first = MidiOutHandle;
    QVERIFY(OpenMidiDevice(-1));
    QCOMPARE(f.mapper->opens(), 2);
    QCOMPARE(f.mapper->closes(), 1);
    QVERIFY(MidiOutHandle != 0);
    QVERIFY(MidiOutHandle != first);
    QVERIFY(f.errors.isEmpty());
}

void TestMidiOut::failedOpenReportsOnceThenEveryMessage() {
    MidiFixture f;
    f.mapper->failOpenWith(platform::MidiErrAllocated);
    QVERIFY(!OpenMidiDevice(-1));
    QCOMPARE(MidiOutHandle, 0u);
    QCOMPARE(f.errors, QStringList{MidiOutputService::errorText(platform::MidiErrAllocated)});
    f.errors.clear();
    NoteOff(0, 36);
    NoteOn(0, 60, 95);
    ProgramChange(0, 0, 3);  // two messages, two reports
    const QString invalid = MidiOutputService::errorText(platform::MidiErrInvalidHandle);
    QCOMPARE(f.errors, (QStringList{invalid, invalid, invalid, invalid}));
    QVERIFY(f.mapper->hex().isEmpty());
    // Every code has a Chinese text of its own.
    QVERIFY(invalid != MidiOutputService::errorText(platform::MidiErrBadDeviceId));
    QVERIFY(invalid.contains(QStringLiteral("句柄")));
}

// An external port pulled out after the list was made: choosing it says why and opens nothing;
// one pulled out while open says so for what could not be sent, and plays again once it is back.
void TestMidiOut::aPortThatGoesAwayIsToldAndTheOthersStillWork() {
    MidiFixture f;
    const QString gone = MidiOutputService::errorText(platform::MidiErrNotReady);
    QCOMPARE(MidiOutputService::instance().deviceCount(), 2);  // the list the user chooses from
    f.port1->failOpenWith(platform::MidiErrNotReady);
    QVERIFY(!OpenMidiDevice(1));
    QCOMPARE(f.errors, QStringList{gone});
    QVERIFY(OpenMidiDevice(-1));  // the built-in synthesizer is still there
    NoteOn(0, 60, 95);
    QCOMPARE(f.mapper->hex(), QStringList{"90 3C 5F"});

    f.errors.clear();
    QVERIFY(OpenMidiDevice(0));
    f.port0->failSendWith(platform::MidiErrNotReady);
    NoteOn(0, 62, 95);
    QCOMPARE(f.errors, QStringList{gone});
    QVERIFY(f.port0->hex().isEmpty());
    f.port0->failSendWith(platform::MidiOk);  // plugged in again
    NoteOn(0, 64, 95);
    QCOMPARE(f.port0->hex(), QStringList{"90 40 5F"});
    QCOMPARE(f.errors.size(), 1);
}

void TestMidiOut::outOfRangeDataNeverLeaves() {
    MidiFixture f;
    QVERIFY(OpenMidiDevice(-1));
    ProgramChange(0, 0, 130);
    NoteOn(0, 128, 95);
    NoteOn(0, 60, -1);
    SendShortMessage(0x40, 1, 2);
    QCOMPARE(f.mapper->hex(), QStringList{"B0 00 00"});
    QVERIFY(f.errors.isEmpty());
}

QTEST_MAIN(TestMidiOut)
#include "tst_midiout.moc"
