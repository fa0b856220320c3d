// Gives the heap's free memory back to the system once the scheduler has had nothing to do for a moment.
// A save of a large job file and the runs of a minute leave free memory behind in the heap of each
// thread, which glibc keeps for later; between the minutes of a daemon it would only sit in memory.
#pragma once

#include <QObject>
#include <QTimer>

namespace vmc {

class TQuietTrim : public QObject {
    Q_OBJECT
public:
    explicit TQuietTrim(QObject* parent = nullptr);
    // Something was done: the trim waits until a moment without anything since.
    void Busy();

private:
    QTimer FQuiet;
};

} // namespace vmc
