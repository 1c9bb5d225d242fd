// Scores as MIDI files: the export sounds as the player plays (read back by libsmf, another
// reader than ours), a take comes back from its file as the same text, what the import cannot
// keep is counted, and damaged files are refused with a message and nothing written.
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include <smf.h>

#include "app/command_line.h"
#include "midi_bytes.h"
#include "player_events.h"
#include "score/midi_file.h"
#include "score/record_files.h"

// Checks the conversion between score text and MIDI files, in both directions and from the command
// line. Each slot ending in _data fills a table, and Qt Test runs the slot of the same name once
// per row. Export is compared with the events the player itself produces, the round trip feeds an
// exported file straight back to the import, and the import rows use small files built byte by
// byte. The refusal test and commandLine also go through parseCommandLine in this process, with
// their files in a temporary folder. The tests share no state, so rows can be added or run singly.
class TestMidiFile : public QObject {
    Q_OBJECT
private slots:
    void exportSoundsAsThePlayerPlays_data();
    void exportSoundsAsThePlayerPlays();
    void roundTrip_data();
    void roundTrip();
    void importKeepsWhatItCan_data();
    void importKeepsWhatItCan();
    void damagedFilesAreRefused_data();
    void damagedFilesAreRefused();
    void commandLine();
};

namespace {

// Hands the song to smf_delete when the unique_ptr goes. A failed QVERIFY or QCOMPARE returns from
// the test at once, so a plain call at the end would be skipped.
struct SmfDeleter {
    void operator()(smf_t* s) const { smf_delete(s); }
};

QString sampleText() {
    const score::LoadResult loaded = score::loadRecord(QStringLiteral(MUYECHAN_SOURCE_DIR "/resources/samples/记录1.txt"));
    return loaded.text;
}

}  // namespace

// Speed and key are indexes into the player's lists, not a tempo or a note: speed 0 is 125 ms a
// tick, speed 12 is 53 ms, and key 11 is B. The second row also has an A40 inside the text, so a
// program change in mid-score is covered as well as the starting instrument 5.
void TestMidiFile::exportSoundsAsThePlayerPlays_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("speed");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("instrument");
    QTest::newRow("sample at 90") << sampleText() << 6 << 0 << 0;
    QTest::newRow("a take at 120 in B") << "Q0S8D12F0G99HW3JA40K2Q" << 12 << 11 << 5;
    QTest::newRow("rests and holds at 60") << "Q3S2W8Q4D1xF5Q" << 0 << 4 << 0;
}

void TestMidiFile::exportSoundsAsThePlayerPlays() {
    QFETCH(QString, text);
    QFETCH(int, speed);
    QFETCH(int, key);
    QFETCH(int, instrument);
    Form1Fixture f;
    const QList<score::ScoreEvent> player = playerEvents(f, text, speed, key);
    // Without this, two empty lists would compare equal at the end and the row would pass having
    // checked nothing.
    QVERIFY(!player.isEmpty());

    score::MidiSettings settings;
    settings.speedIndex = speed;
    settings.keyIndex = key;
    settings.instrument = instrument;
    const QByteArray file = score::midiFileFor(text, settings);
    std::unique_ptr<smf_t, SmfDeleter> smf(smf_load_from_memory(file.constData(), int(file.size())));
    QVERIFY(smf);
    QCOMPARE(smf->format, 0);
    QCOMPARE(smf->number_of_tracks, 1);

    // The file's sounding messages in order, their times in ms from libsmf's tempo map.
    QList<score::ScoreEvent> heard;
    // The file opens with a program change for the chosen instrument, which is not among the
    // player's events. It is checked and left out of the list; later program changes come from an
    // A in the text and are compared like the notes.
    bool firstProgram = true;
    while (smf_event_t* e = smf_get_next_event(smf.get())) {
        if (smf_event_is_metadata(e)) {
            if (e->midi_buffer[1] == 0x51) {
                // A tempo event is FF 51 03 and then three bytes, high byte first, of microseconds
                // per quarter note. At speed 0 a quarter is 8 * 125 * 1000 = 1000000, stored as 0F
                // 42 40.
                const int micros = (e->midi_buffer[3] << 16) | (e->midi_buffer[4] << 8) | e->midi_buffer[5];
                QCOMPARE(micros, 8 * play::tickFor(speed) * 1000);  // 8 ticks a quarter note
            }
            continue;
        }
        QCOMPARE(e->midi_buffer[0] & 0x0F, 0);  // channel 1
        const double ms = e->time_seconds * 1000.0;
        const int status = e->midi_buffer[0] & 0xF0;
        if (status == 0xC0 && firstProgram) {  // the instrument chosen in the list
            QCOMPARE(int(e->midi_buffer[1]), instrument);
            QCOMPARE(ms, 0.0);
            firstProgram = false;
            continue;
        }
        const int t = int(std::lround(ms));
        // The player's times are whole milliseconds, so a file time that falls between them means
        // the pulses and the tempo do not divide evenly. Rounding alone would hide such a drift
        // until it reached half a millisecond.
        QVERIFY2(std::fabs(ms - t) < 0.001, qPrintable(QString::number(ms)));
        // The velocity of a note-on is kept and compared, but that of a note-off is recorded as 0,
        // so a release velocity in the file makes no difference. Messages of other kinds are
        // passed over.
        if (status == 0x90) heard.append({t, score::EventType::NoteOn, e->midi_buffer[1], e->midi_buffer[2], 0});
        else if (status == 0x80) heard.append({t, score::EventType::NoteOff, e->midi_buffer[1], 0, 0});
        else if (status == 0xC0) heard.append({t, score::EventType::Program, e->midi_buffer[1], 0, 0});
    }
    QCOMPARE(heard, player);
}

