// Renders the program's own picture (the one its windows show) as the desktop icon: one PNG per
// size given, into OUTDIR/NxN/apps/joblynx.png of the hicolor theme.
#include "app/shell/AppPicture.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: joblynx_icon OUTDIR SIZE...\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    for (int i = 2; i < argc; ++i) {
        const int size = QByteArray(argv[i]).toInt();
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // The badge keeps its 67:82 proportions, centred in the square.
        const int width = size * 67 / 82;
        QPainter painter(&image);
        qz::app::paintAppPicture(painter, QRect((size - width) / 2, 0, width, size));
        painter.end();
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(out).arg(size);
        if (!QDir().mkpath(folder) || !image.save(folder + QStringLiteral("/joblynx.png"))) {
            std::fprintf(stderr, "joblynx_icon: cannot write %s\n", qPrintable(folder));
            return 1;
        }
    }
    return 0;
}
