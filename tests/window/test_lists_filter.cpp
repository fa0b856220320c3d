// The filter of both lists: what it matches, and that the sort and the selection go on under it.
#include "case_name.h"
#include "lists_fixture.h"
#include "vmc_joblist.h"
#include "vmc_jobrows.h"
#include "vmc_loglist.h"
#include "vmc_logrows.h"
#include "vmc_scheduler.h"

#include <QTest>

namespace vmc::test {
namespace {

class FilterTest : public ListsTest {
protected:
    FilterTest() {
        WatchModel(FJobs.model());
        WatchModel(FLogView.model());
    }
    // Each job runs /usr/bin/<program> once, except the one made daily.
    void Build() {
        for (const auto& [title, program] : {std::pair{"Sicherung Server", "rsync"},
                                             {"Logrotate", "logrotate"},
                                             {"Mail abholen", "fetchmail"},
                                             {"Datenbank-Dump", "pg_dump"}}) {
            TScheduledJob& job =
                AddJob(title, EncodeDateTime(FixtureYear, FixtureMonth, FixtureDay, 20, 0, 0));
            job.Command = std::string("/usr/bin/") + program;
        }
        TScheduledJob& daily = *FStorage.JobList().Items(2);
        daily.Frequency = frDaily;
        daily.Parameters = "--ssl imap.example.org";
        daily.StartTime = EncodeTime(8, 0, 0, 0);
        daily.EndTime = EncodeTime(18, 0, 0, 0);
        daily.Interval = 30;
        FJobs.Rebuild();
    }
    // The titles of the shown rows, top to bottom.
    QStringList Shown() const {
        QStringList titles;
        for (int row = 0; row < FJobs.model()->rowCount(); ++row)
            if (FJobs.RowShown(row))
                titles << CellText(FJobs, row, jcName);
        return titles;
    }
    QString SelectedTitle() const {
        const TScheduledJob* job = FJobs.SelectedJob();
        return job ? QString::fromStdString(job->Title) : QString();
    }

