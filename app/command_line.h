#pragma once
// The program's command line, read before any window exists, so --help and --version work
// without a display. Qt's own options (-platform, -style, …) pass through to QApplication.
#include <QString>
#include <QStringList>
#include <optional>

namespace app {

enum class AudioChoice { Auto, Pulse, Alsa, Jack, Null };

struct CommandLine {
    // When set, the program prints `output` (to stdout for 0, stderr otherwise) and ends with
    // this code without opening a window: --help, --version, or a mistake (2).
    std::optional<int> exitCode;
    QString output;

    QString soundFont;  // --soundfont FILE: an existing file
    AudioChoice audio = AudioChoice::Auto;
    QString midiOut;    // --midi-out NAME: open this output port at start
    bool portable = false;
};

CommandLine parseCommandLine(const QStringList& arguments);  // arguments[0] is the program
QString helpText();
QString versionText();

}  // namespace app
