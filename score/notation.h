#pragma once
// Score text: a string of tokens, each a head character followed by an optional number.
//
//   * The number is one or two ASCII digits directly after the head: the first "1"–"9", the
//     second "0"–"9", so its value is 1–99. A third digit is the head of the next token, and a
//     "0" directly after a head is not a number but the next head.
//   * Heads: a note symbol of the key table (P [ ] E … / except Q); "Q" the rest; "W" hold;
//     "A" an instrument command that needs its number (an "A" without one is passed over);
//     any other character — lower case, a digit in head position, space, CR, LF, punctuation,
//     Chinese — is "other": the player repeats the previous key.
//
// Positions are 1-based, the way the player keeps them in Form1State::PlayPos. The player
// reads one token per step with readToken(); the next step starts at Token::next().
#include <QChar>
#include <QList>
#include <QString>
#include <cstdint>

namespace score {

// The player keeps positions in 16-bit fields: a text longer than this cannot be played.
// The window refuses such a text with scoreTooLongMessage().
inline constexpr int kMaxScoreLength = 32766;

enum class TokenKind : std::int8_t {
    End,         // the position is past the end of the text: no head
    Note,        // a note symbol of the key table
    Rest,        // "Q"
    Hold,        // "W"
    Instrument,  // "A" with its number 1–99
    PassedOver,  // "A" without a number: does nothing
    Other,       // anything else: repeats the previous key
};

struct Token {
    QChar head;              // the head character; QChar() at the end
    bool hasHead = false;    // false only for TokenKind::End
    int number = 0;          // 1–99, or 0 when the head has no number
    int digits = 0;          // digit characters after the head: 0, 1 or 2
    TokenKind kind = TokenKind::End;
    int position = 0;        // 1-based position of the head
    std::int16_t keyCode = -1;  // the key a Note or Rest stands for (Rest: 81), else -1

    // 1-based position of the next token's head.
    int next() const { return position + 1 + digits; }
    friend bool operator==(const Token&, const Token&) = default;
};

// The token whose head is at 1-based position `pos`. A position past the end (or below 1)
// gives a TokenKind::End token with no head and no digits.
Token readToken(const QString& text, int pos);

// Every token of the text, from position 1 to the end.
QList<Token> tokenize(const QString& text);

// The classification of a head character on its own (no End: a head always exists here).
TokenKind kindOfHead(QChar head);

// What the take writer appends at a key release: the ticks since the previous release in
// decimal, then the key's symbol ("" for a key without one).
QString takePiece(int tickCount, std::int16_t keyCode);

bool scoreTooLong(const QString& text);
// The text the window shows when it refuses a score that is too long.
QString scoreTooLongMessage(qsizetype length);

}  // namespace score