// A symbol without a count takes the count before it, and the import must leave out the same
// counts to give the same text. In D99WW7 the note lasts 99 + 99 + 7 = 205 ticks, as the first W
// repeats 99.
void TestMidiFile::roundTrip_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("speed");
    QTest::addColumn<int>("key");
    QTest::newRow("sample") << sampleText() << 6 << 0;
    QTest::newRow("every register, in D at 120") << "QP2[]ERTYUIOSDFGHJKZXCVBNML;'/4Q" << 12 << 2;
    QTest::newRow("rests, holds and long notes at 60") << "Q5S2Q3D99WW7Q99W2F1Q" << 0 << 7;
    QTest::newRow("instruments") << "QA12S4DA40F8A1GQ" << 6 << 0;
    QTest::newRow("same note again") << "QS4SSQ2SQ" << 3 << 9;
}

void TestMidiFile::roundTrip() {
    QFETCH(QString, text);
    QFETCH(int, speed);
    QFETCH(int, key);
    // The same options serve the export and the import. Ticks are measured by the speed and
    // letters by the key, so a different value on one side would give another text for the same
    // sound.
    score::ImportOptions options;
    options.speedIndex = speed;
    options.keyIndex = key;
    const QByteArray file = score::midiFileFor(text, options);
    const score::ImportResult back = score::importMidi(file, options);
    QVERIFY2(back.ok(), qPrintable(back.message));
    QCOMPARE(back.text, text);
    QCOMPARE(back.keyIndex, key);
    // Only notes over 99 ticks, split with "W" as they were, are told.
    QCOMPARE(back.report.isEmpty(), !text.contains(QLatin1Char('W')));
}

