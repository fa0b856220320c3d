#include "vmc_endsignals.h"

#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace vmc {
namespace {

constexpr std::array EndSignals{SIGTERM, SIGINT, SIGHUP};

int WakeFds[2] = {-1, -1};

// A signal handler may only do what is safe at any moment: writing one byte to a pipe is.
void OnEndSignal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(WakeFds[1], &byte, 1);
    errno = saved;
}

void SetHandler(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : EndSignals)
        ::sigaction(sig, &action, nullptr);
}

} // namespace

TEndSignals::TEndSignals(QObject* parent) : QObject(parent) {
    if (::pipe2(WakeFds, O_CLOEXEC | O_NONBLOCK) != 0)
        return; // without the pipe the signals keep their default effect
    FNotifier = new QSocketNotifier(WakeFds[0], QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, &TEndSignals::Drain);
    SetHandler(OnEndSignal);
}

TEndSignals::~TEndSignals() {
    if (!FNotifier)
        return;
    SetHandler(SIG_DFL);
    delete FNotifier;
    ::close(WakeFds[0]);
    ::close(WakeFds[1]);
    WakeFds[0] = WakeFds[1] = -1;
}

void TEndSignals::Drain() {
    char buffer[16];
    while (::read(WakeFds[0], buffer, sizeof buffer) > 0) {
    }
    emit EndRequested();
}

} // namespace vmc
