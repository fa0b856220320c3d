/*
 * Reads named version strings into public fields and cuts the file version into its parts. Both
 * constructors run ReadStrings first, because SplitFileVersion works on the FileVersion it has
 * just filled. The parts stay texts, so leading zeros survive and conversion is left to the
 * reader.
 */
#include "vl_versioninfo.h"

#include <array>
#include <utility>

namespace vmc {

namespace {

// Takes the text before the first separator out of rest; without a separator the part is empty and
// rest stays whole.
QString TakePart(QString& rest, QChar separator) {
    const qsizetype at = rest.indexOf(separator);
    if (at < 0)
        return {};
    const QString part = rest.left(at);
    rest = rest.mid(at + 1);
    return part;
}

} // namespace

const TvmVersionResource& ProgramVersionResource() {
    static const TvmVersionResource resource{
        0x0407,
        1252,
        {
            {"CompanyName", "velmor"},
            {"FileDescription", "velmorCron Task Scheduler"},
            {"FileVersion", VMC_VERSION},
            {"InternalName", "velmorCron"},
            {"LegalCopyright", QString::fromUtf8("Copyright © velmor")},
            {"OriginalFilename", "velmorCron"},
            {"ProductName", "velmorCron"},
            {"ProductVersion", VMC_VERSION},
        },
    };
    return resource;
}

TvmVersionInfo::TvmVersionInfo() : TvmVersionInfo(&ProgramVersionResource()) {}

TvmVersionInfo::TvmVersionInfo(const TvmVersionResource* resource) {
    // A null resource becomes an empty one, so every lookup misses and all fields end as
    // InfoNotAvailable.
    ReadStrings(resource ? *resource : TvmVersionResource{});
    SplitFileVersion();
}

void TvmVersionInfo::ReadStrings(const TvmVersionResource& resource) {
    // Pairs each string name with the member it fills; a new field needs an entry here or it stays
    // empty. Names must match the resource's keys exactly, including case.
    const std::array<std::pair<const char*, QString*>, 10> fields{{
        {"CompanyName", &CompanyName},
        {"FileDescription", &FileDescription},
        {"FileVersion", &FileVersion},
        {"InternalName", &Internalname},
        {"LegalCopyright", &LegalCopyright},
        {"LegalTradeMarks", &LegalTradeMarks},
        {"OriginalFilename", &OriginalFilename},
        {"ProductName", &ProductName},
        {"ProductVersion", &ProductVersion},
        {"Comments", &Comments},
    }};
    for (const auto& [name, field] : fields) {
        const auto found = resource.Strings.find(name);
        *field = found == resource.Strings.end() ? InfoNotAvailable : found->second;
    }
}

void TvmVersionInfo::SplitFileVersion() {
    // Without any separator there is nothing to split, which also covers InfoNotAvailable itself.
    if (FileVersion.isEmpty() || (!FileVersion.contains('.') && !FileVersion.contains(','))) {
        MajorVersion = MinorVersion = Release = Build = InfoNotAvailable;
        return;
    }
    // A point takes precedence when both characters occur.
    const QChar separator = FileVersion.contains('.') ? '.' : ',';
    QString rest = FileVersion;
    MajorVersion = TakePart(rest, separator);
    MinorVersion = TakePart(rest, separator);
    Release = TakePart(rest, separator);
    Build = rest;
}

} // namespace vmc
