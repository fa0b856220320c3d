// A job that keeps the computer awake holds logind's sleep inhibitor from its program's start to its
// run's end, however the run ends; logind is played by python3-dbusmock on a system bus of the test's own.
#include "engine_fixture.h"
#include "private_systembus.h"
#include "vmc_jobthread.h"
#include "vmc_runoutcome.h"

#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace vmc::test {
namespace {

const QString Held = QStringLiteral("sleep velmorCron Aufgabe Wachhalten läuft block");

class SleepInhibitTest : public EngineTest {
protected:
    // One bus for the program: the system bus connection is made once and kept.
    static void SetUpTestSuite() { FBus = new TPrivateSystemBus; }
    static void TearDownTestSuite() {
        delete FBus;
        FBus = nullptr;
    }
    void TearDown() override { FBus->StopLogind(); }

    // Runs until the file "stop" appears in the folder, or the folder is gone: an aborted run's process
    // outlives the test otherwise.
    TScheduledJob& NewAwakeJob() {
        const std::string dir = FDir.path().toStdString();
        TScheduledJob& job = NewJob("/bin/sh", "-c 'while [ -d \"" + dir + "\" ] && [ ! -e \"" + dir +
                                                   "/stop\" ]; do sleep 0.05; done'");
        job.Title = "Wachhalten";
        job.PreventSleep = true;
        return job;
    }
    void Stop() {
        QFile stop(FDir.filePath(QStringLiteral("stop")));
        ASSERT_TRUE(stop.open(QIODevice::WriteOnly));
    }
    bool InhibitorHeld() {
        return QTest::qWaitFor([] { return FBus->Inhibitors() == QStringList{Held}; }, 10000);
    }
    bool InhibitorGone() {
        return QTest::qWaitFor([] { return FBus->Inhibitors().isEmpty(); }, 10000);
    }
    int Warnings(const QString& start) const {
        int count = 0;
        for (int i = 0; i < FLog.Count(); ++i)
            count += FLog.Entry(i).Text.startsWith(start) ? 1 : 0;
        return count;
    }

    static TPrivateSystemBus* FBus;
};

TPrivateSystemBus* SleepInhibitTest::FBus = nullptr;

TEST_F(SleepInhibitTest, IsHeldWhileTheRunLastsAndGoneAfterItsEnd) {
    ASSERT_EQ(FBus->Error(), "");
    ASSERT_TRUE(FBus->StartLogind()) << FBus->Error();
    TScheduledJob& job = NewAwakeJob();
    ASSERT_TRUE(FEngine.Run(job));
    EXPECT_TRUE(InhibitorHeld()) << FBus->Inhibitors().join('|').toStdString();
    Stop();
    ASSERT_TRUE(WaitForCompletions(1));
    EXPECT_EQ(job.FExitCode, 0);
    EXPECT_TRUE(InhibitorGone());
}

TEST_F(SleepInhibitTest, IsGoneWhenTheRunIsAbortedOrTimedOut) {
    ASSERT_TRUE(FBus->StartLogind()) << FBus->Error();
    for (const bool timeOut : {false, true}) {
        SCOPED_TRACE(timeOut ? "TimedOut" : "Aborted");
        TScheduledJob& job = NewAwakeJob();
        job.KillProcess = timeOut;
        const int before = static_cast<int>(FDone.count());
        ASSERT_TRUE(FEngine.Run(job));
        ASSERT_TRUE(InhibitorHeld());
        if (timeOut)
            job.FJobThread->HandleTimeOut();
        else
            job.FJobThread->Terminate();
        ASSERT_TRUE(WaitForCompletions(before + 1));
        EXPECT_TRUE(InhibitorGone());
    }
    Stop(); // the aborted run's process is still running
}

TEST_F(SleepInhibitTest, WithoutLogindTheRunGoesOnAndTheLogSaysWhyOnce) {
    TScheduledJob& job = NewAwakeJob();
    ASSERT_TRUE(FEngine.Run(job));
    const QString why = QStringLiteral("Der Ruhezustand kann nicht verhindert werden: ");
    EXPECT_TRUE(QTest::qWaitFor([&] { return Warnings(why) > 0; }, 10000));
    EXPECT_NE(job.FJobThread, nullptr);
    Stop();
    ASSERT_TRUE(WaitForCompletions(1));
    EXPECT_EQ(job.FExitCode, 0);
    EXPECT_EQ(Warnings(why), 1);
}

} // namespace
} // namespace vmc::test
