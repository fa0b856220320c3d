// The run history with a real SQLite file in a temporary data folder and real processes: what each outcome
// leaves in the file, the last results after a restart, retention, and a file that is locked, damaged,
// deleted or emptied.
#include "case_name.h"
#include "shell_job.h"
#include "test_files.h"
#include "vmc_clock.h"
#include "vmc_historydb.h"
#include "vmc_jobthread.h"
#include "vmc_paths.h"
#include "vmc_runentry.h"
#include "vmc_runhistory.h"
#include "vmc_scheduler.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <memory>

using namespace vmc;

namespace {

constexpr int WaitMs = 20000;

std::string UseProgramFileIn(const QTemporaryDir& dir) {
    SetProgramFileForTests(dir.filePath("velmorCron").toStdString());
    return JobFilePath();
}

class RunHistoryTest : public ::testing::Test {
public:
    ~RunHistoryTest() override {
        for (const std::string& pidFile : FPidFiles) {
            pid_t pid = 0;
            if (std::ifstream(pidFile) >> pid)
                ::kill(pid, SIGKILL);
        }
        FScheduler.reset();
        SetProgramFileForTests("");
    }

    TScheduledJob& NewJob(const std::string& title, const std::string& script) {
        return test::AddShellJob(FStorage, title, script);
    }
    // A job whose program runs for half a minute unless it is ended; it is ended with the test.
    TScheduledJob& LongJob(const std::string& title) {
        const std::string pidFile = FDir.filePath(QString::fromStdString(title) + ".pid").toStdString();
        FPidFiles.push_back(pidFile);
        return NewJob(title, "echo $$ > \"" + pidFile + "\"; exec sleep 30");
    }

protected:
    // The runs recorded from now on, in the order they were stored.
    void CollectRecorded(TRunHistory& history) {
        QObject::connect(&history, &TRunHistory::Recorded, &history,
                         [this](const TRunRecord& run) { FRecorded.push_back(run); });
    }
    bool WaitRecorded(size_t count) {
        return QTest::qWaitFor([&] { return FRecorded.size() >= count; }, WaitMs);
    }

    // Runs the job by hand and waits for its row; during is done while it runs.
    TRunRecord RunToEnd(TScheduledJob& job, const std::function<void()>& during = {}) {
        const size_t before = FRecorded.size();
        FScheduler->Engine().Run(job, rtRunNow);
        if (during)
            during();
        EXPECT_TRUE(WaitRecorded(before + 1)) << job.Title;
        return FRecorded.size() > before ? FRecorded.back() : TRunRecord();
    }

    static QVector<TRunRecord> RunsOf(TRunHistory& history, const QDateTime& from, const QDateTime& to) {
        QVector<TRunRecord> runs;
        bool loaded = false;
        const auto connection =
            QObject::connect(&history, &TRunHistory::RunsLoaded, &history,
                             [&](const QDateTime&, const QDateTime&, const QVector<TRunRecord>& result) {
                                 runs = result;
                                 loaded = true;
                             });
        history.RequestRuns(from, to);
        EXPECT_TRUE(QTest::qWaitFor([&] { return loaded; }, WaitMs));
        QObject::disconnect(connection);
        return runs;
    }

    int CountLogged(TLogKind kind, const QString& part) const {
        int n = 0;
        const TEventLog& log = FScheduler->EventLog();
        for (int i = 0; i < log.Count(); ++i)
            n += log.Entry(i).Kind == kind && log.Entry(i).Text.contains(part);
        return n;
    }

    QDateTime NowUtc() const { return UtcOf(FClock.Now()); }

