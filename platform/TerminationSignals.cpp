#include "TerminationSignals.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>

namespace kz {

namespace {

// [0] is written by the handler, [1] read by the notifier.
int signalSockets[2] = {-1, -1};
// What each signal did before, by signal number, restored at the end.
struct sigaction previous[NSIG];

void WriteSignalNumber(int number) {
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    // Non-blocking: should the buffer ever be full, one more pending byte
    // changes nothing, and the handler must never wait.
    [[maybe_unused]] const ssize_t n = ::write(signalSockets[0], &byte, 1);
    errno = savedErrno;
}

} // namespace

TTerminationSignals::TTerminationSignals(QObject* parent)
    : TTerminationSignals({SIGTERM, SIGHUP, SIGINT}, TIgnored::Kept, parent) {}

TTerminationSignals::TTerminationSignals(std::initializer_list<int> signalNumbers, TIgnored ignored,
                                         QObject* parent)
    : QObject(parent), handled(signalNumbers) {
    if (signalSockets[0] >= 0 ||
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalSockets) != 0)
        return;
    notifier = new QSocketNotifier(signalSockets[1], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &TTerminationSignals::ReadPending);

    struct sigaction action {};
    action.sa_handler = WriteSignalNumber;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    installed = true;
    for (const int number : handled) {
        ::sigaction(number, nullptr, &previous[number]);
        // A signal the starter chose to ignore (nohup ignores SIGHUP, a
        // background job of a script ignores SIGINT) stays ignored.
        if (previous[number].sa_handler == SIG_IGN && ignored == TIgnored::Kept)
            continue;
        installed = ::sigaction(number, &action, nullptr) == 0 && installed;
    }
}

TTerminationSignals::~TTerminationSignals() {
    if (!notifier)
        return;
    for (const int number : handled)
        ::sigaction(number, &previous[number], nullptr);
    delete notifier;
    ::close(signalSockets[0]);
    ::close(signalSockets[1]);
    signalSockets[0] = signalSockets[1] = -1;
}

void TTerminationSignals::ReadPending() {
    unsigned char bytes[16];
    ssize_t n;
    while ((n = ::read(signalSockets[1], bytes, sizeof bytes)) > 0)
        for (ssize_t i = 0; i < n; ++i)
            emit Received(bytes[i]);
}

} // namespace kz
