// The real program started with /A on a job file whose jobs missed runs while it was not running: each
// job that makes runs up runs once, at once, the runs made up five seconds apart; the same jobs without
// the option and a job that never ran do not run.
#include "e2e_fixture.h"
#include "vmc_calendar.h"
#include "vmc_clock.h"

#include <QDateTime>
#include <QRegularExpression>

#include <map>

namespace vmc::test {
namespace {

constexpr double Hour = 1.0 / 24;

TWeekDays OnlyOn(TDateTime x) {
    TWeekDays days;
    days.Include(WeekDayOfDate(x));
    return days;
}

// The job file: six jobs that missed a run, the first three once more without the option, and a job
// that never ran.
void WriteMissedJobs(const std::string& path) {
    TJobStorage storage;
    const TDateTime now = Now();
    const TDateTime yesterday = DateOf(now) - 1;
    const auto add = [&](const std::string& title, bool retrieve, TDateTime lastRun) -> TScheduledJob& {
        TScheduledJob& job = *storage.JobList().Add();
        job.Active = true;
        job.Title = title;
        job.Command = "/bin/true";
        job.RetrieveMissedRun = retrieve;
        job.SetLastRun(lastRun);
        return job;
    };
    // A daily window that ended an hour ago; it ran yesterday.
    const auto endedWindow = [&](const std::string& title, bool retrieve, TDateTime lastRun) {
        TScheduledJob& job = add(title, retrieve, lastRun);
        job.Frequency = frDaily;
        job.WeekDays = TWeekDays(127);
        job.EndTime = TimeOf(now - Hour);
        job.StartTime = TimeOf(now - 1.5 * Hour) < job.EndTime ? TimeOf(now - 1.5 * Hour) : 0;
        job.Interval = 1440;
    };
    // Yesterday's window, whose later slots were missed after a run at noon.
    const auto yesterdaysWindow = [&](const std::string& title, bool retrieve) {
        TScheduledJob& job = add(title, retrieve, yesterday + 12 * Hour);
        job.Frequency = frDaily;
        job.WeekDays = OnlyOn(yesterday);
        job.EndTime = EncodeTime(23, 0, 0);
        job.Interval = 60;
    };
    // Yesterday's weekly moment; the last run was the week before.
    const auto weekly = [&](const std::string& title, bool retrieve) {
        TScheduledJob& job = add(title, retrieve, yesterday - 7 + 12 * Hour);
        job.Frequency = frWeekly;
        job.WeekDays = OnlyOn(yesterday);
        job.DateTime = EncodeTime(12, 0, 0);
        job.Interval = 1;
    };
    for (const char* suffix : {"", " 2"}) {
        endedWindow(std::string("Fenster vorbei") + suffix, true, now - 26 * Hour);
        yesterdaysWindow(std::string("Fenster gestern") + suffix, true);
        weekly(std::string("Wochentermin") + suffix, true);
    }
    endedWindow("Fenster vorbei ohne Nachholen", false, now - 26 * Hour);
    yesterdaysWindow("Fenster gestern ohne Nachholen", false);
    weekly("Wochentermin ohne Nachholen", false);
    endedWindow("Nie gelaufen", true, 0);
    storage.SaveToFile(path);
}

// The moment of each start line in the log, by job title.
std::map<QString, QList<QDateTime>> Starts(const QString& log) {
    static const QRegularExpression line(QStringLiteral(
        R"re((\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d,\d{3}) \[INFO\] Aufgabe "(.*)" gestartet\.)re"));
    std::map<QString, QList<QDateTime>> starts;
    for (auto it = line.globalMatch(log); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        starts[m.captured(2)].append(
            QDateTime::fromString(m.captured(1), QStringLiteral("dd.MM.yyyy hh:mm:ss,zzz")));
    }
    return starts;
}

TEST_F(ProgramTest, MissedRunsAreMadeUpOnceAndSpreadApart) {
    WriteMissedJobs(Path("velmorCron.xml").toStdString());
    Start(FProgram);
    const QString log = Path("velmorCron.log");
    ASSERT_TRUE(QTest::qWaitFor([&] { return Starts(ReadText(log)).count("Wochentermin 2") == 1; }, 60000))
        << ReadText(log).toStdString();
    QTest::qWait(6000); // a run made up too many would come now
    FProgram.terminate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return FProgram.state() == QProcess::NotRunning; }, 15000));

    const QString text = ReadText(log);
    const std::map<QString, QList<QDateTime>> starts = Starts(text);
    const QStringList madeUp = {"Fenster vorbei",   "Fenster gestern",   "Wochentermin",
                                "Fenster vorbei 2", "Fenster gestern 2", "Wochentermin 2"};
    QDateTime before;
    for (const QString& title : madeUp) {
        ASSERT_EQ(starts.count(title), 1u) << title.toStdString() << "\n" << text.toStdString();
        ASSERT_EQ(starts.at(title).size(), 1) << title.toStdString();
        const QString notice = "Aufgabe \"" + title + "\" wird nachgeholt (fällig war ";
        EXPECT_EQ(text.count(notice), 1) << title.toStdString();
        const QDateTime at = starts.at(title).first();
        // The log stamps a start line once the programs due at that tick have started, a few milliseconds
        // after the tick's moment.
        if (before.isValid()) {
            EXPECT_GE(before.msecsTo(at), 4900) << title.toStdString();
            EXPECT_LT(before.msecsTo(at), 7000) << title.toStdString();
        }
        before = at;
    }
    for (const char* title : {"Fenster vorbei ohne Nachholen", "Fenster gestern ohne Nachholen",
                              "Wochentermin ohne Nachholen", "Nie gelaufen"})
        EXPECT_EQ(starts.count(title), 0u) << title;
    // The first run made up starts with the scheduler.
    const QRegularExpressionMatch on =
        QRegularExpression(QStringLiteral(R"re((\S+ \S+) \[INFO\] Aufgabenplaner aktiviert\.)re"))
            .match(text);
    ASSERT_TRUE(on.hasMatch());
    const QDateTime activated =
        QDateTime::fromString(on.captured(1), QStringLiteral("dd.MM.yyyy hh:mm:ss,zzz"));
    EXPECT_LT(activated.msecsTo(starts.at("Fenster vorbei").first()), 2000);
}

} // namespace
} // namespace vmc::test
