// The baseline of the start-up figure: the least a Qt 6 Widgets program does to put a window of
// the main window's size with a line of Korean text on the screen. A window without text would
// never start the font machinery that every real window needs, and would measure only part of Qt.
#include <QApplication>
#include <QLabel>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QLabel window(QStringLiteral("오를로 라디오 (2009.04.21)"));
    window.setWindowTitle(QStringLiteral("minimal"));
    window.resize(456, 75);
    window.show();
    return QApplication::exec();
}
