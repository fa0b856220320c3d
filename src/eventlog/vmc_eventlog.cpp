#include "vmc_eventlog.h"

#include "vmc_clock.h"
#include "vmc_paths.h"
#include "vmc_textblock.h"

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

namespace vmc {
namespace {

// A slice of output is written in one go: a few milliseconds of work, however long the lines are.
constexpr size_t SliceBytes = size_t{1} << 20;
constexpr size_t SliceLines = 16384;

} // namespace

std::string_view LogTag(TLogKind kind) {
    switch (kind) {
    case lkInfo:
        return "[INFO] ";
    case lkWarning:
        return "[WARN] ";
    case lkError:
        return "[ERR] ";
    case lkOutput:
        break;
    }
    return {};
}

namespace {

uint8_t Byte(char c) {
    return static_cast<uint8_t>(c);
}

// Whether eight bytes are printable ASCII (0x20 to 0x7E), as nearly all output is: without a high bit no
// sum below carries into the next byte, so a byte of 0x20 or more gets its high bit from + 0x60, and DEL
// from + 1.
bool PrintableAscii(uint64_t word) {
    constexpr uint64_t Ones = 0x0101010101010101U, Highs = 0x8080808080808080U;
    return ((word | (word + Ones)) & Highs) == 0 && ((word + Ones * 0x60) & Highs) == Highs;
}

// Whether one of eight bytes may need a stand-in: a C0 control, DEL, or the first byte of a C1 control
// (C2) or of a line or paragraph separator (E2). Most lines have none, and they are copied eight bytes
// at a time.
bool MayNeedStandIn(uint64_t word) {
    constexpr uint64_t Ones = 0x0101010101010101U, Highs = 0x8080808080808080U;
    const auto hasZero = [](uint64_t v) { return ((v - Ones) & ~v & Highs) != 0; };
    const bool hasControl = ((word - Ones * 0x20) & ~word & Highs) != 0;
    return hasControl || hasZero(word ^ (Ones * 0x7F)) || hasZero(word ^ (Ones * 0xC2)) ||
           hasZero(word ^ (Ones * 0xE2));
}

// Every entry is one line in the file and one row in the list, whatever a job title, a program's output
// or a server's answer holds: a line break or an escape sequence in the text could otherwise forge entries
// or rewrite the terminal. C0 controls (tab included) and DEL become their control pictures (U+2400 ff.,
// U+2421), which still say what stood there; C1 controls, which have no pictures, and the Unicode line and
// paragraph separators become U+FFFD. The text is valid UTF-8.
template <class TOut> void AppendOneLine(TOut& out, std::string_view text) {
    const char* p = text.data();
    const size_t n = text.size();
    size_t i = 0, copied = 0;
    while (i < n) {
        uint64_t word;
        if (i + 8 <= n && (std::memcpy(&word, p + i, 8), PrintableAscii(word) || !MayNeedStandIn(word))) {
            i += 8;
            continue;
        }
        const uint8_t b = Byte(p[i]);
        char standIn[3] = {'\xE2', '\x90', static_cast<char>(0x80 + b)}; // U+2400 + b
        size_t replaced = b < 0x20 ? 1 : 0;
        if (b == 0x7F) {
            standIn[2] = '\xA1'; // U+2421
            replaced = 1;
        } else if ((b == 0xC2 && i + 1 < n && Byte(p[i + 1]) <= 0x9F) ||
                   (b == 0xE2 && i + 2 < n && p[i + 1] == '\x80' &&
                    (p[i + 2] == '\xA8' || p[i + 2] == '\xA9'))) {
            std::memcpy(standIn, "\xEF\xBF\xBD", 3);
            replaced = b == 0xC2 ? 2 : 3;
        }
        if (replaced == 0) {
            ++i;
            continue;
        }
        out.Append(std::string_view(p + copied, i - copied));
        out.Append(std::string_view(standIn, 3));
        i += replaced;
        copied = i;
    }
    out.Append(std::string_view(p + copied, n - copied));
}

QString Two(int n) {
    return ZeroPadded(n, 2);
}

} // namespace

// The entries of one write: their debug output, their file lines and the rows the list keeps. Its
// buffers are kept from slice to slice, so that a long output does not fetch fresh memory for each.
class TEventLog::TBatch {
public:
    void Add(TLogKind kind, TDateTime time, std::string_view text, bool listed) {
        if (kind == lkOutput) {
            File.Append(OutputLinePrefix);
        } else {
            File.Append(LogTimeText(time).toStdString());
            File.Append(' ');
            File.Append(LogTag(kind));
        }
        const size_t start = File.Size();
        AppendOneLine(File, text);
        const std::string_view shown = File.View().substr(start);
        Debug.Append(LogTag(kind));
        Debug.Append(shown);
        Debug.Append('\n');
        if (listed)
            Rows.push_back(TLogEntry{kind, time, QString::fromUtf8(shown.data(), std::ssize(shown))});
        File.Append("\r\n");
        ++FLines;
    }
    bool Full() const { return File.Size() >= SliceBytes || FLines >= SliceLines; }
    void Clear() {
        Debug.Clear();
        File.Clear();
        Rows.clear();
        FLines = 0;
    }

