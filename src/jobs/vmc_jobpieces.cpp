#include "vmc_jobpieces.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace vmc {

std::string_view TTextSource::View(size_t offset, size_t) {
    return FText.substr(std::min(offset, FText.size()));
}

std::span<char> TTextSource::Piece(size_t offset, size_t count) {
    FCopy.assign(View(offset, count).substr(0, count));
    return FCopy;
}

namespace {

// Large enough that a list of ten thousand jobs takes a few dozen reads, small beside the jobs themselves.
constexpr size_t WindowSize = 256 * 1024;

[[noreturn]] void ThrowErrno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

} // namespace

TFileSource::TFileSource(const std::string& path)
    : FPath(path), FFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    if (FFd < 0)
        ThrowErrno(FPath);
}

TFileSource::~TFileSource() {
    ::close(FFd);
}

std::string_view TFileSource::View(size_t offset, size_t count) {
    const bool inside = offset >= FStart && offset + count <= FStart + FWindow.size();
    if (!inside) {
        FWindow.resize(std::max(count, WindowSize));
        size_t got = 0;
        while (got < FWindow.size()) {
            const ssize_t n =
                ::pread(FFd, FWindow.data() + got, FWindow.size() - got, static_cast<off_t>(offset + got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                ThrowErrno(FPath);
            if (n == 0)
                break;
            got += static_cast<size_t>(n);
        }
        FWindow.resize(got);
        FStart = offset;
    }
    return std::string_view(FWindow).substr(offset - FStart);
}

std::span<char> TFileSource::Piece(size_t offset, size_t count) {
    const size_t size = std::min(View(offset, count).size(), count);
    return std::span<char>(FWindow).subspan(offset - FStart, size);
}

namespace {

// The first c in text from i on, npos when there is none. Texts and tags of a job file are short, too short
// for memchr to pay its call: eight bytes are looked at a time.
[[gnu::always_inline]] inline size_t FindByte(std::string_view text, size_t i, char c) {
    constexpr uint64_t Ones = 0x0101010101010101;
    constexpr uint64_t Highs = 0x8080808080808080;
    const uint64_t pattern = Ones * static_cast<unsigned char>(c);
    for (; i + 8 <= text.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        const uint64_t x = word ^ pattern;
        // The lowest byte found is exact; a borrow only ever marks bytes above a true one.
        if (const uint64_t found = (x - Ones) & ~x & Highs)
            return i + static_cast<size_t>(std::countr_zero(found) / 8);
    }
    for (; i < text.size(); ++i)
        if (text[i] == c)
            return i;
    return std::string_view::npos;
}

bool IsNameStart(char c) {
    const auto u = static_cast<unsigned char>(c);
    return static_cast<unsigned>((u | 0x20) - 'a') < 26 || c == '_' || c == ':' || u >= 0x80;
}

// Walks the document token by token, as far as the window reaches, and copies everything outside the pieces
// into the skeleton. Only the nesting depth is followed; whether start and end tags match is left to the
// parser of the pieces and of the skeleton. A piece ends at the first "</o>" after its start: so it does in
// every file the program writes. Where it does not (an item within an item, "</o>" in a comment or a CDATA
// section), the piece is no whole element, its parse fails, and the document is read whole.
class TCutter {
public:
    static constexpr size_t Incomplete = std::string_view::npos;

    TDocumentPieces Result;
    bool Failed = false;

    // Takes the whole tokens at the start of the view, which begins at offset; returns how many bytes it
    // took.
    size_t Take(std::string_view view, size_t offset, bool atEnd) {
        FView = view;
        FOffset = offset;
        FAtEnd = atEnd;
        size_t i = 0;
        while (i < view.size() && !Failed) {
            FPieceTaken = false;
            const size_t end = view[i] == '<' ? Token(i) : TextEnd(i);
            if (end == Incomplete)
                break;
            if (!FPieceTaken)
                Result.Skeleton.append(view.substr(i, end - i));
            i = end;
        }
        return i;
    }

    bool Finished() const { return !Failed && FDepth == 0; }

private:
    std::string_view FView;
    size_t FOffset = 0;
    bool FAtEnd = false;
    int FDepth = 0;
    bool FPieceTaken = false; // the token just taken was a piece, which the skeleton gets a stand-in for

    size_t Fail() {
        Failed = true;
        return Incomplete;
    }

    // The position after the end marker, Incomplete when the view ends before it.
    size_t After(size_t from, std::string_view marker) {
        const size_t at = FView.find(marker, from);
        if (at == std::string_view::npos)
            return FAtEnd ? Fail() : Incomplete;
        return at + marker.size();
    }

    size_t TextEnd(size_t i) const { return std::min(FindByte(FView, i, '<'), FView.size()); }

    size_t Token(size_t i) {
        if (i + 1 >= FView.size())
            return FAtEnd ? Fail() : Incomplete;
        switch (FView[i + 1]) {
        case '/':
            return EndTag(i);
        case '?':
            return After(i + 2, "?>");
        case '!':
            return Markup(i);
        default:
            return IsNameStart(FView[i + 1]) ? StartTag(i) : Fail();
        }
    }

    // A comment or a CDATA section; anything else after "<!" is left to the whole read.
    size_t Markup(size_t i) {
        const std::string_view rest = FView.substr(i);
        if (rest.size() < 9 && !FAtEnd)
            return Incomplete;
        if (rest.starts_with("<!--"))
            return After(i + 4, "-->");
        if (rest.starts_with("<![CDATA["))
            return After(i + 9, "]]>");
        return Fail();
    }

    static bool EndsName(char c) {
        static constexpr auto Ends = [] {
            std::array<bool, 256> ends{};
            for (const char e : std::string_view(">/ \t\r\n<\"'"))
                ends[static_cast<unsigned char>(e)] = true;
            return ends;
        }();
        return Ends[static_cast<unsigned char>(c)];
    }

    size_t StartTag(size_t i) {
        size_t j = i + 1;
        while (j < FView.size() && !EndsName(FView[j]))
            ++j;
        const std::string_view name = FView.substr(i + 1, j - i - 1);
        while (j < FView.size() && FView[j] != '>') {
            if (FView[j] == '<')
                return Fail();
            if (FView[j] == '"' || FView[j] == '\'') {
                j = FView.find(FView[j], j + 1);
                if (j == std::string_view::npos)
                    return FAtEnd ? Fail() : Incomplete;
            }
            ++j;
        }
        if (j >= FView.size())
            return FAtEnd ? Fail() : Incomplete;
        const bool empty = FView[j - 1] == '/';
        if (FDepth >= 1 && name == "o")
            return Piece(i, j + 1, empty);
        if (!empty)
            ++FDepth;
        return j + 1;
    }

    size_t Piece(size_t begin, size_t tagEnd, bool empty) {
        const size_t end = empty ? tagEnd : After(tagEnd, "</o>");
        if (end == Incomplete)
            return end;
        Result.Skeleton += "<o>" + std::to_string(Result.Pieces.size()) + "</o>";
        Result.Pieces.push_back({FOffset + begin, FOffset + end});
        FPieceTaken = true;
        return end;
    }

    size_t EndTag(size_t i) {
        const size_t j = FindByte(FView, i + 2, '>');
        if (j == std::string_view::npos)
            return FAtEnd ? Fail() : Incomplete;
        return --FDepth < 0 ? Fail() : j + 1;
    }
};

} // namespace

std::optional<TDocumentPieces> CutDocument(TDocumentSource& source) {
    TCutter cutter;
    size_t offset = 0;
    size_t want = WindowSize;
    for (;;) {
        const std::string_view view = source.View(offset, want);
        const bool atEnd = view.size() < want;
        const size_t taken = cutter.Take(view, offset, atEnd);
        if (cutter.Failed)
            return std::nullopt;
        if (atEnd && taken == view.size())
            break;
        // A token longer than the window: look further ahead.
        want = taken == 0 ? want * 2 : WindowSize;
        offset += taken;
    }
    if (!cutter.Finished())
        return std::nullopt;
    return std::move(cutter.Result);
}

std::optional<size_t> StandInNumber(std::string_view text) {
    size_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace vmc
