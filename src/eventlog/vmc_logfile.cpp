#include "vmc_logfile.h"

#include "vmc_clock.h"
#include "vmc_duration.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

namespace vmc {
namespace {

// The entries that wait for the file in memory: beyond this many bytes of them the oldest give way.
constexpr size_t MaxWaitingBytes = size_t{4} << 20;
constexpr int RetryMSecs = 1000;
constexpr std::string_view LineBreak = "\r\n";

size_t LineCount(std::string_view text) {
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

QString Entries(size_t n) {
    return QString::number(n) + (n == 1 ? QStringLiteral(" Eintrag") : QStringLiteral(" Einträge"));
}

} // namespace

TLogFile::TLogFile(std::string path, std::function<void(TLogKind, const QString&)> report)
    : FPath(std::move(path)), FReport(std::move(report)) {
    FRetry.setSingleShot(true);
    FRetry.setInterval(RetryMSecs);
    QObject::connect(&FRetry, &QTimer::timeout, &FRetry, [this] { Retry(); });
}

TLogFile::~TLogFile() {
    if (FFd >= 0)
        ::close(FFd);
}

void TLogFile::Append(std::string_view lines) {
    if (FBehind)
        return Keep(lines);
    int error = 0;
    const size_t written = Open() ? WriteLines(lines, error) : (error = errno, 0);
    if (written == lines.size())
        return;
    Keep(lines.substr(written));
    Behind(error);
}

// Nothing may be left to write when the only entries that waited were longer than the bound.
void TLogFile::Retry() {
    int error = 0;
    if (!FWaiting.empty() && !Open())
        return Behind(errno);
    while (!FWaiting.empty()) {
        const std::string_view chunk = std::string_view(FWaiting.front()).substr(FFront);
        const size_t written = WriteLines(chunk, error);
        const size_t lines = LineCount(chunk.substr(0, written));
        FLate += lines;
        FWaitingLines -= lines;
        FWaitingBytes -= written;
        FFront += written;
        if (written < chunk.size())
            return Behind(error);
        FWaiting.pop_front();
        FFront = 0;
    }
    CaughtUp();
}

// A file moved or deleted by another program (a log rotation) is no longer the file at the path.
bool TLogFile::Open() {
    struct stat file = {};
    if (FFd >= 0) {
        if (::stat(FPath.c_str(), &file) == 0 && file.st_dev == FDevice && file.st_ino == FInode)
            return true;
        ::close(std::exchange(FFd, -1));
    }
    // Owner-only: the entries show job titles, programs' output and mail addresses. Read as well, to see
    // whether the file ends with a whole line.
    FFd = ::open(FPath.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (FFd < 0 && errno == EACCES)
        FFd = ::open(FPath.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (FFd < 0)
        return false;
    if (::fstat(FFd, &file) == 0) {
        FDevice = file.st_dev;
        FInode = file.st_ino;
    }
    // A line cut before (a full disk, a program killed in the middle of a write) stays a line of its own.
    char last = '\n';
    const off_t size = ::lseek(FFd, 0, SEEK_END);
    if (size > 0 && ::pread(FFd, &last, 1, size - 1) == 1 && last != '\n')
        FBreakDue = true;
    return true;
}

size_t TLogFile::WriteLines(std::string_view lines, int& error) {
    if (FBreakDue && !WriteBreak(error))
        return 0;
    size_t done = 0;
    while (done < lines.size()) {
        const ssize_t n = ::write(FFd, lines.data() + done, lines.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            error = n < 0 ? errno : ENOSPC;
            break;
        }
    }
    if (done == lines.size())
        return done;
    const size_t whole = done == 0 ? 0 : lines.rfind('\n', done - 1) + 1;
    FBreakDue = whole != done;
    return whole;
}

bool TLogFile::WriteBreak(int& error) {
    ssize_t n;
    do
        n = ::write(FFd, LineBreak.data(), LineBreak.size());
    while (n < 0 && errno == EINTR);
    if (n == static_cast<ssize_t>(LineBreak.size())) {
        FBreakDue = false;
        return true;
    }
    error = n < 0 ? errno : ENOSPC;
    return false;
}

void TLogFile::Keep(std::string_view lines) {
    if (lines.empty())
        return;
    FWaiting.emplace_back(lines);
    FWaitingBytes += lines.size();
    FWaitingLines += LineCount(lines);
    while (FWaitingBytes > MaxWaitingBytes) {
        const std::string& front = FWaiting.front();
        const size_t end = front.find('\n', FFront);
        const size_t length = (end == std::string::npos ? front.size() : end + 1) - FFront;
        FFront += length;
        FWaitingBytes -= length;
        FWaitingLines -= 1;
        ++FLost;
        if (FFront == front.size()) {
            FWaiting.pop_front();
            FFront = 0;
        }
    }
}

// The warning is an entry too: it waits with the others and reaches the file with them.
void TLogFile::Behind(int error) {
    FRetry.start();
    if (FBehind)
        return;
    FBehind = true;
    FBehindSince = ToMSecs(Now());
    FReport(lkWarning, QStringLiteral("Die Protokolldatei \"%1\" kann nicht geschrieben werden: %2. Die "
                                      "Einträge warten im Speicher und werden nachgetragen, sobald es wieder "
                                      "geht.")
                           .arg(QString::fromStdString(FPath),
                                QString::fromStdString(std::generic_category().message(error))));
}

void TLogFile::CaughtUp() {
    if (!FBehind)
        return;
    QString text =
        QStringLiteral("Die Protokolldatei \"%1\" war %2 lang nicht beschreibbar; %3 nachgetragen.")
            .arg(QString::fromStdString(FPath), DurationText(ToMSecs(Now()) - FBehindSince), Entries(FLate));
    if (FLost > 0)
        text += QStringLiteral(" %1 %2 verloren, weil zu viele warteten.")
                    .arg(Entries(FLost), FLost == 1 ? QStringLiteral("ging") : QStringLiteral("gingen"));
    const TLogKind kind = FLost > 0 ? lkWarning : lkInfo;
    FBehind = false;
    FLate = 0;
    FLost = 0;
    FReport(kind, text);
}

} // namespace vmc
