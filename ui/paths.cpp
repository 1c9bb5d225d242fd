#include "ui/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace ui::paths {
namespace {
QString& programOverride() {
    static QString s;
    return s;
}
QString& userOverride() {
    static QString s;
    return s;
}
}  // namespace

QString programFolder() {
    if (!programOverride().isEmpty()) return programOverride();
    const QString beside = QCoreApplication::applicationDirPath();
    if (QFileInfo::exists(beside + QStringLiteral("/genmidi.txt"))) return beside;
    const QString installed = QStandardPaths::locate(QStandardPaths::AppDataLocation,
                                                     QStringLiteral("genmidi.txt"));
    return installed.isEmpty() ? beside : QFileInfo(installed).absolutePath();
}

QString userFolder() {
    if (!userOverride().isEmpty()) return userOverride();
    static const QString chosen = [] {
        const QString beside = QCoreApplication::applicationDirPath();
        if (QFileInfo(beside).isWritable()) return beside;
        const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QDir().mkpath(data);
        return data;
    }();
    return chosen;
}

QString recordFolder() { return userFolder() + QStringLiteral("/乐谱记录"); }
QString audioFolder() { return userFolder() + QStringLiteral("/音频记录"); }
QString sheetFolder() { return userFolder() + QStringLiteral("/gif格式乐谱"); }

QString stateFolder() {
    if (!userOverride().isEmpty()) return userOverride() + QStringLiteral("/.state");
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    // The base directory specification: a relative path is invalid and is ignored.
    if (base.isEmpty() || QDir::isRelativePath(base)) base = QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/muyechan");
#else
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/state");
#endif
}

void setForTesting(const QString& program, const QString& user) {
    programOverride() = program;
    userOverride() = user;
}
}  // namespace ui::paths
