#pragma once
#include <QString>
namespace platform {
// Claims the one running copy of the program for this user. A copy that crashed holds nothing:
// its lock is taken over. False when another running copy holds it.
bool claimSingleInstance();
void releaseSingleInstance();
// Tests use a lock file of their own.
void setSingleInstanceLockPath(const QString& path);
QString singleInstanceLockPath();
}  // namespace platform
