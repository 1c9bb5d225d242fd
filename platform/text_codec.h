#pragma once
// Text files as this program meets them: UTF-8 from Linux and from this program, GBK/GB18030
// from Chinese Windows. Valid UTF-8 wins; anything else is read as GB18030.
#include <QByteArray>
#include <QString>

namespace platform {
// `legacy`, when given, tells whether the bytes were read as GB18030.
QString decodeText(const QByteArray& bytes, bool* legacy = nullptr);
}
