// A job's output on the terminal: a run's lines from the history, or those of a run under way as the copy
// that runs it writes them (vmc_liveoutput.h).
#include "vmc_clicommands.h"
#include "vmc_historydb.h"
#include "vmc_jobfile.h"
#include "vmc_liveoutput.h"
#include "vmc_outputpack.h"
#include "vmc_paths.h"
#include "vmc_runhistory.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

namespace vmc {
namespace {

// How often a followed file is looked at again when it has nothing new.
constexpr std::chrono::milliseconds FollowPause{100};

const TScheduledJob* FindByTitle(const TJobList& jobs, const std::string& title) {
    for (int i = 0; i < jobs.Count(); ++i)
        if (jobs.Items(i)->Title == title)
            return jobs.Items(i);
    return nullptr;
}

QString Quoted(const std::string& title) {
    return "„" + QString::fromStdString(title) + "“";
}

void PrintLine(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
}

int ShowStored(const TJobList& jobs, const TScheduledJob& job, int before) {
    const std::string path = HistoryFilePath();
    std::optional<TRunRecord> run;
    if (std::filesystem::exists(path)) {
        try {
            run = THistoryDb(path, JobLinks(jobs)).RunOfJob(QString::fromStdString(job.Id()), before);
        } catch (const EHistoryError& e) {
            PrintError(QString::fromStdString(path + ": " + e.what()));
            return ExitJobFile;
        }
    }
    if (!run) {
        const QString which = before == 0
                                  ? QString("keinen Lauf")
                                  : QString("keinen " + QString::number(before) + ". Lauf vor ihrem letzten");
        PrintError("Die Aufgabe " + Quoted(job.Title) + " hat " + which + " im Verlauf.");
        return ExitArguments;
    }
    const std::optional<TOutputText> output = UnpackOutput(run->FOutput);
    if (!output) {
        PrintError("Die gespeicherte Ausgabe des Laufs ist beschädigt.");
        return ExitJobFile;
    }
    if (output->Lines.empty())
        PrintError("Der Lauf vom " + run->FStartUtc.toLocalTime().toString(u"dd.MM.yyyy HH:mm:ss") +
                   " hat keine Ausgabe aufgezeichnet.");
    for (const std::string& line : TimedLines(*output))
        PrintLine(line);
    std::fflush(stdout);
    return ExitOk;
}

bool SameFile(const std::string& path, const struct stat& opened) {
    struct stat now {};
    return ::stat(path.c_str(), &now) == 0 && now.st_dev == opened.st_dev && now.st_ino == opened.st_ino;
}

// Prints the lines the file holds now; a line not yet ended waits for its end.
void PrintNewLines(std::ifstream& file, std::string& pending) {
    std::string piece;
    while (std::getline(file, piece)) {
        if (file.eof()) { // no line break after it yet
            pending += piece;
            break;
        }
        TOutputLine line;
        if (ParseLiveLine(pending + piece, line))
            PrintLine(TimedLine(line));
        pending.clear();
    }
    file.clear();
    std::fflush(stdout);
}

// Until the copy that runs the job removes the file at the end of the run; the file held open is read to
// its end after that.
int Follow(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    struct stat opened {};
    if (!file || ::stat(path.c_str(), &opened) != 0)
        return -1;
    std::string pending;
    for (;;) {
        PrintNewLines(file, pending);
        if (!SameFile(path, opened))
            break;
        std::this_thread::sleep_for(FollowPause);
    }
    PrintNewLines(file, pending);
    return ExitOk;
}

} // namespace

int ShowOutput(const std::string& title, int before, bool follow) {
    TJobStorage storage;
    LoadJobFile(storage);
    const TScheduledJob* job = FindByTitle(storage.JobList(), title);
    if (!job) {
        PrintError("Keine Aufgabe mit dem Titel " + Quoted(title) + ".");
        return ExitArguments;
    }
    if (follow) {
        if (!job->CaptureOutput) {
            PrintError("Die Aufgabe " + Quoted(title) + " zeichnet ihre Ausgabe nicht auf.");
            return ExitArguments;
        }
        if (const int code = Follow(LiveOutputPath(job->Id())); code >= 0)
            return code;
        PrintError("Die Aufgabe " + Quoted(title) + " läuft gerade nicht; die Ausgabe ihres letzten Laufs:");
    }
    return ShowStored(storage.JobList(), *job, before);
}

} // namespace vmc
