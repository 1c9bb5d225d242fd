#pragma once
// Runs a helper program (pactl and the like) to its end without QProcess. posix_spawn starts it
// straight into the program: nothing of this process runs in the child, which is what
// ThreadSanitizer needs (QProcess forks and runs Qt's own code in the child first, and a
// sanitized process does not survive that).
#include <QString>
#include <QStringList>

#include <chrono>

namespace testing {

struct ProgramRun {
    bool started = false;
    bool finished = false;  // within the time allowed (else it was killed)
    int exitCode = -1;      // the code it exited with; -1 when a signal ended it
    QString output;         // standard output and standard error together
    bool ok() const { return started && finished && exitCode == 0; }
};

ProgramRun runProgram(const QString& program, const QStringList& arguments,
                      std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace testing
