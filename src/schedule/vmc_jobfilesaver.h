// Puts job documents on disk on a thread of its own, so that the window never waits for the disk: at ten
// thousand jobs a save with its backup, flush to disk and rename takes longer than a tick may be late.
#pragma once

#include <QObject>
#include <QString>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace vmc {

class TJobFileSaver : public QObject {
    Q_OBJECT
public:
    explicit TJobFileSaver(QObject* parent = nullptr);
    // Waits for every save handed over; their failures are no longer reported.
    ~TJobFileSaver() override;

    // Hands over a document for the job file at path. Saves are made in the order they are handed over;
    // a document still waiting for the same file gives way to this newer one, which would replace it on
    // disk at once anyway.
    void Save(std::string path, std::string document);
    // Returns once every document handed over so far is on disk or has failed; the failures are reported
    // before it returns. Called where the job file must be complete: at the end, or before it is read.
    void Wait();
    // A save is under way or waiting.
    bool Busy();

signals:
    // A save failed; the text says which file and why, as the user is to read it.
    void SaveFailed(const QString& message);
    // Every save handed over is done, after the failures among them were reported.
    void Idle();

private:
    struct TSave {
        std::string Path;
        std::string Document;
    };

    void Work();
    void ReportFailures();
    void ReportEnd();

    std::mutex FMutex;
    std::condition_variable FChanged;
    std::deque<TSave> FQueue;
    bool FWriting = false;
    bool FStopping = false;
    std::deque<std::string> FFailures;
    std::thread FThread; // started with the first save
};

} // namespace vmc
