/*
 * Carries SIGTERM, SIGINT and SIGHUP from the signal handler to the event loop: the handler writes
 * a byte to one end of a socket pair, and a notifier on the other end reads it and runs the
 * current callback.
 */
#include "platform/ui/termination.h"

#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <QCoreApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace platform {

#ifdef Q_OS_UNIX
namespace {

int pipeEnds[2] = {-1, -1};

extern "C" void onSignal(int signal) {
    // write may change errno, which the interrupted code may still need.
    const int saved = errno;
    const char byte = static_cast<char>(signal);
    // Nothing else is safe here; a full pipe already holds a request.
    [[maybe_unused]] const ssize_t n = ::write(pipeEnds[0], &byte, 1);
    errno = saved;
}

}  // namespace

void onTerminationRequest(std::function<void()> handler) {
    static std::function<void()> current;
    // Once the pipe exists, a later call only swaps the callback.
    current = std::move(handler);
    if (pipeEnds[0] >= 0) return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pipeEnds) != 0) return;
    ::fcntl(pipeEnds[0], F_SETFL, O_NONBLOCK);
    ::fcntl(pipeEnds[1], F_SETFL, O_NONBLOCK);
    auto* notifier = new QSocketNotifier(pipeEnds[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char bytes[16];
        while (::read(pipeEnds[1], bytes, sizeof bytes) > 0) {
            if (current) current();
        }
    });
    // Installed last, so that onSignal finds the pipe open and non-blocking.
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, nullptr);
}
#else
void onTerminationRequest(std::function<void()>) {}
#endif

}  // namespace platform
