// The job model: program-wide settings, the job list, the jobs and their two notification mails.
#pragma once

#include "vmc_consolelines.h"
#include "vmc_datetime.h"
#include "vmc_runoutput.h"
#include "vmc_weekdays.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vmc {

// frEvent was added later: an older velmorCron cannot read a job file that holds a job of this kind.
enum TScheduleFrequency : uint8_t { frOnce, frDaily, frWeekly, frMonthly, frStartUp, frEvent };

// How the mail connections are protected: not at all, upgraded after the greeting, or from the start.
enum TMailEncryption : uint8_t { meNone, meStartTls, meTls };

using TStringList = std::vector<std::string>;

class TJobMail {
public:
    // Persistent properties, in the order the job file keeps them.
    bool Enabled = false;
    std::string Subject;
    std::string Recipient;   // addresses separated by ";"
    std::string CCRecipient; // addresses separated by ";"
    std::string Sender;
    TStringList Attachments;
    bool AttachScreenShot = false;

    // Run time only: the screenshot taken for this mail, empty when there is none.
    std::string FScreenShotFile;
};

// The subjects a job's mails are given when they are set up.
inline constexpr const char* DefaultSuccessSubject = "[velmorCron] Aufgabe erfolgreich ausgeführt";
inline constexpr const char* DefaultFailureSubject = "[velmorCron] Aufgabe nicht oder fehlerhaft ausgeführt";

// The events a job of the kind frEvent runs at, as the job file keeps them (vmc_jobevents.h reads them).
class TJobEvents {
public:
    // Persistent properties, in the order the job file keeps them.
    bool AfterAll = false;  // with several predecessors: after all of them, not after any one
    TStringList AfterJobs;  // one line per predecessor: the outcome it waits for and the job's id
    bool OnNetwork = false; // when NetworkManager reaches "connected globally"
    bool OnLogOn = false;   // at the program's start and when the session is unlocked
};

// What made the event of a job of the kind frEvent that waits to start.
enum TJobEventKind : uint8_t { ekAfterJob, ekNetwork, ekLogOn };

class TJobThread;
class TJobList;

class TScheduledJob {
public:
    explicit TScheduledJob(TJobList* collection);
    TScheduledJob(const TScheduledJob&) = delete;
    TScheduledJob& operator=(const TScheduledJob&) = delete;

    // Persistent properties, in the order the job file keeps them.
    bool Active = false;
    std::string Title;
    std::string Command;
    std::string Parameters;
    std::string Directory;
    bool Hidden = false;
    bool CaptureOutput = false;
    TScheduleFrequency Frequency = frOnce;
    TWeekDays WeekDays;
    TWeekDay WeekDay = wdMonday;
    TDateTime LastRun() const { return FLastRun; }
    // A once-job that is given a run time while idle has had its run: it is suspended.
    void SetLastRun(TDateTime value);
    TDateTime FirstRun = 0;
    TDateTime DateTime = 0;
    TDateTime StartTime = 0;
    TDateTime EndTime = 0;
    uint16_t Interval = 0;
    int32_t Day = 0;
    bool FireAndForget = false;
    bool FireOnlyOnce = false;
    bool FireOnlyOnceUser = false;
    std::string FireOnlyOnceUserNames;
    int32_t StartupWaitMinutes = 0;
    int32_t MaxTimeOut = 0;
    bool KillProcess = false;
    TJobMail SuccessMail;
    TJobMail FailureMail;
    bool DeactivateOnError = false;
    bool HaltServerOnError = false;
    bool RetrieveMissedRun = false;
    // Added later; their defaults are what files without them always meant, so such files are written
    // back exactly as they were read.
    std::string SuccessExitCodes; // the exit codes that count as success, blank-separated; empty means "0"
    int32_t RetryCount = 0;       // further attempts after a failed run, 0 = none
    int32_t RetryMinutes = 5;     // wait before the first further attempt; each further wait doubles
    bool NotifyRecovery = true;   // the first success after failures is reported
    int32_t OverdueHours = 0;     // warn when no run succeeded for this long, 0 = never
    // The job's identity, a UUID: made when the job is made or first loaded without one, kept on every
    // edit and rename, never shown. The history, the last result and the mails know the job by it.
    const std::string& Id() const { return FId; }
    void SetId(std::string id) { FId = std::move(id); }
    TJobEvents Events; // what a job of the kind frEvent runs at; left out of the file while empty
    // The conditions a run waits for when it comes due (vmc_conditions.h), added after the id.
    bool OnlyOnMains = false;   // start only on mains power
    bool EndOnBattery = false;  // with OnlyOnMains: end the run when the computer changes to its battery
    bool OnlyOnNetwork = false; // start only with a full network connection
    bool NotMetered = false;    // ... and not over a metered one
    std::string RequiredFolder; // start only while this folder is there (and mounted, if it is a mount point)
    int32_t ConditionWaitHours = 24; // how long a due run waits for its conditions before it is skipped
    bool LowPriority = false;  // the program runs with nice 10 and the I/O class idle (vmc_lowpriority.h)
    bool PreventSleep = false; // hold a sleep inhibitor of logind while the run lasts

