/*
 * Renders runs as CSV text in memory and writes it to a file in one piece. Each run becomes a list
 * of strings in the order of the header, and header and runs pass through the same quoting and
 * joining. WriteRunsCsv uses the same text as RunsCsv, so both give identical bytes.
 */
#include "vmc_runcsv.h"

#include <QSaveFile>
#include <QStringList>

#include <algorithm>

namespace vmc {
namespace {

const QString TimeFormat = QStringLiteral("dd.MM.yyyy hh:mm:ss");

const QStringList Header = {
    "Aufgabe",       "Programm", "Ausgelöst durch",    "Start",       "Ende",          "Dauer (ms)",
    "Ergebnis",      "Exitcode", "Zeitüberschreitung", "Abgebrochen", "Ausgabezeilen", "Statusmail",
    "Erste Ausgabe", "Versuch"};

QString YesNo(bool value) {
    return value ? QStringLiteral("ja") : QStringLiteral("nein");
}

QString LocalTime(const QDateTime& utc) {
    return utc.toLocalTime().toString(TimeFormat);
}

// Quoting only where needed keeps the file readable for people and simple programs alike.
QString Field(const QString& text) {
    static const QString special = QStringLiteral(",\"\r\n");
    if (std::none_of(text.begin(), text.end(), [](QChar c) { return special.contains(c); }))
        return text;
    // Inner quotes are doubled before the outer ones are added: a "b" becomes "a ""b""".
    return '"' + QString(text).replace('"', QStringLiteral("\"\"")) + '"';
}

QString Line(const QStringList& fields) {
    QStringList quoted;
    quoted.reserve(fields.size());
    for (const QString& field : fields)
        quoted << Field(field);
    return quoted.join(',') + QStringLiteral("\r\n");
}

// The order must match Header entry by entry; nothing checks it, and a value out of place would
// land under the wrong heading.
QStringList Fields(const TRunRecord& run) {
    return {run.FTitle,
            run.FProgram,
            TriggerText(run.FTrigger),
            LocalTime(run.FStartUtc),
            LocalTime(run.FEndUtc),
            QString::number(run.DurationMs()),
            ResultText(run),
            QString::number(run.FExitCode),
            YesNo(run.FKilled),
            YesNo(run.FAborted),
            QString::number(run.FOutputLines),
            run.FMail,
            run.FFirstOutput,
            QString::number(run.FAttempt)};
}

} // namespace

QByteArray RunsCsv(const QVector<TRunRecord>& runs) {
    QString text = Line(Header);
    for (const TRunRecord& run : runs)
        text += Line(Fields(run));
    return text.toUtf8();
}

QString WriteRunsCsv(const QString& fileName, const QVector<TRunRecord>& runs) {
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    const QByteArray text = RunsCsv(runs);
    // QSaveFile writes to a temporary file and commit puts it in place of the target. On a short
    // write commit is never reached, so an existing file keeps its content.
    if (file.write(text) != text.size() || !file.commit())
        return file.errorString();
    return {};
}

} // namespace vmc
