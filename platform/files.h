#pragma once
// Small file services the standard library and Qt leave out.
#include <QString>

class QSaveFile;

namespace platform {

// Gives an existing file a second name (a hard link): no data is copied, so it works on a full
// disk, and it never replaces a file. False when the name exists, across file systems, or where
// the file system has no links.
bool linkNewName(const QString& existing, const QString& newName);

// Commits a QSaveFile only when everything written reached the file. Qt's commit() flushes its
// buffer on closing but does not look at the result: on a full disk it gives the file its name
// empty or cut short and reports success. Cancelled otherwise, so the name is never touched.
bool commitWhole(QSaveFile& file);

}  // namespace platform
