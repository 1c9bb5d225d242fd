#pragma once
// Starts helper programs (servers, pactl and the like) without QProcess. posix_spawn starts them
// straight into the program: nothing of this process runs in the child, which is what
// ThreadSanitizer needs (QProcess forks and runs Qt's own code in the child first, and a
// sanitized process does not survive that).
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <sys/types.h>

#include <chrono>
#include <initializer_list>
#include <optional>
#include <vector>

namespace testing {

struct SpawnOptions {
    QByteArray logPath;  // standard output and error are appended here; empty: /dev/null
    int fd3 = -1;        // handed on as the child's descriptor 3
    std::optional<std::vector<QByteArray>> environment;  // "NAME=value" each; unset: ours
};

// `args` begins with the program's full path. 0, or the error number it failed with.
int spawnProgram(const std::vector<QByteArray>& args, pid_t* pid, const SpawnOptions& options = {});

// SIGTERM, then SIGKILL if it has not ended within `grace`; reaped either way.
void stopProcess(pid_t pid, std::chrono::milliseconds grace = std::chrono::seconds(3));

// Whether a server listens on this Unix socket yet.
bool canConnect(const QByteArray& socketPath);

// Our environment without the entries that begin with one of `dropped`, then `added`.
std::vector<QByteArray> environmentWith(std::initializer_list<const char*> dropped, std::vector<QByteArray> added);

struct ProgramRun {
    bool started = false;
    bool finished = false;  // within the time allowed (else it was killed)
    int exitCode = -1;      // the code it exited with; -1 when a signal ended it
    QString output;         // standard output and standard error together
    bool ok() const { return started && finished && exitCode == 0; }
};

// Runs a program to its end (or kills it at `limit`).
ProgramRun runProgram(const QString& program, const QStringList& arguments,
                      std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace testing
