// The cold-start anchor: a minimal Qt Widgets program that maps one window.
#include <QApplication>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget w;
    w.setWindowTitle(QStringLiteral("Giriş"));
    w.resize(400, 300);
    w.show();
    return app.exec();
}