    TTextBlock Debug, File;
    std::vector<TLogEntry> Rows;

private:
    size_t FLines = 0;
};

QString ZeroPadded(int64_t n, int width) {
    return QString::number(n).rightJustified(width, u'0');
}

// A short text, such as a title drawn on screen, needs no block of its own.
QString OneLineText(const QString& text) {
    struct TShortLine {
        void Append(std::string_view part) { Text.append(part); }
        std::string Text;
    } line;
    const QByteArray utf8 = text.toUtf8();
    AppendOneLine(line, std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
    return QString::fromStdString(line.Text);
}

QString LogFileLine(const TLogEntry& entry) {
    if (entry.Kind == lkOutput)
        return QString::fromLatin1(OutputLinePrefix) + entry.Text;
    const std::string_view tag = LogTag(entry.Kind);
    return LogTimeText(entry.Time) + u' ' + QString::fromLatin1(tag.data(), std::ssize(tag)) + entry.Text;
}

QString LogTimeText(TDateTime value) {
    const TDateTimeParts p = DecodeDateTime(value);
    return Two(p.Date.Day) + u'.' + Two(p.Date.Month) + u'.' + ZeroPadded(p.Date.Year, 4) + u' ' +
           Two(p.Time.Hour) + u':' + Two(p.Time.Minute) + u':' + Two(p.Time.Second) + u',' +
           ZeroPadded(p.Time.MSec, 3);
}

TEventLog::TEventLog(std::function<int32_t()> maxLogLines, QObject* parent)
    : QObject(parent), FMaxLogLines(std::move(maxLogLines)),
      FFile(DataFilePath(".log"), [this](TLogKind kind, const QString& text) { WriteLog(kind, text); }),
      FBatch(std::make_unique<TBatch>()) {
    SetDebugOutput(STDERR_FILENO);
    FSliceTimer.setSingleShot(true);
    FSliceTimer.setInterval(0);
    connect(&FSliceTimer, &QTimer::timeout, this, &TEventLog::WriteSlice);
}

// The file gets one more try; what it does not take then is lost, and the stream says so.
TEventLog::~TEventLog() {
    Flush();
    FFile.Retry();
    if (const size_t lost = FFile.Waiting(); lost > 0)
        WriteLog(lkError,
                 QStringLiteral("Die Protokolldatei \"%1\" ist beim Programmende nicht beschreibbar; %2 "
                                "Einträge fehlen darin.")
                     .arg(QString::fromStdString(FFile.FileName()))
                     .arg(lost));
    Flush();
    FStream->Finish();
}

void TEventLog::SetDebugOutput(int fd) {
    FStream = std::make_unique<TLogStream>(fd);
    connect(FStream.get(), &TLogStream::Drained, this, &TEventLog::StreamDrained);
}

// Said on the stream itself once its reader has caught up, and in the file, which has every line.
void TEventLog::StreamDrained(qulonglong dropped) {
    WriteLog(lkWarning,
             QStringLiteral("Die %1 wurde eine Zeit lang nicht gelesen; dort fehlen %2 Zeilen, die "
                            "Protokolldatei enthält sie.")
                 .arg(FStream->Fd() == STDOUT_FILENO ? QStringLiteral("Standardausgabe")
                                                     : QStringLiteral("Standardfehlerausgabe"))
                 .arg(dropped));
}

void TEventLog::WriteLog(TLogKind kind, const QString& text) {
    Queue(TPendingWrite{kind, Now(), text.toStdString(), {}, {}});
}

void TEventLog::WriteOutput(TConsoleLines lines) {
    Queue(TPendingWrite{lkOutput, Now(), std::nullopt, std::move(lines), {}});
}

void TEventLog::WhenWritten(std::function<void()> done) {
    if (FPending.empty())
        done();
    else
        FPending.push_back(TPendingWrite{lkInfo, 0, std::nullopt, {}, std::move(done)});
}

// What comes while something waits is written after it, by the slices.
void TEventLog::Queue(TPendingWrite write) {
    const bool waiting = !FPending.empty();
    FPending.push_back(std::move(write));
    if (!waiting)
        WriteSlice();
}

void TEventLog::Flush() {
    FSliceTimer.stop();
    while (!FPending.empty() && !FWriting)
        WriteSlice();
}

// Only the lines among the list's last limit + 1 pass through the list: the others would be trimmed away
// again before the slice ends.
void TEventLog::WriteSlice() {
    if (FWriting)
        return;
    FWriting = true;
    FReleaseDue = WriteBatches() || FReleaseDue;
    FWriting = false;
    if (!FPending.empty()) {
        FSliceTimer.start();
    } else if (FReleaseDue) {
        // A long output leaves many freed blocks behind; they go back to the system instead of staying
        // with the program until the next long output.
        FReleaseDue = false;
        FBatch = std::make_unique<TBatch>();
        ::malloc_trim(0);
    }
}

bool TEventLog::WriteBatches() {
    const size_t listed = ListLimit() + 1;
    TBatch& batch = *FBatch;
    while (!FPending.empty() && !batch.Full()) {
        TPendingWrite& write = FPending.front();
        if (write.Entry)
            batch.Add(write.Kind, write.Time, *write.Entry, true);
        std::string_view line;
        while (!batch.Full() && write.Lines.ReadLine(line))
            batch.Add(write.Kind, write.Time, line, write.Lines.Count() < listed);
        if (!write.Lines.Empty())
            break;
        std::function<void()> done = std::move(write.Done);
        FPending.pop_front();
        if (done) {
            Write(batch);
            done();
        }
    }
    const bool full = batch.Full();
    Write(batch);
    return full;
}

void TEventLog::Write(TBatch& batch) {
    if (batch.File.Empty())
        return;
    FStream->Write(batch.Debug.View());
    FFile.Append(batch.File.View());
    AppendRows(batch.Rows);
    batch.Clear();
}

size_t TEventLog::ListLimit() const {
    return static_cast<size_t>(std::max(FMaxLogLines(), 0));
}

// As if the rows came one by one, each trimming the list to its limit before it is added: the list ends
// with the limit + 1 newest entries at most.
void TEventLog::AppendRows(std::vector<TLogEntry>& rows) {
    const size_t kept = ListLimit() + 1;
    const size_t added = std::min(rows.size(), kept);
    if (added == 0)
        return;
    if (FEntries.size() + added > kept) {
        const size_t excess = FEntries.size() + added - kept;
        emit EntriesAboutToBeTrimmed(static_cast<int>(excess));
        FEntries.erase(FEntries.begin(), FEntries.begin() + static_cast<std::ptrdiff_t>(excess));
        emit EntriesTrimmed();
    }
    const int first = Count();
    emit EntriesAboutToBeAppended(first, first + static_cast<int>(added) - 1);
    std::move(rows.end() - static_cast<std::ptrdiff_t>(added), rows.end(), std::back_inserter(FEntries));
    emit EntriesAppended();
}

} // namespace vmc
