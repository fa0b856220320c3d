#include "vmc_runoutput.h"

#include "vmc_datetime.h"

#include <charconv>
#include <cstdio>

namespace vmc {
namespace {

constexpr size_t HalfBytes = MaxOutputBytes / 2;
constexpr std::string_view Magic = "vmc-output 1";

// A line longer than a half is cut to one, at the start of a UTF-8 character.
std::string_view Shortened(std::string_view text) {
    if (text.size() < HalfBytes)
        return text;
    size_t end = HalfBytes - 1;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

template <typename T> bool ReadNumber(std::string_view& text, T& value) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc())
        return false;
    text.remove_prefix(static_cast<size_t>(end - text.data()));
    return true;
}

bool Skip(std::string_view& text, char c) {
    if (text.empty() || text.front() != c)
        return false;
    text.remove_prefix(1);
    return true;
}

} // namespace

void TRunOutput::TPart::Add(int64_t msecs, std::string_view text) {
    Text.append(text);
    Lines.push_back({Text.size(), msecs});
}

// The text before the first line kept is moved out once it is as large as the rest, so each byte moves
// about once.
size_t TRunOutput::TPart::DropFirst() {
    const size_t bytes = Lines.front().End - Start + 1;
    Start = Lines.front().End;
    Lines.pop_front();
    if (Start >= Text.size() / 2) {
        Text.erase(0, Start);
        for (TLineEnd& line : Lines)
            line.End -= Start;
        Start = 0;
    }
    return bytes;
}

void TRunOutput::TPart::AppendTo(std::vector<TOutputLine>& lines) const {
    size_t start = Start;
    for (const TLineEnd& line : Lines) {
        lines.push_back({line.MSecs, Text.substr(start, line.End - start)});
        start = line.End;
    }
}

// The line break is counted, not stored: each line ends where the next begins.
void TRunOutput::Add(int64_t msecs, std::string_view text) {
    text = Shortened(text);
    const size_t bytes = text.size() + 1;
    if (FTail.Lines.empty() && FHead.Bytes() + FHead.Lines.size() + bytes <= HalfBytes) {
        FHead.Add(msecs, text);
        return;
    }
    FTail.Add(msecs, text);
    while (FTail.Bytes() + FTail.Lines.size() > HalfBytes) {
        FLeftOutBytes += FTail.DropFirst();
        ++FLeftOutLines;
    }
}

TOutputText TRunOutput::Text() const {
    TOutputText text;
    text.Lines.reserve(FHead.Lines.size() + FTail.Lines.size());
    FHead.AppendTo(text.Lines);
    text.HeadCount = text.Lines.size();
    FTail.AppendTo(text.Lines);
    text.LeftOutLines = FLeftOutLines;
    text.LeftOutBytes = FLeftOutBytes;
    return text;
}

std::string Serialized(const TOutputText& output) {
    std::string text(Magic);
    text += ' ' + std::to_string(output.HeadCount) + ' ' + std::to_string(output.LeftOutLines) + ' ' +
            std::to_string(output.LeftOutBytes) + '\n';
    for (const TOutputLine& line : output.Lines) {
        text += std::to_string(line.MSecs);
        text += '\t';
        text += line.Text;
        text += '\n';
    }
    return text;
}

std::optional<TOutputText> ParseOutput(std::string_view text) {
    TOutputText output;
    if (!text.starts_with(Magic))
        return std::nullopt;
    text.remove_prefix(Magic.size());
    if (!Skip(text, ' ') || !ReadNumber(text, output.HeadCount) || !Skip(text, ' ') ||
        !ReadNumber(text, output.LeftOutLines) || !Skip(text, ' ') ||
        !ReadNumber(text, output.LeftOutBytes) || !Skip(text, '\n'))
        return std::nullopt;
    while (!text.empty()) {
        TOutputLine& line = output.Lines.emplace_back();
        const size_t end = text.find('\n');
        if (!ReadNumber(text, line.MSecs) || !Skip(text, '\t') || end == std::string_view::npos)
            return std::nullopt;
        const size_t length = text.find('\n');
        line.Text.assign(text.substr(0, length));
        text.remove_prefix(length + 1);
    }
    if (output.HeadCount > output.Lines.size())
        return std::nullopt;
    return output;
}

std::string LeftOutNote(const TOutputText& output) {
    return "[… " + std::to_string(output.LeftOutLines) + " Zeilen (" + std::to_string(output.LeftOutBytes) +
           " Bytes) ausgelassen …]";
}

std::string TimedLine(const TOutputLine& line) {
    const TTimeParts t = DecodeTime(FromMSecs(line.MSecs));
    char time[16];
    std::snprintf(time, sizeof time, "%02d:%02d:%02d.%03d", t.Hour, t.Minute, t.Second, t.MSec);
    return std::string(time) + "  " + line.Text;
}

std::vector<std::string> TimedLines(const TOutputText& output) {
    std::vector<std::string> lines;
    lines.reserve(output.Lines.size() + 1);
    for (size_t i = 0; i < output.Lines.size(); ++i) {
        if (i == output.HeadCount && output.LeftOutLines > 0)
            lines.push_back(LeftOutNote(output));
        lines.push_back(TimedLine(output.Lines[i]));
    }
    if (output.HeadCount == output.Lines.size() && output.LeftOutLines > 0)
        lines.push_back(LeftOutNote(output));
    return lines;
}

} // namespace vmc
