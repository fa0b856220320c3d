// The real program, copied into a folder of its own, started on the test's X display; helpers to find its
// windows and to send it keys.
#pragma once

#include "mail_servers.h"
#include "vmc_jobfile.h"
#include "vmc_jobs.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <functional>
#include <utility>

namespace vmc::test {

inline QString ReadText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

inline QString XdoTool(const QStringList& arguments) {
    QProcess xdotool;
    xdotool.start("xdotool", arguments);
    xdotool.waitForFinished();
    return QString::fromUtf8(xdotool.readAllStandardOutput());
}

// The visible windows whose caption, as the window manager shows it, is exactly this text.
inline QStringList WindowsTitled(const QString& caption) {
    QStringList titled;
    for (const QString& window :
         XdoTool({"search", "--onlyvisible", "--name", "."}).split('\n', Qt::SkipEmptyParts))
        if (XdoTool({"getwindowname", window}).chopped(1) == caption)
            titled << window;
    return titled;
}

// The main window and, while one is open, its message dialog.
inline QStringList ProgramWindows() {
    return WindowsTitled("velmorCron");
}

inline void PressKeys(const QString& window, const QString& keys) {
    EXPECT_EQ(
        QProcess::execute("xdotool", {"windowfocus", "--sync", window, "key", "--clearmodifiers", keys}), 0);
}

class ProgramTest : public ::testing::Test {
protected:
    ProgramTest() {
        QDir().mkpath(Path("config"));
        QDir().mkpath(Path("run"));
        for (const auto& [from, to] :
             {std::pair{VMC_PROGRAM, "velmorCron"}, std::pair{BuiltMailHelper, "velmorcron-mail"}}) {
            QFile::copy(from, Path(to));
            QFile::setPermissions(Path(to), QFile::permissions(from));
        }
        // A portable copy, which keeps its files in this folder.
        QFile marker(Path("velmorCron.portable"));
        EXPECT_TRUE(marker.open(QIODevice::WriteOnly));
    }
    ~ProgramTest() override {
        for (QProcess* p : {&FProgram, &FSecond})
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished();
            }
        if (FSleeper > 0)
            ::kill(FSleeper, SIGKILL);
    }

    QString Path(const QString& name) const { return FDir.filePath(name); }

    // adjust changes the environment the program gets.
    void Start(QProcess& process, const std::function<void(QProcessEnvironment&)>& adjust = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", Path("config"));
        env.insert("XDG_RUNTIME_DIR", Path("run")); // the one-copy lock of this test alone
        if (adjust)
            adjust(env);
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(FDir.path());
        process.start(Path("velmorCron"), {"/A"});
        ASSERT_TRUE(process.waitForStarted());
    }

    // Four jobs, one in each state once the program has run its start-up jobs; options set by adjust.
    void WriteJobFile(const std::function<void(TJobStorage&)>& adjust = {}) {
        TJobStorage storage;
        const auto add = [&](const char* title, TScheduleFrequency frequency, const std::string& script) {
            TScheduledJob& job = *storage.JobList().Add();
            job.Active = true;
            job.Title = title;
            job.Frequency = frequency;
            job.Command = "/bin/sh";
            job.Parameters = "-c \"" + script + "\"";
            return &job;
        };
        add("Ausgabe", frStartUp, "echo Zeile eins; echo Zeile zwei")->CaptureOutput = true;
        add("Läuft", frStartUp, "echo $$ > '" + Path("pid").toStdString() + "'; exec sleep 60");
        add("Später", frOnce, "true")->DateTime = EncodeDateTime(2099, 1, 1, 12, 0);
        add("Inaktiv", frOnce, "true")->Active = false;
        if (adjust)
            adjust(storage);
        storage.SaveToFile(Path("velmorCron.xml").toStdString());
    }

    QTemporaryDir FDir;
    QProcess FProgram;
    QProcess FSecond;
    pid_t FSleeper = 0;
};

} // namespace vmc::test
