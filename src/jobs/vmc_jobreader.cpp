// Reads the job file into the storage from the property tables. Element and attribute names are matched
// without regard to case, and the first match wins.
#include "vmc_atomicfile.h"
#include "vmc_jobfile.h"
#include "vmc_jobpieces.h"
#include "vmc_props.h"
#include "vmc_text.h"

#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <memory>
#include <optional>

namespace vmc {
namespace {

// More lines than this in an attachment list can only come from a damaged file; honouring such a count
// would exhaust the memory.
constexpr int64_t MaxListLines = 100000;
constexpr size_t MaxProps = MaxPropsPerClass;

std::string_view Trim(std::string_view s) {
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

[[noreturn]] void Fail(std::string message) {
    throw EJobFileError(std::move(message));
}

// A decimal number with an optional sign, within [low, high].
std::optional<int64_t> ParseInteger(std::string_view text, int64_t low, int64_t high) {
    if (text.size() > 1 && text.front() == '+' && text[1] != '-')
        text.remove_prefix(1);
    int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < low || value > high)
        return std::nullopt;
    return value;
}

// Decimal digits only, as the parts of a date or time are written. Every date and time of the file has
// several, so they are taken digit by digit without a library call.
std::optional<int> ParseDigits(std::string_view text, int high) {
    if (text.empty())
        return std::nullopt;
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > high) // leading zeros add nothing, so no later digit brings it back
            return std::nullopt;
    }
    return value;
}

// The first c in a text as short as a date, npos when there is none: a plain loop, as memchr costs more to
// call than to look through twenty bytes.
size_t Find(std::string_view text, char c) {
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == c)
            return i;
    return std::string_view::npos;
}

// Splits "a<sep>b<sep>c" into exactly parts.size() decimal parts.
template <size_t N> bool SplitDigits(std::string_view text, char sep, int high, std::array<int, N>& parts) {
    for (size_t i = 0; i < N; ++i) {
        const size_t end = i + 1 < N ? Find(text, sep) : text.size();
        if (end == std::string_view::npos)
            return false;
        const auto value = ParseDigits(text.substr(0, end), high);
        if (!value)
            return false;
        parts[i] = *value;
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return true;
}

int64_t EnumValue(const TEnumInfo& info, std::string_view name) {
    for (size_t i = 0; i < info.Names.size(); ++i)
        if (SameText(info.Names[i], name))
            return static_cast<int64_t>(i);
    Fail("Ungültiges Eigenschaftselement: " + std::string(name));
}

int64_t SetValue(const TEnumInfo& info, std::string_view text) {
    if (!text.empty() && text.front() == '[')
        text.remove_prefix(1);
    if (!text.empty() && text.back() == ']')
        text.remove_suffix(1);
    int64_t bits = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t end = std::min(text.find_first_of(" ,", pos), text.size());
        if (end == pos)
            break;
        bits |= int64_t{1} << EnumValue(info, text.substr(pos, end - pos));
        pos = std::min(text.find_first_not_of(" ,", end), text.size());
    }
    return bits;
}

std::optional<TDateTime> ParseDate(std::string_view text) {
    std::array<int, 3> p{};
    if (!SplitDigits(text, '-', 9999, p))
        return std::nullopt;
    return TryEncodeDate(p[0], p[1], p[2]);
}

std::optional<TDateTime> ParseTime(std::string_view text) {
    int msec = 0;
    if (const size_t dot = Find(text, '.'); dot != std::string_view::npos) {
        const auto ms = ParseDigits(text.substr(dot + 1), 999);
        if (!ms)
            return std::nullopt;
        msec = *ms;
        text = text.substr(0, dot);
    }
    std::array<int, 3> p{};
    if (!SplitDigits(text, ':', 99, p))
        return std::nullopt;
    return TryEncodeTime(p[0], p[1], p[2], msec);
}

std::optional<TDateTime> ParseDateTime(std::string_view text) {
    text = Trim(text);
    if (text.empty())
        return 0.0;
    const size_t t = Find(text, 'T');
    if (t == std::string_view::npos)
        return Find(text, '-') != std::string_view::npos ? ParseDate(text) : ParseTime(text);
    const auto date = ParseDate(Trim(text.substr(0, t)));
    const auto time = ParseTime(Trim(text.substr(t + 1)));
    if (!date || !time)
        return std::nullopt;
    return CombineDateTime(*date, *time);
}

