#include "stylesheet.h"

#include <QApplication>
#include <QFile>
#include <QString>

void applyStyleSheet(QApplication &app, QFile &file, QString &styleSheet)
{
    // Binary mode: the sheet's CR LF line ends reach Qt unchanged.
    file.open(QIODevice::ReadOnly);
    if (!file.isOpen())
        return;
    const QByteArray bytes = file.readAll();
    const int nul = bytes.indexOf('\0');
    styleSheet = QString::fromLatin1(bytes.constData(), nul < 0 ? bytes.size() : nul);
    app.setStyleSheet(styleSheet);
    file.close();
}
