#include "mainwindow.h"
#include "qtplatform.h"
#include "stylesheet.h"

#include <QApplication>
#include <QFile>
#include <QString>

int main(int argc, char *argv[])
{
    qtplatform::choose();
    QApplication app(argc, argv);
    QString styleSheet;
    QFile styleFile(QStringLiteral(":/profile.qss"));
    // Before the window exists, so it is styled from its first showing.
    applyStyleSheet(app, styleFile, styleSheet);

    MainWindow window;
    window.show();
    return app.exec();
}
