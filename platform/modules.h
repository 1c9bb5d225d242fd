#pragma once
// Where the program's modules (muyechan_sound.so, muyechan_pdf.so) are looked for, in turn:
// beside the program (the build folder, a folder the program was copied to), where they are
// installed (the library folder, found from the program's own folder, so a moved prefix still
// finds them), and one folder up (the tests' and benchmarks' programs). Works before the
// application object exists.
#include <QStringList>

namespace platform {

QStringList moduleCandidates(const QString& fileName);

}  // namespace platform
