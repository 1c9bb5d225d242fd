#include <QtTest>

#include "score/notation.h"

using score::Token;
using score::TokenKind;
using Releases = QList<QPair<int, int>>;  // ticks since the last release, key code

namespace {

QString kindName(TokenKind k) {
    switch (k) {
        case TokenKind::End: return QStringLiteral("end");
        case TokenKind::Note: return QStringLiteral("note");
        case TokenKind::Rest: return QStringLiteral("rest");
        case TokenKind::Hold: return QStringLiteral("hold");
        case TokenKind::Instrument: return QStringLiteral("instrument");
        case TokenKind::PassedOver: return QStringLiteral("passed");
        case TokenKind::Other: return QStringLiteral("other");
    }
    return QStringLiteral("?");
}

// "S 10/2 note": head, number / digit characters consumed, kind. CR and LF are spelt out.
QString describe(const Token& t) {
    QString head = t.head;
    if (t.head == QLatin1Char('\r')) head = QStringLiteral("CR");
    if (t.head == QLatin1Char('\n')) head = QStringLiteral("LF");
    return QStringLiteral("%1 %2/%3 %4").arg(head).arg(t.number).arg(t.digits).arg(kindName(t.kind));
}

QStringList describeAll(const QString& text) {
    QStringList out;
    for (const Token& t : score::tokenize(text)) out << describe(t);
    return out;
}

}  // namespace

class TestNotation : public QObject {
    Q_OBJECT
private slots:
    void tokens_data();
    void tokens();
    void takeRoundTrip_data();
    void takeRoundTrip();
    void lengthLimit();
};

void TestNotation::tokens_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("one number, then heads alone")
        << "S8DFGHJK"
        << QStringList{"S 8/1 note", "D 0/0 note", "F 0/0 note", "G 0/0 note",
                       "H 0/0 note", "J 0/0 note", "K 0/0 note"};
    QTest::newRow("third digit is a head") << "S100" << QStringList{"S 10/2 note", "0 0/0 other"};
    QTest::newRow("0 after a head is a head") << "S05" << QStringList{"S 0/0 note", "0 5/1 other"};
    QTest::newRow("lower case is other") << "s8" << QStringList{"s 8/1 other"};
    QTest::newRow("instrument then note") << "A12S4" << QStringList{"A 12/2 instrument", "S 4/1 note"};
    QTest::newRow("instrument, third digit") << "A123" << QStringList{"A 12/2 instrument", "3 0/0 other"};
    QTest::newRow("A without number passed over")
        << "A0S" << QStringList{"A 0/0 passed", "0 0/0 other", "S 0/0 note"};
    QTest::newRow("A5 at the end") << "SA5" << QStringList{"S 0/0 note", "A 5/1 instrument"};
    QTest::newRow("S8 at the end") << "DS8" << QStringList{"D 0/0 note", "S 8/1 note"};
    QTest::newRow("rest alone") << "Q" << QStringList{"Q 0/0 rest"};
    QTest::newRow("hold") << "W8" << QStringList{"W 8/1 hold"};
    QTest::newRow("0 between notes") << "S0D" << QStringList{"S 0/0 note", "0 0/0 other", "D 0/0 note"};
    QTest::newRow("two digits") << "S53D" << QStringList{"S 53/2 note", "D 0/0 note"};
    QTest::newRow("empty") << "" << QStringList{};
    QTest::newRow("Chinese head takes a number")
        << QStringLiteral("S乐8") << QStringList{"S 0/0 note", QStringLiteral("乐 8/1 other")};
    QTest::newRow("CR LF are heads") << "S8\r\nD"
                                     << QStringList{"S 8/1 note", "CR 0/0 other", "LF 0/0 other",
                                                    "D 0/0 note"};
    QTest::newRow("something between head and digits") << "S 8"
                                                       << QStringList{"S 0/0 note", "  8/1 other"};
    QTest::newRow("punctuation notes, 99")
        << "[99]';/P"
        << QStringList{"[ 99/2 note", "] 0/0 note", "' 0/0 note", "; 0/0 note", "/ 0/0 note",
                       "P 0/0 note"};
    QTest::newRow("full-width digit is no number")
        << QStringLiteral("S８") << QStringList{"S 0/0 note", QStringLiteral("８ 0/0 other")};
}

void TestNotation::tokens() {
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QCOMPARE(describeAll(text), expected);

    // The player's walk: each token starts where the previous one said, and the walk ends one
    // past the last character, where there is no head.
    int pos = 1;
    for (const Token& t : score::tokenize(text)) {
        QCOMPARE(t.position, pos);
        QCOMPARE(score::readToken(text, pos), t);
        pos = t.next();
    }
    QCOMPARE(pos, int(text.size()) + 1);
    const Token end = score::readToken(text, pos);
    QVERIFY(!end.hasHead);
    QCOMPARE(end.kind, TokenKind::End);
    QCOMPARE(end.digits, 0);
    QCOMPARE(score::readToken(text, 0).kind, TokenKind::End);
}

void TestNotation::takeRoundTrip_data() {
    QTest::addColumn<Releases>("releases");
    QTest::addColumn<QString>("take");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("melody")
        << Releases{{8, 81}, {8, 83}, {16, 68}, {4, 70}, {99, 71}, {12, 72}}
        << "8Q8S16D4F99G12H"
        << QStringList{"8 0/0 other", "Q 8/1 rest", "S 16/2 note", "D 4/1 note",
                       "F 99/2 note", "G 12/2 note", "H 0/0 note"};
    // A count of 0 or of 100 and more does not read back as the count: the 0 and the third
    // digit become heads of their own.
    QTest::newRow("counts 0 and 100")
        << Releases{{3, 83}, {0, 68}, {100, 70}, {5, 186}}
        << "3S0D100F5;"
        << QStringList{"3 0/0 other", "S 0/0 note", "0 0/0 other", "D 10/2 note", "0 0/0 other",
                       "F 5/1 note", "; 0/0 note"};
    QTest::newRow("punctuation keys")
        << Releases{{1, 219}, {2, 221}, {3, 222}, {4, 191}}
        << "1[2]3'4/" << QStringList{"1 0/0 other", "[ 2/1 note", "] 3/1 note", "' 4/1 note",
                                     "/ 0/0 note"};
    QTest::newRow("key without a symbol") << Releases{{7, 83}, {9, 32}} << "7S9"
                                          << QStringList{"7 0/0 other", "S 9/1 note"};
}

void TestNotation::takeRoundTrip() {
    QFETCH(Releases, releases);
    QFETCH(QString, take);
    QFETCH(QStringList, expected);
    QString text;
    for (const auto& [ticks, key] : releases) text += score::takePiece(ticks, std::int16_t(key));
    QCOMPARE(text, take);
    QCOMPARE(describeAll(text), expected);
}

void TestNotation::lengthLimit() {
    // The longest playable text still has its one-past-the-end position inside 16 bits.
    QString longest;
    while (longest.size() < score::kMaxScoreLength) longest += QStringLiteral("S99");
    longest.truncate(score::kMaxScoreLength);
    QVERIFY(!score::scoreTooLong(longest));
    const auto tokens = score::tokenize(longest);
    QVERIFY(tokens.last().next() <= std::numeric_limits<std::int16_t>::max());
    QVERIFY(score::scoreTooLong(longest + QLatin1Char('Q')));
    QVERIFY(score::scoreTooLongMessage(32767).contains(QStringLiteral("32767")));
}

QTEST_GUILESS_MAIN(TestNotation)
#include "tst_notation.moc"
