#include "platform/files.h"

#include <QFile>
#include <QSaveFile>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace platform {

bool linkNewName(const QString& existing, const QString& newName) {
#ifdef Q_OS_WIN
    return CreateHardLinkW(reinterpret_cast<const wchar_t*>(newName.utf16()),
                           reinterpret_cast<const wchar_t*>(existing.utf16()), nullptr) != 0;
#else
    return ::link(QFile::encodeName(existing).constData(), QFile::encodeName(newName).constData()) == 0;
#endif
}

bool commitWhole(QSaveFile& file) {
    if (!file.flush()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

}  // namespace platform
