// The daemon with jobs that wait for mains power, UPower played by python3-dbusmock on a system bus of the
// test's own: a due run waits and --list says what for, mains power starts it within a second, a run
// that may not wait is skipped with its warning and row, and without UPower the job runs at once.
#include "private_systembus.h"
#include "program_fixture.h"
#include "vmc_clock.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace vmc::test {
namespace {

class DaemonConditions : public ProgramTest {
protected:
    // A one-time job on mains power, due two seconds from now.
    void SaveJob(int waitHours) {
        TJobStorage storage;
        TScheduledJob& job = AddJob(storage, "Sicherung", "echo kopiert");
        job.Frequency = frOnce;
        job.DateTime = FromMSecs(ToMSecs(Now()) + 2000);
        job.OnlyOnMains = true;
        job.ConditionWaitHours = waitHours;
        storage.SaveToFile(JobFile());
    }
    void StartDaemon() {
        Start(FDaemon, {"--headless"}, "velmorcrond");
        ASSERT_TRUE(FDaemon.waitForStarted());
    }
    ~DaemonConditions() override {
        FDaemon.terminate();
        FDaemon.waitForFinished(30000);
    }

    TPrivateSystemBus FBus;
    QProcess FDaemon;
    QString FOut;
};

TEST_F(DaemonConditions, AJobDueOnBatteryWaitsAndStartsWithinASecondOfMainsPower) {
    ASSERT_TRUE(FBus.StartUPower(true)) << FBus.Error();
    SaveJob(24);
    StartDaemon();
    ASSERT_TRUE(WaitForOutput(FDaemon, FOut, "Aufgabe \"Sicherung\" wartet auf Stromnetz (höchstens bis "))
        << FOut.toStdString();
    const TProgramResult list = Run({"--list"});
    EXPECT_TRUE(list.Out.contains("wartet auf Stromnetz")) << list.Out.toStdString();
    const TProgramResult json = Run({"--list", "--json"});
    const QJsonObject row = QJsonDocument::fromJson(json.Out.toUtf8()).array().at(0).toObject();
    EXPECT_EQ(row.value("nextRunReason").toString(), "waiting");
    EXPECT_EQ(row.value("waitingFor").toString(), "mains");
    EXPECT_FALSE(FOut.contains("Aufgabe \"Sicherung\" gestartet"));

    QElapsedTimer mains;
    mains.start();
    FBus.SetOnBattery(false);
    ASSERT_TRUE(WaitForOutput(FDaemon, FOut, "Aufgabe \"Sicherung\" gestartet")) << FOut.toStdString();
    EXPECT_LT(mains.elapsed(), 1000);
    EXPECT_TRUE(FOut.contains("Aufgabe \"Sicherung\" startet: Stromnetz nach 0 Minuten erfüllt."))
        << FOut.toStdString();
}

// A run that may not wait is skipped at once: the warning, and a row the list shows as its last result.
TEST_F(DaemonConditions, ARunThatMayNotWaitIsSkippedWithItsRow) {
    ASSERT_TRUE(FBus.StartUPower(true)) << FBus.Error();
    SaveJob(0);
    StartDaemon();
    ASSERT_TRUE(WaitForOutput(FDaemon, FOut, "Aufgabe \"Sicherung\" ausgelassen: Stromnetz bis "))
        << FOut.toStdString();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const TProgramResult json = Run({"--list", "--json"});
            const QJsonObject row = QJsonDocument::fromJson(json.Out.toUtf8()).array().at(0).toObject();
            return row.value("lastResult").toString() == QString::fromUtf8("übersprungen");
        },
        10000));
    EXPECT_FALSE(FOut.contains("Aufgabe \"Sicherung\" gestartet"));
}

TEST_F(DaemonConditions, WithoutUPowerTheJobRunsAtOnce) {
    SaveJob(24);
    StartDaemon();
    ASSERT_TRUE(WaitForOutput(FDaemon, FOut, "Aufgabe \"Sicherung\" gestartet")) << FOut.toStdString();
    EXPECT_TRUE(FOut.contains("UPower antwortet nicht: „Nur am Stromnetz starten“ gilt als erfüllt."))
        << FOut.toStdString();
    EXPECT_FALSE(FOut.contains("wartet auf"));
}

} // namespace
} // namespace vmc::test
