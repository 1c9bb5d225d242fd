#pragma once
// The record folder (乐谱记录, files 记录N.txt) and the audio folder (音频记录, files 音频N.wav):
// numbering of new files, saving a take, loading a record, and the sample scores a first start
// puts in place. No windows here: every function returns what happened and the Chinese text to
// show; the window decides the box.
#include <QString>
#include <QtGlobal>

namespace score {

QString recordFolderName();  // 乐谱记录
QString audioFolderName();   // 音频记录
QString recordStem();        // 记录
QString audioStem();         // 音频
QString recordSuffix();      // .txt
QString audioSuffix();       // .wav

// A record of this many bytes or fewer holds no score worth keeping.
inline constexpr qint64 kTooSmallRecordBytes = 15;
// A score is a few kilobytes; anything larger is not one and is refused before it is read.
inline constexpr qint64 kMaxRecordBytes = 1024 * 1024;

// Files in `folder` whose name ends with `suffix` (case-insensitive: ".TXT" written on Windows
// counts too); folders and hidden files do not count.
int countNumberedCandidates(const QString& folder, const QString& suffix);

// Full path for the next new file: stem + N + suffix with N = countNumberedCandidates + 1, or
// the next number after it whose name is free (no entry of that name in any letter case), so a
// new file never replaces one that exists. The folder need not exist.
QString nextFreeName(const QString& folder, const QString& stem, const QString& suffix);

enum class SaveError { None, CannotCreateFolder, CannotWrite };

struct SaveResult {
    SaveError error = SaveError::None;
    QString path;     // the file written (empty on failure)
    QString message;  // Chinese text for the user (empty on success)
    bool ok() const { return error == SaveError::None; }
};

// Writes `text` followed by CR LF, UTF-8, as the next 记录N.txt of `folder`, creating the
// folder when missing. The file appears complete or not at all, and never replaces another.
SaveResult saveRecord(const QString& folder, const QString& text);

enum class LoadStatus { Ok, TooSmall, Missing, Unreadable, Binary, TooLarge };

struct LoadResult {
    LoadStatus status = LoadStatus::Missing;
    QString text;     // the score: lines joined without separator (Ok only)
    QString message;  // Chinese text for the user (empty for Ok)
    qint64 bytes = 0;  // size of the file when it was looked at
    bool gb18030 = false;  // the bytes were not UTF-8 and were read as GB18030
    bool ok() const { return status == LoadStatus::Ok; }
};

// Reads a record. Lines end at CR LF or at a lone CR; the terminators are dropped and the lines
// joined without separator (a lone LF stays in the text). UTF-8 when the bytes are valid UTF-8
// (a BOM is skipped), GB18030 otherwise. A record of kTooSmallRecordBytes or fewer is TooSmall:
// the window tells the user and deletes it with deleteRecord().
LoadResult loadRecord(const QString& path);

// The text shown for a record that is too small, before it is deleted.
QString tooSmallMessage();

// Removes a record file; false when it could not be removed.
bool deleteRecord(const QString& path);

// On the very first start, when `recordFolder` does not exist yet, creates it and puts the
// program's sample scores in it as 记录1.txt, 记录2.txt, …. When the folder exists — even empty —
// nothing happens, so samples the user deleted stay deleted. Returns the number of files
// written.
int installSampleScores(const QString& recordFolder);

}  // namespace score
