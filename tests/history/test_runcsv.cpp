// The run history as a CSV file: the header, the fields a spreadsheet must read back as they were, and the
// file on disk.
#include "test_files.h"
#include "test_timezone.h"
#include "vmc_runcsv.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vmc;

namespace {

// Expected rows are appended straight to this text, so it carries the CRLF that ends each record;
// a row must fill the same fourteen columns.
const std::string HeaderLine =
    "Aufgabe,Programm,Ausgelöst durch,Start,Ende,Dauer (ms),Ergebnis,Exitcode,"
    "Zeitüberschreitung,Abgebrochen,Ausgabezeilen,Statusmail,Erste Ausgabe,Versuch\r\n";

TRunRecord WinterRun() {
    TRunRecord run;
    run.FTitle = "Sicherung";
    run.FProgram = "/usr/bin/rsync";
    run.FTrigger = rtCatchUp;
    run.FStartUtc = QDateTime(QDate(2026, 1, 15), QTime(5, 0, 0), Qt::UTC);
    // 61500 ms makes the end 05:01:01.5 UTC: the end column drops the half second, while the
    // duration column keeps it.
    run.FEndUtc = run.FStartUtc.addMSecs(61500);
    run.FExitCode = 3;
    run.FOutputLines = 2;
    run.FMail = "gesendet";
    return run;
}

TEST(RunsCsv, HeaderOnlyForNoRuns) {
    EXPECT_EQ(RunsCsv({}).toStdString(), HeaderLine);
}

TEST(RunsCsv, LocalTimesDurationAndOutcome) {
    // Fixes the local zone, since the columns show local time: 05:00 UTC in January is 06:00 in
    // Berlin.
    const test::TTimeZone berlin("Europe/Berlin");
    EXPECT_EQ(RunsCsv({WinterRun()}).toStdString(),
              HeaderLine + "Sicherung,/usr/bin/rsync,Nachholen,15.01.2026 06:00:00,15.01.2026 06:01:01,61500,"
                           "Fehler (3),3,nein,nein,2,gesendet,,0\r\n");
}

TEST(RunsCsv, FieldsWithSeparatorsQuotesAndLineBreaksAreQuoted) {
    const test::TTimeZone berlin("Europe/Berlin");
    TRunRecord run = WinterRun();
    run.FTitle = "Größe, \"täglich\"";
    run.FProgram = "/opt/a\"b";
    // The kill decides the result text, but the exit code column still shows 3.
    run.FKilled = true;
    // Spaces and a colon alone call for no quotes.
    run.FMail = "nicht gesendet: Verbindung abgelehnt";
    run.FFirstOutput = "Zeile 1\r\nZeile 2\nÄrger";
    EXPECT_EQ(RunsCsv({run}).toStdString(),
              HeaderLine + "\"Größe, \"\"täglich\"\"\",\"/opt/a\"\"b\",Nachholen,15.01.2026 06:00:00,"
                           "15.01.2026 06:01:01,61500,Zeitüberschreitung,3,ja,nein,2,"
                           "nicht gesendet: Verbindung abgelehnt,\"Zeile 1\r\nZeile 2\nÄrger\",0\r\n");
}

TEST(RunsCsv, WrittenFileHoldsTheText) {
    QTemporaryDir dir;
    const QString path = dir.filePath("verlauf.csv");
    EXPECT_EQ(WriteRunsCsv(path, {WinterRun()}), QString());
    // Both sides are formatted in the same zone, so none needs to be set here.
    EXPECT_EQ(test::ReadFile(path.toStdString()), RunsCsv({WinterRun()}).toStdString());
}

TEST(RunsCsv, UnwritableFolderGivesTheReason) {
    QTemporaryDir dir;
    // The subfolder is never created, so the write fails; an empty return means success.
    EXPECT_FALSE(WriteRunsCsv(dir.filePath("fehlt/verlauf.csv"), {WinterRun()}).isEmpty());
}

} // namespace
