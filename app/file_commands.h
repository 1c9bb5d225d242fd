#pragma once
// Score files in and out of the program: the MIDI export, the MIDI import and the audio render
// as the command line runs them (--export-midi, --import-midi, --render, the 简谱 ones), and the file steps
// the window's menu shares with it.
#include <QByteArray>
#include <QString>

#include "score/jianpu_sheet.h"

namespace app {

struct CommandLine;

struct FileCommandResult {
    int exitCode = 0;  // 0 done, 2 bad input, 1 the output could not be written
    QString output;    // what to tell: the report on success, the reason otherwise
};

FileCommandResult runFileCommand(const CommandLine& line);

struct ScoreFileText {
    bool ok = false;
    QString text;
    QString message;  // why not
};

// A score text file as the record list reads it (UTF-8 or GB18030, lines joined), a short one
// too.
ScoreFileText readScoreFile(const QString& path);

// A 简谱 sheet of a file of 简谱 text or of score text (exported with `options` first, titled with
// the file's name).
score::JianpuSheetRead readSheetFile(const QString& path, const score::JianpuExportOptions& options);

// Writes `data` to `path` whole or not at all (QSaveFile). Returns the reason when it failed.
QString saveFileAtomically(const QString& path, const QByteArray& data);

}  // namespace app