    QTemporaryDir FDir;
    std::string FJobFile{UseProgramFileIn(FDir)};
    std::string FDbFile{HistoryFilePath()};
    std::vector<std::string> FPidFiles;
    TManualClock FClock{EncodeDateTime(2026, 3, 5, 10, 0, 0)};
    TClockOverride FClockOverride{FClock};
    TJobStorage FStorage;
    std::unique_ptr<TScheduler> FScheduler{std::make_unique<TScheduler>(FStorage)};
    std::vector<TRunRecord> FRecorded;
};

struct TOutcomeCase : vmc::test::TNamedCase {
    std::function<TScheduledJob&(RunHistoryTest&)> Job;
    // Done while the run is under way: the time-out or the abort.
    std::function<void(TScheduledJob&, TScheduler&, TManualClock&)> During;
    int32_t ExitCode;
    const char* Result;
    bool Killed;
    bool Aborted;
    int64_t OutputLines;
    const char* FirstOutput;
    int64_t DurationMs;
};

class RunOutcomeTest : public RunHistoryTest, public ::testing::WithParamInterface<TOutcomeCase> {};

void TimeOut(TScheduledJob&, TScheduler& scheduler, TManualClock& clock) {
    clock.AdvanceMSecs(2 * 60'000);
    scheduler.tiWatchdogTimer();
}

void Abort(TScheduledJob& job, TScheduler&, TManualClock&) {
    job.FJobThread->Terminate();
}

TScheduledJob& Captured(TScheduledJob& job) {
    job.CaptureOutput = true;
    return job;
}

TScheduledJob& Limited(TScheduledJob& job) {
    job.MaxTimeOut = 1;
    job.KillProcess = true;
    return job;
}

const TOutcomeCase OutcomeCases[] = {
    {"ExitZero",
     [](RunHistoryTest& t) -> TScheduledJob& {
         return Captured(t.NewJob("gut", "echo eins; echo zwei; exit 0"));
     },
     {},
     0,
     "OK",
     false,
     false,
     2,
     "eins\nzwei",
     0},
    {"ExitThree",
     [](RunHistoryTest& t) -> TScheduledJob& { return Captured(t.NewJob("drei", "echo kaputt; exit 3")); },
     {},
     3,
     "Fehler (3)",
     false,
     false,
     1,
     "kaputt",
     0},
    {"TimedOutAndKilled", [](RunHistoryTest& t) -> TScheduledJob& { return Limited(t.LongJob("langsam")); },
     TimeOut, ecTimedOutEnded, "Zeitüberschreitung", true, false, 0, "", 120'000},
    {"LaunchFailed",
     [](RunHistoryTest& t) -> TScheduledJob& {
         TScheduledJob& job = t.NewJob("fehlt", "");
         job.Command = "/nicht/vorhanden/programm";
         return job;
     },
     {},
     ecLaunchFailed,
     "nicht gestartet",
     false,
     false,
     0,
     "",
     0},
    {"Aborted", [](RunHistoryTest& t) -> TScheduledJob& { return t.LongJob("abgebrochen"); }, Abort,
     ecStillActive, "abgebrochen", false, true, 0, "", 0},
};

} // namespace

// Each outcome of a real run reaches the file with everything the history keeps of it.
TEST_P(RunOutcomeTest, IsStoredWithItsFacts) {
    const TOutcomeCase& c = GetParam();
    FScheduler->History().Open(FDbFile);
    CollectRecorded(FScheduler->History());
    TScheduledJob& job = c.Job(*this);
    const TRunRecord run = RunToEnd(job, [&] {
        if (c.During)
            c.During(job, *FScheduler, FClock);
    });
    EXPECT_GT(run.FId, 0);

    const QVector<TRunRecord> stored =
        RunsOf(FScheduler->History(), NowUtc().addDays(-1), NowUtc().addDays(1));
    ASSERT_EQ(stored.size(), 1);
    const TRunRecord& row = stored.front();
    EXPECT_EQ(row.FId, run.FId);
    EXPECT_EQ(row.FTitle, QString::fromStdString(job.Title));
    EXPECT_EQ(row.FProgram, QString::fromStdString(job.Command));
    EXPECT_EQ(row.FTrigger, rtRunNow);
    EXPECT_EQ(row.FExitCode, c.ExitCode);
    EXPECT_EQ(ResultText(row), QString::fromUtf8(c.Result));
    EXPECT_EQ(row.FKilled, c.Killed);
    EXPECT_EQ(row.FAborted, c.Aborted);
    EXPECT_EQ(row.FOutputLines, c.OutputLines);
    EXPECT_EQ(row.FFirstOutput, QString::fromUtf8(c.FirstOutput));
    EXPECT_EQ(row.FMail, QStringLiteral("nicht verlangt"));
    EXPECT_EQ(row.FStartUtc, UtcOf(EncodeDateTime(2026, 3, 5, 10, 0, 0)));
    EXPECT_EQ(row.DurationMs(), c.DurationMs);
}

INSTANTIATE_TEST_SUITE_P(Outcomes, RunOutcomeTest, ::testing::ValuesIn(OutcomeCases), vmc::test::TCaseName());

// A tick names what started the run: a job due now, one that missed its slot while the program was not
// running, and a job of the program's start.
TEST_F(RunHistoryTest, TickNamesTheTrigger) {
    SetProgramStartTime(FClock.Now());
    FScheduler->History().Open(FDbFile);
    CollectRecorded(FScheduler->History());
    NewJob("pünktlich", "exit 0");
    TScheduledJob& missed = NewJob("verpasst", "exit 0");
    missed.RetrieveMissedRun = true;
    missed.SetLastRun(EncodeDateTime(2026, 3, 4, 17, 0, 0));
    TScheduledJob& startUp = NewJob("beim Start", "exit 0");
    startUp.Frequency = frStartUp;

    FScheduler->SetSchedulerActive(true);
    FScheduler->tiWatchdogTimer();
    ASSERT_TRUE(WaitRecorded(3));
    std::map<QString, TRunTrigger> triggers;
    for (const TRunRecord& run : FRecorded)
        triggers[run.FTitle] = run.FTrigger;
    EXPECT_EQ(triggers[QStringLiteral("pünktlich")], rtTick);
    EXPECT_EQ(triggers[QStringLiteral("verpasst")], rtCatchUp);
    EXPECT_EQ(triggers[QStringLiteral("beim Start")], rtStartUp);
}

// A new history on the same file knows each job's last result, also of a job whose last run failed.
TEST_F(RunHistoryTest, LastResultsSurviveARestart) {
    FScheduler->History().Open(FDbFile);
    CollectRecorded(FScheduler->History());
    TScheduledJob& a = NewJob("A", "exit 3");
    RunToEnd(a);
    a.Parameters = "-c 'exit 0'";
    FClock.AdvanceMSecs(1000);
    RunToEnd(a);
    TScheduledJob& b = NewJob("B", "exit 4");
    RunToEnd(b);
    FScheduler.reset();

    TEventLog log([] { return 1000; });
    TRunHistory history(FStorage, log);
    bool loaded = false;
    QObject::connect(&history, &TRunHistory::LastRunsLoaded, [&] { loaded = true; });
    history.Open(FDbFile);
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded; }, WaitMs));
    const QString idA = QString::fromStdString(a.Id());
    const QString idB = QString::fromStdString(b.Id());
    ASSERT_NE(history.LastRun(idA), nullptr);
    ASSERT_NE(history.LastRun(idB), nullptr);
    EXPECT_EQ(ResultText(*history.LastRun(idA)), "OK");
    EXPECT_EQ(ResultText(*history.LastRun(idB)), "Fehler (4)");
    EXPECT_EQ(history.LastRun("C"), nullptr);
}

