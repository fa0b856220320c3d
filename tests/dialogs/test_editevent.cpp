// The job editor's page "Ereignis": the predecessors it stores, the one it shows as missing, and the chain
// it refuses because it would run in a circle.
#include "edit_fixture.h"
#include "vmc_jobevents.h"

#include <QPushButton>

using namespace vmc;
using namespace vmc::test;

namespace vmc {
void PrintTo(const TChainLink& link, std::ostream* out) {
    *out << ChainOutcomeText(link.Outcome) << ' ' << link.JobId;
}
} // namespace vmc

namespace {

class EditorEvent : public EditorTest {
protected:
    TScheduledJob& Job(const std::string& title, TScheduleFrequency frequency) {
        TScheduledJob& job = AddJob();
        job.Active = true;
        job.Title = title;
        job.Command = "/bin/true";
        job.Frequency = frequency;
        return job;
    }
    void Choose(const char* name, const QString& text) {
        auto* choice = Ctl<QComboBox>(name);
        const int index = choice->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        choice->setCurrentIndex(index);
    }
    void AddPredecessor(const QString& title, const QString& outcome) {
        Ctl<QTabWidget>("pcFrequency")->setCurrentIndex(frEvent);
        Choose("cbAfterJob", title);
        Choose("cbAfterOutcome", outcome);
        Click(Ctl<QPushButton>("btAfterAdd"));
    }
    QStringList Rows() {
        QStringList rows;
        auto* list = Ctl<QListWidget>("stAfterJobs");
        for (int i = 0; i < list->count(); ++i)
            rows << list->item(i)->text();
        return rows;
    }
};

} // namespace

// The edited job is not offered as its own predecessor; what the page shows is what it stores.
TEST_F(EditorEvent, StoresThePredecessorsAndShowsAMissingOne) {
    TScheduledJob& backup = Job("Sicherung", frDaily);
    TScheduledJob& sync = Job("Abgleich", frDaily);
    TScheduledJob& report = Job("Bericht", frEvent);
    SetChainLinks(report.Events, {{"gelöscht", coSucceeded}});
    QStringList offered, shown;
    ASSERT_TRUE(OpenEdit(report, [&] {
        auto* choice = Ctl<QComboBox>("cbAfterJob");
        for (int i = 0; i < choice->count(); ++i)
            offered << choice->itemText(i);
        shown = Rows();
        AddPredecessor("Sicherung", "fehlgeschlagen");
        AddPredecessor("Abgleich", "beendet");
        AddPredecessor("Sicherung", "erfolgreich"); // the same predecessor again: its outcome changes
        Click(Ctl<QRadioButton>("rbAfterAny"));
        Click(Ctl<QCheckBox>("cbOnNetwork"));
        Click(Ctl<QCheckBox>("cbOnLogOn"));
    }));
    EXPECT_EQ(offered, (QStringList{"Sicherung", "Abgleich"}));
    EXPECT_EQ(shown, QStringList{"Vorgänger fehlt (erfolgreich)"});
    EXPECT_EQ(report.Frequency, frEvent);
    EXPECT_FALSE(report.Events.AfterAll);
    EXPECT_TRUE(report.Events.OnNetwork);
    EXPECT_TRUE(report.Events.OnLogOn);
    EXPECT_EQ(ChainLinks(report.Events),
              (std::vector<TChainLink>{
                  {"gelöscht", coSucceeded}, {backup.Id(), coSucceeded}, {sync.Id(), coEnded}}));
}

// "Sicherung" waits for "Bericht", which waits for "Abgleich": making "Abgleich" wait for "Sicherung" would
// close a circle. The editor says through which jobs and stays open; the job keeps its schedule.
TEST_F(EditorEvent, ACircleIsRefusedWithTheJobsItRunsThrough) {
    TScheduledJob& sync = Job("Abgleich", frDaily);
    TScheduledJob& report = Job("Bericht", frEvent);
    SetChainLinks(report.Events, {{sync.Id(), coSucceeded}});
    TScheduledJob& backup = Job("Sicherung", frEvent);
    SetChainLinks(backup.Events, {{report.Id(), coEnded}});
    QString message;
    bool stillOpen = false;
    const bool confirmed = OpenEdit(
        sync,
        [&] {
            AddPredecessor("Sicherung", "erfolgreich");
            TMessageReader reader([&] { return FDialog.get(); });
            Click(FDialog->OkButton());
            message = reader.Text();
            stillOpen = FDialog->isVisible();
        },
        clCancel);
    EXPECT_FALSE(confirmed);
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(message.contains("\"Abgleich\" → \"Sicherung\" → \"Bericht\" → \"Abgleich\""))
        << message.toStdString();
    EXPECT_EQ(sync.Frequency, frDaily);
    EXPECT_TRUE(sync.Events.AfterJobs.empty());
}
