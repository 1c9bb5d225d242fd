#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("木叶蝉电子琴"));
    QWidget w;
    w.setWindowTitle(QStringLiteral("木叶蝉电子琴"));
    w.resize(1000, 402);
    w.show();
    return app.exec();
}
