// The program's version data, compiled in by the build, and the class that reads it.
#pragma once

#include <QString>

#include <cstdint>
#include <map>

namespace vmc {

inline const QString InfoNotAvailable = QStringLiteral("<info not available>");

// Version data of one program file: its language and code page and its named strings
// ("FileVersion", "ProductName", ...).
struct TvmVersionResource {
    uint16_t Language = 0;
    uint16_t CodePage = 0;
    std::map<QString, QString> Strings;
};

// The version data of this program.
const TvmVersionResource& ProgramVersionResource();

class TvmVersionInfo {
public:
    // Reads this program's version data.
    TvmVersionInfo();
    // Reads the given version data; nullptr stands for a file without any.
    explicit TvmVersionInfo(const TvmVersionResource* resource);

    // Each is InfoNotAvailable when the version data lacks it.
    QString CompanyName;
    QString FileDescription;
    QString FileVersion;
    QString Internalname;
    QString LegalCopyright;
    QString LegalTradeMarks;
    QString OriginalFilename;
    QString ProductName;
    QString ProductVersion;
    QString Comments;
    // The parts of FileVersion, written with points or with commas.
    QString MajorVersion;
    QString MinorVersion;
    QString Release;
    QString Build;

private:
    void ReadStrings(const TvmVersionResource& resource);
    void SplitFileVersion();
};

} // namespace vmc
