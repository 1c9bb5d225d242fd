#include "platform/ui/single_instance.h"

#include <QDir>
#include <QLockFile>
#include <QStandardPaths>
#include <memory>

namespace platform {
namespace {
QString& lockPath() {
    static QString path;
    return path;
}
std::unique_ptr<QLockFile>& lock() {
    static std::unique_ptr<QLockFile> l;
    return l;
}
}  // namespace

QString singleInstanceLockPath() {
    if (lockPath().isEmpty()) {
        QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        if (dir.isEmpty()) dir = QDir::tempPath();
        lockPath() = dir + QStringLiteral("/muyechan.lock");
    }
    return lockPath();
}

void setSingleInstanceLockPath(const QString& path) {
    releaseSingleInstance();
    lockPath() = path;
}

bool claimSingleInstance() {
    if (lock()) return true;
    auto l = std::make_unique<QLockFile>(singleInstanceLockPath());
    // The lock file records the holder's process id; a dead holder's lock counts as stale.
    l->setStaleLockTime(0);
    if (!l->tryLock(0)) return false;
    lock() = std::move(l);
    return true;
}

void releaseSingleInstance() { lock().reset(); }
}  // namespace platform
