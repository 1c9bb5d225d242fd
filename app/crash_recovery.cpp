/*
 * Moves what an interrupted run left behind into the user's folders and words a message about it.
 * recoverLeftWork saves the take text first, then the WAV files, and clears partial copies last. A
 * source file is removed only after its save succeeded or when the check finds nothing in it to
 * keep. Paths and failures are gathered in Recovered, which recoveryMessage turns into lines of
 * text.
 */
#include "app/crash_recovery.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "controls/wav_file.h"
#include "score/record_files.h"

namespace app {

// The steps are independent: a failed save adds a problem and the rest goes on. A take file that
// cannot be opened, such as a missing one, is passed over silently.
Recovered recoverLeftWork(const LeftWork& where) {
    Recovered r;

    QFile take(where.takeFile);
    if (take.open(QIODevice::ReadOnly)) {
        const QString text = QString::fromUtf8(take.read(score::kMaxRecordBytes));
        take.close();
        // A take is "Q" and then what was played: "Q" alone is nothing to keep.
        if (text.trimmed().size() > 1) {
            const score::SaveResult saved = score::saveRecord(where.recordFolder, text);
            if (saved.ok()) {
                r.records << saved.path;
                QFile::remove(where.takeFile);
            } else {
                r.problems << saved.message;
            }
        } else {
            QFile::remove(where.takeFile);
        }
    }

    const QDir working(where.workingFolder);
    // QDir::Time sorts the newest first, so Reversed gives the oldest first and the recordings get
    // their new names in that order.
    for (const QFileInfo& file : working.entryInfoList({QStringLiteral("*.wav")}, QDir::Files | QDir::Hidden, QDir::Time | QDir::Reversed)) {
        const controls::WavInfo info = controls::checkWav(file.filePath());
        if (info.check != controls::WavCheck::Ok || info.frames <= 0) {
            // Not a single frame was written before the crash: nothing to keep.
            QFile::remove(file.filePath());
            continue;
        }
        // Asked again for each file, because the copy saved in the last round now occupies its
        // name.
        const QString target = score::nextFreeName(where.audioFolder, score::audioStem(), score::audioSuffix());
        if (controls::saveCopy(file.filePath(), target) == controls::SaveOutcome::Saved) {
            r.recordings << target;
            // Only after the copy is complete: a crash between the two steps leaves a duplicate,
            // not a loss.
            QFile::remove(file.filePath());
        } else {
            r.problems << QCoreApplication::translate(
                              "CrashRecovery",
                              "录音“%1”没能保存到“%2”，它仍在“%3”中，下次启动时会再试。")
                              .arg(file.fileName(), QDir::toNativeSeparators(where.audioFolder),
                                   QDir::toNativeSeparators(where.workingFolder));
        }
    }

    // A save cut short leaves its hidden partial copy beside the recordings; the take it was
    // copying is in the working folder and was saved again above.
    const QDir audio(where.audioFolder);
    for (const QString& name : audio.entryList({QStringLiteral(".保存中-*.wav")}, QDir::Files | QDir::Hidden)) {
        QFile::remove(audio.filePath(name));
    }
    return r;
}

QString recoveryMessage(const Recovered& recovered) {
    if (recovered.empty()) return {};
    QStringList lines{QCoreApplication::translate("CrashRecovery", "上次程序没有正常退出。")};
    for (const QString& path : recovered.records) {
        lines << QCoreApplication::translate("CrashRecovery",
                                             "没有保存的演奏记录已经找回，保存为“%1”。")
                     .arg(QDir::toNativeSeparators(path));
    }
    for (const QString& path : recovered.recordings) {
        lines << QCoreApplication::translate("CrashRecovery",
                                             "没有保存的录音已经找回，保存为“%1”。")
                     .arg(QDir::toNativeSeparators(path));
    }
    // The problems are already full sentences for the user, so they are appended unchanged.
    lines << recovered.problems;
    return lines.join(QLatin1Char('\n'));
}

}  // namespace app
