// The event log: every event of the program goes to the standard error stream (or another one), to the list
// of the latest entries (shown by the main window) and to the log file, which grows for ever. Neither a
// stream that is not read nor a file that cannot be written holds the program up or costs the others an
// entry (vmc_logstream.h, vmc_logfile.h).
#pragma once

#include "vmc_consolelines.h"
#include "vmc_datetime.h"
#include "vmc_logfile.h"
#include "vmc_logkind.h"
#include "vmc_logstream.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vmc {

struct TLogEntry {
    TLogKind Kind = lkInfo;
    TDateTime Time = 0;
    QString Text; // as passed in (control characters replaced), without tag, time stamp or prefix
};

// The decimal text of n, filled up on the left with "0" to width characters.
QString ZeroPadded(int64_t n, int width);
// "dd.mm.yyyy hh:nn:ss,zzz"
QString LogTimeText(TDateTime value);
// The tag of an entry kind in the log file and the debug output ("[INFO] "); output lines have none.
std::string_view LogTag(TLogKind kind);
// What begins an output line in the log file in place of time and tag.
inline constexpr const char* OutputLinePrefix = " > ";
// The entry's line as the log file has it, without its line end.
QString LogFileLine(const TLogEntry& entry);
// The text as the log shows it: line breaks and control characters replaced by the same visible stand-ins,
// so that it cannot break a line or send escape sequences to a terminal.
QString OneLineText(const QString& text);

class TEventLog : public QObject {
    Q_OBJECT
public:
    // maxLogLines is read at every entry, so a changed setting takes effect at the next one.
    explicit TEventLog(std::function<int32_t()> maxLogLines, QObject* parent = nullptr);
    // Writes what still waits, to the stream as far as its reader takes it within a second; whoever asked
    // to be told when it is written must have flushed before.
    ~TEventLog() override;

    // Control characters in the text are replaced by visible stand-ins, so that each entry is one line.
    void WriteLog(TLogKind kind, const QString& text);
    // A run's output, one lkOutput entry per line. Millions of lines would hold up the event loop for
    // seconds, so they are written in slices, each in one go to the file, the debug output and the list,
    // with the event loop running between them. Entries written meanwhile wait behind them, so the file
    // and the list read as if all lines had been written at once.
    void WriteOutput(TConsoleLines lines);
    // Calls done once every entry written before has reached the log; at once when nothing waits.
    void WhenWritten(std::function<void()> done);
    // Writes everything that waits now: the end of the program.
    void Flush();

    // Where each entry goes as one line besides the list and the log file: standard error unless set
    // otherwise; without a window standard output is what the journal and the terminal show.
    void SetDebugOutput(int fd);

    int Count() const { return static_cast<int>(FEntries.size()); }
    const TLogEntry& Entry(int row) const { return FEntries.at(static_cast<size_t>(row)); }
    // The log file, named after the program file in the data folder as they were when the log was made.
    const std::string& FileName() const { return FFile.FileName(); }

signals:
    // The oldest entries leave the list from the front; a view removes rows 0 .. count - 1.
    void EntriesAboutToBeTrimmed(int count);
    void EntriesTrimmed();
    // New entries come at the end, as rows first .. last.
    void EntriesAboutToBeAppended(int first, int last);
    void EntriesAppended();

private:
    // One entry, the lines of an output, or only a call once what came before is written.
    struct TPendingWrite {
        TLogKind Kind = lkInfo;
        TDateTime Time = 0;
        std::optional<std::string> Entry;
        TConsoleLines Lines;
        std::function<void()> Done;
    };
    class TBatch;

    void Queue(TPendingWrite write);
    void WriteSlice();
    // Writes one slice of what waits; true when the slice was full.
    bool WriteBatches();
    void Write(TBatch& batch);
    void AppendRows(std::vector<TLogEntry>& rows);
    size_t ListLimit() const;
    void StreamDrained(qulonglong dropped);

    std::function<int32_t()> FMaxLogLines;
    std::deque<TLogEntry> FEntries;
    TLogFile FFile;
    std::unique_ptr<TLogStream> FStream;
    std::deque<TPendingWrite> FPending;
    std::unique_ptr<TBatch> FBatch;
    QTimer FSliceTimer;
    bool FWriting = false;
    bool FReleaseDue = false;
};

} // namespace vmc
