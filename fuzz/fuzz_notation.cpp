// The score tokenizer on any text: what a record file, the score box or a paste can hold.
// Input: the text as UTF-8 and, the same bytes, as UTF-16 (unpaired surrogates and all); the
// first six bytes also make a take piece (tick count, key code).
#include <cstring>

#include "fuzz_file.h"
#include "score/notation.h"

namespace {

void checkTokens(const QString& text) {
    const QList<score::Token> tokens = score::tokenize(text);
    int expected = 1;
    for (const score::Token& t : tokens) {
        // Tokens follow each other without gaps, each where the previous one said.
        FUZZ_CHECK(t.position == expected);
        FUZZ_CHECK(t.hasHead && t.kind != score::TokenKind::End);
        FUZZ_CHECK(t.digits >= 0 && t.digits <= 2);
        FUZZ_CHECK(t.digits == 0 ? t.number == 0 : (t.number >= 1 && t.number <= 99));
        FUZZ_CHECK(t.next() > t.position && t.next() <= text.size() + 1);
        FUZZ_CHECK(t.head == text.at(t.position - 1));
        FUZZ_CHECK(t.kind == score::kindOfHead(t.head) ||
                   (t.kind == score::TokenKind::PassedOver && t.number == 0 &&
                    score::kindOfHead(t.head) == score::TokenKind::Instrument));
        FUZZ_CHECK((t.kind == score::TokenKind::Note || t.kind == score::TokenKind::Rest) == (t.keyCode >= 0));
        FUZZ_CHECK(score::readToken(text, t.position) == t);
        expected = t.next();
    }
    FUZZ_CHECK(expected == text.size() + 1);
    // Past either end there is no head.
    for (int pos : {0, -1, int(text.size()) + 1, int(text.size()) + 2}) {
        const score::Token end = score::readToken(text, pos);
        FUZZ_CHECK(end.kind == score::TokenKind::End && !end.hasHead && end.digits == 0);
    }
    FUZZ_CHECK(score::scoreTooLong(text) == (text.size() > score::kMaxScoreLength));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    checkTokens(QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)));
    QString utf16(qsizetype(size / 2), Qt::Uninitialized);
    std::memcpy(utf16.data(), data, std::size_t(utf16.size()) * 2);
    checkTokens(utf16);
    if (size >= 6) {
        std::int32_t ticks;
        std::int16_t keyCode;
        std::memcpy(&ticks, data, sizeof ticks);
        std::memcpy(&keyCode, data + 4, sizeof keyCode);
        const QString piece = score::takePiece(ticks, keyCode);
        FUZZ_CHECK(piece.startsWith(QString::number(ticks)));
        FUZZ_CHECK(piece.size() <= QString::number(ticks).size() + 2);
    }
    return 0;
}
