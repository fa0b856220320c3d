// The properties of one object of a service on the system bus, as the service tells them: read whole when
// the watch begins and whenever the service comes onto the bus, and followed through the PropertiesChanged
// signals the service sends, the standard one and the older one of the interface itself.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>

class QDBusPendingCallWatcher;
class QDBusServiceWatcher;

namespace vmc {

class TServiceProperties : public QObject {
    Q_OBJECT
public:
    TServiceProperties(QString service, QString path, QString interface, QObject* parent = nullptr);

    // Begins to follow the service on this bus; the first answer comes later, through Changed.
    void Listen(const QDBusConnection& bus);
    // Reads the properties once and waits for the answer, at most a second: for a command that only
    // looks and ends.
    void ReadNow(const QDBusConnection& bus);

    // Whether the first answer (or the failure to give one) is still to come.
    bool Pending() const { return FPending; }
    // Whether the service answered its last question; one that does not is taken as absent.
    bool Answers() const { return FAnswers; }
    QVariant Property(const QString& name) const { return FProperties.value(name); }

signals:
    void Changed();

private:
    QDBusMessage GetAllMessage() const;
    void TakeAnswer(const QDBusMessage& reply);
    void ReadAll();

private slots:
    void StandardChange(const QString& interface, const QVariantMap& changed, const QStringList& invalidated);
    void OwnChange(const QVariantMap& changed);

private:
    QString FService;
    QString FPath;
    QString FInterface;
    QDBusConnection FBus;
    QDBusServiceWatcher* FOwner = nullptr;
    QVariantMap FProperties;
    bool FPending = true;
    bool FAnswers = false;
};

} // namespace vmc