// Whether a name as pugixml hands it out, ended by a zero, is the wanted one without regard to case. The
// reader compares every element's name, so neither its length is measured nor a call made.
[[gnu::always_inline]] inline bool NameIs(std::string_view wanted, const char* name) {
    for (const char c : wanted) {
        const char n = *name++;
        // Names are nearly always written as declared: equal bytes are settled by one comparison.
        if (n != c && ((n ^ c) != 0x20 || AsciiLower(n) != AsciiLower(c)))
            return false;
    }
    return *name == 0;
}

// The whole text of an element. A hand-edited file may split it with comments or CDATA sections; every
// piece belongs to the value, not only the first. A text of one piece is handed out as it stands in the
// document; only one of several is put together in joined.
std::string_view ElementText(pugi::xml_node element, std::string& joined) {
    if (element.first_child() == element.last_child())
        return element.child_value();
    joined.clear();
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling())
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            joined += child.value();
    return joined;
}

// One document piece at a time: the element a stand-in of the skeleton stands for, parsed alone. Its tree
// lives until the next piece is parsed.
class TPieceParser {
public:
    TPieceParser(TDocumentSource& source, const TDocumentPieces& pieces, pugi::xml_node skeleton)
        : FSource(source), FPieces(pieces.Pieces), FSkeleton(skeleton), FParsed(pieces.Pieces.size()) {}

    // What the reader reads for an item: the piece for a stand-in, any other element itself.
    pugi::xml_node Element(pugi::xml_node item) {
        if (item.root() != FSkeleton)
            return item;
        const auto number = StandInNumber(item.child_value());
        if (!number || *number >= FPieces.size())
            throw TFault();
        return Parse(*number);
    }

    // Parses the pieces in [from, to) that have not been parsed yet, only to find out whether they are
    // well-formed.
    void Check(size_t from, size_t to) {
        for (size_t i = from; i < to; ++i)
            if (!FParsed[i])
                Parse(i);
    }
    void CheckRest() { Check(0, FPieces.size()); }

    // A piece that is no single well-formed element "o": the whole document is read instead.
    struct TFault {};

private:
    TDocumentSource& FSource;
    const std::vector<TPieceRange>& FPieces;
    pugi::xml_node FSkeleton;
    std::vector<bool> FParsed;
    pugi::xml_document FDocument;

    pugi::xml_node Parse(size_t index) {
        const TPieceRange range = FPieces[index];
        FParsed[index] = true;
        const size_t size = range.End - range.Begin;
        const std::span<char> text = FSource.Piece(range.Begin, size);
        const pugi::xml_parse_result parsed = FDocument.load_buffer_inplace(
            text.data(), text.size(), JobDocumentParseOptions | pugi::parse_fragment, pugi::encoding_utf8);
        const pugi::xml_node element = FDocument.first_child();
        if (!parsed || text.size() != size || element != FDocument.last_child() ||
            element.type() != pugi::node_element || std::string_view(element.name()) != "o")
            throw TFault();
        return element;
    }
};

enum class TPropFormat { Node, Attr };

// Where an element stands in the document, as a reader of the file finds it again: the names from the
// document element down, items of a list counted from 1 ("data/TJobStorage/JobList/o[2]").
std::string ElementPath(pugi::xml_node element) {
    std::string path;
    for (pugi::xml_node node = element; node && node.type() == pugi::node_element; node = node.parent()) {
        std::string step = node.name();
        if (SameText(step, "o")) {
            int index = 1;
            for (pugi::xml_node before = node.previous_sibling("o"); before;
                 before = before.previous_sibling("o"))
                ++index;
            step += "[" + std::to_string(index) + "]";
        }
        path = path.empty() ? step : step + "/" + path;
    }
    return path;
}

class TJobReader {
public:
    // Without a list of problems the first value error ends the reading; with one, every value error is
    // noted with its element and the reading goes on with the property's default. With a piece parser the
    // items of lists are read from their pieces.
    TJobReader(TPropFormat format, std::vector<std::string>* problems, TPieceParser* pieces = nullptr)
        : FFormat(format), FProblems(problems), FPieces(pieces) {}

