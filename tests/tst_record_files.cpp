/*
 * Exercises how records are numbered, saved, loaded, deleted and first installed, working on real
 * files in a temporary directory made anew for each data row. The helpers fill a folder, list it
 * and read raw bytes, so results are judged from the disk as well as from what the score functions
 * return. Naming and saving are tied together by comparing the path of a save with the name
 * predicted just before it. Loading is driven by a table of raw bytes, and the sample test
 * installs, loads, tokenizes, deletes and installs again in that order.
 */
#include <QtTest>

#include "score/notation.h"
#include "score/record_files.h"

using score::LoadStatus;

namespace {

// Creates the entries of a folder: a name ending in "/" is a folder, anything else a small file.
void populate(const QString& folder, const QStringList& entries) {
    // The folder is made even for an empty list. A QVERIFY that fails in this helper marks the
    // test as failed but returns only from the helper.
    QDir().mkpath(folder);
    for (const QString& e : entries) {
        if (e.endsWith(QLatin1Char('/'))) {
            // The slash is cut off first: 记录1.txt/ becomes a folder called 记录1.txt, which by name
            // alone looks like a record.
            QDir(folder).mkpath(e.chopped(1));
            continue;
        }
        QFile f(QDir(folder).filePath(e));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // naming() compares these exact bytes later, so the two literals must change together.
        f.write("QS8DFGHJKQ untouched\r\n");
    }
}

QStringList allEntries(const QString& folder) {
    // Hidden entries are listed too, so a leftover dot file would show up in the comparisons.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

QByteArray readBytes(const QString& path) {
    QFile f(path);
    // A file that cannot be opened reads as empty. The callers here expect at least a line end, so
    // that still fails their check.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

class TestRecordFiles : public QObject {
    Q_OBJECT
private slots:
    void naming_data();
    void naming();
    void savedBytes_data();
    void savedBytes();
    void saveWhereNoFolderCanBe();
    void load_data();
    void load();
    void samplesOnFirstStartOnly();
};

void TestRecordFiles::naming_data() {
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("stem");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("expected");
    const QString rec = QStringLiteral("记录"), txt = QStringLiteral(".txt");
    QTest::newRow("empty folder") << QStringList{} << rec << txt << QStringLiteral("记录1.txt");
    // The first number tried is the count of matching files plus one. B.TXT counts like the
    // others, so three files give 4, whatever their stems.
    QTest::newRow("three files of any names, one written on Windows")
        << QStringList{"a.txt", "B.TXT", QStringLiteral("笔记.txt")} << rec << txt
        << QStringLiteral("记录4.txt");
    // Two files make 3 the first try; that name exists, so the number moves on to 4 and the gap at
    // 2 stays unfilled.
    QTest::newRow("gap: the counted name is taken")
        << QStringList{QStringLiteral("记录1.txt"), QStringLiteral("记录3.txt")} << rec << txt
        << QStringLiteral("记录4.txt");
    // One file gives 2, but 记录2.TXT holds that name once case is ignored, which makes it 3.
    QTest::newRow("taken in another letter case")
        << QStringList{QStringLiteral("记录2.TXT")} << rec << txt << QStringLiteral("记录3.txt");
    // Nothing here counts, so the first try is 1; the folder holds that name and 2 is the answer.
    QTest::newRow("folders, hidden files and other kinds do not count but block their name")
        << QStringList{QStringLiteral("记录1.txt/"), ".old.txt", "a.wav", "b.md"} << rec << txt
        << QStringLiteral("记录2.txt");
    QTest::newRow("audio folder")
        << QStringList{QStringLiteral("音频1.wav"), QStringLiteral("音频2.WAV"), "x.txt"}
        << QStringLiteral("音频") << ".wav" << QStringLiteral("音频3.wav");
}

void TestRecordFiles::naming() {
    QFETCH(QStringList, existing);
    QFETCH(QString, stem);
    QFETCH(QString, suffix);
    QFETCH(QString, expected);
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("乐谱记录"));
    populate(folder, existing);
    const QStringList before = allEntries(folder);
    const QString path = score::nextFreeName(folder, stem, suffix);
    QCOMPARE(path, QDir(folder).filePath(expected));
    // saveRecord takes neither stem nor suffix and writes 记录N.txt, so the audio row has no save to
    // compare with.
    if (suffix != QLatin1String(".txt")) return;

    // A save lands on that very name and leaves every other entry as it was.
    const score::SaveResult saved = score::saveRecord(folder, QStringLiteral("QS8Q"));
    QVERIFY2(saved.ok(), qPrintable(saved.message));
    QCOMPARE(saved.path, path);
    QStringList after = before;
    after << expected;
    // The new name was appended at the end. Both lists go through the same sort, so the order QDir
    // returned cannot matter.
    after.sort();
    QStringList now = allEntries(folder);
    now.sort();
    QCOMPARE(now, after);
    for (const QString& e : existing) {
        if (!e.endsWith(QLatin1Char('/')))
            QCOMPARE(readBytes(QDir(folder).filePath(e)), QByteArray("QS8DFGHJKQ untouched\r\n"));
    }
}

void TestRecordFiles::savedBytes_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    // The text goes out unchanged with one CR LF after it. The Chinese row shows that no byte
    // order mark is put in front, the last row that an empty take is still written, as two bytes.
    QTest::newRow("take") << "8Q8S16D4F" << QByteArray("8Q8S16D4F\r\n");
    QTest::newRow("Chinese is UTF-8") << QStringLiteral("小星星S8")
                                      << QByteArray("\xE5\xB0\x8F\xE6\x98\x9F\xE6\x98\x9FS8\r\n");
    QTest::newRow("empty take") << "" << QByteArray("\r\n");
}

void TestRecordFiles::savedBytes() {
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QTemporaryDir root;
    // Two levels that do not exist yet: the save creates them.
    const QString folder = root.filePath(QStringLiteral("程序/乐谱记录"));
    const score::SaveResult saved = score::saveRecord(folder, text);
    QVERIFY2(saved.ok(), qPrintable(saved.message));
    QVERIFY(saved.message.isEmpty());
    QCOMPARE(readBytes(saved.path), bytes);
    // Nothing but the record: no temporary file left behind.
    QCOMPARE(allEntries(folder), QStringList{QStringLiteral("记录1.txt")});
}

void TestRecordFiles::saveWhereNoFolderCanBe() {
    QTemporaryDir root;
    populate(root.path(), {"blocker"});
    // A path that runs through a regular file cannot become a folder, whatever rights the test
    // runs with.
    const QString folder = root.filePath(QStringLiteral("blocker/乐谱记录"));
    const score::SaveResult saved = score::saveRecord(folder, QStringLiteral("QS8DFGQ"));
    QCOMPARE(saved.error, score::SaveError::CannotCreateFolder);
    QVERIFY(saved.path.isEmpty());
    QVERIFY(saved.message.contains(QStringLiteral("无法创建")));
    QCOMPARE(allEntries(root.path()), QStringList{"blocker"});
}

void TestRecordFiles::load_data() {
    QTest::addColumn<QString>("setup");  // file, missing, folder, huge
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<LoadStatus>("status");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("gb18030");
    // The lower limit is 16 raw bytes, so this row and the next lie on either side of it.
    QTest::newRow("15 bytes: too small") << "file" << QByteArray("QS8DFGHJKS8DFGQ") << LoadStatus::TooSmall
                                         << QString() << false;
    QTest::newRow("16 bytes: a record") << "file" << QByteArray("QS8DFGHJKS8DFGHQ")
                                        << LoadStatus::Ok << "QS8DFGHJKS8DFGHQ" << false;
    // CR LF and a lone CR vanish and join their lines; a lone LF stays in the text. So H and J
    // meet, K and Q meet, and only the break between 8 and W survives.
    QTest::newRow("CR LF, CR, lone LF") << "file" << QByteArray("QS8DFGH\r\nJK\rQ8\nW8\r\n")
                                        << LoadStatus::Ok << "QS8DFGHJKQ8\nW8" << false;
    QTest::newRow("empty lines and CR CR LF") << "file" << QByteArray("\r\n\r\nQS8D\r\r\nFGHJKQ\r\n")
                                              << LoadStatus::Ok << "QS8DFGHJKQ" << false;
    // Only 8 characters, but 9 + 5 + 2 = 16 bytes: the limit is measured on the file, line end
    // included, not on the decoded text.
    QTest::newRow("UTF-8") << "file" << QByteArray("\xE5\xB0\x8F\xE6\x98\x9F\xE6\x98\x9FS8SHH\r\n")
                           << LoadStatus::Ok << QStringLiteral("小星星S8SHH") << false;
    QTest::newRow("UTF-8 with BOM")
        << "file" << QByteArray("\xEF\xBB\xBF\xE5\xB0\x8F\xE6\x98\x9FQS8SHHJJ\r\n") << LoadStatus::Ok
        << QStringLiteral("小星QS8SHHJJ") << false;
    // These bytes are not valid UTF-8, since D0 must be followed by a continuation byte and C7 is
    // none. The text is then read as GB18030, which includes GBK, and the flag reports it.
    QTest::newRow("GBK as Chinese Windows wrote it")
        << "file" << QByteArray("\xD0\xA1\xD0\xC7\xD0\xC7S8SHHJJH16\r\n\xC0\xD6\xC6\xD7Q\r\n")
        << LoadStatus::Ok << QStringLiteral("小星星S8SHHJJH16乐谱Q") << true;
    // The explicit length keeps what follows the zero byte. Without it the array would end after 6
    // bytes and the row would meet the size limit instead.
    QTest::newRow("binary") << "file" << QByteArray("QS8DFG\0HJKQS8DFGHJK", 20)
                            << LoadStatus::Binary << QString() << false;
    QTest::newRow("missing") << "missing" << QByteArray() << LoadStatus::Missing << QString() << false;
    QTest::newRow("a folder") << "folder" << QByteArray() << LoadStatus::Unreadable << QString()
                              << false;
    QTest::newRow("huge") << "huge" << QByteArray() << LoadStatus::TooLarge << QString() << false;
}

void TestRecordFiles::load() {
    QFETCH(QString, setup);
    QFETCH(QByteArray, bytes);
    QFETCH(LoadStatus, status);
    QFETCH(QString, text);
    QFETCH(bool, gb18030);
    QTemporaryDir root;
    const QString path = root.filePath(QStringLiteral("记录1.txt"));
    if (setup == QLatin1String("file")) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(bytes), bytes.size());
    } else if (setup == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path));
    } else if (setup == QLatin1String("huge")) {
        QFile f(path);  // sparse: sized without writing
        QVERIFY(f.open(QIODevice::WriteOnly));
        // One byte past the limit. The "missing" rows match no branch, so nothing is created for
        // them.
        QVERIFY(f.resize(score::kMaxRecordBytes + 1));
    }

    const score::LoadResult r = score::loadRecord(path);
    QCOMPARE(r.status, status);
    QCOMPARE(r.text, text);
    QCOMPARE(r.gb18030, gb18030);
    // A message comes with every refusal and never with a success.
    QCOMPARE(r.message.isEmpty(), r.ok());
    if (status == LoadStatus::TooSmall) {
        // A record that is too small still reports its size, and deleteRecord can then remove it.
        QCOMPARE(r.bytes, qint64(bytes.size()));
        QCOMPARE(r.message, score::tooSmallMessage());
        QVERIFY(score::deleteRecord(path));
        QVERIFY(!QFileInfo::exists(path));
    }
}