// A history opened anew on the file, as at the next start, once it has read the last results.
std::unique_ptr<TRunHistory> ReopenedHistory(const TJobStorage& storage, TEventLog& log,
                                             const std::string& file) {
    auto history = std::make_unique<TRunHistory>(storage, log);
    bool loaded = false;
    QObject::connect(history.get(), &TRunHistory::LastRunsLoaded, [&] { loaded = true; });
    history->Open(file);
    EXPECT_TRUE(QTest::qWaitFor([&] { return loaded; }, WaitMs));
    return history;
}

QString IdOf(const TScheduledJob& job) {
    return QString::fromStdString(job.Id());
}

// Jobs are known by their ids: two jobs with one title keep apart, and a renamed job keeps its runs.
TEST_F(RunHistoryTest, JobsWithOneTitleKeepApartAndARenamedJobKeepsItsRuns) {
    FScheduler->History().Open(FDbFile);
    CollectRecorded(FScheduler->History());
    TScheduledJob& good = NewJob("Gleich", "exit 0");
    TScheduledJob& bad = NewJob("Gleich", "exit 3");
    RunToEnd(good);
    RunToEnd(bad);
    EXPECT_EQ(ResultText(*FScheduler->History().LastRun(IdOf(good))), "OK");
    EXPECT_EQ(ResultText(*FScheduler->History().LastRun(IdOf(bad))), "Fehler (3)");
    good.Title = "Umbenannt";
    FScheduler.reset();

    TEventLog log([] { return 1000; });
    const auto history = ReopenedHistory(FStorage, log, FDbFile);
    ASSERT_NE(history->LastRun(IdOf(good)), nullptr);
    EXPECT_EQ(ResultText(*history->LastRun(IdOf(good))), "OK");
    EXPECT_EQ(ResultText(*history->LastRun(IdOf(bad))), "Fehler (3)");
}

