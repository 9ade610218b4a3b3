#include "qtplatform.h"

#include <QByteArray>
#include <QtGlobal>

namespace qtplatform {

// The hotkeys are key grabs on the X root window and the strokes go through
// XTest: the tool works on X11 alone. In a Wayland session Qt would pick its
// Wayland plugin, where the tool can take no hotkey; as an X11 program it
// runs through XWayland instead.
void choose()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("xcb"));
}

} // namespace qtplatform
