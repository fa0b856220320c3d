// Renders the program's icon from its SVG into the PNG sizes the desktop's icon theme wants.
// Usage: vmc_iconrender <icon.svg> <output folder> <size>...; writes <folder>/<size>/velmorcron.png.
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "Aufruf: %s <icon.svg> <Ordner> <Größe>...\n", argv[0]);
        return 2;
    }
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "%s ist kein gültiges SVG-Bild.\n", argv[1]);
        return 1;
    }
    for (int i = 3; i < argc; ++i) {
        const int size = QString(argv[i]).toInt();
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        painter.end();
        const QString folder = QString("%1/%2").arg(QString::fromLocal8Bit(argv[2])).arg(size);
        if (!QDir().mkpath(folder) || !image.save(folder + "/velmorcron.png")) {
            std::fprintf(stderr, "%s/velmorcron.png kann nicht geschrieben werden.\n", qPrintable(folder));
            return 1;
        }
    }
    return 0;
}
