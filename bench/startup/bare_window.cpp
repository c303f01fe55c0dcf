// The yardstick for the start-up benchmark: a bare Qt Widgets window of the program's size.

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle("bare_window");
    window.setGeometry(10, 10, 1280, 720);
    window.show();
    return QApplication::exec();
}
