/*
 * Fills a newly made sheet folder with the sample sheets held in the program's resources.
 */
#include "sheet/sheet_samples.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "platform/files.h"
#include "platform/resources.h"

namespace sheet {

int prepareSheetFolder(const QString& folder) {
    if (QFileInfo::exists(folder)) return 0;
    if (!QDir().mkpath(folder)) return 0;
    // Must come before the listing below, which reads from the resource tree.
    platform::ensureResources();
    const QDir samples(QStringLiteral(":/sheets"));
    int written = 0;
    for (const QString& name : samples.entryList(QDir::Files, QDir::Name)) {
        QFile in(samples.filePath(name));
        // A sample that cannot be read, opened or committed is passed over; the others are still
        // written, and the count leaves it out.
        if (!in.open(QIODevice::ReadOnly)) continue;
        // Written afresh rather than copied: a copy of a resource would be read-only.
        QSaveFile out(QDir(folder).filePath(name));
        if (!out.open(QIODevice::WriteOnly)) continue;
        out.write(in.readAll());
        if (platform::commitWhole(out)) ++written;
    }
    return written;
}

}  // namespace sheet