// Each row gives a file, the speed to read it at, and the text, key and six counts expected.
// Quarter notes of 500 ms at speed 0 come to 500 / 125 = 4 ticks. The key is not passed in, so the
// import has to find it.
void TestMidiFile::importKeepsWhatItCan_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("speed");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QList<int>>("counts");  // off scale, octaves, chord notes, too short, split, instruments
    const int q = 480;                       // pulses a quarter note; at 120 bpm 500 ms
    // Speed 12 is 53 ms a tick; speed 0 125 ms: a quarter note at 120 bpm is 4 ticks.
    QTest::newRow("a chord keeps its top")
        << smfFile(0, q, {track({{0, tempo120()}, {0, on(0, 60)}, {0, on(0, 64)}, {0, on(0, 67)}, {q, off(0, 60)},
                                 {0, off(0, 64)}, {0, off(0, 67)}, {0, on(0, 62)}, {q, off(0, 62)}})})
        << 0 << "QH4DQ" << "C" << QList<int>{0, 0, 2, 0, 0, 0};
    // Note 78 is not in the scale of C but is in that of G, where S is note 67. All seven notes
    // then fit S to K with nothing counted as off the scale.
    QTest::newRow("seven notes pick their key")
        << smfFile(0, q, {track({{0, tempo120()}, {0, on(0, 67)}, {q, off(0, 67)}, {0, on(0, 69)}, {q, off(0, 69)},
                                 {0, on(0, 71)}, {q, off(0, 71)}, {0, on(0, 72)}, {q, off(0, 72)}, {0, on(0, 74)},
                                 {q, off(0, 74)}, {0, on(0, 76)}, {q, off(0, 76)}, {0, on(0, 78)}, {q, off(0, 78)}})})
        << 0 << "QS4DFGHJKQ" << "G" << QList<int>{0, 0, 0, 0, 0, 0};
    // Notes 61 and 63 become 60 and 62, giving S S D D F, and both are counted.
    QTest::newRow("chromatic notes go down a semitone")
        << smfFile(0, q, {track({{0, tempo120()}, {0, on(0, 60)}, {q, off(0, 60)}, {0, on(0, 61)}, {q, off(0, 61)},
                                 {0, on(0, 62)}, {q, off(0, 62)}, {0, on(0, 63)}, {q, off(0, 63)}, {0, on(0, 64)},
                                 {q, off(0, 64)}})})
        << 0 << "QS4SDDFQ" << "C" << QList<int>{2, 0, 0, 0, 0, 0};
    // Note 24 goes up two octaves to 48, which is E, and 108 comes down two to 84, which is L. The
    // count is 2 because it counts notes moved, not octaves. The first note lasts 30 * 4 = 120
    // ticks, written as 99 and a W of 21.
    QTest::newRow("octaves into the registers, long notes held with W")
        << smfFile(0, q, {track({{0, tempo120()}, {0, on(0, 24)}, {q * 30, off(0, 24)}, {0, on(0, 108)}, {q, off(0, 108)}})})
        << 0 << "QE99W21L4Q" << "C" << QList<int>{0, 2, 0, 0, 1, 0};
    // The third track is the one used. Its program 0x28 is 40, hence A40, and its first note
    // starts one quarter in, hence the rest Q4.
    QTest::newRow("drums and a first track without notes are passed over; type 1")
        << smfFile(1, q, {track({{0, tempo120()}}), track({{0, on(9, 36)}, {q, off(9, 36)}}),
                          track({{0, QByteArray("\xC2\x28", 2)}, {q, on(2, 64)}, {q / 2, off(2, 64)}, {0, on(2, 65)}, {q / 2, off(2, 65)}})})
        << 0 << "A40Q4F2GQ" << "C" << QList<int>{0, 0, 0, 0, 0, 0};
    // Ten pulses are about 10 ms, under the 53 ms tick, so note 60 is dropped and counted. D ends
    // at pulse 490, about 510 ms or 9.6 ticks, which rounds to 10.
    QTest::newRow("a grace note shorter than a tick")
        << smfFile(0, q, {track({{0, tempo120()}, {0, on(0, 60)}, {10, off(0, 60)}, {0, on(0, 62)}, {q, off(0, 62)}})})
        << 12 << "QD10Q" << "C" << QList<int>{0, 0, 0, 1, 0, 0};
    QTest::newRow("programs 0 and 100 have no A")
        << smfFile(0, q, {track({{0, tempo120()}, {0, QByteArray("\xC0\x64", 2)}, {0, on(0, 60)}, {q, off(0, 60)}})})
        << 0 << "QS4Q" << "C" << QList<int>{0, 0, 0, 0, 0, 1};
}

void TestMidiFile::importKeepsWhatItCan() {
    QFETCH(QByteArray, file);
    QFETCH(int, speed);
    QFETCH(QString, text);
    QFETCH(QString, key);
    QFETCH(QList<int>, counts);
    score::ImportOptions options;
    options.speedIndex = speed;
    const score::ImportResult r = score::importMidi(file, options);
    QVERIFY2(r.ok(), qPrintable(r.message));
    QCOMPARE(r.text, text);
    QCOMPARE(QString::fromUtf8(play::kKeyItems[std::size_t(r.keyIndex)]), key);
    // The order here must match the order of the counts column in the table.
    QCOMPARE((QList<int>{r.offScale, r.octaveMoved, r.chordNotes, r.tooShort, r.split, r.instrumentsDropped}), counts);
    // One message tells all of it, or nothing is said.
    QCOMPARE(r.report.isEmpty(), counts == QList<int>(6, 0));
}

