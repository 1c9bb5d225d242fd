#include "score/notation.h"

#include <QCoreApplication>

#include "play/keytable.h"

namespace score {

namespace {
bool isDigitIn(QChar c, char16_t first, char16_t last) {
    return c.unicode() >= first && c.unicode() <= last;
}
}  // namespace

TokenKind kindOfHead(QChar head) {
    switch (head.unicode()) {
        case u'Q': return TokenKind::Rest;
        case u'W': return TokenKind::Hold;
        case u'A': return TokenKind::Instrument;
        default: break;
    }
    // Only the table's own symbols are notes: keyCodeForHead also answers for letters that
    // name keys without a note (A, W and the like), which the table does not hold.
    const std::int16_t code = play::keyCodeForHead(head);
    return code >= 0 && play::keyForCode(code) ? TokenKind::Note : TokenKind::Other;
}

Token readToken(const QString& text, int pos) {
    Token t;
    t.position = pos;
    const qsizetype n = text.size();
    if (pos < 1 || pos > n) return t;  // End: no head, nothing consumed
    t.head = text.at(pos - 1);
    t.hasHead = true;
    // Character p + 1 (index pos) must be 1–9 to start a number; p + 2 may add 0–9.
    if (pos < n && isDigitIn(text.at(pos), u'1', u'9')) {
        t.number = text.at(pos).unicode() - u'0';
        t.digits = 1;
        if (pos + 1 < n && isDigitIn(text.at(pos + 1), u'0', u'9')) {
            t.number = t.number * 10 + (text.at(pos + 1).unicode() - u'0');
            t.digits = 2;
        }
    }
    t.kind = kindOfHead(t.head);
    if (t.kind == TokenKind::Instrument && t.number == 0) t.kind = TokenKind::PassedOver;
    if (t.kind == TokenKind::Note || t.kind == TokenKind::Rest)
        t.keyCode = play::keyCodeForHead(t.head);
    return t;
}

QList<Token> tokenize(const QString& text) {
    QList<Token> out;
    for (int pos = 1; pos <= text.size();) {
        const Token t = readToken(text, pos);
        out.append(t);
        pos = t.next();
    }
    return out;
}

QString takePiece(int tickCount, std::int16_t keyCode) {
    return QString::number(tickCount) + play::takeSymbolFor(keyCode);
}

bool scoreTooLong(const QString& text) { return text.size() > kMaxScoreLength; }

QString scoreTooLongMessage(qsizetype length) {
    return QCoreApplication::translate("Notation",
                                       "乐谱太长（%1 个字符），无法演奏：一份乐谱最多 %2 个字符。")
        .arg(length)
        .arg(kMaxScoreLength);
}

}  // namespace score
