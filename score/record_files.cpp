#include "score/record_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryFile>
#include <functional>

#include "platform/resources.h"
#include "platform/text_codec.h"

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

// The sample scores live in the library's resources; a static library needs them pulled in.

namespace score {

QString recordFolderName() { return QStringLiteral("乐谱记录"); }
QString audioFolderName() { return QStringLiteral("音频记录"); }
QString recordStem() { return QStringLiteral("记录"); }
QString audioStem() { return QStringLiteral("音频"); }
QString recordSuffix() { return QStringLiteral(".txt"); }
QString audioSuffix() { return QStringLiteral(".wav"); }

int countNumberedCandidates(const QString& folder, const QString& suffix) {
    const QStringList files = QDir(folder).entryList(QDir::Files);
    int count = 0;
    for (const QString& name : files) {
        if (name.endsWith(suffix, Qt::CaseInsensitive)) ++count;
    }
    return count;
}

QString nextFreeName(const QString& folder, const QString& stem, const QString& suffix) {
    const QDir dir(folder);
    // Any entry blocks its name, in any letter case: a folder of that name, a hidden file, or
    // "记录4.TXT" next to which "记录4.txt" would only confuse.
    QSet<QString> taken;
    const QStringList entries = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                              QDir::NoDotAndDotDot);
    for (const QString& name : entries) taken.insert(name.toCaseFolded());
    for (int n = countNumberedCandidates(folder, suffix) + 1;; ++n) {
        const QString name = stem + QString::number(n) + suffix;
        if (!taken.contains(name.toCaseFolded())) return dir.filePath(name);
    }
}

namespace {

QString cannotWriteMessage(const QString& folder) {
    return QCoreApplication::translate("RecordFiles", "无法在“%1”保存乐谱记录：磁盘已满或没有写入权限。")
        .arg(QDir::toNativeSeparators(folder));
}

// Writes `bytes` into a hidden temporary file in `folder`, then gives it the name `pickName`
// proposes with a rename that refuses to replace anything; when another file took that name in
// the meantime it asks again. On any failure the temporary file is removed: no partial file.
SaveResult writeNewFile(const QString& folder, const QByteArray& bytes,
                        const std::function<QString()>& pickName) {
    SaveResult r;
    if (!QDir().mkpath(folder)) {
        r.error = SaveError::CannotCreateFolder;
        r.message = QCoreApplication::translate(
                        "RecordFiles",
                        "无法创建乐谱记录文件夹“%1”：磁盘已满、没有写入权限，或已有同名的文件。")
                        .arg(QDir::toNativeSeparators(folder));
        return r;
    }
    QTemporaryFile tmp(QDir(folder).filePath(QStringLiteral(".保存中-XXXXXX")));
    bool written = tmp.open() && tmp.write(bytes) == bytes.size() && tmp.flush();
#ifdef Q_OS_UNIX
    written = written && ::fsync(tmp.handle()) == 0;
#endif
    if (!written) {
        r.error = SaveError::CannotWrite;
        r.message = cannotWriteMessage(folder);
        return r;  // the temporary file removes itself
    }
    QString previous;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString target = pickName();
        if (target == previous) break;  // the name stays taken
        if (tmp.rename(target)) {
            tmp.setAutoRemove(false);
            r.path = target;
            return r;
        }
        if (!QFileInfo::exists(target)) break;  // not a clash: renaming itself failed
        previous = target;
    }
    tmp.remove();
    r.error = SaveError::CannotWrite;
    r.message = cannotWriteMessage(folder);
    return r;
}

QString displayName(const QString& path) { return QFileInfo(path).fileName(); }

LoadResult failure(LoadStatus status, QString message, qint64 bytes = 0) {
    LoadResult r;
    r.status = status;
    r.message = std::move(message);
    r.bytes = bytes;
    return r;
}

}  // namespace

