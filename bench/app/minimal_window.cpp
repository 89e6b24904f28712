// The baseline of the start-up figure: the least a Qt 6 Widgets program does to put a window of
// the main window's size with a line of Korean text on the screen. A window without text would
// never start the font machinery that every real window needs, and would measure only part of Qt.
//
// With MORVANE_STARTUP_MARKS set it notes three moments there, as the program notes its steps, so
// the two starts can be laid side by side.
#include <QApplication>
#include <QLabel>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

void mark(const char *step)
{
    static std::FILE *const file = [] {
        const char *path = std::getenv("MORVANE_STARTUP_MARKS");
        return path && *path ? std::fopen(path, "ae") : nullptr;
    }();
    if (!file)
        return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::fprintf(file, "%s %lld\n", step,
                 static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    std::fflush(file);
}

} // namespace

int main(int argc, char *argv[])
{
    mark("main");
    QApplication app(argc, argv);
    mark("qt_ready");
    QLabel window(QStringLiteral("오를로 라디오 (2009.04.21)"));
    window.setWindowTitle(QStringLiteral("minimal"));
    window.resize(456, 75);
    window.show();
    mark("shown");
    return QApplication::exec();
}
