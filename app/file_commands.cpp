/*
 * Carries out one windowless score command and holds the reading and writing steps it is built
 * from. runFileCommand gathers the settings, then each case reads its input, converts it through
 * the score functions and writes the result, returning at the first failure. readScoreFile yields
 * score text as one line, readSheetFile accepts either kind of text, and saveFileAtomically does
 * the writing for the MIDI and text outputs.
 */
#include "app/file_commands.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "platform/files.h"
#include "app/command_line.h"
#include "play/key_and_speed.h"
#include "score/jianpu.h"
#include "score/jianpu_sheet.h"
#include "score/midi_file.h"
#include "score/notation.h"
#include "score/record_files.h"
#include "score/score_render.h"

namespace app {

namespace {
QString tr(const char* text) { return QCoreApplication::translate("app", text); }
}  // namespace

// ok is set only at the very end, so each early return reports failure together with its message.
// The length limit applies to both ways of reading.
ScoreFileText readScoreFile(const QString& path) {
    ScoreFileText r;
    const score::LoadResult loaded = score::loadRecord(path);
    if (loaded.ok()) {
        r.text = loaded.text;
    } else if (loaded.status == score::LoadStatus::TooSmall) {
        // The record list deletes such a file as empty; asked for by name, a short score is read.
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            r.message = tr("无法读取乐谱文件“%1”：%2").arg(path, file.errorString());
            return r;
        }
        // Line ends are dropped, not turned into spaces: "ab", CR LF, "cd" becomes "abcd".
        r.text = QString::fromUtf8(file.readAll()).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    } else {
        r.message = loaded.message;
        return r;
    }
    if (score::scoreTooLong(r.text)) {
        r.message = score::scoreTooLongMessage(r.text.size());
        return r;
    }
    r.ok = true;
    return r;
}

// An empty string means success, so callers test the result with isEmpty().
QString saveFileAtomically(const QString& path, const QByteArray& data) {
    QSaveFile file(path);
    // With the fallback on, QSaveFile would write straight into the target when it cannot create a
    // temporary file beside it, and a failure could then leave half a file.
    file.setDirectWriteFallback(false);
    // The order matters: the commit is reached only when all bytes were accepted. On an earlier
    // failure the QSaveFile is destroyed uncommitted, and the old file stays as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !platform::commitWhole(file)) {
        return tr("无法写入“%1”：%2").arg(path, file.errorString());
    }
    return {};
}

// The first read only decides which kind of text the file holds. Score text is then read again
// through readScoreFile, which adds the handling of short files and the length limit.
score::JianpuSheetRead readSheetFile(const QString& path, const score::JianpuExportOptions& options) {
    const score::JianpuText text = score::readJianpuText(path);
    if (!text.ok) {
        score::JianpuSheetRead r;
        r.message = text.message;
        return r;
    }
    // The options play no part for 简谱 text; they are used only when score text has to be exported
    // first.
    if (score::looksLikeJianpu(text.text)) return score::readJianpuSheet(text.text);
    // Score text: as the export writes it.
    const ScoreFileText scoreText = readScoreFile(path);
    score::JianpuSheetRead r;
    if (!scoreText.ok) {
        r.message = scoreText.message;
        return r;
    }
    score::JianpuExportOptions titled = options;
    // Only the last suffix is cut off: "song.v2.txt" gives the title "song.v2".
    if (titled.title.isEmpty()) titled.title = QFileInfo(path).completeBaseName();
    return score::jianpuSheetForScore(scoreText.text, titled);
}