    void ReadObject(pugi::xml_node element, void* object, const TClassInfo& cls) {
        const TLevel level(*this, cls.Props.size());
        auto& nodes = level.Found.Nodes;
        auto& attrs = level.Found.Attrs;
        MatchNames(
            element.first_child(), [](pugi::xml_node n) { return n.next_sibling(); }, cls, nodes);
        if (FFormat == TPropFormat::Attr)
            MatchNames(
                element.first_attribute(), [](pugi::xml_attribute a) { return a.next_attribute(); }, cls,
                attrs);
        for (size_t i = 0; i < cls.Props.size(); ++i) {
            const TPropInfo& prop = cls.Props[i];
            Guarded(element, prop, [&] {
                if (IsScalar(prop.Kind))
                    ReadScalar(object, prop, ValueText(nodes[i], attrs[i]));
                else
                    ReadNested(object, prop, nodes[i]);
            });
        }
    }

private:
    // The elements and attributes found for the properties of an object, one set for each level of nesting.
    // They are made once: every empty handle costs a call into the library.
    struct TFound {
        std::array<pugi::xml_node, MaxProps> Nodes;
        std::array<pugi::xml_attribute, MaxProps> Attrs;
    };
    // The set of one object while it is read.
    struct TLevel {
        TLevel(TJobReader& reader, size_t count) : Reader(reader), Found(reader.EnterLevel(count)) {}
        ~TLevel() { --Reader.FDepth; }
        TLevel(const TLevel&) = delete;
        TLevel& operator=(const TLevel&) = delete;

        TJobReader& Reader;
        TFound& Found;
    };

    TPropFormat FFormat;
    std::vector<std::string>* FProblems;
    TPieceParser* FPieces;
    std::vector<std::unique_ptr<TFound>> FFound;
    size_t FDepth = 0;
    std::string FJoined; // a value put together from several pieces of text

    TFound& EnterLevel(size_t count) {
        if (FFound.size() == FDepth)
            FFound.push_back(std::make_unique<TFound>());
        TFound& found = *FFound[FDepth++];
        std::fill_n(found.Nodes.begin(), count, pugi::xml_node());
        std::fill_n(found.Attrs.begin(), count, pugi::xml_attribute());
        return found;
    }

    template <class TRead> void Guarded(pugi::xml_node element, const TPropInfo& prop, TRead read) {
        if (!FProblems)
            return read();
        try {
            read();
        } catch (const EJobFileError& e) {
            FProblems->push_back(ElementPath(element) + "/" + std::string(prop.Name) + ": " + e.what());
        }
    }

    static bool IsScalar(TPropKind kind) {
        return kind != TPropKind::Object && kind != TPropKind::Collection && kind != TPropKind::StringList;
    }

    // One pass over the children: the names usually come in declaration order, so the property after the
    // last match is tried first. Texts between the elements have no name and match nothing.
    template <class TItem, class TNext>
    static void MatchNames(TItem item, TNext next, const TClassInfo& cls,
                           std::array<TItem, MaxProps>& found) {
        const size_t count = cls.Props.size();
        size_t start = 0;
        for (; item; item = next(item)) {
            const char* name = item.name();
            if (!*name)
                continue;
            for (size_t k = 0, i = start; k < count; ++k, i = i + 1 < count ? i + 1 : 0) {
                if (NameIs(cls.Props[i].Name, name)) {
                    if (!found[i])
                        found[i] = item;
                    start = i + 1 < count ? i + 1 : 0;
                    break;
                }
            }
        }
    }

    std::optional<std::string_view> ValueText(pugi::xml_node node, pugi::xml_attribute attr) {
        if (FFormat == TPropFormat::Attr)
            return attr ? std::optional<std::string_view>(attr.value()) : std::nullopt;
        return node ? std::optional<std::string_view>(ElementText(node, FJoined)) : std::nullopt;
    }

    static void ReadScalar(void* object, const TPropInfo& prop, std::optional<std::string_view> text) {
        switch (prop.Kind) {
        case TPropKind::String:
            prop.SetString(object, text.value_or(std::string_view()));
            return;
        case TPropKind::DateTime: {
            const auto value = ParseDateTime(text.value_or(std::string_view()));
            if (!value)
                Fail("Error in datetime property " + std::string(prop.Name));
            prop.SetDateTime(object, *value);
            return;
        }
        default:
            prop.SetOrdinal(object, text ? OrdinalValue(prop, *text) : prop.Default.value_or(0));
        }
    }

