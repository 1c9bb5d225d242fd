#pragma once
// What a crash leaves behind, saved where the user keeps their files: the copy of the take being
// played (the take mirror) becomes the next 记录N.txt, each recording that was being made or
// saved becomes the next 音频N.wav. Run once at start-up, after this copy of the program has
// claimed its single-instance lock, so it never takes the files of a copy still running.
// Nothing existing is ever replaced; what cannot be saved stays where it is for the next start.
#include <QString>
#include <QStringList>

namespace app {

struct LeftWork {
    QString takeFile;       // the take mirror
    QString workingFolder;  // the recorder's working files
    QString recordFolder;   // 乐谱记录
    QString audioFolder;    // 音频记录
};

struct Recovered {
    QStringList records;     // full paths of the records written
    QStringList recordings;  // full paths of the recordings written
    QStringList problems;    // what could not be saved, in the user's words
    bool empty() const { return records.isEmpty() && recordings.isEmpty() && problems.isEmpty(); }
};

Recovered recoverLeftWork(const LeftWork& where);

// The one message that tells the user what came back and where; empty when nothing did.
QString recoveryMessage(const Recovered& recovered);

}  // namespace app
