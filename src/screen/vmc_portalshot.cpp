#include "vmc_portalshot.h"

#include "vmc_pngwriter.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QFile>
#include <QImage>
#include <QUrl>

#include <utility>

namespace vmc {
namespace {

const QString PortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString RequestInterface = QStringLiteral("org.freedesktop.portal.Request");
// The portal may ask the user first; a hung job's process is not left running for longer than this.
constexpr int AnswerTimeoutMs = 10000;

// The request's object path is known before the call, so its answer cannot slip past unheard.
QString RequestPath(const QDBusConnection& bus, const QString& token) {
    QString sender = bus.baseService().mid(1);
    sender.replace(u'.', u'_');
    return QStringLiteral("/org/freedesktop/portal/desktop/request/") + sender + u'/' + token;
}

QString NextToken() {
    static int count = 0;
    return QStringLiteral("velmorcron%1").arg(++count);
}

} // namespace

void TPortalScreenShot::Take(const std::string& path, QObject* parent,
                             std::function<void(const QString&)> done) {
    (new TPortalScreenShot(path, std::move(done), parent))->Start();
}

TPortalScreenShot::TPortalScreenShot(std::string path, std::function<void(const QString&)> done,
                                     QObject* parent)
    : QObject(parent), FPath(std::move(path)), FDone(std::move(done)) {
    FTimeout.setSingleShot(true);
    connect(&FTimeout, &QTimer::timeout, this,
            [this] { Finish(QStringLiteral("das Portal antwortet nicht")); });
}

void TPortalScreenShot::Start() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return Finish(QStringLiteral("keine Verbindung zum Sitzungsbus"));
    const QString token = NextToken();
    FRequestPath = RequestPath(bus, token);
    bus.connect(PortalService, FRequestPath, RequestInterface, QStringLiteral("Response"), this,
                SLOT(Response(uint, QVariantMap)));
    QDBusMessage call = QDBusMessage::createMethodCall(
        PortalService, QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Screenshot"), QStringLiteral("Screenshot"));
    call << QString()
         << QVariantMap{{QStringLiteral("handle_token"), token}, {QStringLiteral("interactive"), false}};
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, AnswerTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* answered) {
        answered->deleteLater();
        if (answered->isError())
            Finish(QStringLiteral("kein Bildschirmfoto-Portal: ") + answered->error().message());
    });
    FTimeout.start(AnswerTimeoutMs);
}

void TPortalScreenShot::Response(uint response, const QVariantMap& results) {
    if (response != 0)
        return Finish(QStringLiteral("vom Portal abgelehnt"));
    const QString taken = QUrl(results.value(QStringLiteral("uri")).toString()).toLocalFile();
    const QImage picture(taken);
    if (picture.isNull())
        return Finish(QStringLiteral("das Bild des Portals ist nicht lesbar"));
    const bool written = WritePng(picture, FPath);
    QFile::remove(taken); // the copy in the data folder is the one the mail takes
    Finish(written ? QString() : QStringLiteral("die Datei ließ sich nicht schreiben"));
}

void TPortalScreenShot::Finish(const QString& failure) {
    if (!FDone)
        return;
    FTimeout.stop();
    if (!FRequestPath.isEmpty())
        QDBusConnection::sessionBus().disconnect(PortalService, FRequestPath, RequestInterface,
                                                 QStringLiteral("Response"), this,
                                                 SLOT(Response(uint, QVariantMap)));
    std::exchange(FDone, nullptr)(failure);
    deleteLater();
}

} // namespace vmc
