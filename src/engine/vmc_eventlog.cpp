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

// Every entry is one line in the file and one row in the list, whatever a job title, a program's output
// or a server's answer holds: a line break or an escape sequence in the text could otherwise forge entries
// or rewrite the terminal. C0 controls (tab included) and DEL become their control pictures (U+2400 ff.,
// U+2421), which still say what stood there; C1 controls, which have no pictures, and the Unicode line and
// paragraph separators become U+FFFD.
QString OneLine(QString text) {
    for (QChar& c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20)
            c = QChar(char16_t(0x2400 + u));
        else if (u == 0x7F)
            c = QChar(char16_t(0x2421));
        else if ((u >= 0x80 && u < 0xA0) || u == 0x2028 || u == 0x2029)
            c = QChar::ReplacementCharacter;
    }
    return text;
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
    : QObject(parent), FMaxLogLines(std::move(maxLogLines)), FFileName(DataFilePath(".log")),
      FDebugFd(STDERR_FILENO) {}

void TEventLog::WriteLog(TLogKind kind, const QString& text) {
    WriteLogLines(kind, {text});
}

// A run's output can be millions of lines: they reach the debug output and the log file in one write
// each, and only those that the list keeps pass through the list, instead of each being added and trimmed
// away again.
void TEventLog::WriteLogLines(TLogKind kind, const QStringList& rawTexts) {
    if (rawTexts.isEmpty())
        return;
    // The list keeps its limit and the newest entry, so the batch's last limit + 1 lines are what it shows.
    const qsizetype kept = std::max<qsizetype>(FMaxLogLines(), 0) + 1;
    const qsizetype firstListed = std::max<qsizetype>(0, rawTexts.size() - kept);
    QByteArray debugOutput, fileLines;
    const TDateTime time = Now();
    for (qsizetype i = 0; i < rawTexts.size(); ++i) {
        const QString text = OneLine(rawTexts[i]);
        const QString tagged = Tag(kind) + text;
        debugOutput += (tagged + u'\n').toUtf8();
        const QString line = kind == lkOutput ? QString(QStringLiteral(" > ") + text)
                                              : QString(LogTimeText(time) + u' ' + tagged);
        fileLines += (line + QStringLiteral("\r\n")).toUtf8();
        if (i >= firstListed) {
            Trim();
            Append(kind, time, text);
        }
    }
    WriteAll(FDebugFd, debugOutput);
    AppendToFile(fileLines);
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

void TEventLog::AppendToFile(const QByteArray& lines) const {
    // Owner-only: the entries show job titles, programs' output and mail addresses.
    const int fd = ::open(FFileName.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return; // a log file that cannot be written loses the line; list and debug output go on
    WriteAll(fd, lines);
    ::close(fd);
}

} // namespace vmc
