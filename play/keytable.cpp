/*
 * Translates between key codes and score-text symbols, both ways; letters are their own codes.
 */
#include "play/keytable.h"

namespace play {

QString takeSymbolFor(std::int16_t keyCode) {
    // Letters pass even without a table entry: 87 gives "W", which plays nothing.
    if (keyCode >= 65 && keyCode <= 90) return QString(QChar(keyCode));
    switch (keyCode) {
        case 186: return QStringLiteral(";");
        case 191: return QStringLiteral("/");
        case 219: return QStringLiteral("[");
        case 221: return QStringLiteral("]");
        case 222: return QStringLiteral("'");
        default: return {};
    }
}

std::int16_t keyCodeForHead(QChar head) {
    switch (head.unicode()) {
        case '[': return 219;
        case ']': return 221;
        case ';': return 186;
        case '\'': return 222;
        case '/': return 191;
        default: break;
    }
    // Capitals only: 'A' gives 65, 'a' gives -1.
    if (head >= QLatin1Char('A') && head <= QLatin1Char('Z')) return head.unicode();
    return -1;
}

}  // namespace play