    static int64_t OrdinalValue(const TPropInfo& prop, std::string_view text) {
        switch (prop.Kind) {
        case TPropKind::Boolean:
            if (text == "1" || text == "0")
                return text == "1";
            Fail("Invalid boolean value (" + std::string(text) + ").");
        case TPropKind::Enumeration:
            return EnumValue(*prop.Enum, text);
        case TPropKind::Set:
            return SetValue(*prop.Enum, text);
        default: {
            const auto value =
                ParseInteger(text, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
            if (!value)
                Fail("Invalid integer value (" + std::string(text) + ").");
            return *value;
        }
        }
    }

    void ReadNested(void* object, const TPropInfo& prop, pugi::xml_node node) {
        void* nested = prop.MutableObject(object);
        switch (prop.Kind) {
        case TPropKind::Object:
            if (node)
                ReadObject(node, nested, *prop.Class);
            return;
        case TPropKind::Collection:
            prop.Items->Clear(nested);
            for (pugi::xml_node item : node.children("o"))
                ReadObject(FPieces ? FPieces->Element(item) : item, prop.Items->Add(nested),
                           *prop.Items->ItemClass);
            return;
        default:
            ReadStringList(*static_cast<TStringList*>(nested), node);
        }
    }

    void ReadStringList(TStringList& lines, pugi::xml_node node) {
        lines.clear();
        if (!node)
            return;
        const char* countText = "0";
        for (pugi::xml_attribute attr : node.attributes())
            if (SameText(attr.name(), "Count")) {
                countText = attr.value();
                break;
            }
        const int64_t count =
            ParseInteger(countText, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max())
                .value_or(0);
        if (count > MaxListLines)
            Fail("Invalid integer value (" + std::string(countText) + ").");
        lines.assign(static_cast<size_t>(std::max<int64_t>(count, 0)), std::string());
        if (FFormat == TPropFormat::Attr)
            FillLines(node.attributes(), lines);
        else
            FillLines(node.children(), lines);
    }

    // Line i is the item named "l" + i; the first such item wins.
    template <class TRange> void FillLines(TRange range, TStringList& lines) {
        std::vector<bool> seen(lines.size());
        for (auto item : range) {
            const std::string_view name = item.name();
            if (name.empty() || AsciiLower(name[0]) != 'l' || lines.empty())
                continue;
            const auto index = ParseDigits(name.substr(1), static_cast<int>(lines.size()) - 1);
            if (!index || seen[static_cast<size_t>(*index)])
                continue;
            seen[static_cast<size_t>(*index)] = true;
            if constexpr (std::is_same_v<decltype(item), pugi::xml_node>)
                lines[static_cast<size_t>(*index)] = ElementText(item, FJoined);
            else
                lines[static_cast<size_t>(*index)] = item.value();
        }
    }
};

TPropFormat FormatOf(pugi::xml_node root) {
    for (pugi::xml_attribute attr : root.attributes()) {
        if (!SameText(attr.name(), "PropFormat"))
            continue;
        if (SameText(attr.value(), "auto"))
            Fail("Auto PropFormat not allowed here.");
        return SameText(attr.value(), "attr") ? TPropFormat::Attr : TPropFormat::Node;
    }
    return TPropFormat::Node;
}

pugi::xml_node StorageElement(pugi::xml_node root, std::string_view className) {
    for (pugi::xml_node child : root.children())
        if (child.type() == pugi::node_element && SameText(child.name(), className))
            return child;
    return {};
}

} // namespace

const unsigned JobDocumentParseOptions = pugi::parse_default | pugi::parse_ws_pcdata;

