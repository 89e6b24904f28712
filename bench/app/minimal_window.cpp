// The baseline of the start-up figure: the least a Qt 6 Widgets program does to put a window of
// the main window's size on the screen.
#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("minimal"));
    window.resize(456, 75);
    window.show();
    return QApplication::exec();
}