// The runs of a file made before jobs had ids go to the job of their title the first time the file meets
// jobs with ids; of two jobs with that title the first; runs of a title no job had stay without a job.
TEST_F(RunHistoryTest, OlderRunsAreLinkedToTheirJobsByTitleOnce) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(FDbFile.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, R"(
        CREATE TABLE runs (id INTEGER PRIMARY KEY, title TEXT NOT NULL, program TEXT NOT NULL,
            run_trigger INTEGER NOT NULL, start_utc INTEGER NOT NULL, end_utc INTEGER NOT NULL,
            start_local TEXT NOT NULL, end_local TEXT NOT NULL, duration_ms INTEGER NOT NULL,
            exit_code INTEGER NOT NULL, killed INTEGER NOT NULL, aborted INTEGER NOT NULL,
            output_lines INTEGER NOT NULL, first_output TEXT NOT NULL, mail TEXT NOT NULL,
            exit_accepted INTEGER, attempt INTEGER NOT NULL DEFAULT 0);
        CREATE TABLE last_runs (title TEXT PRIMARY KEY, run_id INTEGER NOT NULL) WITHOUT ROWID;
        INSERT INTO runs VALUES (1, 'Sicherung', '/bin/true', 0, 1000, 2000, '', '', 1000, 0, 0, 0, 0, '', '', 1, 0);
        INSERT INTO runs VALUES (2, 'Sicherung', '/bin/false', 0, 3000, 4000, '', '', 1000, 1, 0, 0, 0, '', '', 0, 0);
        INSERT INTO runs VALUES (3, 'Gelöscht', '/bin/true', 0, 3000, 4000, '', '', 1000, 0, 0, 0, 0, '', '', 1, 0);
        INSERT INTO last_runs VALUES ('Sicherung', 2), ('Gelöscht', 3);
    )",
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);
    TScheduledJob& backup = NewJob("Sicherung", "true");
    TScheduledJob& twin = NewJob("Sicherung", "true");
    FScheduler.reset();
    FStorage.HistoryDays = 40000; // the rows are from 1970

    TEventLog log([] { return 1000; });
    {
        const auto history = ReopenedHistory(FStorage, log, FDbFile);
        ASSERT_NE(history->LastRun(IdOf(backup)), nullptr);
        EXPECT_EQ(ResultText(*history->LastRun(IdOf(backup))), "Fehler (1)");
        EXPECT_EQ(history->LastRun(IdOf(twin)), nullptr);
        const QVector<TRunRecord> runs = RunsOf(*history, QDateTime::fromMSecsSinceEpoch(0, Qt::UTC),
                                                QDateTime::fromMSecsSinceEpoch(10000, Qt::UTC));
        ASSERT_EQ(runs.size(), 3);
        EXPECT_EQ(runs[0].FJobId, IdOf(backup));
        EXPECT_EQ(runs[1].FJobId, IdOf(backup));
        EXPECT_EQ(runs[2].FJobId, QString()) << "no job has that title";
    }
    TScheduledJob& late = NewJob("Gelöscht", "true");
    const auto history = ReopenedHistory(FStorage, log, FDbFile);
    EXPECT_EQ(history->LastRun(IdOf(late)), nullptr) << "a job made later does not inherit the runs";
    ASSERT_NE(history->LastRun(IdOf(backup)), nullptr);
}

// Runs past the retention go at the start, except a job's last run, which the job list still shows.
TEST_F(RunHistoryTest, RetentionRemovesOldRunsButKeepsEachLastRun) {
    {
        TRunHistory history(FStorage, FScheduler->EventLog());
        CollectRecorded(history);
        history.Open(FDbFile);
        for (const auto& [title, daysAgo] :
             std::vector<std::pair<QString, int>>{{"alt", 100}, {"alt", 91}, {"alt", 10}, {"einmal", 120}}) {
            TRunRecord run;
            run.FJobId = title + "-id";
            run.FTitle = title;
            run.FStartUtc = NowUtc().addDays(-daysAgo);
            run.FEndUtc = run.FStartUtc.addSecs(5);
            history.Record(run);
        }
        ASSERT_TRUE(WaitRecorded(4));
    }
    TRunHistory history(FStorage, FScheduler->EventLog());
    history.Open(FDbFile);
    const QVector<TRunRecord> runs = RunsOf(history, NowUtc().addDays(-200), NowUtc());
    ASSERT_EQ(runs.size(), 2);
    EXPECT_EQ(runs[0].FTitle, "einmal");
    EXPECT_EQ(runs[1].FTitle, "alt");
    EXPECT_EQ(runs[1].FStartUtc, NowUtc().addDays(-10));
    EXPECT_EQ(CountLogged(lkInfo, "Verlauf: 2 Läufe vor mehr als 90 Tagen entfernt."), 1);

    FStorage.HistoryDays = 5;
    history.RemoveExpired();
    EXPECT_EQ(RunsOf(history, NowUtc().addDays(-200), NowUtc()).size(), 2) << "last runs stay";
}

