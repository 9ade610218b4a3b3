#pragma once

class QApplication;
class QFile;
class QString;

// Makes the content of the style-sheet file the application's style sheet.
// The bytes are taken as Latin-1 up to the first NUL. A file that cannot be
// opened leaves the style untouched (Qt's default, or one from -stylesheet).
void applyStyleSheet(QApplication &app, QFile &file, QString &styleSheet);
