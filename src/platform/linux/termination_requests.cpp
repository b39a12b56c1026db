/*
 * Converts SIGTERM, SIGHUP and SIGINT into the requested() signal on the GUI thread. The handler
 * writes one byte into a socket pair shared by all instances, and a QSocketNotifier on the read
 * end drains the pair and emits. The constructor creates the pair only once and then installs the
 * handlers; the destructor restores the default actions.
 */
#include "platform/termination_requests.h"

#include <QSocketNotifier>

#include <array>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace velmo {

namespace {

// The handler may only write to a descriptor; the notifier reads it on the GUI thread.
int g_signalPipe[2] = {-1, -1};

void OnSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
}

constexpr std::array<int, 3> kSignals = {SIGTERM, SIGHUP, SIGINT};

} // namespace

struct TerminationRequests::Private
{
    std::unique_ptr<QSocketNotifier> notifier;
};

TerminationRequests::TerminationRequests(QObject *parent)
    : QObject(parent), d(std::make_unique<Private>())
{
    // The pair is created only while the read end is unset, so a later instance reuses it; if
    // creation fails, neither the notifier nor the handlers are installed.
    if (g_signalPipe[0] < 0 &&
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_signalPipe) != 0)
        return;
    d->notifier = std::make_unique<QSocketNotifier>(g_signalPipe[0], QSocketNotifier::Read);
    connect(d->notifier.get(), &QSocketNotifier::activated, this, [this] {
        char buffer[16];
        // Drains every pending byte, so several signals queued before the notifier fires give one
        // requested(); the nonblocking socket makes read return -1 instead of waiting once it is
        // empty.
        while (::read(g_signalPipe[0], buffer, sizeof buffer) > 0) {
        }
        Q_EMIT requested();
    });
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets system calls interrupted by the signal resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (const int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
}

TerminationRequests::~TerminationRequests()
{
    for (const int signal : kSignals)
        ::signal(signal, SIG_DFL);
}

} // namespace velmo
