/*
 * Reads and writes single values of an INI text file without holding its content in memory. A read
 * loads the lines anew; a write loads them, changes or adds one key line and replaces the whole
 * file, so comments and unknown lines survive. The typed methods go through ReadString and
 * WriteString, which deal with quotes, and these through ReadRaw and WriteRaw, which find the
 * line. The file name is settled once, in the constructor.
 */
#include "vl_inifile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QWidget>

#include <filesystem>

namespace vmc {
namespace {

QString ProgramIniName(const QString& programFile) {
    std::filesystem::path name(programFile.toStdString());
    // Keeps the folder and swaps or adds the extension: both "/opt/app/tool" and
    // "/opt/app/tool.exe" give "/opt/app/tool.ini".
    return QString::fromStdString(name.replace_extension(".ini").string());
}

// For a user-specific file only the last part of the name is kept and placed in the user's folder.
// If the configuration home cannot be made, the name is used as if the option were not set.
QString ComputeFileName(const QString& fileName, unsigned options) {
    QString name = options & ioProgramName ? ProgramIniName(fileName) : fileName;
    // A new account may not have its configuration folder yet; it is made like any program would.
    if (!(options & ioUserSpecific) || !QDir().mkpath(UserConfigHome()))
        return name;
    const QString folder = UserConfigFolder();
    QDir().mkpath(folder); // a folder that cannot be made shows as the error of the first write
    return folder + "/" + QFileInfo(name).fileName();
}

bool IsSectionLine(const QString& line) {
    const QString t = line.trimmed();
    return t.startsWith('[') && t.endsWith(']');
}

bool IsSection(const QString& line, const QString& section) {
    const QString t = line.trimmed();
    // Takes off the brackets and the blanks inside them, so "[ Main ]" matches "main".
    return IsSectionLine(t) && t.mid(1, t.size() - 2).trimmed().compare(section, Qt::CaseInsensitive) == 0;
}

// The key of a key line, or nothing for comments and lines without "=".
std::optional<QString> KeyOf(const QString& line) {
    // The first "=" ends the key, so a value may contain further ones.
    const qsizetype eq = line.indexOf('=');
    if (eq < 0 || line.trimmed().startsWith(';'))
        return std::nullopt;
    return line.left(eq).trimmed();
}

// Index of the section line, or -1.
qsizetype FindSection(const QStringList& lines, const QString& section) {
    // Of two sections with the same name the first one counts.
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (IsSection(lines[i], section))
            return i;
    return -1;
}

// Index of the key line inside the section that starts at 'start', or -1; 'end' gets the section's end.
qsizetype FindKey(const QStringList& lines, qsizetype start, const QString& ident, qsizetype& end) {
    // When the key is missing, 'end' is where a new one belongs. For the lines "[A]", "x=1", "",
    // "[B]" the loop stops at 3 and the blank line moves it back to 2, so the new key lands right
    // after "x=1".
    end = start + 1;
    for (; end < lines.size() && !IsSectionLine(lines[end]); ++end) {
        const auto key = KeyOf(lines[end]);
        if (key && key->compare(ident, Qt::CaseInsensitive) == 0)
            return end;
    }
    // Blank lines at the section's end stay after new keys.
    while (end > start + 1 && lines[end - 1].trimmed().isEmpty())
        --end;
    return -1;
}

// Both ends must carry the same quote character; the length check keeps a lone quote from counting
// as its own partner.
QString StripQuotePair(const QString& value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.mid(1, value.size() - 2);
    return value;
}

std::optional<int> ParseInteger(const QString& text) {
    bool ok = false;
    // The whole text must be a decimal number within the range of int; "12a" and an empty text
    // give nothing.
    const int value = text.trimmed().toInt(&ok, 10);
    return ok ? std::optional<int>(value) : std::nullopt;
}

} // namespace

QString UserConfigHome() {
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    // An unset variable reads as empty, which is no absolute path, so it leads to the default just
    // as a relative path does.
    return QDir::isAbsolutePath(xdg) ? xdg : QDir::homePath() + "/.config";
}

QString UserConfigFolder() {
    return UserConfigHome() + "/velmor";
}

TvmIniFile::TvmIniFile(const QString& fileName, unsigned options)
    : FFileName(ComputeFileName(fileName, options)) {}

TvmIniFile::TvmIniFile(bool userSpecific, const QString& programFile)
    : TvmIniFile(programFile, ioProgramName | (userSpecific ? ioUserSpecific : 0U)) {}

// A temporary object first reads the switch from the INI file beside the program; its value then
// decides whether this object uses that file or the user's own. The switch itself is therefore not
// looked up in the user's file.
TvmIniFile::TvmIniFile(const QString& section, const QString& key, bool defaultValue,
                       const QString& programFile)
    : TvmIniFile(TvmIniFile(programFile, ioProgramName).ReadBool(section, key, defaultValue), programFile) {}

QStringList TvmIniFile::ReadLines() const {
    QFile file(FFileName);
    // A file that does not exist yet has no lines: reads give their defaults, and the first write
    // creates it.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(file.readAll());
    text.replace("\r\n", "\n");
    QStringList lines = text.split('\n');
    // The final line break leaves an empty last element. WriteRaw adds that break again, so
    // without this step the file would grow by a blank line with each write.
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

std::optional<QString> TvmIniFile::ReadRaw(const QString& section, const QString& ident) const {
    const QStringList lines = ReadLines();
    const qsizetype start = FindSection(lines, section);
    qsizetype end = 0;
    const qsizetype at = start < 0 ? -1 : FindKey(lines, start, ident, end);
    if (at < 0)
        return std::nullopt;
    return lines[at].mid(lines[at].indexOf('=') + 1).trimmed();
}

void TvmIniFile::WriteRaw(const QString& section, const QString& ident, const QString& value) {
    QStringList lines = ReadLines();
    // An existing line is replaced as a whole and takes over the caller's spelling of the key.
    const QString keyLine = ident + "=" + value;
    const qsizetype start = FindSection(lines, section);
    qsizetype end = 0;
    if (start < 0) {
        lines << "[" + section + "]" << keyLine;
    } else if (const qsizetype at = FindKey(lines, start, ident, end); at >= 0) {
        lines[at] = keyLine;
    } else {
        lines.insert(end, keyLine);
    }
    // QSaveFile writes to a temporary file and puts it in place only on commit, so a failure in
    // any of the three steps leaves the old file as it was.
    QSaveFile file(FFileName);
    const QByteArray bytes = (lines.join("\n") + "\n").toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw EIniFileError(QString("nach %1 kann nicht geschrieben werden").arg(FFileName).toStdString());
}

// The reader drops one pair of enclosing quotes like any profile reader; a value that the writer wrapped
// in an extra pair of double quotes loses that pair too.
QString TvmIniFile::ReadString(const QString& section, const QString& ident,
                               const QString& defaultValue) const {
    const auto raw = ReadRaw(section, ident);
    if (!raw)
        return defaultValue;
    QString value = StripQuotePair(*raw);
    if (value.size() > 4 && value.startsWith("\"\"") && value.endsWith("\"\""))
        value = value.mid(1, value.size() - 2);
    return value;
}

void TvmIniFile::WriteString(const QString& section, const QString& ident, const QString& value) {
    // The reader takes off one pair of quotes, so a text that has its own gets a second: "a" is
    // stored as ""a"" and comes back as "a".
    const bool quoted = value.size() > 2 && value.startsWith('"') && value.endsWith('"');
    WriteRaw(section, ident, quoted ? "\"" + value + "\"" : value);
}

int TvmIniFile::ReadInteger(const QString& section, const QString& ident, int defaultValue) const {
    // A missing key is read as an empty text, which is no number, so it gives the default just
    // like an unreadable value.
    return ParseInteger(ReadString(section, ident, QString())).value_or(defaultValue);
}

void TvmIniFile::WriteInteger(const QString& section, const QString& ident, int value) {
    WriteString(section, ident, QString::number(value));
}

bool TvmIniFile::ReadBool(const QString& section, const QString& ident, bool defaultValue) const {
    // Any number but 0 counts as true; a word such as "yes" is no number and gives the default.
    return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

void TvmIniFile::WriteBool(const QString& section, const QString& ident, bool value) {
    WriteString(section, ident, value ? "1" : "0");
}

bool TvmIniFile::ValueExists(const QString& section, const QString& ident) const {
    // A key with nothing after its "=" exists too.
    return ReadRaw(section, ident).has_value();
}

void TvmIniFile::ReadWindowPlacement(QWidget& window, const QString& section) const {
    // The four values are applied one by one with the window's current value as default, so a
    // missing key leaves that side unchanged.
    window.move(ReadInteger(section, "Left", window.x()), window.y());
    window.move(window.x(), ReadInteger(section, "Top", window.y()));
    window.resize(ReadInteger(section, "Width", window.width()), window.height());
    window.resize(window.width(), ReadInteger(section, "Height", window.height()));
    if (ReadBool(section, "Maximized", false))
        window.setWindowState(window.windowState() | Qt::WindowMaximized);
}

void TvmIniFile::WriteWindowPlacement(const QWidget& window, const QString& section) {
    // Each of these calls rewrites the file; if one throws, the values before it are already
    // stored.
    WriteInteger(section, "Left", window.x());
    WriteInteger(section, "Top", window.y());
    WriteInteger(section, "Width", window.width());
    WriteInteger(section, "Height", window.height());
    WriteBool(section, "Maximized", window.isMaximized());
}

} // namespace vmc