// Whether another connection holds the file so that nothing can be written now.
bool WriteLocked(const std::string& path) {
    sqlite3* db = nullptr;
    const bool opened = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    const bool locked =
        opened && sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_BUSY;
    sqlite3_close(db);
    return locked;
}

// The titles of the rows in the file, as another program reads them; empty when there is no file.
std::vector<std::string> TitlesInFile(const std::string& path) {
    std::vector<std::string> titles;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* query = nullptr;
        sqlite3_prepare_v2(db, "SELECT title FROM runs ORDER BY id", -1, &query, nullptr);
        while (query && sqlite3_step(query) == SQLITE_ROW)
            titles.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(query, 0)));
        sqlite3_finalize(query);
    }
    sqlite3_close(db);
    return titles;
}

// The sqlite3 shell holds the file locked for eight seconds, four times as long as SQLite waits for a lock,
// as a backup tool or a user with the shell open might. No run is lost: the rows of the runs meanwhile wait
// and reach the file after the lock, in order, followed by those of the runs after it; the log says once
// that the history is behind and once that it has caught up.
TEST_F(RunHistoryTest, LockHeldEightSecondsByAnotherProgramLosesNoRun) {
    FScheduler->History().Open(FDbFile);
    CollectRecorded(FScheduler->History());
    TScheduledJob& job = NewJob("gesperrt", "exit 0");
    int runs = 0;
    const auto runOnce = [&] {
        FClock.AdvanceMSecs(1000);
        FScheduler->Engine().Run(job, rtRunNow);
        ++runs;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return CountLogged(lkInfo, "Aufgabe \"gesperrt\" beendet mit Ergebnis 0") == runs; },
            WaitMs));
    };
    runOnce();
    ASSERT_TRUE(WaitRecorded(1));

    QProcess shell;
    shell.start("sqlite3", {QString::fromStdString(FDbFile)});
    ASSERT_TRUE(shell.waitForStarted()) << "sqlite3 is in scripts/packages.txt";
    shell.write("BEGIN EXCLUSIVE;\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return WriteLocked(FDbFile); }, WaitMs));
    QElapsedTimer held;
    held.start();
    while (held.elapsed() < 8000) {
        runOnce();
        QTest::qWait(500);
    }
    shell.closeWriteChannel(); // the shell ends and its lock with it
    ASSERT_TRUE(shell.waitForFinished(WaitMs));
    for (int i = 0; i < 2; ++i)
        runOnce();

    ASSERT_TRUE(WaitRecorded(static_cast<size_t>(runs))) << FRecorded.size() << " of " << runs;
    EXPECT_EQ(TitlesInFile(FDbFile).size(), static_cast<size_t>(runs));
    for (size_t i = 1; i < FRecorded.size(); ++i)
        EXPECT_LT(FRecorded[i - 1].FStartUtc, FRecorded[i].FStartUtc) << "in the order of the runs";
    EXPECT_EQ(CountLogged(lkWarning, "kann nicht geschrieben werden: database is locked. Neue Läufe warten "
                                     "im Speicher"),
              1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return CountLogged(lkInfo, "ist wieder verfügbar; ") == 1; }, WaitMs));
    EXPECT_EQ(CountLogged(lkError, "Verlauf"), 0);
}

// Another program deletes or empties the file while the history has it open. The next run notices it,
// says so in the log and goes into a new file at the same place, where other programs find it.
struct TFileChangeCase : vmc::test::TNamedCase {
    std::function<void(const std::string&)> Change;
    const char* Logged;
};

class FileChangedTest : public RunHistoryTest, public ::testing::WithParamInterface<TFileChangeCase> {};

TEST_P(FileChangedTest, IsNoticedAndANewFileTakesTheRuns) {
    FScheduler->History().Open(FDbFile);
    CollectRecorded(FScheduler->History());
    RunToEnd(NewJob("davor", "exit 0"));
    GetParam().Change(FDbFile);
    FClock.AdvanceMSecs(1000);
    RunToEnd(NewJob("danach", "exit 0"));

    EXPECT_EQ(CountLogged(lkWarning, GetParam().Logged), 1);
    EXPECT_EQ(CountLogged(lkError, "Verlauf"), 0);
    EXPECT_EQ(TitlesInFile(FDbFile), std::vector<std::string>{"danach"});
    FClock.AdvanceMSecs(1000);
    RunToEnd(NewJob("später", "exit 0"));
    FScheduler.reset();
    EXPECT_EQ(TitlesInFile(FDbFile), (std::vector<std::string>{"danach", "später"}));
}

