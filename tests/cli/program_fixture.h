// The real program and the daemon, copied into a folder of their own as a portable copy, whose folder is
// then their data folder, and started there without any display.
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
#include <QTest>

#include <filesystem>
#include <functional>

#include <utility>

namespace vmc::test {

// libfaketime's build for programs with threads, where the system keeps it.
inline std::string FakeTimeLibrary() {
    namespace fs = std::filesystem;
    std::error_code error;
    for (const fs::directory_entry& folder : fs::directory_iterator("/usr/lib", error))
        if (const fs::path library = folder.path() / "faketime/libfaketimeMT.so.1";
            fs::exists(library, error))
            return library.string();
    return {};
}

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
             {std::pair{VMC_PROGRAM, "velmorCron"}, std::pair{VMC_DAEMON, "velmorcrond"},
              std::pair{BuiltMailHelper, "velmorcron-mail"}}) {
            QFile::copy(from, Path(to));
            QFile::setPermissions(Path(to), QFile::permissions(from));
        }
        // A portable copy, which keeps its files in this folder.
        QFile marker(Path("velmorCron.portable"));
        EXPECT_TRUE(marker.open(QIODevice::WriteOnly));
    }

    QString Path(const QString& name) const { return FDir.filePath(name); }
    std::string JobFile() const { return Path("velmorCron.xml").toStdString(); }

    // No display of any kind, and the one-copy lock of this test alone; then what the test changes.
    void Prepare(QProcess& process) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(name);
        env.insert("XDG_RUNTIME_DIR", Path("run"));
        if (FEnvironment)
            FEnvironment(env);
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(FDir.path());
    }

    // The program, started by the command in FRunAs where one is set.
    void Start(QProcess& process, const QStringList& arguments, const QString& program = "velmorCron") const {
        Prepare(process);
        if (FRunAs.isEmpty())
            process.start(Path(program), arguments);
        else
            process.start(FRunAs.first(), FRunAs.mid(1) + QStringList{Path(program)} + arguments);
    }

    TProgramResult Run(const QStringList& arguments, int timeoutMs = 60000) const {
        return RunProgram("velmorCron", arguments, timeoutMs);
    }
    TProgramResult RunDaemon(const QStringList& arguments) const {
        return RunProgram("velmorcrond", arguments);
    }

    // A program still running after timeoutMs is killed and counts as exit code -1.
    TProgramResult RunProgram(const QString& program, const QStringList& arguments,
                              int timeoutMs = 60000) const {
        QProcess process;
        Start(process, arguments, program);
        EXPECT_TRUE(process.waitForFinished(timeoutMs)) << arguments.join(' ').toStdString();
        process.kill();
        process.waitForFinished();
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardOutput()),
                QString::fromUtf8(process.readAllStandardError())};
    }

    // Reads the program's standard output into out until it holds the text.
    static bool WaitForOutput(QProcess& process, QString& out, const QString& text) {
        return QTest::qWaitFor(
            [&] {
                out += QString::fromUtf8(process.readAllStandardOutput());
                return out.contains(text);
            },
            30000);
    }

    // A job that runs "sh -c script" with its output captured.
    static TScheduledJob& AddJob(TJobStorage& storage, const std::string& title, const std::string& script) {
        TScheduledJob& job = test::AddScriptJob(storage, title, script);
        job.CaptureOutput = true;
        return job;
    }

    // "Sicherung" on Mondays and Fridays from 08:00 to 18:00, every interval minutes.
    static TScheduledJob& AddWindowJob(TJobStorage& storage, uint16_t interval) {
        TScheduledJob& daily = AddJob(storage, "Sicherung", "echo kopiert");
        daily.Frequency = frDaily;
        daily.WeekDays = {wdMonday, wdFriday};
        daily.StartTime = EncodeTime(8, 0, 0, 0);
        daily.EndTime = EncodeTime(18, 0, 0, 0);
        daily.Interval = interval;
        return daily;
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
    std::function<void(QProcessEnvironment&)> FEnvironment;
    QStringList FRunAs;
};

} // namespace vmc::test
