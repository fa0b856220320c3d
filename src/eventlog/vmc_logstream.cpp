#include "vmc_logstream.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <utility>

namespace vmc {
namespace {

// About a megabyte waits for a reader that has stopped; a journal that stalls for longer misses lines.
constexpr size_t MaxBacklog = size_t{1} << 20;
// How long the end of the program waits for a reader that takes nothing.
constexpr int FinishWaitMSecs = 1000;

size_t LineCount(std::string_view text) {
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

} // namespace

TLogStream::TLogStream(int fd, QObject* parent) : QObject(parent), FFd(fd) {}

TLogStream::~TLogStream() {
    Release();
}

void TLogStream::Write(std::string_view lines) {
    const bool waiting = !FBacklog.empty();
    if (!waiting) {
        Resolve();
        lines.remove_prefix(Push(lines));
    }
    if (lines.empty())
        return;
    size_t kept = lines.size();
    const size_t waitingBytes = FBacklog.size() - FSent;
    if (waitingBytes + lines.size() > MaxBacklog) {
        const size_t room = MaxBacklog - std::min(MaxBacklog, waitingBytes);
        const size_t end = room == 0 ? std::string_view::npos : lines.rfind('\n', room - 1);
        kept = end == std::string_view::npos ? 0 : end + 1;
        // The rest of a line begun on the stream is always kept, or the next line would be glued to it.
        if (!waiting)
            kept = std::max(kept, std::min(lines.size(), lines.find('\n') + 1));
    }
    FDropped += LineCount(lines.substr(kept));
    Keep(lines.substr(0, kept));
}

void TLogStream::Finish() {
    while (!FBacklog.empty()) {
        pollfd ready{WriteFd(), POLLOUT, 0};
        if (::poll(&ready, 1, FinishWaitMSecs) <= 0)
            return; // what is left is in the list and the log file
        Drain();
    }
}

// Only between backlogs: what waits goes to the stream it was meant for.
void TLogStream::Resolve() {
    struct stat now = {};
    if (::fstat(FFd, &now) != 0) {
        Release();
        FMode = TMode::Plain;
        return;
    }
    if (FResolved && now.st_dev == FDevice && now.st_ino == FInode)
        return;
    Release();
    FResolved = true;
    FDevice = now.st_dev;
    FInode = now.st_ino;
    if (S_ISSOCK(now.st_mode)) {
        FMode = TMode::Socket;
    } else if (S_ISFIFO(now.st_mode) || S_ISCHR(now.st_mode)) {
        const std::string self = "/proc/self/fd/" + std::to_string(FFd);
        FOwnFd = ::open(self.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        FMode = FOwnFd >= 0 ? TMode::Own : TMode::Guarded;
    } else {
        FMode = TMode::Plain;
    }
}

void TLogStream::Release() {
    FNotifier.reset();
    if (FOwnFd >= 0)
        ::close(std::exchange(FOwnFd, -1));
    FResolved = false;
}

size_t TLogStream::Push(std::string_view data) {
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = WriteSome(data.substr(done));
        if (n > 0)
            done += static_cast<size_t>(n);
        else if (n == 0 || errno == EAGAIN || errno == EWOULDBLOCK)
            break;
        else
            return data
                .size(); // the reader is gone: nobody reads these lines, the list and the file have them
    }
    return done;
}

ssize_t TLogStream::WriteSome(std::string_view data) {
    ssize_t n = -1;
    do {
        switch (FMode) {
        case TMode::Socket:
            n = ::send(FFd, data.data(), data.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
            break;
        case TMode::Guarded: {
            pollfd ready{FFd, POLLOUT, 0};
            if (::poll(&ready, 1, 0) == 0) {
                errno = EAGAIN;
                return -1;
            }
            n = ::write(FFd, data.data(), std::min(data.size(), size_t{PIPE_BUF}));
            break;
        }
        case TMode::Own:
        case TMode::Plain:
            n = ::write(WriteFd(), data.data(), data.size());
            break;
        }
    } while (n < 0 && errno == EINTR);
    return n;
}

void TLogStream::Keep(std::string_view lines) {
    FBacklog.append(lines);
    if (FBacklog.empty())
        return;
    if (!FNotifier) {
        FNotifier = std::make_unique<QSocketNotifier>(WriteFd(), QSocketNotifier::Write);
        connect(FNotifier.get(), &QSocketNotifier::activated, this, &TLogStream::Drain);
    }
    FNotifier->setEnabled(true);
}

// What the reader took is cut off the front only once half of the backlog has gone, so that a reader
// taking a page at a time does not move the rest each time; a drained backlog gives its memory back.
void TLogStream::Drain() {
    FSent += Push(std::string_view(FBacklog).substr(FSent));
    if (FSent < FBacklog.size()) {
        if (FSent > FBacklog.size() / 2)
            FBacklog.erase(0, std::exchange(FSent, 0));
        return;
    }
    FBacklog = std::string();
    FSent = 0;
    if (FNotifier)
        FNotifier->setEnabled(false);
    if (FDropped > 0)
        emit Drained(std::exchange(FDropped, 0));
}

} // namespace vmc
