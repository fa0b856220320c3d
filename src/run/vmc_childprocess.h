// A started program, watched through the event loop: its end is seen through a process descriptor,
// its output (when captured) as it arrives on the pipe. Destroying the object never ends the process.
#pragma once

#include <QObject>

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

class QSocketNotifier;
class QTimer;

namespace vmc {

class TConsoleCapture;

struct TLaunch {
    std::vector<std::string> Arguments; // the program first; without a "/" it is looked up in PATH
    std::string Directory;              // empty: the scheduler's current folder
    bool CaptureOutput = false;         // standard output and error into one pipe
};

class TChildProcess : public QObject {
    Q_OBJECT
public:
    // The process runs in its own process group, with the scheduler's standard input; captured output
    // goes to the capture, which must outlive the process or be dropped by Abandon. On failure there is
    // no process and error holds the system's error number.
    static std::unique_ptr<TChildProcess> Start(const TLaunch& launch, TConsoleCapture* capture, int& error);
    // The process runs on unobserved; its output is read and dropped so that it never blocks or
    // dies on a closed pipe, and it is reaped and freed when it ends.
    static void Abandon(std::unique_ptr<TChildProcess> process);
    // The children that this process already has are those of the program image before a restart after a
    // crash; nobody else would ever reap them. They are reaped as they end. Call before the program starts
    // a child of its own, with the application object in place.
    static void ReapInherited();

    ~TChildProcess() override;

    pid_t Pid() const { return FPid; }
    // Reaps the process when it has ended.
    bool Ended();
    // The exit code, or 128 + the signal number for a process ended by a signal.
    int ExitCode() const { return FExitCode; }
    // Kills the whole process group, so that the program's own children end with it.
    void EndGroup();
    // Asks the whole process group to end (SIGTERM) and kills it when it has not ended after the grace.
    void StopGroup(int graceMSecs);
    // Hands over everything the pipe holds now, in as many reads as that takes.
    void ReadAvailable();

signals:
    void Finished(int exitCode);
    // Bytes of captured output have reached the capture.
    void OutputRead();

private:
    TChildProcess(pid_t pid, int outputFd, TConsoleCapture* capture);
    void WatchEnd();
    void WatchOutput();
    void CheckEnded();
    // The bytes read, 0 at the end of the output, -1 when nothing is there now.
    ssize_t ReadOnce();

    pid_t FPid;
    int FPidFd = -1;
    int FOutputFd;
    TConsoleCapture* FCapture;
    bool FEnded = false;
    bool FAbandoned = false;
    int FExitCode = 0;
    std::unique_ptr<QSocketNotifier> FEndNotifier;
    std::unique_ptr<QSocketNotifier> FOutputNotifier;
    std::unique_ptr<QTimer> FEndPoll;
    std::unique_ptr<QTimer> FKillTimer;
};

} // namespace vmc