SaveResult saveRecord(const QString& folder, const QString& text) {
    const QByteArray bytes = (text + QStringLiteral("\r\n")).toUtf8();
    return writeNewFile(folder, bytes,
                        [&] { return nextFreeName(folder, recordStem(), recordSuffix()); });
}

QString tooSmallMessage() {
    return QCoreApplication::translate("RecordFiles", "记录文件太小，系统将自动删除以节省空间！");
}

LoadResult loadRecord(const QString& path) {
    const QString name = displayName(path);
    const QFileInfo info(path);
    if (!info.exists()) {
        return failure(
            LoadStatus::Missing,
            QCoreApplication::translate("RecordFiles", "找不到记录文件“%1”，它可能已被移走或删除。")
                .arg(name));
    }
    // Only a regular file: a folder is no record, and opening a pipe or a device would wait.
    if (!info.isFile()) {
        return failure(
            LoadStatus::Unreadable,
            QCoreApplication::translate("RecordFiles", "“%1”不是记录文件，无法读取。").arg(name));
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (!file.exists()) {
            return failure(LoadStatus::Missing,
                           QCoreApplication::translate("RecordFiles",
                                                       "找不到记录文件“%1”，它可能已被移走或删除。")
                               .arg(name));
        }
        return failure(LoadStatus::Unreadable,
                       QCoreApplication::translate(
                           "RecordFiles", "无法读取记录文件“%1”：没有读取权限或文件已损坏。")
                           .arg(name));
    }
    const QString tooLarge =
        QCoreApplication::translate("RecordFiles",
                                    "记录文件“%1”太大（超过 %2 KB），不是乐谱记录，无法读取。")
            .arg(name)
            .arg(kMaxRecordBytes / 1024);
    if (file.size() > kMaxRecordBytes) return failure(LoadStatus::TooLarge, tooLarge, file.size());
    // Never more than the limit and one byte: the file may have grown since it was sized.
    const QByteArray data = file.read(kMaxRecordBytes + 1);
    if (file.error() != QFileDevice::NoError) {
        return failure(LoadStatus::Unreadable,
                       QCoreApplication::translate(
                           "RecordFiles", "无法读取记录文件“%1”：没有读取权限或文件已损坏。")
                           .arg(name));
    }
    if (data.size() > kMaxRecordBytes) return failure(LoadStatus::TooLarge, tooLarge, data.size());
    if (data.size() <= kTooSmallRecordBytes)
        return failure(LoadStatus::TooSmall, tooSmallMessage(), data.size());
    if (data.contains('\0')) {
        return failure(LoadStatus::Binary,
                       QCoreApplication::translate("RecordFiles",
                                                   "记录文件“%1”不是文字文件，无法当作乐谱读取。")
                           .arg(name),
                       data.size());
    }

    LoadResult r;
    r.status = LoadStatus::Ok;
    r.bytes = data.size();
    QString text = platform::decodeText(data, &r.gb18030);
    // Line ends: CR LF or a lone CR; a lone LF is part of the line.
    text.remove(QStringLiteral("\r\n"));
    text.remove(QLatin1Char('\r'));
    r.text = std::move(text);
    return r;
}

bool deleteRecord(const QString& path) { return QFile::remove(path); }

int installSampleScores(const QString& recordFolder) {
    if (QFileInfo::exists(recordFolder)) return 0;
    if (!QDir().mkpath(recordFolder)) return 0;
    platform::ensureResources();
    const QDir samples(QStringLiteral(":/samples"));
    int installed = 0;
    for (const QString& name : samples.entryList(QDir::Files, QDir::Name)) {
        QFile in(samples.filePath(name));
        if (!in.open(QIODevice::ReadOnly)) continue;
        const QString target = QDir(recordFolder).filePath(name);
        // Written afresh rather than copied: a copy of a resource would be read-only.
        if (writeNewFile(recordFolder, in.readAll(), [&] { return target; }).ok()) ++installed;
    }
    return installed;
}

}  // namespace score