FileCommandResult runFileCommand(const CommandLine& line) {
    score::MidiSettings settings;
    // parseCommandLine already fills in the default for a file command; this covers a CommandLine
    // that still holds -1.
    settings.speedIndex = line.speedIndex >= 0 ? line.speedIndex : play::kDefaultSpeedIndex;
    settings.keyIndex = line.keyIndex;
    settings.instrument = line.instrument;
    switch (line.fileCommand) {
        case FileCommand::None: return {};
        case FileCommand::ExportMidi: {
            const ScoreFileText score = readScoreFile(line.readFrom);
            if (!score.ok) return {2, score.message};
            const QString failed = saveFileAtomically(line.writeTo, score::midiFileFor(score.text, settings));
            if (!failed.isEmpty()) return {1, failed};
            return {};
        }
        case FileCommand::ImportMidi: {
            score::ImportOptions options;
            // Assigning through the base class copies just the shared MidiSettings part; fields of
            // ImportOptions itself, such as track, are set separately.
            static_cast<score::MidiSettings&>(options) = settings;
            options.track = line.track;
            const score::ImportResult imported = score::importMidiFile(line.readFrom, options);
            if (!imported.ok()) return {2, imported.message};
            // The record list reads CR LF line ends; the text is one line.
            const QString failed = saveFileAtomically(line.writeTo, (imported.text + QStringLiteral("\r\n")).toUtf8());
            if (!failed.isEmpty()) return {1, failed};
            QString said;
            // A track picked by the melody rule is named, so that --track can ask for another.
            if (line.track == 0) {
                // The number is turned into a string because this form of arg, which fills %1 and
                // %2 in one call, takes only strings.
                said += imported.trackName.isEmpty() ? tr("音轨：第 %1 轨\n").arg(imported.track)
                                                     : tr("音轨：第 %1 轨（%2）\n").arg(QString::number(imported.track), imported.trackName);
            }
            // The index is used without a range check, so the importer must return one that lies
            // inside kKeyItems.
            said += tr("调：%1\n").arg(QLatin1String(play::kKeyItems[static_cast<std::size_t>(imported.keyIndex)]));
            if (!imported.report.isEmpty()) said += imported.report + QLatin1Char('\n');
            return {0, said};
        }
        case FileCommand::ImportJianpu: {
            // The key and speed of the command line are not used here; the import result brings
            // its own, and they are reported below.
            const score::JianpuImport imported = score::importJianpuFile(line.readFrom);
            if (!imported.ok) return {2, imported.message};
            const QString failed = saveFileAtomically(line.writeTo, (imported.text + QStringLiteral("\r\n")).toUtf8());
            if (!failed.isEmpty()) return {1, failed};
            QString said = tr("调：%1\n").arg(QLatin1String(play::kKeyItems[static_cast<std::size_t>(imported.keyIndex)]));
            // The speed item as the list shows it, and the tempo a crotchet of the score gets.
            said += tr("速度：%1\n").arg(QString::fromUtf8(play::kSpeedItems[static_cast<std::size_t>(imported.speedIndex)]));
            // The tempo is shown with one decimal, so 90 appears as 90.0.
            said += tr("一个四分音符记作 %1 个单位（每分钟 %2 个四分音符）\n").arg(imported.ticksPerCrotchet).arg(imported.tempo, 0, 'f', 1);
            if (!imported.report.isEmpty()) said += imported.report + QLatin1Char('\n');
            return {0, said};
        }
        case FileCommand::ExportJianpu: {
            const ScoreFileText score = readScoreFile(line.readFrom);
            if (!score.ok) return {2, score.message};
            score::JianpuExportOptions options;
            options.keyIndex = settings.keyIndex;
            options.speedIndex = settings.speedIndex;
            options.beats = line.beats;
            options.beatUnit = line.beatUnit;
            const score::JianpuExport out = score::exportJianpu(score.text, options);
            if (!out.ok) return {2, out.message};
            const QString failed = saveFileAtomically(line.writeTo, out.jianpu.toUtf8());
            if (!failed.isEmpty()) return {1, failed};
            return {};
        }
        case FileCommand::RenderJianpu: {
            score::JianpuExportOptions options;
            options.keyIndex = settings.keyIndex;
            options.speedIndex = settings.speedIndex;
            options.beats = line.beats;
            options.beatUnit = line.beatUnit;
            // The output name is tested before the input is read, so a wrong suffix is reported
            // without any other work.
            if (!score::isSheetFileName(line.writeTo)) return {2, score::sheetFileNameMessage(line.writeTo)};
            const score::JianpuSheetRead sheet = readSheetFile(line.readFrom, options);
            if (!sheet.ok) return {2, sheet.message};
            const score::SheetFileResult saved = score::saveJianpuSheet(sheet.sheet, line.writeTo);
            if (!saved.ok) return {1, saved.message};
            return {};
        }
        case FileCommand::Render: {
            const ScoreFileText score = readScoreFile(line.readFrom);
            if (!score.ok) return {2, score.message};
            // Tested before the synthesis starts, so an unsuitable name costs no rendering time.
            if (!score::audioFormatFor(line.writeTo)) return {2, tr("音频文件的名字要以 .wav、.flac 或 .ogg 结尾。")};
            score::RenderOptions options;
            static_cast<score::MidiSettings&>(options) = settings;
            options.soundFont = line.soundFont;
            const score::RenderResult rendered = score::renderScore(score.text, line.writeTo, options);
            // Only a failed write gives 1; other render failures count as bad input and give 2.
            if (!rendered.ok()) return {rendered.status == score::RenderStatus::CannotWrite ? 1 : 2, rendered.message};
            return {};
        }
    }
    // Reached only for a value outside the enum. As the switch has no default, compilers can warn
    // when a new FileCommand has no case.
    return {};
}

}  // namespace app