void TestMidiFile::damagedFilesAreRefused_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("track");
    const QByteArray good = smfFile(0, 480, {track({{0, on(0, 60)}, {480, off(0, 60)}})});
    QTest::newRow("empty") << QByteArray() << 0;
    QTest::newRow("text") << QByteArray("QS8SHHJJH16G8GFFDDS16Q\r\n") << 0;
    // The first 14 bytes are the whole MThd chunk; it announces a track that does not follow.
    QTest::newRow("header only") << good.left(14) << 0;
    QTest::newRow("cut in the track") << good.left(good.size() - 6) << 0;
    // Bytes 18 to 21 hold the track's length, after the 14-byte header and the four letters MTrk.
    // Only they are replaced, so the claimed length is the one thing wrong.
    QTest::newRow("track longer than the file") << good.left(18) + be(0x7FFFFFF0, 4) + good.mid(22) << 0;
    // The header is built with no tracks and then patched to announce one. The search includes the
    // 480 that follows the track count, so the zero format field is not hit instead. Every FF byte
    // has its continuation bit set, so the delta time runs to the end of the track.
    QTest::newRow("endless variable length")
        << smfFile(0, 480, {}).replace(be(0, 2) + be(480, 2), be(1, 2) + be(480, 2)) + QByteArray("MTrk") +
               be(8, 4) + QByteArray(8, '\xFF') << 0;
    // The track's bytes end after a delta time, with no event and no end of track (found by
    // the fuzzer: the MIDI library asserts and ends the program on it).
    QTest::newRow("track ends after a delta time")
        << QByteArray::fromBase64("TVRoZAAAAAYAAAABAeBNVHJrAAAAVgD/UQMHoSAAwCgAkDxkg2CAPgAAkD5kgXCAPgAAkEBkdZ9/v///b75kgXCAQQAAkENkg2CAQwAAkAAAAAAAAAAAkEdkg2CARwAAkEhkfXCASAAA/y/5")
        << 0;
    QTest::newRow("an F7 escape the MIDI library asserts on")
        << QByteArray::fromBase64("TVRoZAAAAAYAAAABAfBNVHJrAAAAVgD/ugP5Xt//P9f/cCVIkH05PvcAAH9kZINBgDwAAJA+ZIFwgD4AAJBAAGBNVHJrAJBBZIEnCD40EH8AAGCAg0MDAIlFZImARwAAkEhkwXCASAAA/y8A")
        << 0;
    QTest::newRow("type 2") << smfFile(2, 480, {track({{0, on(0, 60)}, {480, off(0, 60)}})}) << 0;
    QTest::newRow("no notes") << smfFile(1, 480, {track({{0, tempo120()}})}) << 0;
    QTest::newRow("no such track") << good << 3;
    // The start is a good file, so it is the size that has to cause the refusal.
    QTest::newRow("too large") << good + QByteArray(int(score::kMaxMidiFileBytes), '\0') << 0;
    // libsmf takes the square of a track's length to free it, and looks tempos up one by one.
    QList<QPair<int, QByteArray>> many, tempos;
    // Two events a turn make 30002, against the 5001 single events of the next loop.
    for (int i = 0; i < 15001; ++i) many << qMakePair(1, on(0, 60)) << qMakePair(1, off(0, 60));
    for (int i = 0; i < 5001; ++i) tempos << qMakePair(1, tempo120());
    QTest::newRow("too many events in a track") << smfFile(0, 480, {track(many)}) << 0;
    QTest::newRow("too many tempo changes") << smfFile(0, 480, {track(tempos)}) << 0;
}

