// The ini file of the program and of each user: every value is read from and written to the file at once,
// with no cache, and string values keep enclosing double quotes across a write and a read.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

class QWidget;

namespace vmc {

class EIniFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum TvmIniOption : unsigned {
    ioProgramName = 1,  // the given name is the program file's; the file is its path with ".ini" as extension
    ioUserSpecific = 2, // the file lives in the user's configuration folder, sub-folder "velmor"
};

class TvmIniFile {
public:
    TvmIniFile(const QString& fileName, unsigned options);
    // The program's own ini file, named after the program file the caller gives, or the user's one.
    TvmIniFile(bool userSpecific, const QString& programFile);
    // Reads the switch at section/key of the program's own ini file and opens the per-user file when it is
    // set, the program's own file otherwise.
    TvmIniFile(const QString& section, const QString& key, bool defaultValue, const QString& programFile);

    const QString& FileName() const { return FFileName; }

    QString ReadString(const QString& section, const QString& ident, const QString& defaultValue) const;
    void WriteString(const QString& section, const QString& ident, const QString& value);
    int ReadInteger(const QString& section, const QString& ident, int defaultValue) const;
    void WriteInteger(const QString& section, const QString& ident, int value);
    bool ReadBool(const QString& section, const QString& ident, bool defaultValue) const;
    void WriteBool(const QString& section, const QString& ident, bool value);
    bool ValueExists(const QString& section, const QString& ident) const;

    void ReadWindowPlacement(QWidget& window, const QString& section) const;
    void WriteWindowPlacement(const QWidget& window, const QString& section);

private:
    // The value as the file holds it, without surrounding blanks; nothing when the key is missing.
    std::optional<QString> ReadRaw(const QString& section, const QString& ident) const;
    void WriteRaw(const QString& section, const QString& ident, const QString& value);
    QStringList ReadLines() const;

    QString FFileName;
};

// The user's configuration folder: $XDG_CONFIG_HOME, by default ~/.config.
QString UserConfigHome();
// The per-user configuration folder of the program: $XDG_CONFIG_HOME/velmor, by default ~/.config/velmor.
QString UserConfigFolder();

} // namespace vmc
