#include "vmc_eventlog.h"

#include "vmc_clock.h"
#include "vmc_paths.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

namespace vmc {
namespace {

QString Tag(TLogKind kind) {
    switch (kind) {
    case lkInfo:
        return QStringLiteral("[INFO] ");
    case lkWarning:
        return QStringLiteral("[WARN] ");
    case lkError:
        return QStringLiteral("[ERR] ");
    case lkOutput:
        break;
    }
    return {};
}

void WriteAll(int fd, const QByteArray& bytes) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return; // the log never fails towards its caller
        data += n;
        left -= n;
    }
}

QString Two(int n) {
    return ZeroPadded(n, 2);
}

} // namespace

QString ZeroPadded(int64_t n, int width) {
    return QString::number(n).rightJustified(width, u'0');
}

QString LogTimeText(TDateTime value) {
    const TDateTimeParts p = DecodeDateTime(value);
    return Two(p.Date.Day) + u'.' + Two(p.Date.Month) + u'.' + ZeroPadded(p.Date.Year, 4) + u' ' +
           Two(p.Time.Hour) + u':' + Two(p.Time.Minute) + u':' + Two(p.Time.Second) + u',' +
           ZeroPadded(p.Time.MSec, 3);
}

TEventLog::TEventLog(std::function<int32_t()> maxLogLines, QObject* parent)
    : QObject(parent), FMaxLogLines(std::move(maxLogLines)), FFileName(DataFilePath(".log")) {}

void TEventLog::WriteLog(TLogKind kind, const QString& text) {
    Trim();
    const QString tagged = Tag(kind) + text;
    WriteAll(STDERR_FILENO, (tagged + u'\n').toUtf8());
    const TDateTime time = Now();
    const QString line = kind == lkOutput ? QStringLiteral(" > ") + text : LogTimeText(time) + u' ' + tagged;
    Append(kind, time, text);
    AppendToFile(line);
}

void TEventLog::Trim() {
    const int64_t limit = std::max<int64_t>(FMaxLogLines(), 0);
    const int64_t excess = static_cast<int64_t>(FEntries.size()) - limit;
    if (excess <= 0)
        return;
    emit EntriesAboutToBeTrimmed(static_cast<int>(excess));
    FEntries.erase(FEntries.begin(), FEntries.begin() + excess);
    emit EntriesTrimmed();
}

void TEventLog::Append(TLogKind kind, TDateTime time, const QString& text) {
    const int row = Count();
    emit EntryAboutToBeAppended(row);
    FEntries.push_back(TLogEntry{kind, time, text});
    emit EntryAppended(row);
}

void TEventLog::AppendToFile(const QString& line) const {
    const int fd = ::open(FFileName.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return; // a log file that cannot be written loses the line; list and debug output go on
    WriteAll(fd, (line + QStringLiteral("\r\n")).toUtf8());
    ::close(fd);
}

} // namespace vmc
