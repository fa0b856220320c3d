// The stream each entry goes to as one line besides the list and the log file: standard error, or standard
// output without a window. A reader that stops (a stalled journal, a terminal held with Ctrl+S, a pipe
// nobody reads) must never stop the scheduler, so nothing here waits: what the stream cannot take now
// waits in a backlog of about a megabyte and is written as the stream takes it; lines beyond that are
// dropped, and once the backlog has drained, Drained says how many.
//
// The descriptor is shared (with the shell that started the program, and with every job started without
// capture, which writes to it too), so its flags are never changed: O_NONBLOCK on it would make their
// writes fail. A socket, as the journal gives, is written with MSG_DONTWAIT; a pipe or a terminal is opened
// a second time through /proc/self/fd, which gives an open file of the program's own that may be
// non-blocking; where that cannot be opened, at most PIPE_BUF bytes are written, and only after poll() said
// there is room for them. Anything else (a file, /dev/null) never waits for a reader and is written as it
// is.
#pragma once

#include <QObject>

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

class QSocketNotifier;

namespace vmc {

class TLogStream : public QObject {
    Q_OBJECT
public:
    explicit TLogStream(int fd, QObject* parent = nullptr);
    ~TLogStream() override;

    // Lines, each ended by '\n'.
    void Write(std::string_view lines);
    // The end of the program: what waits is written while the reader takes some of it within a second.
    void Finish();
    int Fd() const { return FFd; }

signals:
    // The backlog has drained after lines were dropped; how many.
    void Drained(qulonglong dropped);

private:
    enum class TMode { Plain, Socket, Own, Guarded };

    // Looks at what the descriptor is now; the program's own stream may be redirected meanwhile.
    void Resolve();
    void Release();
    int WriteFd() const { return FMode == TMode::Own ? FOwnFd : FFd; }
    // Writes what the stream takes now; a stream that fails takes everything, since nobody can read it.
    size_t Push(std::string_view data);
    ssize_t WriteSome(std::string_view data);
    void Keep(std::string_view lines);
    void Drain();

    int FFd;
    int FOwnFd = -1;
    TMode FMode = TMode::Plain;
    bool FResolved = false;
    dev_t FDevice = 0;
    ino_t FInode = 0;
    std::string FBacklog;
    size_t FSent = 0; // the bytes at the front of the backlog that the reader has taken
    size_t FDropped = 0;
    std::unique_ptr<QSocketNotifier> FNotifier;
};

} // namespace vmc
