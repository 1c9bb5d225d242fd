#include "platform/modules.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#ifndef MUYECHAN_MODULES_FROM_BIN
#define MUYECHAN_MODULES_FROM_BIN "../lib/muyechan"
#endif

namespace platform {
namespace {

QString programFolder() {
#if defined(Q_OS_LINUX)
    // From the kernel: the sound module is loaded by a worker that may start before the
    // application object exists.
    const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    if (!exe.isEmpty()) return QFileInfo(exe).absolutePath();
#endif
    return QCoreApplication::applicationDirPath();
}

}  // namespace

QStringList moduleCandidates(const QString& fileName) {
    const QString here = programFolder();
    QStringList paths;
    for (const QString& folder : {here, here + QStringLiteral("/" MUYECHAN_MODULES_FROM_BIN), here + QStringLiteral("/..")})
        paths << folder + QLatin1Char('/') + fileName;
    return paths;
}

}  // namespace platform
