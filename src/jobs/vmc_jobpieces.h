// A job document cut into the pieces it is read in: the items of its lists, each an element "o", and the
// rest of the document with a numbered stand-in "<o>N</o>" in place of each of them. Reading item by item
// holds only one item's document tree at a time instead of the whole file's; the reader parses the rest and
// each piece with pugixml, which decides whether the whole is well-formed.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vmc {

// The text of a document, seen through a window that moves on as it is read.
class TDocumentSource {
public:
    virtual ~TDocumentSource() = default;
    // The text from offset on, at least count bytes of it unless the text ends earlier; valid until the next
    // call.
    virtual std::string_view View(size_t offset, size_t count) = 0;
    // The count bytes from offset, fewer where the text ends, in a buffer that may be parsed in place; valid
    // until the next call.
    virtual std::span<char> Piece(size_t offset, size_t count) = 0;
};

class TTextSource : public TDocumentSource {
public:
    explicit TTextSource(std::string_view text) : FText(text) {}
    std::string_view View(size_t offset, size_t count) override;
    // A copy, as the text stays as it is for a read of the whole.
    std::span<char> Piece(size_t offset, size_t count) override;

private:
    std::string_view FText;
    std::string FCopy;
};

// Reads the file in windows of a few hundred kilobytes. Throws std::system_error when it cannot be read.
class TFileSource : public TDocumentSource {
public:
    explicit TFileSource(const std::string& path);
    ~TFileSource() override;
    TFileSource(const TFileSource&) = delete;
    TFileSource& operator=(const TFileSource&) = delete;
    std::string_view View(size_t offset, size_t count) override;
    // The window itself: the file is read again for a read of the whole.
    std::span<char> Piece(size_t offset, size_t count) override;

private:
    std::string FPath;
    int FFd;
    size_t FStart = 0;
    std::string FWindow;
};

struct TPieceRange {
    size_t Begin;
    size_t End;
};

struct TDocumentPieces {
    std::string Skeleton; // the document with a stand-in for each piece
    std::vector<TPieceRange> Pieces;
};

// The outermost elements named exactly "o" below the document element are cut out, each up to the first
// "</o>" after its start. Empty when the text holds something the cut is not sure about (a document type, a
// tag it cannot end, a "<" that starts nothing): such a document is read whole.
std::optional<TDocumentPieces> CutDocument(TDocumentSource& source);

// The number a stand-in carries.
std::optional<size_t> StandInNumber(std::string_view text);

} // namespace vmc
