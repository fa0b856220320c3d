// The real program and the daemon, copied into a folder of their own, which is then their data folder,
// and started there without any display.
#pragma once

#include "mail_servers.h"
#include "shell_job.h"
#include "vmc_jobfile.h"
#include "vmc_jobs.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <utility>

namespace vmc::test {

struct TProgramResult {
    int ExitCode = -1;
    QString Out;
    QString Err;
};

class ProgramTest : public ::testing::Test {
protected:
    ProgramTest() {
        QDir().mkpath(Path("run"));
        for (const auto& [from, to] :
             {std::pair{VMC_PROGRAM, "velmorCron"}, std::pair{VMC_DAEMON, "velmorcrond"}}) {
            QFile::copy(from, Path(to));
            QFile::setPermissions(Path(to), QFile::permissions(from));
        }
    }

    QString Path(const QString& name) const { return FDir.filePath(name); }
    std::string JobFile() const { return Path("velmorCron.xml").toStdString(); }

    // No display of any kind, and the one-copy lock of this test alone.
    void Prepare(QProcess& process) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(name);
        env.insert("XDG_RUNTIME_DIR", Path("run"));
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(FDir.path());
    }

    TProgramResult Run(const QStringList& arguments) const { return RunProgram("velmorCron", arguments); }
    TProgramResult RunDaemon(const QStringList& arguments) const {
        return RunProgram("velmorcrond", arguments);
    }

    TProgramResult RunProgram(const QString& program, const QStringList& arguments) const {
        QProcess process;
        Prepare(process);
        process.start(Path(program), arguments);
        EXPECT_TRUE(process.waitForFinished(60000)) << arguments.join(' ').toStdString();
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    // A job that runs "sh -c script" with its output captured.
    static TScheduledJob& AddJob(TJobStorage& storage, const std::string& title, const std::string& script) {
        TScheduledJob& job = test::AddScriptJob(storage, title, script);
        job.CaptureOutput = true;
        return job;
    }

    static void SendSuccessMail(TJobStorage& storage, TScheduledJob& job, const TSmtpSink& sink,
                                const std::string& subject) {
        storage.SmtpHost = sink.Host();
        job.SuccessMail.Enabled = true;
        job.SuccessMail.Subject = subject;
        job.SuccessMail.Recipient = "admin@example.org";
        job.SuccessMail.Sender = "cron@example.org";
    }

    QTemporaryDir FDir;
};

} // namespace vmc::test
