// Draws a window's skin at 100 % into the file the program carries built in, so its first frame
// does not wait for the drawing (ui/artwork.h: drawSkin, skinFileBytes).
//   render_skin <skin.svg> <width> <height> <out.argb>
#include <QFile>
#include <QGuiApplication>

#include "ui/artwork.h"

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 5) return 2;
    const QSize size(atoi(argv[2]), atoi(argv[3]));
    if (size.isEmpty()) return 2;
    const QImage skin = ui::drawSkin(QString::fromLocal8Bit(argv[1]), size, 1.0);
    QFile out(QString::fromLocal8Bit(argv[4]));
    if (!out.open(QIODevice::WriteOnly)) return 1;
    const QByteArray bytes = ui::skinFileBytes(skin);
    return out.write(bytes) == bytes.size() && out.flush() ? 0 : 1;
}