void TestMidiFile::damagedFilesAreRefused() {
    QFETCH(QByteArray, file);
    QFETCH(int, track);
    score::ImportOptions options;
    options.track = track;
    const score::ImportResult r = score::importMidi(file, options);
    QVERIFY(!r.ok());
    QVERIFY(r.text.isEmpty());
    QVERIFY(!r.message.isEmpty());
    // The track list refuses what cannot be read, with the same message.
    const score::MidiTrackList list = score::listMidiTracks(file);
    // These two refusals concern the choice of a track, not the reading of the file, so the list
    // still succeeds.
    if (r.status == score::ImportStatus::NoNotes || r.status == score::ImportStatus::NoSuchTrack) {
        QVERIFY(list.ok());
        // The true or false is added as 1 or 0. The row asking for track 3 uses the good file,
        // whose only track is listed as number 1; a file without notes has melody 0.
        QCOMPARE(list.melody, 0 + (r.status == score::ImportStatus::NoSuchTrack));
    } else {
        QCOMPARE(list.status, r.status);
        QCOMPARE(list.message, r.message);
        QVERIFY(list.tracks.empty());
    }

    // The command line says so, exits with 2 and writes nothing.
    QTemporaryDir dir;
    QFile in(dir.filePath(QStringLiteral("坏.mid")));
    QVERIFY(in.open(QIODevice::WriteOnly));
    in.write(file);
    in.close();
    const QString out = dir.filePath(QStringLiteral("乐谱.txt"));
    QStringList args{"muyechan", "--import-midi", in.fileName(), out};
    // Track 0 stands for no choice, so the option is left out.
    if (track) args << "--track" << QString::number(track);
    const app::CommandLine c = app::parseCommandLine(args);
    // A missing exit code reads as -1 and fails too.
    QCOMPARE(c.exitCode.value_or(-1), 2);
    QVERIFY2(c.output.contains(r.message), qPrintable(c.output));
    QVERIFY(!QFile::exists(out));
    // Hidden files are listed as well, so a temporary file left behind by a broken-off write would
    // be noticed.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("坏.mid")});
}

void TestMidiFile::commandLine() {
    QTemporaryDir dir;
    const QString txt = dir.filePath(QStringLiteral("记录.txt"));
    const QString mid = dir.filePath(QStringLiteral("记录.mid"));
    const QString back = dir.filePath(QStringLiteral("回来.txt"));
    const QString text = QStringLiteral("QA12S4DF8GQ2HQ");
    QFile f(txt);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The line ending is part of the file but not of the score: the export below must equal one
    // made from the bare text.
    f.write(text.toUtf8() + "\r\n");
    f.close();
    auto run = [](const QStringList& args) { return app::parseCommandLine(QStringList{"muyechan"} + args); };

    // The key is given in small letters on purpose; f# must give index 6, the same as F#. The file
    // is then compared byte for byte with a direct export.
    app::CommandLine c = run({"--export-midi", txt, mid, "--speed", "10", "--key", "f#", "--instrument", "7"});
    QCOMPARE(c.exitCode.value_or(-1), 0);
    score::MidiSettings settings;
    settings.speedIndex = 10;
    settings.keyIndex = 6;
    settings.instrument = 7;
    QFile written(mid);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), score::midiFileFor(text, settings));

    // Speed, key and instrument are repeated from the export. The file opens with program 7, yet
    // the text has to come back without an A7, since that is the instrument already chosen.
    c = run({"--import-midi", mid, back, "--speed", "10", "--key", "F#", "--instrument", "7"});
    QCOMPARE(c.exitCode.value_or(-1), 0);
    QVERIFY2(c.output.contains(QStringLiteral("F#")), qPrintable(c.output));
    const score::LoadResult loaded = score::loadRecord(back);
    QCOMPARE(loaded.text, text);

    // Mistakes: exit 2, a message, nothing written.
    const QString never = dir.filePath(QStringLiteral("不会有.mid"));
    // In turn: a speed past the last index 12, an unknown key, an instrument above MIDI's highest
    // program 127, no output name, an input that does not exist, a sound format that is not
    // accepted, and two jobs in one call.
    for (const QStringList& args : {QStringList{"--export-midi", txt, never, "--speed", "13"},
                                    QStringList{"--export-midi", txt, never, "--key", "H"},
                                    QStringList{"--export-midi", txt, never, "--instrument", "128"},
                                    QStringList{"--export-midi", txt},
                                    QStringList{"--export-midi", dir.filePath("没有.txt"), never},
                                    QStringList{"--render", txt, dir.filePath("x.mp3")},
                                    QStringList{"--export-midi", txt, never, "--render", txt}}) {
        c = run(args);
        QCOMPARE(c.exitCode.value_or(-1), 2);
        QVERIFY(c.output.startsWith(QStringLiteral("muyechan：")));
        QVERIFY(!QFile::exists(never));
    }
    QVERIFY(app::helpText().contains(QStringLiteral("--import-midi")));
}

QTEST_MAIN(TestMidiFile)
#include "tst_midi_file.moc"
