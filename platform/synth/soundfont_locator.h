#pragma once
// Where General MIDI SoundFonts live on this system. Nothing is configured: the synthesizer takes
// the best one found in the standard data folders.
#include <QString>
#include <QStringList>

namespace platform {

// $XDG_DATA_HOME and every $XDG_DATA_DIRS entry (default /usr/local/share:/usr/share), each with
// sounds/sf2, sounds/sf3 and soundfonts beneath it; only folders that exist.
QStringList standardSoundFontDirs();

// SoundFonts in `dirs`, best first: the system's default-GM link (the administrator's choice
// among the installed GM SoundFonts), FluidR3_GM (Debian's fluid-soundfont-gm), TimGM6mb, then
// any other .sf2/.sf3 by name. Broken links are skipped and a
// file reached by several names is listed once.
QStringList findGmSoundFonts(const QStringList& dirs);
inline QStringList findGmSoundFonts() { return findGmSoundFonts(standardSoundFontDirs()); }

}  // namespace platform
