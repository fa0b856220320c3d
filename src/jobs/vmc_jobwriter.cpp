// Writes the job file in its exact byte layout: CR LF before every element but the first, two blanks of
// indentation per level, no line end after the last line.
#include "vmc_jobfile.h"
#include "vmc_props.h"

#include <cstdio>

namespace vmc {
namespace {

// Appends everything to one string, Result, and uses offsets into it as its working state: closing
// an empty element or dropping one cuts the string back to a remembered offset. Element,
// WriteProperties and WriteProperty recurse into nested objects and collections, with depth rising
// as they go.
class TJobWriter {
public:
    std::string Result;

    // The object must be of the type cls describes, since it reaches the property getters as an
    // untyped pointer. The '>' is provisional: EndTag takes it back when no property was written.
    void Element(std::string_view name, int depth, const void* object, const TClassInfo& cls) {
        StartTag(name, depth);
        const size_t open = Result.size();
        Result += '>';
        WriteProperties(object, cls, depth + 1);
        EndTag(name, depth, open);
    }

    void WriteProperties(const void* object, const TClassInfo& cls, int depth) {
        for (const TPropInfo& prop : cls.Props)
            WriteProperty(object, prop, depth);
    }

private:
    void Break(int depth) {
        if (!Result.empty())
            Result += "\r\n";
        Result.append(static_cast<size_t>(depth) * 2, ' ');
    }

    void StartTag(std::string_view name, int depth) {
        Break(depth);
        Result += '<';
        Result += name;
    }

    // Closes an element whose start tag ends at 'open': an element without children becomes "<name ... />".
    void EndTag(std::string_view name, int depth, size_t open) {
        // Only the provisional '>' follows open, so "<x>" is cut to "<x" and ends as "<x />".
        if (Result.size() == open + 1) {
            Result.resize(open);
            Result += " />";
            return;
        }
        Break(depth);
        Result += "</";
        Result += name;
        Result += '>';
    }

    void Escaped(std::string_view text) {
        for (char c : text) {
            switch (c) {
            case '"':
                Result += "&quot;";
                break;
            case '&':
                Result += "&amp;";
                break;
            case '\'':
                Result += "&apos;";
                break;
            case '<':
                Result += "&lt;";
                break;
            case '>':
                Result += "&gt;";
                break;
            case '\n':
                Result += "\r\n";
                break;
            default:
                Result += c;
            }
        }
    }

    // No Break before the end tag: a line end and blanks there would become part of the value.
    void TextElement(std::string_view name, int depth, std::string_view text) {
        StartTag(name, depth);
        Result += '>';
        Escaped(text);
        Result += "</";
        Result += name;
        Result += '>';
    }

    // Each kind has its own rule for leaving a property out; an ordinal without a default is
    // written whatever its value.
    void WriteProperty(const void* object, const TPropInfo& prop, int depth) {
        switch (prop.Kind) {
        case TPropKind::String:
            if (const std::string& s = prop.GetString(object); !s.empty())
                TextElement(prop.Name, depth, s);
            break;
        case TPropKind::DateTime:
            if (const TDateTime v = prop.GetDateTime(object); v != 0)
                TextElement(prop.Name, depth, DateTimeToFileText(v));
            break;
        case TPropKind::Object:
            WriteOptionalObject(prop, prop.GetObject(object), depth);
            break;
        case TPropKind::Collection:
            WriteCollection(prop, prop.GetObject(object), depth);
            break;
        case TPropKind::StringList: {
            const auto& lines = *static_cast<const TStringList*>(prop.GetObject(object));
            // Only the presence of a default counts, not its value: without one, an empty list is
            // still written, with Count="0".
            if (!prop.Default || !lines.empty())
                WriteStringList(prop.Name, lines, depth);
            break;
        }
        default: {
            const int64_t v = prop.GetOrdinal(object);
            if (!prop.Default || *prop.Default != v)
                TextElement(prop.Name, depth, OrdinalText(prop, v));
        }
        }
    }

