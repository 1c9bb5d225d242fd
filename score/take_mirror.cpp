#include "score/take_mirror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <utility>

#include "platform/files.h"

namespace score {
namespace {

// Whether the copy is as asked (written, or removed for an empty take).
bool writeNow(const QString& path, const QString& text) {
    if (text.isEmpty()) {
        QFile::remove(path);
        return true;
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile writes beside the copy and renames over it: the copy is the old take or the new
    // one, never half of either.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(text.toUtf8());
    return platform::commitWhole(file);
}

}  // namespace

TakeMirror::TakeMirror(QString path)
    : path_(std::move(path)), worker_([this](std::stop_token stop) { run(stop); }) {}

TakeMirror::~TakeMirror() {
    flush();
    worker_.request_stop();
    wake_.notify_all();
}

void TakeMirror::write(const QString& text) {
    {
        std::lock_guard lock(mutex_);
        pending_ = text;  // empty: nothing to keep, as discard()
    }
    wake_.notify_one();
}

void TakeMirror::discard() {
    {
        std::lock_guard lock(mutex_);
        pending_ = QString();
    }
    wake_.notify_one();
}

void TakeMirror::flush() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return !pending_ && !busy_; });
}

bool TakeMirror::takeFailureToTell() {
    std::lock_guard lock(mutex_);
    if (!failing_ || told_) return false;
    told_ = true;
    return true;
}

void TakeMirror::run(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, stop, [this] { return pending_.has_value(); });
        if (!pending_) return;  // stopped with nothing waiting
        const QString text = *std::exchange(pending_, std::nullopt);
        busy_ = true;
        lock.unlock();
        const bool written = writeNow(path_, text);
        lock.lock();
        if (written) told_ = false;
        failing_ = !written;
        busy_ = false;
        idle_.notify_all();
    }
}

}  // namespace score
