/*
 * Turns the two autostart settings into a desktop entry file and back. WriteAutostart builds the
 * text through EntryText and replaces the file, or removes it; ReadAutostart parses whatever file
 * is there, which another program may have edited. An Exec value has two layers of escaping, the
 * quoting of its words and, around that, the escapes of a string value. Writing applies ExecWord
 * and then Escaped, and reading undoes them in the reverse order, so a change to one side needs
 * its match on the other.
 */
#include "vmc_autostart.h"

#include "vl_inifile.h"
#include "vmc_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QStringList>

#include <algorithm>

namespace vmc {
namespace {

// The characters of an Exec= word that need its double quotes, and those escaped inside them.
const QString Reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
// Each of these is also in Reserved, so a word that needs a backslash is sure to be quoted.
const QString EscapedInQuotes = QStringLiteral("\"`$\\");

// The keys of the group [Desktop Entry]; other groups, comments and localised keys aside.
QHash<QString, QString> EntryKeys(const QString& text) {
    QHash<QString, QString> keys;
    bool inEntry = false;
    for (const QString& raw : text.split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            // Any other group header switches the collecting off again, so the Exec key of an
            // action group is not taken for the entry's own.
            inEntry = line == QStringLiteral("[Desktop Entry]");
            continue;
        }
        // The first "=" splits the line, so a value may hold more of them. A line without a key
        // before the sign is skipped, and of a repeated key the first one counts.
        const qsizetype sign = line.indexOf(u'=');
        if (inEntry && sign > 0 && !keys.contains(line.left(sign).trimmed()))
            keys.insert(line.left(sign).trimmed(), line.mid(sign + 1).trimmed());
    }
    return keys;
}

// A string value's escapes (\s, \n, \t, \r, \\) undone.
QString Unescaped(const QString& value) {
    QString text;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c != u'\\' || i + 1 == value.size()) {
            text += c;
            continue;
        }
        const QChar next = value[++i];
        // The two literals run in parallel: "n" is at index 1 of the first, and index 1 of the
        // second is the newline. An unknown escape keeps its backslash, so that \" reaches
        // ExecArguments whole; a backslash at the very end is kept as well.
        const qsizetype known = QStringLiteral("sntr\\").indexOf(next);
        if (known < 0)
            text += c;
        text += known < 0 ? next : QStringLiteral(" \n\t\r\\")[known];
    }
    return text;
}

// The words of an Exec= value as a desktop starts them: split at blanks outside double quotes, where a
// backslash escapes the next character; field codes (%f, %U ...) are dropped and "%%" is "%".
QStringList ExecArguments(const QString& value) {
    const QString text = Unescaped(value);
    QStringList words;
    QString word;
    bool inWord = false;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // Tested before the quotes, so field codes are handled inside quoted text too. A single
        // "%" at the end of the text is an ordinary character.
        if (c == u'%' && i + 1 < text.size()) {
            if (text[++i] == u'%')
                word += u'%';
        } else if (quoted && c == u'\\' && i + 1 < text.size() && EscapedInQuotes.contains(text[i + 1])) {
            // Inside quotes a backslash escapes only the characters of EscapedInQuotes; before any
            // other, and outside quotes, it stands for itself.
            word += text[++i];
        } else if (c == u'"') {
            quoted = !quoted;
        } else if (!quoted && (c == u' ' || c == u'\t')) {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
            continue;
        } else {
            word += c;
        }
        // Reached by everything but a separating blank, an opening quote included, so "" counts as
        // an empty word while a run of blanks makes none.
        inWord = true;
    }
    if (inWord)
        words << word;
    return words;
}

QString ExecWord(const QString& word) {
    // An empty word needs the quotes as well, or it would vanish between the blanks.
    const bool plain = !word.isEmpty() &&
                       std::none_of(word.begin(), word.end(), [](QChar c) { return Reserved.contains(c); });
    QString quoted = plain ? word : QStringLiteral("\"");
    if (!plain) {
        for (const QChar c : word) {
            if (EscapedInQuotes.contains(c))
                quoted += u'\\';
            quoted += c;
        }
        quoted += u'"';
    }
    // The percent sign is doubled in plain and quoted words alike, as it would otherwise start a
    // field code. For example /opt/a b$/50% has a blank and becomes "/opt/a b\$/50%%".
    return quoted.replace(u'%', QStringLiteral("%%"));
}