    // Run-time state, never stored.
    TJobThread* FJobThread = nullptr;
    int32_t FExitCode = 0;
    TConsoleLines FConsoleOutput; // the lines captured in the last run until its completion takes them
    TRunOutput FRunOutput;        // the same lines with their times, as the history keeps them
    int32_t FIconIndex = -1;
    bool FSuspended = false;
    int32_t FAttempt = 0;       // 0 for a run of its own, k for the k-th repetition after failed runs
    TDateTime FRetryDue = 0;    // when the next repetition is due, 0 when none is planned
    TDateTime FFailedSince = 0; // the start of the first failed run since the last success, 0 when none
    // With frEvent: each predecessor's id with the end of its last run that came to what this job waits for.
    std::vector<std::pair<std::string, TDateTime>> FChainMet;
    // With frEvent: the event that came and whose run has not started yet ("nach Aufgabe "A" (erfolgreich)").
    std::string FEventPending;
    TJobEventKind FEventKind = ekAfterJob; // the kind of FEventPending
    // While a due run waits for its conditions: since when and for which one (a TConditionKind).
    TDateTime FWaitingSince = 0;
    uint8_t FWaitingFor = 0;

    bool IsRunning() const { return FJobThread != nullptr; }
    TJobList* Collection() const { return FCollection; }
    int Index() const { return FIndex; }

private:
    friend class TJobList;
    TDateTime FLastRun = 0;
    TJobList* FCollection;
    int FIndex = -1;
    std::string FId;
};

class TJobList {
public:
    TJobList() = default;
    TJobList(const TJobList&) = delete;
    TJobList& operator=(const TJobList&) = delete;

    int Count() const { return static_cast<int>(FItems.size()); }
    TScheduledJob* Items(int index) const { return FItems.at(static_cast<size_t>(index)).get(); }
    TScheduledJob* Add();
    void Delete(int index);
    void Clear() { FItems.clear(); }
    // The job with this id, or nullptr when it is no longer in the list.
    TScheduledJob* FindById(std::string_view id) const;
    // Every job without an id, or with one an earlier job already has (a job copied by hand in the file),
    // gets a new one.
    void CompleteIds();

private:
    std::vector<std::unique_ptr<TScheduledJob>> FItems;
};

// The most the settings may ask for between the starts of two runs made up, in seconds.
inline constexpr int32_t MaxCatchUpSpacing = 600;
// The longest a due run may wait for its conditions: a week, in hours.
inline constexpr int32_t MaxConditionWaitHours = 168;
// The longest silence a job may be given before it counts as overdue: a year, in hours.
inline constexpr int32_t MaxOverdueHours = 8760;

class TJobStorage {
public:
    TJobStorage();
    TJobStorage(const TJobStorage&) = delete;
    TJobStorage& operator=(const TJobStorage&) = delete;

    // Persistent properties, in the order the job file keeps them.
    std::string SmtpHost;
    std::string SmtpSender;
    std::string SmtpRecipient;
    bool PopBeforeSmtp = false;
    std::string Pop3Host;
    std::string Pop3User;
    std::string Pop3Password; // ScrambleToHex of the password; empty while PasswordRef is set
    bool HideSendToTrayWarning = false;
    int32_t MaxLogLines = 1000;
    bool SendCrashReport = false;
    bool RestartAfterCrash = false;
    TJobList& JobList() { return *FJobList; }
    const TJobList& JobList() const { return *FJobList; }
    // Settings added later; their defaults are what files without them always meant, so such files are
    // written back exactly as they were read.
    TMailEncryption SmtpEncryption = meNone;
    bool SmtpAuth = false;
    std::string SmtpUser;
    std::string SmtpPassword;    // scrambled, or empty, like Pop3Password
    int32_t HistoryDays = 90;    // runs that ended longer ago leave the run history
    bool NotifyOnFailure = true; // a failed run shows a desktop notification
    int32_t CatchUpSpacing = 5;  // seconds between the starts of runs made up; 0 starts them together
    std::string SmtpCaFile;      // PEM file of authorities trusted besides the system's, for both servers
    // Set while both passwords are kept in the desktop's Secret Service under this reference instead;
    // SmtpPassword and Pop3Password are empty then.
    std::string PasswordRef;

    // Who loads the job file: the copy that holds the one-copy lock and writes the file, or a command that
    // only reads it beside such a copy.
    enum TLoadFor : uint8_t { lfOwner, lfReading };
    // Loading frees every job of the previous list; references to them become invalid. The owner also
    // removes what saves killed midway left beside the job file; a reader leaves them, since one of them
    // may be the save that a running copy is making at that moment.
    void Load(TLoadFor loader = lfOwner);
    // Keeps the previous job file as the backup and writes the new one atomically.
    void Save();
    void LoadFromFile(const std::string& path);
    void SaveToFile(const std::string& path) const;

    // The job file used by Load and Save: the data folder's job file unless set otherwise.
    std::string FileName() const;
    void SetFileName(std::string path) { FFileName = std::move(path); }

    // False after a load that stopped at a value error or at a fault of the document; such a job
    // file must not be written over, or the jobs after the fault are lost.
    bool LoadComplete() const { return FLoadComplete; }
    const std::string& LoadError() const { return FLoadError; }

    // Replaces the job list by a new, empty one.
    void ResetJobList();

private:
    void MarkIncomplete(std::string reason);

    std::unique_ptr<TJobList> FJobList;
    std::string FFileName;
    bool FLoadComplete = true;
    std::string FLoadError;
};

} // namespace vmc
