/*
 * Starts, watches and ends child processes through POSIX calls. spawnProgram() is the one place a
 * child is started; runProgram() builds on it, collects the output in a temporary file and polls
 * for the end. A process started directly has to be reaped by the caller, which stopProcess()
 * does.
 */
#include "testing/child_process.h"

#include <QFile>
#include <QTemporaryFile>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <thread>

extern char** environ;

namespace testing {
namespace {

// The pointers lead into the given strings, which must stay alive and unchanged while the result
// is used. The closing null is the end mark that argv and envp need.
std::vector<char*> pointers(std::vector<QByteArray>& strings) {
    std::vector<char*> out;
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

}  // namespace

int spawnProgram(const std::vector<QByteArray>& args, pid_t* pid, const SpawnOptions& options) {
    // Copied because posix_spawn takes pointers to non-const characters.
    std::vector<QByteArray> argStore = args;
    std::vector<QByteArray> envStore = options.environment.value_or(std::vector<QByteArray>{});
    std::vector<char*> argv = pointers(argStore);
    std::vector<char*> envp = pointers(envStore);
    const QByteArray log = options.logPath.isEmpty() ? QByteArray("/dev/null") : options.logPath;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in the child in the order they are added: descriptor 1 has to be open on the
    // log before it is duplicated to 2.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (options.fd3 >= 0) posix_spawn_file_actions_adddup2(&actions, options.fd3, 3);
    // An environment that is set but empty starts the child with no variables at all; unset passes
    // on ours.
    const int rc = posix_spawn(pid, argv[0], &actions, nullptr, argv.data(),
                               options.environment ? envp.data() : environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) *pid = -1;
    return rc;
}

void stopProcess(pid_t pid, std::chrono::milliseconds grace) {
    // For kill(), 0 and negative numbers address whole groups of processes; this also covers the
    // -1 left by a failed spawn.
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    const auto limit = std::chrono::steady_clock::now() + grace;
    int status = 0;
    // WNOHANG returns at once, so the grace period can be checked every 10 ms. The call that sees
    // the end also reaps the child.
    while (::waitpid(pid, &status, WNOHANG) != pid) {
        if (std::chrono::steady_clock::now() > limit) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool canConnect(const QByteArray& socketPath) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The zeroed structure and a copy one byte short of the field keep the path terminated.
    std::strncpy(addr.sun_path, socketPath.constData(), sizeof addr.sun_path - 1);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

std::vector<QByteArray> environmentWith(std::initializer_list<const char*> dropped, std::vector<QByteArray> added) {
    std::vector<QByteArray> out;
    for (char** e = environ; *e; ++e) {
        const QByteArray entry(*e);
        // Entries are compared by their beginning: "PATH" would also drop "PATHEXT=x", while
        // "PATH=" drops just the one variable.
        if (std::none_of(dropped.begin(), dropped.end(), [&](const char* p) { return entry.startsWith(p); })) {
            out.push_back(entry);
        }
    }
    out.insert(out.end(), added.begin(), added.end());
    return out;
}

ProgramRun runProgram(const QString& program, const QStringList& arguments, std::chrono::milliseconds limit) {
    ProgramRun run;
    // A file rather than a pipe: a child with much output cannot block on a full pipe while this
    // loop merely waits.
    QTemporaryFile log;
    if (!log.open()) return run;
    std::vector<QByteArray> args{QFile::encodeName(program)};
    for (const QString& a : arguments) args.push_back(a.toLocal8Bit());
    SpawnOptions options;
    options.logPath = QFile::encodeName(log.fileName());
    pid_t pid = -1;
    if (spawnProgram(args, &pid, options) != 0) return run;
    run.started = true;

    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            run.finished = true;
            break;
        }
        // An error from waitpid() ends the wait just as the deadline does, with finished left
        // false.
        if (done < 0 || std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A child ended by a signal has no exit code, so -1 stays and ok() is false.
    if (run.finished && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    // The child wrote through a descriptor of its own, so this handle still stands at the start
    // and reads everything, including what a killed program wrote.
    run.output = QString::fromLocal8Bit(log.readAll());
    return run;
}

}  // namespace testing