    // A nested object whose element would stay empty is left out.
    void WriteOptionalObject(const TPropInfo& prop, const void* nested, int depth) {
        const size_t start = Result.size();
        Element(prop.Name, depth, nested, *prop.Class);
        // Whether anything is written inside shows only afterwards. An element with children ends
        // in "</name>", so a final "/>" can only be the short form; cutting back to start also
        // removes the line break and indentation.
        if (Result.compare(Result.size() - 2, 2, "/>") == 0)
            Result.resize(start);
    }

    void WriteCollection(const TPropInfo& prop, const void* list, int depth) {
        const int count = prop.Items->Count(list);
        if (count == 0)
            return;
        StartTag(prop.Name, depth);
        const size_t open = Result.size();
        Result += '>';
        // An item whose properties were all left out still gives "<o />", so the number of
        // elements stays the number of items.
        for (int i = 0; i < count; ++i)
            Element("o", depth + 1, prop.Items->Item(list, i), *prop.Items->ItemClass);
        EndTag(prop.Name, depth, open);
    }

    // Empty lines are skipped but keep their number: "a", "", "b" gives Count="3" with l0 and l2.
    // Only Count tells of trailing empty lines.
    void WriteStringList(std::string_view name, const TStringList& lines, int depth) {
        StartTag(name, depth);
        Result += " Count=\"" + std::to_string(lines.size()) + "\"";
        const size_t open = Result.size();
        Result += '>';
        for (size_t i = 0; i < lines.size(); ++i)
            if (!lines[i].empty())
                TextElement("l" + std::to_string(i), depth + 1, lines[i]);
        EndTag(name, depth, open);
    }

    static std::string OrdinalText(const TPropInfo& prop, int64_t value) {
        switch (prop.Kind) {
        case TPropKind::Boolean:
            return value ? "1" : "0";
        case TPropKind::Enumeration:
            // The value must be a valid index into Names.
            return std::string(prop.Enum->Names[static_cast<size_t>(value)]);
        case TPropKind::Set: {
            std::string text = "[";
            // Bit i stands for Names[i]: with names A, B, C the value 5 gives "[A,C]" and 0 gives
            // "[]".
            for (size_t i = 0; i < prop.Enum->Names.size(); ++i) {
                if (!((value >> i) & 1))
                    continue;
                if (text.size() > 1)
                    text += ',';
                text += prop.Enum->Names[i];
            }
            return text + "]";
        }
        default:
            return std::to_string(value);
        }
    }
};

} // namespace

// A value less than one day from zero gives only the time, so 0.25 becomes "06:00:00.000"; a whole
// number of days gives only the date. Zero passes both tests, and the date test coming first makes
// it a time.
std::string DateTimeToFileText(TDateTime value) {
    const TDateTimeParts p = DecodeDateTime(value);
    const int64_t ms = ToMSecs(value);
    const bool hasDate = ms >= MSecsPerDay || ms <= -MSecsPerDay;
    const bool hasTime = ms % MSecsPerDay != 0;
    char date[16];
    char time[16];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", p.Date.Year, p.Date.Month, p.Date.Day);
    std::snprintf(time, sizeof time, "%02d:%02d:%02d.%03d", p.Time.Hour, p.Time.Minute, p.Time.Second,
                  p.Time.MSec);
    if (!hasDate)
        return time;
    if (!hasTime)
        return date;
    return std::string(date) + "T" + time;
}

std::string WriteJobDocument(const TJobStorage& storage) {
    TJobWriter writer;
    // Set before Element runs, so that its first Break finds text and starts a new line.
    writer.Result = "<data PropFormat=\"node\">";
    writer.Result.reserve(4096 + static_cast<size_t>(storage.JobList().Count()) * 2048);
    writer.Element(JobStorageClass().Name, 1, &storage, JobStorageClass());
    writer.Result += "\r\n</data>";
    // Result is a member, not a local variable, so without the move it would be copied.
    return std::move(writer.Result);
}

} // namespace vmc
