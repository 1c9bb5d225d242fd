#pragma once
// Debian's General MIDI SoundFonts, where fluid-soundfont-gm and timgm6mb-soundfont put them: the
// small one the tests play, the large one the benchmarks measure with (the program's default).
#include <QString>

namespace testing {
inline const QString kTimGM = QStringLiteral("/usr/share/sounds/sf2/TimGM6mb.sf2");
inline const QString kFluidR3 = QStringLiteral("/usr/share/sounds/sf2/FluidR3_GM.sf2");
}  // namespace testing