void TestRecordFiles::samplesOnFirstStartOnly() {
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("乐谱记录"));
    const int installed = score::installSampleScores(folder);
    QVERIFY(installed >= 2);
    const QStringList names = allEntries(folder);
    QCOMPARE(names.size(), installed);
    for (int i = 0; i < installed; ++i) {
        // Name order equals number order only up to nine samples, because 记录10.txt sorts before
        // 记录2.txt.
        QCOMPARE(names.at(i), QStringLiteral("记录%1.txt").arg(i + 1));
        const QString file = QDir(folder).filePath(names.at(i));
        QVERIFY(QFileInfo(file).isWritable());
        QVERIFY(readBytes(file).endsWith("Q\r\n"));
        // Each sample is a melody: notes and rests only, framed by rests.
        const score::LoadResult r = score::loadRecord(file);
        QVERIFY2(r.ok(), qPrintable(r.message));
        const QList<score::Token> tokens = score::tokenize(r.text);
        QCOMPARE(tokens.first().kind, score::TokenKind::Rest);
        QCOMPARE(tokens.last().kind, score::TokenKind::Rest);
        for (const score::Token& t : tokens) {
            QVERIFY2(t.kind == score::TokenKind::Note || t.kind == score::TokenKind::Rest,
                     qPrintable(QStringLiteral("%1 at %2 of %3").arg(t.head).arg(t.position).arg(names.at(i))));
        }
    }
    // Samples count as records: with two installed, the next save would be 记录3.txt.
    QCOMPARE(score::nextFreeName(folder, QStringLiteral("记录"), ".txt"),
             QDir(folder).filePath(QStringLiteral("记录%1.txt").arg(installed + 1)));

    // Once the folder exists, even emptied by the user, the samples stay away.
    for (const QString& name : names) QVERIFY(score::deleteRecord(QDir(folder).filePath(name)));
    // The folder itself is the mark of an earlier start, so it must remain after its last record
    // is deleted.
    QCOMPARE(score::installSampleScores(folder), 0);
    QVERIFY(allEntries(folder).isEmpty());
}

// No widgets are used, so a core application without a display is enough.
QTEST_GUILESS_MAIN(TestRecordFiles)
#include "tst_record_files.moc"
