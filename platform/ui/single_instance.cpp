#include "platform/ui/single_instance.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QtGlobal>
#include <memory>

#ifdef Q_OS_UNIX
#include <QCoreApplication>
#include <QSysInfo>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#else
#include <QLockFile>
#endif

namespace platform {
namespace {
QString& lockPath() {
    static QString path;
    return path;
}

#ifdef Q_OS_UNIX
// The kernel's lock on an open file: it goes with the process however that ends, so no lock is
// ever stale. Written as a lock file is (process id, program, host) for anyone who looks, and
// without a sync to disk, which can stall start-up for a tenth of a second on a busy disk.
class HeldLock {
public:
    static std::unique_ptr<HeldLock> take(const QString& path) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) return nullptr;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return nullptr;
        }
        const QByteArray about = QByteArray::number(QCoreApplication::applicationPid()) + "\nmuyechan\n" +
                                 QSysInfo::machineHostName().toUtf8() + '\n';
        if (::ftruncate(fd, 0) == 0) {
            [[maybe_unused]] const ssize_t n = ::write(fd, about.constData(), about.size());
        }
        return std::unique_ptr<HeldLock>(new HeldLock(fd));
    }
    ~HeldLock() { ::close(fd_); }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

private:
    explicit HeldLock(int fd) : fd_(fd) {}
    int fd_;
};
#else
class HeldLock {
public:
    static std::unique_ptr<HeldLock> take(const QString& path) {
        auto held = std::unique_ptr<HeldLock>(new HeldLock(path));
        // The lock file records the holder's process id; a dead holder's lock counts as stale.
        held->file_.setStaleLockTime(0);
        return held->file_.tryLock(0) ? std::move(held) : nullptr;
    }

private:
    explicit HeldLock(const QString& path) : file_(path) {}
    QLockFile file_;
};
#endif

std::unique_ptr<HeldLock>& lock() {
    static std::unique_ptr<HeldLock> l;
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
    lock() = HeldLock::take(singleInstanceLockPath());
    return lock() != nullptr;
}

void releaseSingleInstance() { lock().reset(); }
}  // namespace platform