INSTANTIATE_TEST_SUITE_P(
    History, FileChangedTest,
    ::testing::Values(
        TFileChangeCase{{"Deleted"},
                        [](const std::string& path) { std::remove(path.c_str()); },
                        "wurde während des Betriebs gelöscht; ein neuer Verlauf wurde angelegt."},
        TFileChangeCase{{"Emptied"},
                        [](const std::string& path) { EXPECT_EQ(::truncate(path.c_str(), 0), 0); },
                        "war beschädigt (die Datei wurde während des Betriebs geleert) und "
                        "wurde nach"}),
    vmc::test::TCaseName());

// A damaged file is moved aside under a name with the time, and a new, owner-only file in WAL mode
// takes the runs.
TEST_F(RunHistoryTest, DamagedFileIsSetAsideAndANewOneStarted) {
    const std::string garbage(4096, 'x');
    test::WriteFile(FDbFile, garbage);
    FScheduler->History().Open(FDbFile);
    CollectRecorded(FScheduler->History());
    RunToEnd(NewJob("neu", "exit 0"));

    const std::string aside = FDbFile + ".corrupt-20260305-100000";
    EXPECT_EQ(test::ReadFile(aside), garbage);
    EXPECT_EQ(CountLogged(lkWarning, "wurde nach \"" + QString::fromStdString(aside) + "\" verschoben"), 1);
    EXPECT_EQ(CountLogged(lkError, "Verlauf"), 0);
    ASSERT_EQ(FRecorded.size(), 1u);
    EXPECT_EQ(FRecorded.front().FId, 1);

    for (const std::string& file : {FDbFile, FDbFile + "-wal", FDbFile + "-shm"}) {
        struct stat info {};
        ASSERT_EQ(::stat(file.c_str(), &info), 0) << file;
        EXPECT_EQ(info.st_mode & 0777, 0600u) << file;
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(FDbFile.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* mode = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &mode, nullptr);
    ASSERT_EQ(sqlite3_step(mode), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(mode, 0)), "wal");
    sqlite3_finalize(mode);
    sqlite3_close(db);
}

// Damage that only shows once the history is in use is handled as at the start: the file is set aside
// and the run that found it goes into a new one.
TEST_F(RunHistoryTest, DamageFoundInUseSetsTheFileAsideAndKeepsTheRun) {
    { THistoryDb create(FDbFile); }
    int64_t page = 0, pageSize = 0;
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(FDbFile.c_str(), &db), SQLITE_OK);
        for (auto [sql, value] : {std::pair{"SELECT rootpage FROM sqlite_schema WHERE name = 'runs'", &page},
                                  std::pair{"PRAGMA page_size", &pageSize}}) {
            sqlite3_stmt* statement = nullptr;
            sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
            ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW) << sql;
            *value = sqlite3_column_int64(statement, 0);
            sqlite3_finalize(statement);
        }
        sqlite3_close(db);
    }
    bool loaded = false;
    QObject::connect(&FScheduler->History(), &TRunHistory::LastRunsLoaded, [&] { loaded = true; });
    FScheduler->History().Open(FDbFile);
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded; }, WaitMs)) << "the start found nothing wrong";
    {
        std::fstream file(FDbFile, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp((page - 1) * pageSize);
        const std::string garbage(static_cast<size_t>(pageSize), 'x');
        file.write(garbage.data(), pageSize);
    }
    CollectRecorded(FScheduler->History());
    RunToEnd(NewJob("neu", "exit 0"));

    const std::string aside = FDbFile + ".corrupt-20260305-100000";
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(aside)));
    EXPECT_EQ(CountLogged(lkWarning, "wurde nach \"" + QString::fromStdString(aside) + "\" verschoben"), 1);
    EXPECT_EQ(CountLogged(lkError, "Verlauf"), 0);
    const QVector<TRunRecord> runs = RunsOf(FScheduler->History(), NowUtc().addDays(-1), NowUtc().addDays(1));
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs.front().FTitle, "neu");
}