// A value as the file must hold it: a backslash and the line-breaking characters escaped.
QString Escaped(QString value) {
    // The backslash goes first; later it would also double the backslashes that the other
    // replacements put in. The \$ of a quoted word thus stands as \\$ in the file.
    return value.replace(u'\\', QStringLiteral("\\\\"))
        .replace(u'\n', QStringLiteral("\\n"))
        .replace(u'\r', QStringLiteral("\\r"))
        .replace(u'\t', QStringLiteral("\\t"));
}

QByteArray EntryText(const TAutostart& wanted) {
    const QString program = QString::fromStdString(ProgramFile());
    // TryExec takes the bare path, while Exec is a command line and needs the path as a quoted
    // word. The switch is added after the quoting, so that it stays a word of its own.
    QString exec = ExecWord(program);
    if (wanted.SchedulerOn)
        exec += QStringLiteral(" /A");
    // TryExec: a copy removed later leaves an entry that the desktop then skips without an error.
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=velmorCron\n"
                                        "Comment=Aufgabenplaner, beim Anmelden gestartet\n"
                                        "Icon=velmorcron\n"
                                        "TryExec=") +
                         Escaped(program) + QStringLiteral("\nExec=") + Escaped(exec) +
                         QStringLiteral("\nTerminal=false\n");
    return text.toUtf8();
}

QString RemoveEntry(const QString& path) {
    QFile file(path);
    // An entry that is not there counts as removed, so switching off twice is no error.
    if (!file.exists() || file.remove())
        return {};
    return QStringLiteral("Der Eintrag „%1“ für den Start beim Anmelden lässt sich nicht entfernen: %2")
        .arg(path, file.errorString());
}

} // namespace

QString AutostartFilePath() {
    return UserConfigHome() + QStringLiteral("/autostart/" VMC_APP_ID ".desktop");
}

TAutostart ReadAutostart() {
    QFile file(AutostartFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QHash<QString, QString> keys = EntryKeys(QString::fromUtf8(file.readAll()));
    TAutostart shown;
    // A missing Hidden or X-GNOME-Autostart-enabled key does not switch the entry off, as only the
    // exact values "true" and "false" do.
    shown.StartAtLogin = keys.contains(QStringLiteral("Exec")) &&
                         keys.value(QStringLiteral("Hidden")) != QStringLiteral("true") &&
                         keys.value(QStringLiteral("X-GNOME-Autostart-enabled")) != QStringLiteral("false");
    const QStringList words = ExecArguments(keys.value(QStringLiteral("Exec")));
    // The search begins after the program's own word, and the minimum keeps the start within an
    // empty list. With the words /opt/x and /a the result is true, as case does not matter. An
    // entry that is off never reports the scheduler as on.
    shown.SchedulerOn = shown.StartAtLogin &&
                        std::any_of(words.begin() + std::min<qsizetype>(1, words.size()), words.end(),
                                    [](const QString& word) {
                                        return word.compare(QStringLiteral("/A"), Qt::CaseInsensitive) == 0;
                                    });
    return shown;
}

QString WriteAutostart(const TAutostart& wanted) {
    const QString path = AutostartFilePath();
    // SchedulerOn has no place to be kept without an entry, so it is lost here.
    if (!wanted.StartAtLogin)
        return RemoveEntry(path);
    const QString folder = QFileInfo(path).path();
    if (!QDir().mkpath(folder))
        return QStringLiteral("Der Ordner „%1“ für den Start beim Anmelden lässt sich nicht anlegen.")
            .arg(folder);
    // QSaveFile writes to a temporary file and puts it in place at commit, so a failed write
    // leaves the former entry as it was.
    QSaveFile file(path);
    const QByteArray text = EntryText(wanted);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        return QStringLiteral("Der Eintrag „%1“ für den Start beim Anmelden lässt sich nicht schreiben: %2")
            .arg(path, file.errorString());
    return {};
}

} // namespace vmc
