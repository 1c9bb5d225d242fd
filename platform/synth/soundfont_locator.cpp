/*
 * Turns the XDG data folders into a list of existing sound folders, then gathers and ranks the
 * SoundFonts in them. The sort is stable, so among files of equal rank and name the earlier folder
 * wins, which puts the user's own data folder before the system's. Duplicates are dropped only
 * after sorting, so a file with several names keeps its best-ranked one.
 */
#include "platform/synth/soundfont_locator.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <algorithm>

namespace platform {

QStringList standardSoundFontDirs() {
    QStringList roots;
    const QString home = qEnvironmentVariable("XDG_DATA_HOME", QDir::homePath() + QStringLiteral("/.local/share"));
    roots << home;
    // Unset and empty are treated alike: both give the two default folders.
    const QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    roots << (dataDirs.isEmpty() ? QStringList{QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")}
                                 : dataDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts));
    QStringList dirs;
    for (const QString& root : roots) {
        for (const char* sub : {"sounds/sf2", "sounds/sf3", "soundfonts"}) {
            const QString dir = QDir(root).filePath(QString::fromLatin1(sub));
            if (QFileInfo(dir).isDir() && !dirs.contains(dir)) dirs << dir;
        }
    }
    return dirs;
}

QStringList findGmSoundFonts(const QStringList& dirs) {
    // default-GM is the administrator's choice (Debian's alternatives link), so it comes first.
    static const QStringList preferred = {
        QStringLiteral("default-GM.sf2"), QStringLiteral("default-GM.sf3"), QStringLiteral("FluidR3_GM.sf2"),
        QStringLiteral("FluidR3_GM.sf3"), QStringLiteral("TimGM6mb.sf2"),
    };
    // The position in `preferred` is the rank: TimGM6mb.sf2 gets 4, and a name not listed gets 5,
    // behind them all. Case must match here, unlike in the comparison by name below.
    auto rank = [](const QString& name) {
        const auto i = preferred.indexOf(name);
        return i < 0 ? preferred.size() : i;
    };
    QList<QFileInfo> found;
    for (const QString& dir : dirs) {
        const QFileInfoList entries = QDir(dir).entryInfoList(
            {QStringLiteral("*.sf2"), QStringLiteral("*.sf3"), QStringLiteral("*.SF2"), QStringLiteral("*.SF3")},
            QDir::Files);  // follows links and leaves out broken ones
        found.append(entries);
    }
    std::stable_sort(found.begin(), found.end(), [&](const QFileInfo& a, const QFileInfo& b) {
        const auto ra = rank(a.fileName()), rb = rank(b.fileName());
        if (ra != rb) return ra < rb;
        return a.fileName().compare(b.fileName(), Qt::CaseInsensitive) < 0;
    });
    QStringList paths;
    QSet<QString> seen;
    for (const QFileInfo& info : found) {
        // Resolving links gives a file one identity whatever its names; the result is empty when
        // the file no longer exists.
        const QString real = info.canonicalFilePath();
        if (real.isEmpty() || seen.contains(real)) continue;
        seen.insert(real);
        // The path as found is returned, not the link's target, so default-GM keeps its name.
        paths << info.absoluteFilePath();
    }
    return paths;
}

}  // namespace platform