// The row of a run whose status mail is under way learns what became of it.
TEST_F(RunHistoryTest, MailOutcomeFollowsTheRun) {
    FStorage.SmtpHost = "127.0.0.1:1";
    FScheduler->History().Open(FDbFile);
    CollectRecorded(FScheduler->History());
    TScheduledJob& job = NewJob("mit Mail", "exit 0");
    job.SuccessMail.Enabled = true;
    job.SuccessMail.Sender = "cron@example.org";
    job.SuccessMail.Recipient = "admin@example.org";
    job.SuccessMail.Subject = "Erfolg";
    EXPECT_EQ(RunToEnd(job).FMail, "wird versendet");
    ASSERT_TRUE(QTest::qWaitFor([&] { return FScheduler->Mailer().Pending() == 0; }, WaitMs));

    const QVector<TRunRecord> runs = RunsOf(FScheduler->History(), NowUtc().addDays(-1), NowUtc().addDays(1));
    ASSERT_EQ(runs.size(), 1);
    EXPECT_TRUE(runs.front().FMail.startsWith("im Postausgang für einen neuen Versuch: "))
        << runs.front().FMail.toStdString();
    ASSERT_NE(FScheduler->History().LastRun(QString::fromStdString(job.Id())), nullptr);
    EXPECT_EQ(FScheduler->History().LastRun(QString::fromStdString(job.Id()))->FMail, runs.front().FMail);
}

namespace {

// A row of the file as another program reads it.
struct TFileRow {
    int64_t Id = 0;
    bool Open = false;
    int32_t ExitCode = 0;
    std::string Mail;
};

std::vector<TFileRow> RowsInFile(const std::string& path) {
    std::vector<TFileRow> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* query = nullptr;
        sqlite3_prepare_v2(db, "SELECT id, open, exit_code, mail FROM runs ORDER BY id", -1, &query, nullptr);
        while (query && sqlite3_step(query) == SQLITE_ROW)
            rows.push_back({sqlite3_column_int64(query, 0), sqlite3_column_int(query, 1) != 0,
                            sqlite3_column_int(query, 2),
                            reinterpret_cast<const char*>(sqlite3_column_text(query, 3))});
        sqlite3_finalize(query);
    }
    sqlite3_close(db);
    return rows;
}

bool OneOpenRowIn(const std::string& path) {
    const std::vector<TFileRow> rows = RowsInFile(path);
    return rows.size() == 1 && rows.front().Open;
}

} // namespace

// The row is in the file as soon as the program runs, open and shown nowhere; the run's end completes
// that same row.
TEST_F(RunHistoryTest, RowWrittenAtTheStartIsCompletedAtTheEnd) {
    FScheduler->History().Open(FDbFile);
    CollectRecorded(FScheduler->History());
    const std::string go = FDir.filePath("los").toStdString();
    TScheduledJob& job = NewJob("wartet", "while [ ! -e '" + go + "' ]; do sleep 0.02; done; exit 3");
    const TRunRecord run = RunToEnd(job, [&] {
        ASSERT_TRUE(QTest::qWaitFor([&] { return OneOpenRowIn(FDbFile); }, WaitMs));
        EXPECT_TRUE(RunsOf(FScheduler->History(), NowUtc().addDays(-1), NowUtc().addDays(1)).isEmpty());
        EXPECT_EQ(FScheduler->History().LastRun(IdOf(job)), nullptr) << "no last result before the end";
        const int64_t openId = RowsInFile(FDbFile).front().Id;
        test::WriteFile(go, "");
        ASSERT_TRUE(WaitRecorded(1));
        EXPECT_EQ(FRecorded.front().FId, openId);
    });

    const std::vector<TFileRow> rows = RowsInFile(FDbFile);
    ASSERT_EQ(rows.size(), 1U);
    EXPECT_FALSE(rows.front().Open);
    EXPECT_EQ(rows.front().ExitCode, 3);
    const QVector<TRunRecord> shown =
        RunsOf(FScheduler->History(), NowUtc().addDays(-1), NowUtc().addDays(1));
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.front().FId, run.FId);
    EXPECT_EQ(ResultText(shown.front()), "Fehler (3)");
}

