// The yardstick for start-up and memory: the least a Qt 5 widgets program
// does to show a window of the tool's size at the tool's place.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setGeometry(400, 10, 400, 660);
    window.show();
    return app.exec();
}
