// Turns the termination signals (SIGTERM, SIGINT, SIGHUP) into a request, delivered on the user-interface
// thread, to end the program in order.
#pragma once

#include <QObject>

class QSocketNotifier;

namespace vmc {

class TEndSignals : public QObject {
    Q_OBJECT
public:
    // One object per process: it owns the signal handlers while it lives.
    explicit TEndSignals(QObject* parent = nullptr);
    ~TEndSignals() override;

signals:
    void EndRequested();

private:
    void Drain();

    QSocketNotifier* FNotifier = nullptr;
};

} // namespace vmc