namespace {

// The whole document parsed at once, in the text's own buffer: the nodes point into it, so the file is held
// once, not twice. This reads any document, a broken one up to its fault.
std::string ReadWhole(TJobStorage& storage, std::string& text, std::vector<std::string>* problems) {
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed =
        doc.load_buffer_inplace(text.data(), text.size(), JobDocumentParseOptions);
    std::string fault;
    if (!parsed)
        fault = "Fehler im XML-Dokument bei Zeichen " + std::to_string(parsed.offset) + ": " +
                parsed.description();
    const pugi::xml_node root = doc.document_element();
    if (!root)
        return fault;
    const TPropFormat format = FormatOf(root);
    const TClassInfo& cls = JobStorageClass();
    if (const pugi::xml_node element = StorageElement(root, cls.Name))
        TJobReader(format, problems).ReadObject(element, &storage, cls);
    return fault;
}

// Calls visit for every stand-in in and below a node of the skeleton; below its top level every element "o"
// is one.
template <class TVisit> void VisitStandIns(pugi::xml_node node, TVisit& visit) {
    if (node.type() != pugi::node_element)
        return;
    if (std::string_view(node.name()) == "o")
        return visit(node);
    for (pugi::xml_node child : node.children())
        VisitStandIns(child, visit);
}

// Whether the parser found the stand-ins as elements, each once and in the order of the pieces; otherwise it
// saw the document's structure otherwise than the cut, and only a whole read can say what the document holds.
bool StandInsInOrder(const pugi::xml_document& skeleton, size_t count) {
    size_t next = 0;
    bool inOrder = true;
    const auto check = [&](pugi::xml_node standIn) {
        inOrder = inOrder && StandInNumber(standIn.child_value()) == next;
        ++next;
    };
    for (pugi::xml_node top : skeleton.children())
        for (pugi::xml_node child : top.children())
            VisitStandIns(child, check);
    return inOrder && next == count;
}

// How many pieces lie before the element, a child of the document element: they are all in the elements
// before it, and the pieces are numbered in the order of the document.
size_t PiecesBefore(pugi::xml_node element) {
    size_t count = 0;
    const auto add = [&](pugi::xml_node) { ++count; };
    for (pugi::xml_node sibling = element.parent().first_child(); sibling != element;
         sibling = sibling.next_sibling())
        VisitStandIns(sibling, add);
    return count;
}

// Reads the document piece by piece, so that only the skeleton and one item are parsed at a time. Returns
// false, perhaps after reading some of it, when anything is amiss: a fault of the document, a value error,
// something the cut does not handle. The whole document is then read again and decides, and as it reads
// every property of the storage that this read may have set, the result is its result alone. The pieces
// before the storage's element are checked first, as a fault there leaves the storage to the whole read
// untouched.
bool ReadInPieces(TJobStorage& storage, TDocumentSource& source) {
    std::optional<TDocumentPieces> pieces = CutDocument(source);
    if (!pieces)
        return false;
    pugi::xml_document skeleton;
    const pugi::xml_parse_result parsed = skeleton.load_buffer_inplace(
        pieces->Skeleton.data(), pieces->Skeleton.size(), JobDocumentParseOptions);
    if (!parsed || parsed.encoding != pugi::encoding_utf8 ||
        !StandInsInOrder(skeleton, pieces->Pieces.size()))
        return false;
    try {
        const pugi::xml_node root = skeleton.document_element();
        const TPropFormat format = FormatOf(root);
        TPieceParser parser(source, *pieces, skeleton);
        const TClassInfo& cls = JobStorageClass();
        if (const pugi::xml_node element = StorageElement(root, cls.Name)) {
            parser.Check(0, PiecesBefore(element));
            TJobReader(format, nullptr, &parser).ReadObject(element, &storage, cls);
        }
        parser.CheckRest();
    } catch (const TPieceParser::TFault&) {
        return false;
    } catch (const EJobFileError&) {
        return false;
    }
    return true;
}

} // namespace

std::string ReadJobDocument(TJobStorage& storage, std::string text) {
    TTextSource source(text);
    if (ReadInPieces(storage, source))
        return {};
    return ReadWhole(storage, text, nullptr);
}

std::string ReadJobFile(TJobStorage& storage, const std::string& path) {
    TFileSource source(path);
    if (ReadInPieces(storage, source))
        return {};
    std::string text = ReadWholeFile(path);
    return ReadWhole(storage, text, nullptr);
}

std::vector<std::string> CheckJobDocument(std::string_view text) {
    std::vector<std::string> problems;
    TJobStorage scratch;
    std::string buffer(text);
    try {
        if (std::string fault = ReadWhole(scratch, buffer, &problems); !fault.empty())
            problems.push_back(std::move(fault));
    } catch (const EJobFileError& e) { // the document element's own format
        problems.push_back(e.what());
    }
    return problems;
}

} // namespace vmc
