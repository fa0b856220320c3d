// Where the mail passwords of the settings live. Where the desktop's Secret Service answers they are kept
// there and the job file holds only a reference to them; where none answers (a server without a desktop
// session) they stay scrambled in the job file. A job file with scrambled passwords is moved over as
// soon as a service answers. Every question to the service is asked on a worker thread and answered
// queued on the thread that asked, so the window never waits for D-Bus; an answer that comes after its
// keeper is gone is dropped.
#pragma once

#include "vmc_eventlog.h"
#include "vmc_jobs.h"
#include "vmc_secretstore.h"

#include <QObject>
#include <QString>

#include <functional>
#include <string>

namespace vmc {

struct TMailPasswords {
    std::string Smtp;
    std::string Pop3;
};

// What the service said.
struct TKeyringAnswer {
    bool Ok = false;
    bool NoService = false; // no session bus, or no service on it answered
    QString Error;          // why not, when not Ok
    TMailPasswords Passwords;
};

// For worker threads: the password kept under the reference. Throws std::runtime_error with a German
// reason that names the password.
std::string LookUpPassword(const std::string& ref, TSecretAccount account);

// Carries one answer from a worker thread back to the keeper's thread; it outlives the keeper, whose
// connection to it goes with the keeper.
class TKeyringRelay : public QObject {
    Q_OBJECT
signals:
    void Answered(vmc::TKeyringAnswer answer);
};

class TPasswordKeeper : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Moves the storage's passwords into the Secret Service. Once they are there, the storage holds only
    // the reference and KeepDone says so, so that the job file is saved; where no service answers they
    // stay scrambled. Entries under formerRef, the reference the storage had before, are replaced,
    // or removed when no password is left. The storage must outlive the keeper.
    void Keep(TJobStorage& storage, const std::string& formerRef = {});
    // Both passwords kept under the reference, answered by ReadDone.
    void Read(const std::string& ref);
    // Whether passwords could be moved into a service now, answered by Checked.
    void Check();

signals:
    // The end of a Keep that had something to do; moved when the storage now holds the reference.
    void KeepDone(bool moved);
    void LogEntry(vmc::TLogKind kind, const QString& text);
    void ReadDone(vmc::TKeyringAnswer answer);
    void Checked(vmc::TKeyringAnswer answer);

private:
    void Aside(std::function<TKeyringAnswer()> work, std::function<void(const TKeyringAnswer&)> done);
    bool Settle(TJobStorage& storage, const TMailPasswords& moved, const std::string& ref,
                const TKeyringAnswer& answer);
};

} // namespace vmc