// The program ends while the run is under way, as a crash or a kill would end it. A copy beside the lock's
// holder leaves the row open; the next start of the holder closes it as interrupted, makes it the job's
// last run, and takes its start as the job's last run, which the job file never learnt.
TEST_F(RunHistoryTest, RowLeftOpenIsClosedAtTheNextStart) {
    FScheduler->History().Open(FDbFile);
    CollectRecorded(FScheduler->History());
    TScheduledJob& earlier = NewJob("vorher", "exit 0");
    RunToEnd(earlier);
    TScheduledJob& job = LongJob("Sicherung");
    FClock.AdvanceMSecs(60'000);
    const TDateTime formerLastRun = EncodeDateTime(2026, 3, 4, 10, 0, 0);
    FScheduler->Engine().Run(job, rtTick);
    const TDateTime started = job.LastRun();
    ASSERT_TRUE(QTest::qWaitFor([&] { return RowsInFile(FDbFile).size() == 2; }, WaitMs));
    FScheduler.reset(); // its process keeps running and is ended with the test
    job.SetLastRun(formerLastRun);
    ASSERT_TRUE(RowsInFile(FDbFile).back().Open);

    TEventLog log([] { return 1000; });
    {
        const auto beside = ReopenedHistory(FStorage, log, FDbFile);
        EXPECT_EQ(beside->LastRun(IdOf(job)), nullptr);
    }
    EXPECT_TRUE(RowsInFile(FDbFile).back().Open) << "a copy without the lock leaves it";

    FScheduler = std::make_unique<TScheduler>(FStorage);
    bool loaded = false;
    QObject::connect(&FScheduler->History(), &TRunHistory::LastRunsLoaded, [&] { loaded = true; });
    FScheduler->OpenHistoryAfterEarlierRuns(FDbFile);
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded; }, WaitMs));
    const TRunRecord* last = FScheduler->History().LastRun(IdOf(job));
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->FExitCode, ecInterrupted);
    EXPECT_EQ(ResultText(*last), "unterbrochen (Programm beendet)");
    EXPECT_EQ(ResultOf(*last), rrInterrupted);
    EXPECT_EQ(OutcomeOf(*last).Verdict(), rvNeither);
    EXPECT_EQ(last->FTrigger, rtTick);
    EXPECT_EQ(last->FStartUtc, UtcOf(started));
    EXPECT_EQ(last->FEndUtc, last->FStartUtc) << "its end is not known";
    EXPECT_EQ(job.LastRun(), started);
    EXPECT_EQ(ResultText(*FScheduler->History().LastRun(IdOf(earlier))), "OK");

    const std::vector<TFileRow> rows = RowsInFile(FDbFile);
    ASSERT_EQ(rows.size(), 2U);
    EXPECT_FALSE(rows.back().Open);
    EXPECT_EQ(rows.back().ExitCode, -6);
    EXPECT_EQ(rows.back().Mail, "nicht versendet: Das Programm wurde während des Laufs beendet.");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return CountLogged(lkWarning, "Aufgabe \"Sicherung\" (gestartet 05.03.2026 10:01:00) wurde "
                                          "unterbrochen (Programm beendet).") == 1;
        },
        WaitMs));
    EXPECT_EQ(RunsOf(FScheduler->History(), NowUtc().addDays(-1), NowUtc().addDays(1)).size(), 2);
}

// No job starts at the program's start before the history has said what ran last. A history that another
// program holds locked holds the starts only as long as SQLite waits for the lock.
TEST_F(RunHistoryTest, StartsWaitForTheHistoryOnlyWhileItCanAnswer) {
    { THistoryDb create(FDbFile); }
    QProcess shell;
    shell.start("sqlite3", {QString::fromStdString(FDbFile)});
    ASSERT_TRUE(shell.waitForStarted()) << "sqlite3 is in scripts/packages.txt";
    shell.write("BEGIN EXCLUSIVE;\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return WriteLocked(FDbFile); }, WaitMs));
    TScheduledJob& job = NewJob("fällig", "exit 0");
    bool unavailable = false;
    QObject::connect(&FScheduler->History(), &TRunHistory::LastRunsUnavailable, [&] { unavailable = true; });

    FScheduler->OpenHistoryAfterEarlierRuns(FDbFile);
    FScheduler->SetSchedulerActive(true);
    FScheduler->tiWatchdogTimer();
    EXPECT_EQ(job.LastRun(), 0) << "started before the history answered";
    ASSERT_TRUE(QTest::qWaitFor([&] { return unavailable; }, WaitMs));
    FScheduler->tiWatchdogTimer();
    EXPECT_EQ(job.LastRun(), FClock.Now());
    EXPECT_EQ(CountLogged(lkWarning, "kann nicht geöffnet werden: database is locked"), 1);
    shell.closeWriteChannel();
    ASSERT_TRUE(shell.waitForFinished(WaitMs));
}
