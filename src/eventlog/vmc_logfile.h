// The log file: kept open, so that a program short of descriptors still writes its lines, and opened anew
// when it was moved or deleted, so that a log rotated by another program goes on in a new file.
//
// A file that cannot be written for a while (a full disk, no descriptor to open it, no access) costs no
// entry: the lines wait in memory, a bounded number of bytes of them, and are tried again every second. A
// line cut by the failing write stays as it is, and what follows begins on a line of its own, the cut
// entry again in full. Once everything is written, the log says for how long the file could not be
// written, how many entries came late and how many were lost.
#pragma once

#include "vmc_logkind.h"

#include <QString>
#include <QTimer>

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

namespace vmc {

class TLogFile {
public:
    // report writes an entry of the log's own; it is called outside of every call to the file.
    TLogFile(std::string path, std::function<void(TLogKind, const QString&)> report);
    ~TLogFile();
    TLogFile(const TLogFile&) = delete;
    TLogFile& operator=(const TLogFile&) = delete;

    const std::string& FileName() const { return FPath; }
    // Lines, each ended by CR LF.
    void Append(std::string_view lines);
    // The entries that wait for the file.
    size_t Waiting() const { return FWaitingLines; }
    // Writes what waits, if the file takes it now.
    void Retry();

private:
    // Opens the file where it is not open or the path names another file now; false with errno set.
    bool Open();
    // Writes as much of the lines as the file takes; returns how many bytes of whole lines it took.
    size_t WriteLines(std::string_view lines, int& error);
    bool WriteBreak(int& error);
    void Keep(std::string_view lines);
    void Behind(int error);
    void CaughtUp();

    std::string FPath;
    std::function<void(TLogKind, const QString&)> FReport;
    int FFd = -1;
    dev_t FDevice = 0; // of the file open, to tell whether the path still names it
    ino_t FInode = 0;
    bool FBreakDue = false; // the file does not end with a whole line
    // The lines that wait, in chunks as they came; the first begins at FFront.
    std::deque<std::string> FWaiting;
    size_t FFront = 0;
    size_t FWaitingBytes = 0;
    size_t FWaitingLines = 0;
    bool FBehind = false;
    int64_t FBehindSince = 0; // msecs of the clock
    size_t FLate = 0;
    size_t FLost = 0;
    QTimer FRetry;
};

} // namespace vmc
