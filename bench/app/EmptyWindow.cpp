// quorlith_empty_window: the least a Qt Widgets program does to show a window, the peer of the
// program's start-up time and idle memory. The window has the program's client size, so that
// both draw the same number of pixels. Built a second time as quorlith_linked_window, linked with
// all of the program's libraries, which it loads but never calls.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Empty"));
    window.setFixedSize(624, 449);
    window.show();
    return app.exec();
}
