#pragma once
// The program's command line, read before any window exists, so --help and --version work
// without a display. Qt's own options (-platform, -style, …) pass through to QApplication.
#include <QString>
#include <QStringList>
#include <optional>

namespace app {

enum class AudioChoice { Auto, PipeWire, Pulse, Alsa, Jack, Null };

// Work on score files without a window: --export-midi, --import-midi, --render,
// --import-jianpu, --export-jianpu, --render-jianpu.
enum class FileCommand { None, ExportMidi, ImportMidi, Render, ImportJianpu, ExportJianpu, RenderJianpu };

struct CommandLine {
    // When set, the program prints `output` (to stdout for 0, stderr otherwise) and ends with
    // this code without opening a window: --help, --version, or a mistake (2).
    std::optional<int> exitCode;
    QString output;

    QString soundFont;  // --soundfont FILE: an existing file
    AudioChoice audio = AudioChoice::Auto;
    QString midiOut;    // --midi-out NAME: open this output port at start
    QStringList midiIn;  // --midi-in NAME (repeatable): listen to these sources, not every device
    bool portable = false;

    FileCommand fileCommand = FileCommand::None;
    QString readFrom, writeTo;  // the file read and the file written
    int speedIndex = -1;     // --speed N: the speed list's index (-1: "90 拍/分")
    int keyIndex = 0;        // --key NAME
    int instrument = 0;      // --instrument K
    int track = 0;           // --track N (import; 0: the first with notes)
    int beats = 4, beatUnit = 4;  // --meter 3/4 (简谱 export)
};

CommandLine parseCommandLine(const QStringList& arguments);  // arguments[0] is the program
QString helpText();
QString versionText();

}  // namespace app
