// An empty program on the libraries the daemon is built on: Qt's core and its D-Bus module, with the
// system bus asked for as the daemon's wake-up watcher asks for it. It says "bereit" and rests.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QDBusConnection::systemBus();
    QTimer::singleShot(0, [] {
        std::puts("bereit");
        std::fflush(stdout);
    });
    return app.exec();
}