    TScheduler FScheduler{FStorage};
    TJobListView FJobs{FStorage, FScheduler};
    TLogListView FLogView{FLog};
};

struct TMatchCase : TNamedCase {
    QString Filter;
    QStringList Shown; // in the order of the job file
};

class JobFilterMatches : public FilterTest, public ::testing::WithParamInterface<TMatchCase> {};

TEST_P(JobFilterMatches, TitleProgramAndScheduleIgnoringCase) {
    Build();
    FJobs.SetFilter(GetParam().Filter);
    EXPECT_EQ(Shown(), GetParam().Shown);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, JobFilterMatches,
    ::testing::Values(
        TMatchCase{"Empty", "", {"Sicherung Server", "Logrotate", "Mail abholen", "Datenbank-Dump"}},
        TMatchCase{"TitleInOtherCase", "SICHERUNG", {"Sicherung Server"}},
        TMatchCase{"TitleAndProgram", "log", {"Logrotate"}},
        TMatchCase{"ProgramOnly", "rsync", {"Sicherung Server"}},
        TMatchCase{
            "ProgramFolder", "/usr/bin", {"Sicherung Server", "Logrotate", "Mail abholen", "Datenbank-Dump"}},
        TMatchCase{"Parameters", "imap.example", {"Mail abholen"}},
        TMatchCase{"ScheduleText", "alle 30 minuten", {"Mail abholen"}},
        TMatchCase{"ScheduleOfTheOthers", "Einmalig", {"Sicherung Server", "Logrotate", "Datenbank-Dump"}},
        TMatchCase{"Nothing", "xyz", {}}),
    TCaseName());

// The selected job that the filter hides is no longer selected, so no command acts on a job that cannot
// be seen; the list keeps it and selects it again once the filter shows it. The sort goes on meanwhile.
TEST_F(FilterTest, KeepsTheSortAndBringsBackTheSelection) {
    Build();
    FJobs.SetSortColumn(jcName);
    FJobs.SelectJob(2);          // Mail abholen, the daily one
    FJobs.SetFilter("einmalig"); // all but Mail abholen
    EXPECT_EQ(Shown(), QStringList({"Datenbank-Dump", "Logrotate", "Sicherung Server"}));
    EXPECT_EQ(FJobs.SelectedJobIndex(), -1);
    EXPECT_TRUE(FJobs.selectionModel()->selectedRows().isEmpty());

    FJobs.SetSortDescending(true);
    EXPECT_EQ(Shown(), QStringList({"Sicherung Server", "Logrotate", "Datenbank-Dump"}));
    FJobs.SetFilter("A"); // every job, Mail abholen shown again
    EXPECT_EQ(Shown(), QStringList({"Sicherung Server", "Mail abholen", "Logrotate", "Datenbank-Dump"}));
    EXPECT_EQ(SelectedTitle(), "Mail abholen");

    FJobs.SelectJob(3); // Datenbank-Dump, shown
    FJobs.SetFilter("dump");
    EXPECT_EQ(SelectedTitle(), "Datenbank-Dump");
    FJobs.SetFilter({});
    EXPECT_EQ(Shown(), QStringList({"Sicherung Server", "Mail abholen", "Logrotate", "Datenbank-Dump"}));
    EXPECT_EQ(SelectedTitle(), "Datenbank-Dump");
    EXPECT_EQ(FJobs.selectionModel()->selectedRows().size(), 1);
}

TEST_F(FilterTest, ANewRowIsFilteredAndADeletedOneHandsTheSelectionToAShownNeighbour) {
    Build();
    FJobs.SetFilter("server");
    AddJob("Abgleich", 0);
    FJobs.AddJobRow();
    EXPECT_EQ(Shown(), QStringList({"Sicherung Server"}));
    AddJob("Server-Neustart", 0);
    FJobs.AddJobRow();
    EXPECT_EQ(Shown(), QStringList({"Sicherung Server", "Server-Neustart"}));

    FJobs.SelectJob(0);
    FStorage.JobList().Delete(0);
    FJobs.DeleteJobRow(0);
    EXPECT_EQ(SelectedTitle(), "Server-Neustart");
}

// The program asks to show a job the filter hides (an entry of the log, a row of the history): the
// filter makes way.
TEST_F(FilterTest, SelectingAHiddenJobClearsTheFilter) {
    Build();
    QString told = "unchanged";
    QObject::connect(&FJobs, &TvmListView::FilterChanged, [&](const QString& text) { told = text; });
    FJobs.SetFilter("rsync");
    FJobs.SelectJob(1);
    EXPECT_EQ(SelectedTitle(), "Logrotate");
    EXPECT_EQ(FJobs.Filter(), "");
    EXPECT_EQ(told, "");
    EXPECT_EQ(Shown().size(), 4);
}

// The log matches the entries' texts, also of those that come while it filters; the newest shown entry
// becomes the selected one.
TEST_F(FilterTest, LogShowsTheMatchingEntriesAsTheyCome) {
    FLog.WriteLog(lkInfo, "Aufgabe \"Sicherung\" gestartet.");
    FLog.WriteLog(lkError, "Aufgabe \"Logrotate\" beendet mit Fehler 1");
    FLogView.SetFilter("SICHERUNG");
    FLog.WriteLog(lkInfo, "Aufgabe \"Sicherung\" beendet mit Ergebnis 0");
    FLog.WriteLog(lkInfo, "Aufgabe \"Logrotate\" gestartet.");
    QStringList shown;
    for (int row = 0; row < FLogView.model()->rowCount(); ++row)
        if (FLogView.RowShown(row))
            shown << CellText(FLogView, row, lcText);
    EXPECT_EQ(shown, QStringList({"Aufgabe \"Sicherung\" gestartet.",
                                  "Aufgabe \"Sicherung\" beendet mit Ergebnis 0"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return FLogView.SelectedRow() == 2; }));
    EXPECT_FALSE(FLogView.RowShown(1));
    // The time of an entry is not its text.
    FLogView.SetFilter("2026");
    EXPECT_EQ(FLogView.LastShownRow(), -1);
}

struct TTitleCase : TNamedCase {
    QString Text;
    QString Title;
};

class JobNamedInEntry : public ::testing::TestWithParam<TTitleCase> {};

TEST_P(JobNamedInEntry, IsTheFirstQuotedTitleAfterAufgabe) {
    EXPECT_EQ(JobTitleNamed(GetParam().Text), GetParam().Title);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, JobNamedInEntry,
    ::testing::Values(TTitleCase{"Started", "Aufgabe \"Sicherung Server\" gestartet.", "Sicherung Server"},
                      TTitleCase{"InTheMiddle", "Die Aufgabe \"Mail\" wird nachgeholt (\"x\")", "Mail"},
                      TTitleCase{"NoJob", "Aufgabenplaner aktiviert", ""},
                      TTitleCase{"EmptyTitle", "Aufgabe \"\" gestartet.", ""},
                      TTitleCase{"Unclosed", "Aufgabe \"Sicherung", ""}),
    TCaseName());

} // namespace
} // namespace vmc::test
