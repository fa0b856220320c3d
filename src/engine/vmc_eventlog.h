// The event log: every event of the program goes to the standard error stream (or another one), to the list
// of the latest entries (shown by the main window) and to the log file, which grows for ever.
#pragma once

#include "vmc_datetime.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>

namespace vmc {

enum TLogKind : uint8_t { lkInfo, lkWarning, lkError, lkOutput };

struct TLogEntry {
    TLogKind Kind = lkInfo;
    TDateTime Time = 0;
    QString Text; // as passed in (control characters replaced), without tag, time stamp or prefix
};

// The decimal text of n, filled up on the left with "0" to width characters.
QString ZeroPadded(int64_t n, int width);
// "dd.mm.yyyy hh:nn:ss,zzz"
QString LogTimeText(TDateTime value);

class TEventLog : public QObject {
    Q_OBJECT
public:
    // maxLogLines is read at every entry, so a changed setting takes effect at the next one.
    explicit TEventLog(std::function<int32_t()> maxLogLines, QObject* parent = nullptr);

    // Control characters in the text are replaced by visible stand-ins, so that each entry is one line.
    void WriteLog(TLogKind kind, const QString& text);
    // Several entries of one kind at one moment, in this order.
    void WriteLogLines(TLogKind kind, const QStringList& texts);

    // Where each entry goes as one line besides the list and the log file: standard error unless set
    // otherwise; without a window standard output is what the journal and the terminal show.
    void SetDebugOutput(int fd) { FDebugFd = fd; }

    int Count() const { return static_cast<int>(FEntries.size()); }
    const TLogEntry& Entry(int row) const { return FEntries.at(static_cast<size_t>(row)); }
    // The log file, named after the program file in the data folder as they were when the log was made.
    const std::string& FileName() const { return FFileName; }

signals:
    // The oldest entries leave the list from the front; a view removes rows 0 .. count - 1.
    void EntriesAboutToBeTrimmed(int count);
    void EntriesTrimmed();
    void EntryAboutToBeAppended(int row);
    void EntryAppended(int row);

private:
    void Trim();
    void Append(TLogKind kind, TDateTime time, const QString& text);
    void AppendToFile(const QByteArray& lines) const;

    std::function<int32_t()> FMaxLogLines;
    std::deque<TLogEntry> FEntries;
    std::string FFileName;
    int FDebugFd;
};

} // namespace vmc
