#include "sheet/sheet_samples.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

// The sample sheets are compiled into the core library, a static one: register them explicitly.
static void initSheetResources() { Q_INIT_RESOURCE(resources); }

namespace sheet {

int prepareSheetFolder(const QString& folder) {
    if (QFileInfo::exists(folder)) return 0;
    if (!QDir().mkpath(folder)) return 0;
    static const bool registered = (initSheetResources(), true);
    Q_UNUSED(registered);
    const QDir samples(QStringLiteral(":/sheets"));
    int written = 0;
    for (const QString& name : samples.entryList(QDir::Files, QDir::Name)) {
        QFile in(samples.filePath(name));
        if (!in.open(QIODevice::ReadOnly)) continue;
        // Written afresh rather than copied: a copy of a resource would be read-only.
        QSaveFile out(QDir(folder).filePath(name));
        if (!out.open(QIODevice::WriteOnly)) continue;
        out.write(in.readAll());
        if (out.commit()) ++written;
    }
    return written;
}

}  // namespace sheet
