// A picture of the screen through the desktop's screenshot portal (org.freedesktop.portal.Screenshot on
// the session bus), the one way a program may take one in a Wayland session.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <QVariantMap>

#include <functional>
#include <string>

namespace vmc {

class TPortalScreenShot : public QObject {
    Q_OBJECT
public:
    // done gets an empty text once the picture is written to path, else the reason why not; it runs once,
    // and never after parent has gone. The object deletes itself after done.
    static void Take(const std::string& path, QObject* parent, std::function<void(const QString&)> done);

private:
    TPortalScreenShot(std::string path, std::function<void(const QString&)> done, QObject* parent);
    void Start();
    void Finish(const QString& failure);

private slots:
    void Response(uint response, const QVariantMap& results);

private:
    std::string FPath;
    std::function<void(const QString&)> FDone;
    QString FRequestPath;
    QTimer FTimeout;
};

} // namespace vmc
