/*
 * Tries UTF-8 first and falls back to GB18030, or to Latin-1 where Qt has no such decoder.
 */
#include "platform/text_codec.h"

#include <QStringDecoder>

namespace platform {
QString decodeText(const QByteArray& bytes, bool* legacy) {
    if (legacy) *legacy = false;
    QByteArray body = bytes;
    if (body.startsWith("\xEF\xBB\xBF")) body.remove(0, 3);
    // Stateless makes a sequence cut off at the end an error too.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(body);
    if (!utf8.hasError()) return text;
    QStringDecoder gb("GB18030");
    if (legacy) *legacy = true;
    if (gb.isValid()) return gb.decode(body);
    return QString::fromLatin1(body);
}
}  // namespace platform
